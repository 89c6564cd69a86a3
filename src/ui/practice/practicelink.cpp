/*
 * Links the window to a GDT folder. A timer polls the folder every half second, and each request
 * found is emitted once through requested(); the window's taken() or dropped() then removes it
 * from the folder. A new examination that is taken becomes the open request, and its file bytes
 * are held so that keep() can save it, with any answer still waiting, to the folder's saved state,
 * which restore() reads back at start and after a relink. send() writes the report and the answer,
 * and an answer the folder cannot take yet waits and is tried again on each poll. A
 * PracticeHandover on the folder turns a later start of the program into called() and an immediate
 * poll.
 */
#include "ui/practice/practicelink.h"

#include "gdt/gdtanswer.h"
#include "ui/practice/practicehandover.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {

// Soon enough that the window answers before the user has turned from the
// practice system to it.
constexpr int pollMilliseconds = 500;

// A file as it is now: one handed on is handed on again only when changed.
QString fileKey(const QString &path, qint64 size, const QDateTime &modified)
{
    // Path, size and modification time in milliseconds, joined by bars: /g/a.gdt of 512 bytes
    // modified at 1000 gives "/g/a.gdt|512|1000"; rewritten to 530 bytes, it gives another key and
    // is handed on again.
    return QStringLiteral("%1|%2|%3")
        .arg(path, QString::number(size), QString::number(modified.toMSecsSinceEpoch()));
}

// The same key from a scanned request, so it matches one built from saved path, size and time in
// taken().
QString fileKey(const gdt::Incoming &incoming)
{
    return fileKey(incoming.path, incoming.size, incoming.modified);
}

} // namespace

QString germanProblem(const gdt::Problem &problem)
{
    // Each kind gives one German sentence.
    QString what;
    switch (problem.kind) {
    case gdt::Problem::Malformed:
        what = QStringLiteral("Die Datei ist kein GDT-Satz: Zeilenlängen oder Satzlänge stimmen "
                              "nicht.");
        break;
    case gdt::Problem::Charset:
        what = QStringLiteral("Die Datei ist in einem anderen Zeichensatz geschrieben, als sie "
                              "angibt.");
        break;
    case gdt::Problem::TooLarge:
        what = QStringLiteral("Die Datei ist zu groß für eine Anforderung.");
        break;
    case gdt::Problem::NotOurs:
        what = QStringLiteral("Die Satzart wird nicht unterstützt.");
        break;
    case gdt::Problem::BadContent:
        what = QStringLiteral("Die Patientendaten fehlen oder sind ungültig.");
        break;
    case gdt::Problem::Unwritable:
        what = QStringLiteral("Die Antwort lässt sich in GDT nicht schreiben.");
        break;
    case gdt::Problem::Storage:
        what = QStringLiteral("Der GDT-Ordner kann nicht gelesen oder beschrieben werden.");
        break;
    case gdt::Problem::Unfinished:
        what = QStringLiteral("Die Datei ist kürzer, als ihre Satzlänge (8100) angibt, und "
                              "wächst nicht mehr.");
        break;
    case gdt::Problem::RegisterBusy:
        what = QStringLiteral("Das Register ist gerade von einem anderen Programm belegt.");
        break;
    }
    // The problem's own message follows on its own line in parentheses, e.g. "Die Datei ist zu
    // groß für eine Anforderung." then "(message)".
    return what + QStringLiteral("\n(") + problem.message + u')';
}

PracticeLink::PracticeLink(const gdt::Settings &settings, QObject *parent)
    : QObject(parent), m_settings(settings),
      m_folder(settings.folder, settings.ourId, settings.answerFolder)
{
    // The members are built by now, so m_folder.path() names the folder being listened for.
    listen();
    m_poll.setInterval(pollMilliseconds);
    connect(&m_poll, &QTimer::timeout, this, &PracticeLink::poll);
    // Polls start at once; the first one runs in the deferred call below.
    m_poll.start();
    // Once the window has connected to the signals.
    QTimer::singleShot(0, this, [this] {
        // restore() before poll(): the restored request's key is then in m_handed, so its file, if
        // still in the folder unchanged, is not handed on a second time.
        restore();
        poll();
    });
}

PracticeLink::~PracticeLink() = default;

void PracticeLink::relink(const gdt::Settings &settings)
{
    // Same folder and same id means the same requests, whatever else in the settings changed.
    const bool sameFolder =
        QDir(settings.folder) == QDir(m_folder.path()) && settings.ourId == m_folder.ourId();
    m_settings = settings;
    // The same requests: only how they are answered changes, and what is
    // open or waiting stays.
    if (sameFolder) {
        // Only a new answer folder needs a new Folder; m_open, m_waiting and m_handed stay, so the
        // waiting answer is delivered through it on the next poll.
        if (QDir(settings.answerFolder) != QDir(m_folder.answerPath()))
            m_folder = gdt::Folder(settings.folder, settings.ourId, settings.answerFolder);
        return;
    }
    // No keep() is needed for the old folder: every change to the open or waiting state already
    // saved it there.
    m_folder = gdt::Folder(settings.folder, settings.ourId, settings.answerFolder);
    // Deleted at once, not left to the parent, so the old folder's socket stops answering before
    // the new one listens.
    delete m_handover;
    listen();
    // All state of the old folder goes, so restore() and poll() run as at a fresh start;
    // m_waitingName is only read while m_waiting is set.
    m_open.reset();
    m_openFile.reset();
    m_restored.reset();
    m_waiting.reset();
    m_waitingProblem.clear();
    m_handed.clear();
    m_folderProblem.clear();
    // Said before restore(), so Send is disabled at once; a restored request opens again through
    // requested().
    emit openChanged();
    restore();
    poll();
}

void PracticeLink::listen()
{
    // Made even where the socket cannot be had; knocked then never fires.
    m_handover = new PracticeHandover(m_folder.path(), this);
    connect(m_handover, &PracticeHandover::knocked, this, [this] {
        // called() first, so the window can come forward; the poll then finds the request the
        // later start was made for.
        emit called();
        poll();
    });
}

void PracticeLink::restore()
{
    QString error;
    const practicestate::State state = practicestate::load(m_folder.path(), &error);
    // A load error is said, yet what was loaded is still used below.
    if (!error.isEmpty())
        emit refused(QStringLiteral("Der gesicherte Stand der Praxisverbindung konnte nicht "
                                    "gelesen werden.\n(%1)")
                         .arg(error));
    if (state.waiting) {
        // The waiting answer comes back as bytes and name; the next poll tries to deliver it.
        m_waiting = state.waiting->bytes;
        m_waitingName = state.waiting->name;
    }
    // Nothing was open: nothing changed, so nothing is saved.
    if (!state.open)
        return;
    const practicestate::OpenRequest &open = *state.open;
    // Read as the folder reads it, so that it means what it meant then.
    const gdt::Result<gdt::Decoded> decoded = gdt::decode(open.bytes);
    const auto *record = std::get_if<gdt::Decoded>(&decoded);
    const gdt::Result<gdt::Request> read =
        record ? gdt::readRequest(*record, m_folder.ourId())
               : gdt::Result<gdt::Request>(std::get<gdt::Problem>(decoded));
    // The sender is taken from the file name; a name that gives none is refused.
    const std::optional<QString> theirId =
        gdt::requestSender(QFileInfo(open.path).fileName(), m_folder.ourId());
    if (const auto *problem = std::get_if<gdt::Problem>(&read); problem || !theirId) {
        emit refused(QStringLiteral("Die beim letzten Mal offene Anforderung kann nicht wieder "
                                    "geöffnet werden.\n\n%1")
                         .arg(problem ? germanProblem(*problem) : open.path));
        // m_open is empty here, so keep() saves without the open request, which is therefore not
        // offered again at the next start, while a waiting answer read above is saved with it.
        keep();
        return;
    }
    // Size and time come from the saved state, so the key matches the file if it is still in the
    // folder unchanged.
    gdt::Incoming incoming{open.path,
                           *theirId,
                           gdt::answerFileName(QFileInfo(open.path).fileName(), m_folder.ourId()),
                           std::get<gdt::Request>(read),
                           open.size,
                           open.modified};
    if (incoming.request.senderId.isEmpty())
        incoming.request.senderId = incoming.theirId;
    // Lets taken() use these saved bytes when the file itself is gone.
    m_restored = open;
    // Its file, should it still be there, is this request, not another.
    m_handed.insert(fileKey(incoming));
    // Handed on like a scanned request; once the window takes it, taken() makes it open again.
    emit requested(incoming);
}

void PracticeLink::keep()
{
    practicestate::State state;
    // m_openFile may be empty while m_open is set; such a request is then saved as not open, as
    // leftOnClose() warns.
    if (m_open)
        state.open = m_openFile;
    if (m_waiting)
        state.waiting = practicestate::WaitingAnswer{*m_waiting, m_waitingName};
    QString error;
    // A failed save is said; the state in memory stays as it is.
    if (!practicestate::save(m_folder.path(), state, &error))
        emit refused(QStringLiteral("Der Stand der Praxisverbindung konnte nicht gesichert "
                                    "werden: nach einem Absturz ginge er verloren.\n(%1)")
                         .arg(error));
}

void PracticeLink::taken(const gdt::Incoming &incoming)
{
    // Only a new examination changes the open request; other kinds only leave the folder.
    if (incoming.request.examination == gdt::Examination::New) {
        m_open = incoming;
        m_openFile.reset();
        const QFileInfo file(incoming.path);
        QFile source(incoming.path);
        // The bytes are kept only if the file still has the scanned size and time; otherwise the
        // restored bytes are used when this is the restored request, else the request stays open
        // but is not saved.
        if (file.exists() && file.size() == incoming.size &&
            file.lastModified() == incoming.modified && source.open(QIODevice::ReadOnly))
            m_openFile = practicestate::OpenRequest{source.readAll(), incoming.path, incoming.size,
                                                    incoming.modified};
        else if (m_restored && fileKey(m_restored->path, m_restored->size, m_restored->modified) ==
                                   fileKey(incoming))
            m_openFile = m_restored;
        // Saved before openChanged, so the state on disk matches what the panel shows.
        keep();
        emit openChanged();
    }
    // Every taken request, of any kind, leaves the folder here.
    dropped(incoming);
}

void PracticeLink::dropped(const gdt::Incoming &incoming)
{
    // Gone: the practice system may write the next one.
    if (const std::optional<gdt::Problem> problem = m_folder.remove(incoming))
        emit refused(QStringLiteral("Die Anforderung %1 konnte nicht gelöscht werden.\n\n%2")
                         .arg(QFileInfo(incoming.path).fileName(), germanProblem(*problem)));
}

QString PracticeLink::leftOnClose() const
{
    // One line for each thing left, joined by newlines; with neither, the result is empty.
    QStringList lines;
    // One whose file changed before it could be read is not kept: said so.
    if (m_open)
        lines << QStringLiteral("Eine Anforderung der Praxissoftware (Patient %1) ist noch "
                                "offen. %2")
                     .arg(m_open->request.patientNumber,
                          m_openFile ? QStringLiteral("Sie wird beim nächsten Start mit diesem "
                                                      "Ordner wieder geöffnet.")
                                     : QStringLiteral("Sie geht beim Schließen verloren."));
    if (m_waiting)
        lines << QStringLiteral("Eine Antwort an die Praxissoftware ist noch nicht geschrieben. "
                                "Sie wird beim nächsten Start mit diesem Ordner geschrieben.");
    return lines.join(u'\n');
}

void PracticeLink::deliverWaiting()
{
    // Called only while m_waiting is set.
    const gdt::Result<gdt::Delivery> delivered = m_folder.deliver(m_waitingName, *m_waiting);
    if (const auto *problem = std::get_if<gdt::Problem>(&delivered)) {
        // Kept and tried again: a share back or a disk freed lets it out.
        if (m_waitingProblem != problem->message) {
            m_waitingProblem = problem->message;
            emit refused(QStringLiteral("Die wartende Antwort an die Praxissoftware kann gerade "
                                        "nicht geschrieben werden; sie wird weiter versucht.\n\n") +
                         germanProblem(*problem));
        }
        return;
    }
    m_waitingProblem.clear();
    // The folder has not taken the earlier answer yet; nothing is said, and the next poll tries
    // again.
    if (std::get<gdt::Delivery>(delivered) == gdt::Delivery::Waiting)
        return;
    // Delivered: saved without it, then said.
    m_waiting.reset();
    keep();
    emit answerDelivered(m_waitingName);
}

void PracticeLink::poll()
{
    // Every return below clears m_polling again.
    if (m_polling)
        return;
    m_polling = true;
    // A waiting answer is tried before new requests are handed on.
    if (m_waiting)
        deliverWaiting();
    gdt::Result<gdt::Scan> scanned = m_folder.scan();
    if (const auto *problem = std::get_if<gdt::Problem>(&scanned)) {
        // Said once for each different message while the folder stays out of reach.
        if (m_folderProblem != problem->message) {
            m_folderProblem = problem->message;
            emit refused(
                QStringLiteral("Der GDT-Ordner %1 ist nicht erreichbar!\n\n%2")
                    .arg(QDir::toNativeSeparators(m_folder.path()), germanProblem(*problem)));
        }
        m_polling = false;
        return;
    }
    m_folderProblem.clear();
    const gdt::Scan &scan = std::get<gdt::Scan>(scanned);
    for (const gdt::Refusal &refusal : scan.refusals)
        emit refused(QStringLiteral("Die Datei %1 im GDT-Ordner ist keine gültige Anforderung "
                                    "und bleibt unverändert.\n\n%2")
                         .arg(refusal.fileName, germanProblem(refusal.problem)));
    // A file gone or changed is forgotten: one under its name later is new.
    std::set<QString> there;
    // Keys of everything in the folder now: a.gdt handed on under key A and rewritten scans as A',
    // so A is erased and A' is handed on below.
    for (const gdt::Incoming &incoming : scan.requests)
        there.insert(fileKey(incoming));
    for (auto it = m_handed.begin(); it != m_handed.end();)
        it = there.count(*it) != 0 ? std::next(it) : m_handed.erase(it);
    for (const gdt::Incoming &incoming : scan.requests) {
        // insert() reports a key it did not hold, so each state of a file is emitted once; a
        // dialog run by the emit finds the poll guarded.
        if (m_handed.insert(fileKey(incoming)).second)
            emit requested(incoming);
    }
    m_polling = false;
}

PracticeLink::Sent PracticeLink::send(const Record &record, const analysisreport::Content &content,
                                      QString *why)
{
    // No open request: Failed, with why left as it is.
    if (!m_open)
        return Sent::Failed;
    // One answer waits at a time: a second would have to replace it.
    if (m_waiting) {
        *why = QStringLiteral("Die vorige Antwort wartet noch darauf, dass die Praxissoftware "
                              "die Antwort davor abholt.");
        return Sent::Failed;
    }
    const gdt::Request &request = m_open->request;
    // The answer names the report by its path as the practice system sees it, while the file
    // itself goes to reportFolderOf().
    const QString reportName = gdt::reportFileName(request.patientNumber, record.time);
    const gdt::Result<gdt::Answer> built =
        gdt::answer(request, record, gdt::reportPathAsSeen(m_settings, reportName), m_settings);
    // The answer is built first, so a problem here leaves no file written.
    if (const auto *problem = std::get_if<gdt::Problem>(&built)) {
        *why = germanProblem(*problem);
        return Sent::Failed;
    }
    const gdt::Answer &answer = std::get<gdt::Answer>(built);
    const QString reportPath = QDir(gdt::reportFolderOf(m_settings)).filePath(reportName);
    QString error;
    // The report is written before the answer, so an answer is never delivered before its report
    // exists.
    if (!analysisreport::write(reportPath, content, &error)) {
        *why = QStringLiteral("Der Bericht konnte nicht in den GDT-Ordner geschrieben werden:\n") +
               error;
        return Sent::Failed;
    }
    // A copy: the open request is let go before the name is kept.
    const QString name = m_open->answerName;
    const gdt::Result<gdt::Delivery> delivered = m_folder.deliver(name, answer.bytes);
    if (const auto *problem = std::get_if<gdt::Problem>(&delivered)) {
        // Delivery failed: the report is removed, so none is left without an answer.
        QFile::remove(reportPath);
        *why = germanProblem(*problem);
        return Sent::Failed;
    }
    // Set although the answer went out; the panel adds it after the outcome.
    if (!answer.reportLeftOut.isEmpty())
        *why = QStringLiteral("Die Antwort nennt den Bericht nicht: sein Pfad lässt sich im "
                              "Zeichensatz der Antwort nicht schreiben. (%1)")
                   .arg(answer.reportLeftOut);
    // The open request closes whether the answer was written or is waiting.
    m_open.reset();
    m_openFile.reset();
    const bool written = std::get<gdt::Delivery>(delivered) == gdt::Delivery::Written;
    if (!written) {
        // Kept under the request's answer name; keep() saves it, so a restart delivers it too.
        m_waiting = answer.bytes;
        m_waitingName = name;
    }
    keep();
    emit openChanged();
    return written ? Sent::Written : Sent::Waiting;
}
