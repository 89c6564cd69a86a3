#include "register/register.h"

#include "register/sql.h"

namespace registry {

std::optional<Problem> Register::trace(qint64 person, const QString &measurement,
                                       const QString &field, const QString &before,
                                       const QString &after, const QString &via) const
{
    QSqlQuery query(database());
    query.prepare(QStringLiteral(
        "INSERT INTO correction (person, time, user, program, measurement, field, old, new) "
        "VALUES (:person, :time, :user, :program, :measurement, :field, :old, :new)"));
    query.bindValue(QStringLiteral(":person"), person);
    query.bindValue(QStringLiteral(":time"), recordformat::isoTime(QDateTime::currentDateTime()));
    query.bindValue(QStringLiteral(":user"), operatingSystemUser());
    query.bindValue(QStringLiteral(":program"),
                    via.isEmpty() ? m_program : QStringLiteral("%1 (%2)").arg(m_program, via));
    query.bindValue(QStringLiteral(":measurement"), sql::text(measurement));
    query.bindValue(QStringLiteral(":field"), field);
    query.bindValue(QStringLiteral(":old"), sql::text(before));
    query.bindValue(QStringLiteral(":new"), sql::text(after));
    if (!query.exec())
        return sql::storage(QStringLiteral("cannot write the trail of corrections"), query);
    return std::nullopt;
}

Result<std::vector<Correction>> Register::corrections(const Person &person) const
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT time, user, program, measurement, field, old, new "
                                 "FROM correction WHERE person = :person ORDER BY id"));
    query.bindValue(QStringLiteral(":person"), person.id);
    if (!query.exec())
        return sql::storage(QStringLiteral("cannot read the register"), query);
    std::vector<Correction> corrections;
    while (query.next())
        corrections.push_back({QDateTime::fromString(query.value(0).toString(), Qt::ISODateWithMs),
                               query.value(1).toString(), query.value(2).toString(),
                               query.value(3).toString(), query.value(4).toString(),
                               query.value(5).toString(), query.value(6).toString()});
    return corrections;
}

void Register::truncateLog() const
{
    if (m_readOnly)
        return;
    // A reader in the middle of a transaction keeps the frames it reads;
    // then the log is truncated by the next program to close it, or by the
    // last, which SQLite checkpoints on its own. Not waited for: a
    // checkpoint waits for every reader, and a close must not hang on one.
    QSqlQuery query(database());
    query.exec(QStringLiteral("PRAGMA busy_timeout = 0"));
    query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    query.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(m_busyMs));
}

} // namespace registry
