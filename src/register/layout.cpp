#include "register/layout.h"

#include "register/privatefile.h"
#include "register/sql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace registry::layout {

namespace {

// What the first bytes of a file say it is, read without SQLite, which
// could otherwise leave files of its own beside a stranger's database.
struct Header
{
    bool sqlite = false;
    quint32 pages = 0;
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
        header.pages = qFromBigEndian<quint32>(bytes.constData() + 28);
        header.userVersion = qFromBigEndian<quint32>(bytes.constData() + 60);
        header.applicationId = qFromBigEndian<quint32>(bytes.constData() + 68);
    }
    return header;
}

} // namespace

// A random version 4 UUID in its canonical lowercase form, made by SQLite
// per row: 122 random bits, the version nibble 4 and the variant bits 10.
#define VELUMET_RANDOM_UUID                                                                        \
    "lower(hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-4' ||"                             \
    " substr(hex(randomblob(2)), 2) || '-' || substr('89ab', 1 + (random() & 3), 1) ||"            \
    " substr(hex(randomblob(2)), 2) || '-' || hex(randomblob(6)))"

const std::vector<std::vector<const char *>> &steps()
{
    static const std::vector<std::vector<const char *>> all{
        // Layout 1.
        {
            "CREATE TABLE person ("
            "  id INTEGER PRIMARY KEY,"
            "  record TEXT NOT NULL UNIQUE,"
            "  name TEXT,"
            "  sex TEXT NOT NULL CHECK (sex IN ('female', 'male')),"
            "  born TEXT NOT NULL,"
            "  height REAL,"
            "  note TEXT)",
            // utc_ms orders a history and finds a measurement whatever
            // offset its time was written with; time keeps it as the
            // records wrote it.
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
            "  UNIQUE (person, utc_ms, port))",
        },
        // Layout 2: ids never given twice, so that a series started for a
        // person removed meanwhile cannot write into the next one's
        // history; a time and port one measurement's in the whole
        // register; the trail of corrections; the removals' log.
        {
            "CREATE TABLE person_2 ("
            "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
            "  record TEXT NOT NULL UNIQUE,"
            "  name TEXT,"
            "  sex TEXT NOT NULL CHECK (sex IN ('female', 'male')),"
            "  born TEXT NOT NULL,"
            "  height REAL,"
            "  note TEXT)",
            "INSERT INTO person_2 (id, record, name, sex, born, height, note)"
            "  SELECT id, record, name, sex, born, height, note FROM person",
            "DROP TABLE person",
            "ALTER TABLE person_2 RENAME TO person",
            "CREATE TABLE measurement_2 ("
            "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
            "  person INTEGER NOT NULL REFERENCES person (id) ON DELETE CASCADE,"
            "  time TEXT NOT NULL,"
            "  utc_ms INTEGER NOT NULL,"
            "  port INTEGER NOT NULL,"
            "  resistance REAL, reactance REAL, phase_angle REAL, r_hand REAL, r_foot REAL,"
            "  weight REAL,"
            "  height REAL,"
            "  version TEXT NOT NULL,"
            "  UNIQUE (utc_ms, port))",
            "INSERT INTO measurement_2 (id, person, time, utc_ms, port, resistance, reactance,"
            "  phase_angle, r_hand, r_foot, weight, height, version)"
            "  SELECT id, person, time, utc_ms, port, resistance, reactance, phase_angle, r_hand,"
            "  r_foot, weight, height, version FROM measurement",
            "DROP TABLE measurement",
            "ALTER TABLE measurement_2 RENAME TO measurement",
            // A person's history is read by this index.
            "CREATE INDEX measurement_person ON measurement (person, utc_ms, port)",
            "CREATE TABLE correction ("
            "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
            "  person INTEGER NOT NULL REFERENCES person (id) ON DELETE CASCADE,"
            "  time TEXT NOT NULL,"
            "  user TEXT NOT NULL,"
            "  program TEXT NOT NULL,"
            "  measurement TEXT,"
            "  field TEXT NOT NULL,"
            "  old TEXT,"
            "  new TEXT)",
            "CREATE INDEX correction_person ON correction (person, id)",
            "CREATE TABLE removal ("
            "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
            "  time TEXT NOT NULL,"
            "  user TEXT NOT NULL,"
            "  program TEXT NOT NULL)",
        },
        // Layout 3: a UUID per measurement, made where it was measured, so
        // that a hospital sent the same measurement twice, or a register
        // moved to another database, knows it for the same one; and the
        // register's own UUID, which names its record numbers' namespace
        // where the practice has not named one. Rows from before get a
        // random version 4 UUID here. The id sequence is carried over:
        // removed measurements' ids are not given again.
        {
            "CREATE TABLE measurement_3 ("
            "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
            "  person INTEGER NOT NULL REFERENCES person (id) ON DELETE CASCADE,"
            "  time TEXT NOT NULL,"
            "  utc_ms INTEGER NOT NULL,"
            "  port INTEGER NOT NULL,"
            "  resistance REAL, reactance REAL, phase_angle REAL, r_hand REAL, r_foot REAL,"
            "  weight REAL,"
            "  height REAL,"
            "  version TEXT NOT NULL,"
            "  uuid TEXT NOT NULL UNIQUE,"
            "  UNIQUE (utc_ms, port))",
            "INSERT INTO measurement_3 (id, person, time, utc_ms, port, resistance, reactance,"
            "  phase_angle, r_hand, r_foot, weight, height, version, uuid)"
            "  SELECT id, person, time, utc_ms, port, resistance, reactance, phase_angle, r_hand,"
            "  r_foot, weight, height, version, " VELUMET_RANDOM_UUID " FROM measurement",
            "DELETE FROM sqlite_sequence WHERE name = 'measurement_3'",
            "INSERT INTO sqlite_sequence (name, seq)"
            "  SELECT 'measurement_3', seq FROM sqlite_sequence WHERE name = 'measurement'",
            "DROP TABLE measurement",
            "ALTER TABLE measurement_3 RENAME TO measurement",
            "CREATE INDEX measurement_person ON measurement (person, utc_ms, port)",
            // One row at most: the key can only be 1.
            "CREATE TABLE register_identity ("
            "  one INTEGER PRIMARY KEY CHECK (one = 1),"
            "  uuid TEXT NOT NULL)",
            "INSERT INTO register_identity (one, uuid) VALUES (1, " VELUMET_RANDOM_UUID ")",
        },
    };
    return all;
}

#undef VELUMET_RANDOM_UUID

Problem newerLayout(const QString &path, quint32 version)
{
    return {Problem::Storage,
            QStringLiteral("%1 is a register of layout %2, and this program knows layouts up to "
                           "%3: it needs a program that knows layout %2")
                .arg(QDir::toNativeSeparators(path))
                .arg(version)
                .arg(Register::schemaVersion)};
}

Problem notOurs(const QString &path, const QString &why)
{
    return {Problem::Storage,
            QStringLiteral("%1 is not a register: %2").arg(QDir::toNativeSeparators(path), why)};
}

std::optional<Problem> judgeFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return notOurs(path, QStringLiteral("it is no regular file"));
    if (info.size() == 0)
        return std::nullopt;
    QString error;
    const std::optional<Header> header = readHeader(path, &error);
    if (!header)
        return sql::storage(QStringLiteral("cannot read %1").arg(QDir::toNativeSeparators(path)),
                            error);
    if (!header->sqlite)
        return notOurs(path, QStringLiteral("it is no SQLite database"));
    // A register that a program made and still has open may hold its ids
    // in the log beside it alone, its first page not written back yet:
    // SQLite, which reads both, judges it later. A log means SQLite's
    // files are there already.
    const bool logBeside = QFileInfo::exists(path + QStringLiteral("-wal"));
    // One page is the schema's alone: a database without a table, as a
    // register is between SQLite's first write and its tables, and ours to
    // fill.
    const bool empty = header->pages == 1 && header->userVersion == 0;
    if (!logBeside && !empty && header->applicationId != applicationId)
        return notOurs(path, QStringLiteral("it is another program's SQLite database"));
    if (header->userVersion > quint32(Register::schemaVersion))
        return newerLayout(path, header->userVersion);
    return std::nullopt;
}

} // namespace registry::layout
