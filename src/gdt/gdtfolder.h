#pragma once

#include "gdt/gdtrequest.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace gdt {

// Our GDT id unless the user gives another.
inline constexpr char defaultOurId[] = "VELU";

// Why an id cannot name the files in the folder: empty where it can. An id
// is one or more ASCII letters, digits, '-' or '_'.
QString idProblem(const QString &id);

// The practice system's id in the name of a request for ourId,
// "<our id><their id>.GDT" or with a counting extension .001, .002, …, in
// any case; nothing for any other name.
std::optional<QString> requestSender(const QString &fileName, const QString &ourId);
// The answer's name for the request in requestFileName: the request's base
// name is our id then theirs, the answer's is theirs then ours, with the
// request's extension, all in upper case ("veluedv1.001" gives
// "EDV1VELU.001"). Each workstation of a practice writes requests under an
// id of its own and so gets its answers under a name of its own. Empty for
// a name that is no request for ourId.
QString answerFileName(const QString &requestFileName, const QString &ourId);

// A request that is whole and understood.
struct Incoming
{
    QString path;
    // From the file name.
    QString theirId;
    // answerFileName() of the file's name.
    QString answerName;
    // Its senderId is 8316, or theirId where the request has none.
    Request request;
    // As the file was when it was read: remove() leaves a file that changed
    // since, a new request under the same name.
    qint64 size = 0;
    QDateTime modified;
};

// A file named as a request that is none.
struct Refusal
{
    QString fileName;
    Problem problem;
};

struct Scan
{
    // Oldest first.
    std::vector<Incoming> requests;
    // Each file once, and again only after it changed (its size or time).
    std::vector<Refusal> refusals;
    // Files named as requests that are not whole yet.
    QStringList unfinished;
};

// What became of an answer.
enum class Delivery {
    Written,
    // The earlier answer under the same name is still there, not yet taken
    // by the practice system: nothing was written; try again later.
    Waiting,
};

// The folder the practice system and we exchange files in. It keeps no
// timer: the faces call scan() as often as they like, and it costs a
// directory listing and reading each request that is new or changed.
class Folder
{
public:
    // A request file that stays shorter than its 8100 says for this long
    // (by its time) is refused as Unfinished; one whose lines are all whole
    // but whose 8100 disagrees is taken then, with a WrongLength notice.
    static constexpr qint64 unfinishedSeconds = 30;

    // Answers go into answerPath where it is given, else into path.
    Folder(const QString &path, const QString &ourId, const QString &answerPath = QString());

    const QString &path() const { return m_path; }
    const QString &answerPath() const { return m_answerPath; }
    const QString &ourId() const { return m_ourId; }

    // A Storage problem where the folder or the answers' folder is missing,
    // no folder or one we may not write in (where requests could not be
    // removed nor answers written); Unwritable where our id cannot name
    // files.
    std::optional<Problem> check() const;

    // The requests for us, whole ones read and understood, oldest first (by
    // time, then name). A file over sizeLimit is refused without being read.
    // now is compared with the files' times for unfinishedSeconds, and its
    // local date is the latest date of birth taken.
    Result<Scan> scan(const QDateTime &now = QDateTime::currentDateTimeUtc());

    // Deletes a request that was taken, as GDT has the receiver do; a file
    // gone already, or changed since it was read, is left.
    std::optional<Problem> remove(const Incoming &incoming);

    // Writes the answer as answerName (an Incoming's) under a temporary
    // name in the answers' folder and renames it, so the practice system
    // never reads half a file, and never over an answer it has not taken
    // yet. Only that one name waits: another workstation's answer is
    // written beside it.
    Result<Delivery> deliver(const QString &answerName, const QByteArray &answer);

private:
    struct Seen
    {
        qint64 size = 0;
        QDateTime modified;
    };

    QString m_path;
    QString m_ourId;
    QString m_answerPath;
    // The refused files by name, as they were when refused.
    std::map<QString, Seen> m_refused;
};

} // namespace gdt
