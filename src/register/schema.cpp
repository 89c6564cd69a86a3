#include "register/layout.h"
#include "register/register.h"
#include "register/sql.h"

#include <QDir>
#include <QFileInfo>

namespace registry {

namespace {

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Foreign keys off while tables are made anew: SQLite only lets a table
// that others refer to be dropped and made again so. Set outside any
// transaction, where the pragma has effect, and on again in any case.
class ForeignKeysOff
{
public:
    explicit ForeignKeysOff(const QSqlDatabase &database) : m_database(database)
    {
        QSqlQuery(m_database).exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
    }
    ~ForeignKeysOff() { QSqlQuery(m_database).exec(QStringLiteral("PRAGMA foreign_keys = ON")); }
    ForeignKeysOff(const ForeignKeysOff &) = delete;
    ForeignKeysOff &operator=(const ForeignKeysOff &) = delete;

private:
    QSqlDatabase m_database;
};

// A name beside the register for its copy before an upgrade from layout
// from, one that no file has yet.
QString backupName(const QString &path, quint32 from)
{
    const QString base = QStringLiteral("%1.layout%2").arg(path).arg(from);
    QString name = base;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = QStringLiteral("%1.%2").arg(base).arg(n);
    return name;
}

} // namespace

// Makes a new register's tables, or upgrades an older one, in one
// transaction: two programs opening a new register at once make it once.
std::optional<Problem> Register::prepareSchema()
{
    QSqlDatabase db = database();
    QSqlQuery query(db);
    const auto read = [&query](const QString &pragma) -> std::optional<quint32> {
        if (!query.exec(pragma) || !query.next())
            return std::nullopt;
        return quint32(query.value(0).toLongLong());
    };
    // The layout the file holds, once it is known to be none of another's.
    const auto layout = [&]() -> Result<quint32> {
        const std::optional<quint32> id = read(QStringLiteral("PRAGMA application_id"));
        const std::optional<quint32> version = read(QStringLiteral("PRAGMA user_version"));
        if (!id || !version)
            return sql::storage(QStringLiteral("cannot read %1").arg(native(m_path)), query);
        if (*version > quint32(schemaVersion))
            return layout::newerLayout(m_path, *version);
        if (*version > 0 && *id != layout::applicationId)
            return layout::notOurs(m_path,
                                   QStringLiteral("it is another program's SQLite database"));
        return *version;
    };
    // A register of this layout needs nothing written: reading a history
    // takes no write lock.
    const Result<quint32> found = layout();
    if (const auto *problem = std::get_if<Problem>(&found))
        return *problem;
    const quint32 version = std::get<quint32>(found);
    // A statement still open would keep the tables it read from being
    // dropped and made anew.
    query.finish();
    if (version == quint32(schemaVersion))
        return std::nullopt;
    if (m_readOnly && version > 0)
        return Problem{Problem::Storage,
                       QStringLiteral("%1 is a register of layout %2 and needs an upgrade to "
                                      "layout %3: open it once with a program of this version "
                                      "as a user who may write it")
                           .arg(native(m_path))
                           .arg(version)
                           .arg(schemaVersion)};
    if (m_readOnly)
        return sql::storage(QStringLiteral("cannot make a register of %1").arg(native(m_path)),
                            QStringLiteral("the file is read-only"));
    if (version > 0) {
        // The register as it was, in case the upgrade meets what it cannot
        // foresee: VACUUM INTO reads in one transaction, outside the one
        // below.
        if (const auto problem = backup(backupName(m_path, version)))
            return Problem{problem->kind,
                           QStringLiteral("cannot upgrade %1 without a copy of it first: %2")
                               .arg(native(m_path), problem->message)};
    }
    return upgrade();
}

// The layout is read again under the write lock: another program may have
// taken a step meanwhile, and the rest goes on from there.
std::optional<Problem> Register::upgrade()
{
    QSqlDatabase db = database();
    const QString what = QStringLiteral("cannot write %1").arg(native(m_path));
    const ForeignKeysOff keysOff(db);
    sql::WriteTransaction transaction(db);
    if (!transaction.begun())
        return sql::storage(what, transaction);
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return sql::storage(what, query);
    const quint32 version = quint32(query.value(0).toLongLong());
    if (version == quint32(schemaVersion))
        return std::nullopt;
    if (version == 0) {
        // An empty SQLite file is ours to fill; one with tables of its own
        // is someone's database that merely lacks a version.
        if (!query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !query.next())
            return sql::storage(QStringLiteral("cannot read %1").arg(native(m_path)), query);
        if (query.value(0).toInt() != 0)
            return layout::notOurs(m_path,
                                   QStringLiteral("it is another program's SQLite database"));
    }
    if (version == 1) {
        // Layout 2 keeps a time and port for one person alone; a layout 1
        // register may hold one for two, which no program may choose
        // between.
        if (!query.exec(QStringLiteral(
                "SELECT m.time, m.port, group_concat(p.record, ', ') FROM measurement m "
                "JOIN person p ON p.id = m.person GROUP BY m.utc_ms, m.port "
                "HAVING count(*) > 1 ORDER BY m.utc_ms LIMIT 1")))
            return sql::storage(what, query);
        if (query.next())
            return Problem{Problem::Storage,
                           QStringLiteral("cannot upgrade %1 to layout %2: the measurement of %3 "
                                          "on port %4 is kept for %5, and a box measures one "
                                          "person at a time; the copy from before is beside it")
                               .arg(native(m_path))
                               .arg(schemaVersion)
                               .arg(query.value(0).toString(), query.value(1).toString(),
                                    query.value(2).toString())};
    }
    for (quint32 step = version; step < quint32(schemaVersion); ++step) {
        for (const char *statement : layout::steps()[step]) {
            if (!query.exec(QLatin1String(statement)))
                return sql::storage(what, query);
        }
    }
    if (!query.exec(QStringLiteral("PRAGMA foreign_key_check")))
        return sql::storage(what, query);
    if (query.next())
        return Problem{Problem::Storage,
                       QStringLiteral("cannot upgrade %1: a measurement of no person (row %2)")
                           .arg(native(m_path))
                           .arg(query.value(1).toLongLong())};
    // PRAGMA takes no bound values; both are our own constants.
    if (!query.exec(QStringLiteral("PRAGMA application_id = %1").arg(layout::applicationId)) ||
        !query.exec(QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion)))
        return sql::storage(what, query);
    if (!transaction.commit())
        return sql::storage(what, transaction);
    return std::nullopt;
}

} // namespace registry
