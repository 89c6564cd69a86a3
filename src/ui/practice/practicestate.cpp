/*
 * Keeps one State per exchange folder as a small JSON file under the application's data location.
 * filePath names the file from a hash of the folder's canonical path, load reads it back, and save
 * writes it or removes it. Byte fields travel as base64 and times as milliseconds since the epoch
 * in UTC. A format number is written into the file, and load refuses any file whose number
 * differs.
 */
#include "ui/practice/practicestate.h"

#include "register/privatefile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace practicestate {

namespace {

constexpr int format = 1;

// canonicalFilePath is empty when the folder does not exist, so a missing folder falls back to its
// absolute, cleaned path instead.
QString canonical(const QString &folder)
{
    const QString path = QFileInfo(folder).canonicalFilePath();
    return path.isEmpty() ? QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) : path;
}

QByteArray decoded(const QJsonValue &value)
{
    return QByteArray::fromBase64(value.toString().toLatin1());
}

QString encoded(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

} // namespace

QString filePath(const QString &folder)
{
    const QByteArray key =
        QCryptographicHash::hash(canonical(folder).toUtf8(), QCryptographicHash::Sha256).toHex();
    // The hex SHA-256 has 64 characters, and its first 32 name the file, as gdt/<32 hex
    // characters>.json.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("gdt/%1.json").arg(QString::fromLatin1(key.left(32))));
}

State load(const QString &folder, QString *error)
{
    State state;
    QFile file(filePath(folder));
    // A missing file is an empty state, and error is left untouched.
    if (!file.exists())
        return state;
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(file.fileName(), file.errorString());
        return state;
    }
    QJsonParseError parsed;
    // object() of a document that is not an object is empty, so its format reads as 0 and fails
    // the check.
    const QJsonObject root = QJsonDocument::fromJson(file.readAll(), &parsed).object();
    if (parsed.error != QJsonParseError::NoError || root.value(u"format").toInt() != format) {
        *error = QStringLiteral("%1 is no state of ours").arg(file.fileName());
        return state;
    }
    // An empty or absent "open" object means no open request; missing fields inside it read as
    // empty or zero.
    if (const QJsonObject open = root.value(u"open").toObject(); !open.isEmpty()) {
        state.open = OpenRequest{
            decoded(open.value(u"bytes")), open.value(u"path").toString(),
            open.value(u"size").toInteger(),
            QDateTime::fromMSecsSinceEpoch(open.value(u"modified").toInteger(), Qt::UTC)};
    }
    if (const QJsonObject waiting = root.value(u"waiting").toObject(); !waiting.isEmpty())
        state.waiting =
            WaitingAnswer{decoded(waiting.value(u"bytes")), waiting.value(u"name").toString()};
    return state;
}

bool save(const QString &folder, const State &state, QString *error)
{
    const QString path = filePath(folder);
    if (!state.open && !state.waiting) {
        QFile file(path);
        // remove also fails when there is nothing to remove, so a failure counts only while the
        // file is still there.
        if (!file.remove() && file.exists()) {
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
            return false;
        }
        return true;
    }
    if (!privatefile::makeFolder(QFileInfo(path).path(), error))
        return false;
    // QSaveFile keeps the modes of the file it replaces, and gives a new one
    // everybody's: made first, it is the user's alone.
    QString unused;
    if (!QFileInfo::exists(path))
        privatefile::create(path, &unused);

    QJsonObject root{{QStringLiteral("format"), format},
                     {QStringLiteral("folder"), canonical(folder)}};
    if (state.open)
        root.insert(
            QStringLiteral("open"),
            QJsonObject{{QStringLiteral("bytes"), encoded(state.open->bytes)},
                        {QStringLiteral("path"), state.open->path},
                        {QStringLiteral("size"), state.open->size},
                        {QStringLiteral("modified"), state.open->modified.toMSecsSinceEpoch()}});
    if (state.waiting)
        root.insert(QStringLiteral("waiting"),
                    QJsonObject{{QStringLiteral("bytes"), encoded(state.waiting->bytes)},
                                {QStringLiteral("name"), state.waiting->name}});
    QSaveFile file(path);
    // A failed write or commit leaves any earlier file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(root).toJson()) < 0 ||
        !file.commit()) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace practicestate
