// Fills a register for the benchmarks: PEOPLE people with MEASUREMENTS
// measurements among them, of which the person "target" has TARGET, spread
// over years as a practice's would be. The layout is the register's own
// (opened through it first); the rows go in through one transaction, which a
// practice never does, but which makes 200,000 rows in seconds. With
// --series, one person's measurements go in as a series puts them: through
// the register, one transaction each.
//
// Usage: register_fill FILE PEOPLE MEASUREMENTS TARGET
//        register_fill --series FILE MEASUREMENTS
#include "common/numbertext.h"
#include "evaluation/evaluation.h"
#include "register/register.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QUuid>

namespace {

// The phase angle a box's resistance and reactance give, as the register
// takes it.
double phaseAngle(double resistance, double reactance)
{
    return numbertext::roundHalfEven(*evaluation::getPhasenwinkel(resistance, reactance), 1);
}

int series(const QString &path, int measurements)
{
    registry::Register people;
    if (const auto problem = people.open(path)) {
        QTextStream(stderr) << problem->message << '\n';
        return 1;
    }
    registry::Person person;
    person.record = QStringLiteral("target");
    person.born = QDate(1961, 5, 20);
    person.heightCm = 164;
    if (people.addPerson(person))
        return 1;
    const QDateTime first(QDate(2026, 1, 5), QTime(8, 0), Qt::OffsetFromUTC, 3600);
    for (int i = 0; i < measurements; ++i) {
        registry::Visit visit;
        visit.time = first.addMSecs(qint64(i) * 1130);
        visit.port = 3;
        const double resistance = 450.0 + i % 150;
        const double reactance = 50.0 + i % 20;
        visit.values = {resistance, reactance, 400.0, 390.0, phaseAngle(resistance, reactance)};
        visit.weightKg = 58.5;
        visit.heightCm = 164;
        visit.version = QStringLiteral("0.3.0");
        if (const auto problem = people.addVisit(person, visit)) {
            QTextStream(stderr) << problem->message << '\n';
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("--series"))
        return series(args.at(2), args.at(3).toInt());
    if (args.size() != 5) {
        QTextStream(stderr) << "usage: register_fill FILE PEOPLE MEASUREMENTS TARGET\n";
        return 2;
    }
    const QString path = args.at(1);
    const int people = args.at(2).toInt();
    const int measurements = args.at(3).toInt();
    const int target = args.at(4).toInt();
    {
        registry::Register made;
        if (const auto problem = made.open(path)) {
            QTextStream(stderr) << problem->message << '\n';
            return 1;
        }
    }
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(path);
        if (!db.open())
            return 1;
        QSqlQuery query(db);
        query.exec(QStringLiteral("BEGIN"));
        query.prepare(QStringLiteral("INSERT INTO person (id, record, name, sex, born, height) "
                                     "VALUES (?, ?, ?, ?, ?, ?)"));
        for (int i = 0; i < people; ++i) {
            query.addBindValue(i + 1);
            query.addBindValue(i == 0 ? QStringLiteral("target")
                                      : QStringLiteral("P%1").arg(i, 6, 10, QLatin1Char('0')));
            query.addBindValue(QStringLiteral("Person %1").arg(i));
            query.addBindValue(i % 2 ? QStringLiteral("male") : QStringLiteral("female"));
            query.addBindValue(
                QStringLiteral("19%1-0%2-1%3").arg(40 + i % 60).arg(1 + i % 9).arg(i % 10));
            query.addBindValue(150 + i % 50);
            if (!query.exec()) {
                QTextStream(stderr) << query.lastError().text() << '\n';
                return 1;
            }
        }
        query.prepare(QStringLiteral(
            "INSERT INTO measurement (person, time, utc_ms, port, resistance, reactance, r_hand, "
            "r_foot, phase_angle, weight, height, version, uuid) VALUES (?, ?, ?, 3, ?, ?, 400, "
            "390, ?, ?, ?, '0.3.0', ?)"));
        const QDateTime first(QDate(2020, 1, 6), QTime(8, 0), Qt::OffsetFromUTC, 3600);
        for (int i = 0; i < measurements; ++i) {
            // The target's first, then the rest round the others.
            const int person = i < target ? 1 : 2 + (i - target) % std::max(1, people - 1);
            const QDateTime time = first.addSecs(qint64(i) * 900);
            query.addBindValue(person);
            query.addBindValue(time.toString(Qt::ISODateWithMs));
            query.addBindValue(time.toMSecsSinceEpoch());
            query.addBindValue(450 + i % 150);
            query.addBindValue(50 + i % 20);
            query.addBindValue(phaseAngle(450 + i % 150, 50 + i % 20));
            query.addBindValue(60 + i % 30);
            query.addBindValue(150 + person % 50);
            query.addBindValue(QUuid::createUuid().toString(QUuid::WithoutBraces));
            if (!query.exec()) {
                QTextStream(stderr) << query.lastError().text() << '\n';
                return 1;
            }
        }
        query.exec(QStringLiteral("COMMIT"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    return 0;
}
