// The floor of a register's history: a program that opens the register
// through Qt SQL and reads one person's measurements, every column of every
// row, and nothing more. It links none of the program's code.
//
// Usage: register_floor FILE RECORD
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3)
        return 2;
    qint64 sum = 0;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("floor"));
        db.setDatabaseName(args.at(1));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open())
            return 1;
        QSqlQuery query(db);
        query.setForwardOnly(true);
        query.prepare(QStringLiteral(
            "SELECT m.time, m.port, m.resistance, m.reactance, m.r_hand, m.r_foot, m.phase_angle, "
            "m.weight, m.height, m.version FROM measurement m JOIN person p ON m.person = p.id "
            "WHERE p.record = ? ORDER BY m.utc_ms"));
        query.addBindValue(args.at(2));
        if (!query.exec())
            return 1;
        while (query.next()) {
            for (int column = 0; column < 10; ++column)
                sum += query.value(column).toString().size();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("floor"));
    QTextStream(stdout) << sum << '\n';
    return 0;
}
