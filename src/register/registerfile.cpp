#include "register/filesystem.h"
#include "register/layout.h"
#include "register/privatefile.h"
#include "register/register.h"
#include "register/sql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>

namespace registry {

namespace {

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Where SQLite keeps its log and the memory its readers share.
QString logOf(const QString &path)
{
    return path + QStringLiteral("-wal");
}

QString sharedMemoryOf(const QString &path)
{
    return path + QStringLiteral("-shm");
}

} // namespace

Register::Register(const QString &program) : m_program(program)
{
    static std::atomic<quint64> opened{0};
    m_connection = QStringLiteral("velumet-register-%1").arg(++opened);
}

Register::~Register()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isValid() && db.isOpen()) {
            // A removal's frames in the log go as soon as no reader holds
            // them: this program's close may be that moment.
            truncateLog();
            db.close();
        }
    }
    if (QSqlDatabase::contains(m_connection))
        QSqlDatabase::removeDatabase(m_connection);
}

QSqlDatabase Register::database() const
{
    return QSqlDatabase::database(m_connection, false);
}

std::optional<Problem> Register::open(const QString &path, int busyMs, Access access)
{
    m_path = path;
    m_busyMs = busyMs;
    m_warnings.clear();
    const QFileInfo info(path);
    if (const std::optional<QString> kind = filesystem::networkKind(path))
        return Problem{Problem::Storage,
                       QStringLiteral("%1 lies on a network file system (%2), where the "
                                      "register's log is not safe: keep the register on this "
                                      "computer, or share one register on a database server")
                           .arg(native(path), *kind)};
    QString error;
    if (!info.exists()) {
        if (!privatefile::makeFolder(info.path(), &error) || !privatefile::create(path, &error))
            return sql::storage(QStringLiteral("cannot make the register %1").arg(native(path)),
                                error);
    } else if (const auto problem = layout::judgeFile(path)) {
        return problem;
    }
    const bool fileWritable = access == Access::Write && QFileInfo(path).isWritable();
    // An empty file the user made becomes a register: health data, the
    // user's alone from its first byte.
    if (fileWritable && QFileInfo(path).size() == 0)
        filesystem::restrictToOwner(path);
    for (const QString &file : {path, logOf(path)}) {
        if (QFileInfo::exists(file) && filesystem::readableByOthers(file))
            m_warnings << QStringLiteral("%1 may be read by other users of this computer; %2 "
                                         "makes it yours alone")
                              .arg(native(file), filesystem::restrictCommand(file));
    }

    // Another program's transaction is waited for this long before a
    // statement gives up.
    const QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyMs);
    const QFileInfo folder(info.absolutePath());
    const QFileInfo shared(sharedMemoryOf(path));
    // SQLite makes its log and shared memory beside the register: a
    // writer needs both, a reader the shared memory.
    const bool filesBeside =
        folder.isWritable() ||
        (shared.exists() && QFileInfo::exists(logOf(path)) && shared.isWritable());
    m_readOnly = !(fileWritable && filesBeside);
    std::optional<Problem> problem;
    if (!m_readOnly)
        problem = connect(path, options);
    else if (folder.isWritable() || shared.exists())
        problem = connect(path, options + QStringLiteral(";QSQLITE_OPEN_READONLY"));
    else
        problem = openSnapshot(options);
    if (problem)
        return problem;
    return prepareSchema();
}

std::optional<Problem> Register::connect(const QString &name, const QString &options)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.isValid())
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    if (!db.isValid())
        return sql::storage(QStringLiteral("cannot open %1").arg(native(m_path)),
                            QStringLiteral("Qt has no SQLite driver"));
    db.close();
    db.setDatabaseName(name);
    db.setConnectOptions(options);
    if (!db.open())
        return sql::storage(QStringLiteral("cannot open %1").arg(native(m_path)),
                            db.lastError().text());
    QSqlQuery pragma(db);
    // secure_delete overwrites what a removal frees, so that no byte of a
    // removed person stays in the file; synchronous FULL puts each
    // committed measurement on the disk.
    for (const char *statement :
         {"PRAGMA foreign_keys = ON", "PRAGMA secure_delete = ON", "PRAGMA synchronous = FULL"}) {
        if (!pragma.exec(QLatin1String(statement)))
            return sql::storage(QStringLiteral("cannot open %1").arg(native(m_path)), pragma);
    }
    if (m_readOnly)
        return std::nullopt;
    // Write-ahead logging lets readers go on while one program writes. The
    // answer is the mode now in force, which is not WAL where the file
    // system cannot give it.
    if (!pragma.exec(QStringLiteral("PRAGMA journal_mode = WAL")) || !pragma.next())
        return sql::storage(QStringLiteral("cannot open %1").arg(native(m_path)), pragma);
    const QString mode = pragma.value(0).toString();
    if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        return Problem{Problem::Storage,
                       QStringLiteral("cannot open %1: its file system keeps no write-ahead log "
                                      "(journal mode %2), which several programs need to share "
                                      "a register")
                           .arg(native(m_path), mode)};
    return std::nullopt;
}

std::optional<Problem> Register::openSnapshot(const QString &options)
{
    // Neither the log's shared memory nor a folder to make it in: SQLite
    // could only read the file as if no one wrote it, and fail once
    // someone did. A private copy of this moment is read instead.
    m_snapshot = std::make_unique<QTemporaryDir>();
    QString error;
    const QString copy = m_snapshot->filePath(QStringLiteral("register.sqlite"));
    const auto copied = [&](const QString &from, const QString &to) {
        QFile source(from);
        if (!source.open(QIODevice::ReadOnly)) {
            error = source.errorString();
            return false;
        }
        QFile target(to);
        if (!privatefile::create(to, &error) || !target.open(QIODevice::WriteOnly) ||
            target.write(source.readAll()) != source.size()) {
            error = error.isEmpty() ? target.errorString() : error;
            return false;
        }
        return true;
    };
    if (!m_snapshot->isValid() || !copied(m_path, copy) ||
        (QFileInfo::exists(logOf(m_path)) && !copied(logOf(m_path), logOf(copy))))
        return sql::storage(QStringLiteral("cannot read %1").arg(native(m_path)),
                            error.isEmpty() ? m_snapshot->errorString() : error);
    m_warnings << QStringLiteral("%1 is read as it is now, from a copy: its folder may not be "
                                 "written, so what others write meanwhile is not seen")
                      .arg(native(m_path));
    return connect(copy, options + QStringLiteral(";QSQLITE_OPEN_READONLY"));
}

} // namespace registry
