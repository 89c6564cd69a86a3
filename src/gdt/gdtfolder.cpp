/*
 * Finds GDT request files addressed to our id in a shared folder, reads and sorts each one into
 * taken, refused or still growing, deletes taken requests and writes answers without half-written
 * files. scan() keeps only the names requestSender() accepts and orders them oldest first. It
 * hands each to readFile(), which yields an Incoming, a Problem or a NotYet. A NotYet younger than
 * Folder::unfinishedSeconds is listed as unfinished, and an older one becomes a refusal. m_refused
 * remembers each refused file's size and time, so it is reported again only after it changes, or
 * after it vanishes and returns. deliver() writes to a fresh temporary file and renames it to the
 * answer's name.
 */
#include "gdt/gdtfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>

namespace gdt {

namespace {

// True only for ASCII digits, letters, '-' and '_'; idProblem() needs every character of an id to
// pass.
bool safe(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
           u == u'-' || u == u'_';
}

Problem storage(const QString &message)
{
    return {Problem::Storage, message};
}

// A file that may still be growing, and why it is not whole yet.
struct NotYet
{
    QString why;
    Problem::Kind kind = Problem::Unfinished;
};

// What one file named as a request turned out to be.
using Reading = std::variant<Incoming, Problem, NotYet>;

// settled: the file has not changed for unfinishedSeconds.
Reading readFile(const QFileInfo &file, const QString &ourId, const QDate &today, bool settled)
{
    // Judged by the size the listing reported, so an oversized file is refused before it is
    // opened.
    if (file.size() > sizeLimit)
        return Problem{Problem::TooLarge,
                       QStringLiteral("the file has %1 bytes; a request has at most %2")
                           .arg(file.size())
                           .arg(sizeLimit)};
    // A practice system on Windows may hold the file locked while it
    // writes.
    QFile source(file.filePath());
    // A failed open is NotYet with kind Storage, so scan() retries it until it settles and only
    // then refuses it as Storage.
    if (!source.open(QIODevice::ReadOnly))
        return NotYet{QStringLiteral("the file cannot be read: %1").arg(source.errorString()),
                      Problem::Storage};
    // One byte past sizeLimit is enough to tell that the file grew after the size check, without
    // reading all of it.
    const QByteArray bytes = source.read(sizeLimit + 1);
    source.close();
    if (bytes.size() > sizeLimit)
        return Problem{Problem::TooLarge,
                       QStringLiteral("the file has grown past %1 bytes, more than a request has")
                           .arg(sizeLimit)};

    // An empty optional means the 8000 and 8100 lines are still incomplete. A Problem here, such
    // as a first line that is not 8000, is final even if the file is still growing.
    const Result<std::optional<qint64>> declared = declaredLength(bytes);
    if (const Problem *problem = std::get_if<Problem>(&declared))
        return *problem;
    const std::optional<qint64> length = std::get<std::optional<qint64>>(declared);
    if (!length)
        return NotYet{QStringLiteral("the file ends before its 8000 and 8100 are whole")};
    // With Take, a length that disagrees is kept in lengthProblem instead of failing. If decoding
    // fails while 8100 promises more than is there, the rest may still come: 8100 says 300 and the
    // file has 200, so NotYet of kind Unfinished.
    const Result<Decoded> decoded = decode(bytes, WrongLength::Take);
    if (const Problem *problem = std::get_if<Problem>(&decoded)) {
        if (*length > bytes.size())
            return NotYet{QStringLiteral("8100 says the request has %1 bytes, but the file has %2")
                              .arg(*length)
                              .arg(bytes.size())};
        return *problem;
    }
    const Decoded &record = std::get<Decoded>(decoded);
    // Lines all whole but fewer or more than 8100 says: the sender may be
    // between two lines, or may have counted wrong, which only time tells.
    if (!record.lengthProblem.isEmpty() && !settled)
        return NotYet{record.lengthProblem};
    Result<Request> read = readRequest(record, ourId, today);
    if (const Problem *problem = std::get_if<Problem>(&read))
        return *problem;
    // Reaching here with a lengthProblem means the file is settled, because an unsettled one
    // returned NotYet above.
    if (!record.lengthProblem.isEmpty())
        std::get<Request>(read).notices.push_back(
            {Notice::WrongLength,
             QStringLiteral("%1; its lines are all whole and the file has not changed for %2 s, "
                            "so it is taken as it is")
                 .arg(record.lengthProblem, QString::number(Folder::unfinishedSeconds))});
    // The dereference relies on scan(), the only caller, passing only names requestSender()
    // accepts.
    Incoming incoming{file.absoluteFilePath(),
                      *requestSender(file.fileName(), ourId),
                      answerFileName(file.fileName(), ourId),
                      std::get<Request>(read),
                      file.size(),
                      file.lastModified()};
    // A request without its own sender id falls back to the id in the file name.
    if (incoming.request.senderId.isEmpty())
        incoming.request.senderId = incoming.theirId;
    return incoming;
}

} // namespace

QString idProblem(const QString &id)
{
    if (id.isEmpty())
        return QStringLiteral("a GDT id has at least one character");
    if (!std::all_of(id.begin(), id.end(), safe))
        return QStringLiteral("a GDT id \"%1\" may hold ASCII letters, digits, '-' and '_' only")
            .arg(id);
    return QString();
}

std::optional<QString> requestSender(const QString &fileName, const QString &ourId)
{
    // The last dot counts, so only the final extension is examined.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0 || !idProblem(ourId).isEmpty())
        return std::nullopt;
    const QStringView extension = QStringView(fileName).sliced(dot + 1);
    // A counting extension is exactly three digits, as in ".001"; anything else must be "GDT" in
    // any case.
    const bool counted =
        extension.size() == 3 && std::all_of(extension.begin(), extension.end(),
                                             [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!counted && extension.compare(u"GDT", Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QString base = fileName.left(dot);
    // The prefix matches in any case, and theirId keeps the file's own spelling: "veluedv1.001"
    // with ourId "VELU" gives "edv1". An empty remainder fails idProblem(), so "VELU.GDT" is no
    // request.
    if (!base.startsWith(ourId, Qt::CaseInsensitive))
        return std::nullopt;
    const QString theirId = base.mid(ourId.size());
    if (!idProblem(theirId).isEmpty())
        return std::nullopt;
    return theirId;
}

QString answerFileName(const QString &requestFileName, const QString &ourId)
{
    const std::optional<QString> theirId = requestSender(requestFileName, ourId);
    if (!theirId)
        return QString();
    // The extension is taken with its dot, so it is appended as it stands.
    const QString extension = requestFileName.mid(requestFileName.lastIndexOf(u'.'));
    return (*theirId + ourId + extension).toUpper();
}

// An empty answerPath makes answers go into the request folder.
Folder::Folder(const QString &path, const QString &ourId, const QString &answerPath)
    : m_path(path), m_ourId(ourId), m_answerPath(answerPath.isEmpty() ? path : answerPath)
{
}

std::optional<Problem> Folder::check() const
{
    const QString idWrong = idProblem(m_ourId);
    if (!idWrong.isEmpty())
        return Problem{Problem::Unwritable, idWrong};
    // The first failing folder ends the check; when both paths are the same, that folder is
    // checked twice.
    for (const QString &path : {m_path, m_answerPath}) {
        const QFileInfo folder(path);
        const QString name = QDir::toNativeSeparators(path);
        const QString what = path == m_path ? QStringLiteral("GDT folder")
                                            : QStringLiteral("folder for GDT answers");
        if (!folder.exists())
            return storage(QStringLiteral("the %1 %2 does not exist").arg(what, name));
        if (!folder.isDir())
            return storage(QStringLiteral("%1 is no folder").arg(name));
        if (!folder.isReadable() || !folder.isWritable())
            return storage(path == m_path
                               ? QStringLiteral("the GDT folder %1 is read-only for us: requests "
                                                "could not be removed nor answers written")
                                     .arg(name)
                               : QStringLiteral("the folder for GDT answers %1 is read-only for "
                                                "us: no answer could be written")
                                     .arg(name));
    }
    return std::nullopt;
}

Result<Scan> Folder::scan(const QDateTime &now)
{
    if (const std::optional<Problem> problem = check())
        return *problem;
    const QDir dir(m_path);
    QFileInfoList files;
    // Listed unsorted because the order is set below.
    for (const QFileInfo &file : dir.entryInfoList(QDir::Files, QDir::NoSort)) {
        if (requestSender(file.fileName(), m_ourId))
            files << file;
    }
    // Modification time first and name on ties, so files with equal times still come in a fixed
    // order.
    std::sort(files.begin(), files.end(), [](const QFileInfo &a, const QFileInfo &b) {
        const QDateTime timeA = a.lastModified(), timeB = b.lastModified();
        return timeA != timeB ? timeA < timeB : a.fileName() < b.fileName();
    });

    // A refused file that is gone is forgotten: one under its name later
    // is a new one.
    for (auto it = m_refused.begin(); it != m_refused.end();) {
        const bool there = std::any_of(files.begin(), files.end(), [&it](const QFileInfo &f) {
            return f.fileName() == it->first;
        });
        // erase() returns the following element, which keeps the iterator valid while entries are
        // dropped.
        it = there ? std::next(it) : m_refused.erase(it);
    }

    Scan scan;
    for (const QFileInfo &file : files) {
        const Seen seen{file.size(), file.lastModified()};
        // A refused file is skipped only while both its size and its time match; any change makes
        // it read afresh.
        const auto refused = m_refused.find(file.fileName());
        if (refused != m_refused.end() && refused->second.size == seen.size &&
            refused->second.modified == seen.modified)
            continue;
        // Modified at 10:00:00 and now 10:00:31 gives 31 ≥ 30, so it is settled. A time ahead of
        // now gives a negative count and is never settled.
        const bool settled = seen.modified.secsTo(now) >= unfinishedSeconds;
        // The local date of now serves as today for checking dates of birth.
        Reading reading = readFile(file, m_ourId, now.toLocalTime().date(), settled);
        if (Incoming *incoming = std::get_if<Incoming>(&reading)) {
            scan.requests.push_back(std::move(*incoming));
            continue;
        }
        std::optional<Problem> problem;
        if (const NotYet *notYet = std::get_if<NotYet>(&reading)) {
            if (!settled) {
                // Not entered in m_refused, so the file is read again on the next scan.
                scan.unfinished << file.fileName();
                continue;
            }
            // Not grown for a while: the sender broke off or counted wrong,
            // and waiting longer will not change it.
            problem =
                Problem{notYet->kind, QStringLiteral("%1, and the file has not changed for %2 s")
                                          .arg(notYet->why, QString::number(unfinishedSeconds))};
        } else {
            // A Problem from readFile() is refused at once, settled or not.
            problem = std::get<Problem>(reading);
        }
        scan.refusals.push_back({file.fileName(), *problem});
        // Overwrites any older entry under the same name with the file's current size and time.
        m_refused[file.fileName()] = seen;
    }
    return scan;
}

std::optional<Problem> Folder::remove(const Incoming &incoming)
{
    const QFileInfo file(incoming.path);
    // A file already gone, or one that changed and is thus a new request, is left alone without a
    // problem.
    if (!file.exists() || file.size() != incoming.size || file.lastModified() != incoming.modified)
        return std::nullopt;
    QFile request(incoming.path);
    // A failed remove counts only if the file is still there; if someone else deleted it
    // meanwhile, that is success.
    if (!request.remove() && QFileInfo::exists(incoming.path))
        return storage(QStringLiteral("the request %1 cannot be removed: %2")
                           .arg(QDir::toNativeSeparators(incoming.path), request.errorString()));
    return std::nullopt;
}

Result<Delivery> Folder::deliver(const QString &answerName, const QByteArray &answer)
{
    if (const std::optional<Problem> problem = check())
        return *problem;
    // Of a request's name only: nothing that leaves the folder or makes a
    // name a system refuses.
    const qsizetype dot = answerName.indexOf(u'.');
    // The first dot splits the name, and both parts must be ids, so "A.B.C" fails on "B.C".
    // "EDV1VELU.001" passes because "001" is a valid id.
    if (dot < 0 || !idProblem(answerName.left(dot)).isEmpty() ||
        !idProblem(answerName.mid(dot + 1)).isEmpty())
        return Problem{Problem::Unwritable,
                       QStringLiteral("\"%1\" cannot name an answer").arg(answerName)};
    const QString &name = answerName;
    const QDir dir(m_answerPath);
    // In any case: on Windows and on a share the earlier answer may differ
    // from our name in case and still be the same file.
    const QStringList there = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    // Hidden and system files are included so that an unseen earlier answer still blocks ours.
    if (std::any_of(there.begin(), there.end(), [&name](const QString &other) {
            return other.compare(name, Qt::CaseInsensitive) == 0;
        }))
        return Delivery::Waiting;

    // A name of our own that no practice system takes for a request or an
    // answer, made afresh so that a file left by a crash is never reused.
    const QString temporaryPath =
        dir.filePath(QStringLiteral(".velumet-answer-%1.tmp")
                         .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
    // The name holds a random 64-bit number in 16 hex digits. NewOnly makes the open fail rather
    // than reuse a file that already exists.
    QFile temporary(temporaryPath);
    if (!temporary.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return storage(QStringLiteral("no file can be made in the GDT folder %1: %2")
                           .arg(QDir::toNativeSeparators(m_answerPath), temporary.errorString()));
    // The byte count and the flush both must succeed, and the error text is read before close()
    // can reset it.
    const bool whole = temporary.write(answer) == answer.size() && temporary.flush();
    const QString writeError = temporary.errorString();
    // Closed before the rename: Windows renames no file that is open.
    temporary.close();
    if (!whole) {
        // A partial temporary file is deleted so it does not pile up in the folder.
        temporary.remove();
        return storage(QStringLiteral("the answer cannot be written into the GDT folder %1: %2")
                           .arg(QDir::toNativeSeparators(m_answerPath), writeError));
    }
    // A rename never replaces a file: an answer that appeared since the
    // look above is kept, and ours waits.
    const QString target = dir.filePath(name);
    // If the rename fails and the target now exists, another answer took the name first, so ours
    // waits; otherwise the failure is Storage.
    if (!temporary.rename(target)) {
        const QString renameError = temporary.errorString();
        temporary.remove();
        if (QFileInfo::exists(target))
            return Delivery::Waiting;
        return storage(QStringLiteral("the answer cannot be given its name %1: %2")
                           .arg(QDir::toNativeSeparators(target), renameError));
    }
    return Delivery::Written;
}

} // namespace gdt
