// Another program's long write, for the window's tests: it opens the
// register named, takes its write lock, says "locked" on its standard
// output, and lets go once a line arrives on its standard input or the
// input closes.
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include <iostream>
#include <string>

namespace {

int holdLock(const QString &path)
{
    QSqlDatabase database =
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
    database.setDatabaseName(path);
    QTextStream errors(stderr);
    if (!database.open()) {
        errors << "registerlocker: " << database.lastError().text() << '\n';
        return 1;
    }
    QSqlQuery query(database);
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        errors << "registerlocker: " << query.lastError().text() << '\n';
        return 1;
    }
    std::cout << "locked" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    query.exec(QStringLiteral("ROLLBACK"));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        QTextStream(stderr) << "usage: registerlocker REGISTER\n";
        return 2;
    }
    const int status = holdLock(arguments.at(1));
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    return status;
}
