#include "register/privatefile.h"
#include "register/register.h"
#include "register/sql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QtEndian>

#include <atomic>

namespace registry {

namespace {

// 'VELU' in the SQLite header's application id: a database of ours, not
// merely one of the same layout.
constexpr quint32 applicationId = 0x56454C55;

// The layouts, each a step from the one before; step i makes layout i + 1.
// A step once released never changes: a register of it is upgraded by the
// steps after it.
const char *const schemaSteps[] = {
    "CREATE TABLE person ("
    "  id INTEGER PRIMARY KEY,"
    "  record TEXT NOT NULL UNIQUE,"
    "  name TEXT,"
    "  sex TEXT NOT NULL CHECK (sex IN ('female', 'male')),"
    "  born TEXT NOT NULL,"
    "  height REAL,"
    "  note TEXT);"
    // utc_ms orders a history and finds a measurement whatever offset its
    // time was written with; time keeps it as the records wrote it. The
    // unique key is also the index a person's history is read by.
    "CREATE TABLE measurement ("
    "  id INTEGER PRIMARY KEY,"
    "  person INTEGER NOT NULL REFERENCES person (id) ON DELETE CASCADE,"
    "  time TEXT NOT NULL,"
    "  utc_ms INTEGER NOT NULL,"
    "  port INTEGER NOT NULL,"
    "  resistance REAL, reactance REAL, phase_angle REAL, r_hand REAL, r_foot REAL,"
    "  weight REAL,"
    "  height REAL,"
    "  version TEXT NOT NULL,"
    "  UNIQUE (person, utc_ms, port));",
};
static_assert(std::size(schemaSteps) == Register::schemaVersion);

// What the first bytes of a file say it is, read without SQLite, which
// could otherwise leave files of its own beside a stranger's database.
struct Header
{
    bool sqlite = false;
    quint32 userVersion = 0;
    quint32 applicationId = 0;
};

std::optional<Header> readHeader(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return std::nullopt;
    }
    const QByteArray bytes = file.read(100);
    Header header;
    header.sqlite = bytes.size() == 100 && bytes.startsWith(QByteArrayLiteral("SQLite format 3\0"));
    if (header.sqlite) {
        header.userVersion = qFromBigEndian<quint32>(bytes.constData() + 60);
        header.applicationId = qFromBigEndian<quint32>(bytes.constData() + 68);
    }
    return header;
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

Problem newerLayout(const QString &path, quint32 version)
{
    return {Problem::Storage,
            QStringLiteral("%1 is a register of layout %2, and this program knows layouts up to "
                           "%3: it needs a program that knows layout %2")
                .arg(native(path))
                .arg(version)
                .arg(Register::schemaVersion)};
}

Problem notOurs(const QString &path, const QString &why)
{
    return {Problem::Storage, QStringLiteral("%1 is not a register: %2").arg(native(path), why)};
}

} // namespace

Register::Register()
{
    static std::atomic<quint64> opened{0};
    m_connection = QStringLiteral("velumet-register-%1").arg(++opened);
}

Register::~Register()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isValid())
            db.close();
    }
    if (QSqlDatabase::contains(m_connection))
        QSqlDatabase::removeDatabase(m_connection);
}

QSqlDatabase Register::database() const
{
    return QSqlDatabase::database(m_connection, false);
}

std::optional<Problem> Register::open(const QString &path)
{
    m_path = path;
    const QFileInfo info(path);
    QString error;
    if (!info.exists()) {
        if (!privatefile::makeFolder(info.path(), &error) || !privatefile::create(path, &error))
            return sql::storage(QStringLiteral("cannot make the register %1").arg(native(path)),
                                error);
    } else if (!info.isFile()) {
        return notOurs(path, QStringLiteral("it is no regular file"));
    } else if (info.size() > 0) {
        const std::optional<Header> header = readHeader(path, &error);
        if (!header)
            return sql::storage(QStringLiteral("cannot read %1").arg(native(path)), error);
        if (!header->sqlite)
            return notOurs(path, QStringLiteral("it is no SQLite database"));
        // A register that a program made and still has open may hold its
        // ids in the log beside it alone, its first page not written back
        // yet: SQLite, which reads both, judges it below. A log means
        // SQLite's files are there already.
        const bool logBeside = QFileInfo::exists(path + QStringLiteral("-wal"));
        if (!logBeside && header->applicationId != applicationId)
            return notOurs(path, QStringLiteral("it is another program's SQLite database"));
        if (header->userVersion > quint32(schemaVersion))
            return newerLayout(path, header->userVersion);
    }
    m_readOnly = !QFileInfo(path).isWritable();

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    if (!db.isValid())
        return sql::storage(QStringLiteral("cannot open %1").arg(native(path)),
                            QStringLiteral("Qt has no SQLite driver"));
    // Another program's transaction is waited for this long before a
    // statement gives up: a series commits in milliseconds.
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000");
    if (!m_readOnly) {
        db.setDatabaseName(path);
    } else if (QFileInfo::exists(path + QStringLiteral("-wal"))) {
        // Someone writes it: the log's pages must be read too.
        db.setDatabaseName(path);
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    } else {
        // No log beside it: no program has it open for writing now. Read as
        // it stands, SQLite needs no files of its own beside it, which a
        // folder we may not write would refuse, and which would be left
        // behind in one we may.
        db.setDatabaseName(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) +
                           QStringLiteral("?immutable=1"));
        options += QStringLiteral(";QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI");
    }
    db.setConnectOptions(options);
    if (!db.open())
        return sql::storage(QStringLiteral("cannot open %1").arg(native(path)),
                            db.lastError().text());
    QSqlQuery pragma(db);
    // Write-ahead logging lets readers go on while one program writes;
    // synchronous FULL puts each committed measurement on the disk.
    for (const char *statement :
         {"PRAGMA foreign_keys = ON", "PRAGMA journal_mode = WAL", "PRAGMA synchronous = FULL"}) {
        if (m_readOnly && QByteArray(statement).contains("journal_mode"))
            continue;
        if (!pragma.exec(QLatin1String(statement)))
            return sql::storage(QStringLiteral("cannot open %1").arg(native(path)), pragma);
    }
    return prepareSchema();
}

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
            return newerLayout(m_path, *version);
        if (*version > 0 && *id != applicationId)
            return notOurs(m_path, QStringLiteral("it is another program's SQLite database"));
        return *version;
    };
    // A register of this layout needs nothing written: reading a history
    // takes no write lock.
    const Result<quint32> found = layout();
    if (const auto *problem = std::get_if<Problem>(&found))
        return *problem;
    if (std::get<quint32>(found) == quint32(schemaVersion))
        return std::nullopt;
    if (m_readOnly)
        return sql::storage(QStringLiteral("cannot make a register of %1").arg(native(m_path)),
                            QStringLiteral("the file is read-only"));

    // Read again under the write lock: another program may have made it.
    sql::WriteTransaction transaction(db);
    if (!transaction.begun())
        return sql::storage(QStringLiteral("cannot write %1").arg(native(m_path)),
                            transaction.error());
    const Result<quint32> locked = layout();
    if (const auto *problem = std::get_if<Problem>(&locked))
        return *problem;
    const quint32 version = std::get<quint32>(locked);
    if (version == quint32(schemaVersion))
        return std::nullopt;
    if (version == 0) {
        // An empty SQLite file is ours to fill; one with tables of its own
        // is someone's database that merely lacks a version.
        if (!query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !query.next())
            return sql::storage(QStringLiteral("cannot read %1").arg(native(m_path)), query);
        if (query.value(0).toInt() != 0)
            return notOurs(m_path, QStringLiteral("it is another program's SQLite database"));
    }
    for (quint32 step = version; step < quint32(schemaVersion); ++step) {
        for (const QString &statement :
             QString::fromLatin1(schemaSteps[step]).split(u';', Qt::SkipEmptyParts)) {
            if (!query.exec(statement))
                return sql::storage(QStringLiteral("cannot write %1").arg(native(m_path)), query);
        }
    }
    // PRAGMA takes no bound values; both are our own constants.
    if (!query.exec(QStringLiteral("PRAGMA application_id = %1").arg(applicationId)) ||
        !query.exec(QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion)))
        return sql::storage(QStringLiteral("cannot write %1").arg(native(m_path)), query);
    if (!transaction.commit())
        return sql::storage(QStringLiteral("cannot write %1").arg(native(m_path)),
                            transaction.error());
    return std::nullopt;
}

} // namespace registry
