#include "ui/practice/practicelink.h"

#include "gdt/gdtanswer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Soon enough that the window answers before the user has turned from the
// practice system to it.
constexpr int pollMilliseconds = 500;

} // namespace

QString germanProblem(const gdt::Problem &problem)
{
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
        what = QStringLiteral("Die Satzart wird nicht unterstützt, oder die Anforderung gilt "
                              "einem anderen Gerät.");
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
    return what + QStringLiteral("\n(") + problem.message + u')';
}

PracticeLink::PracticeLink(const gdt::Settings &settings, QObject *parent)
    : QObject(parent), m_settings(settings),
      m_folder(settings.folder, settings.ourId, settings.answerFolder)
{
    m_poll.setInterval(pollMilliseconds);
    connect(&m_poll, &QTimer::timeout, this, &PracticeLink::poll);
    m_poll.start();
    QTimer::singleShot(0, this, &PracticeLink::poll);
}

void PracticeLink::setOpen(const gdt::Incoming &incoming)
{
    m_open = incoming;
    emit openChanged();
}

void PracticeLink::poll()
{
    if (m_polling)
        return;
    m_polling = true;
    if (m_waiting) {
        const gdt::Result<gdt::Delivery> delivered = m_folder.deliver(m_waitingName, *m_waiting);
        if (!std::holds_alternative<gdt::Delivery>(delivered) ||
            std::get<gdt::Delivery>(delivered) == gdt::Delivery::Written) {
            m_waiting.reset();
            if (const auto *problem = std::get_if<gdt::Problem>(&delivered))
                emit refused(QStringLiteral("Die Antwort an die Praxissoftware konnte nicht "
                                            "geschrieben werden!\n\n") +
                             germanProblem(*problem));
            else
                emit answerDelivered(m_waitingName);
        }
    }
    gdt::Result<gdt::Scan> scanned = m_folder.scan();
    if (const auto *problem = std::get_if<gdt::Problem>(&scanned)) {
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
    for (const gdt::Incoming &incoming : scan.requests) {
        const QString key = QStringLiteral("%1|%2|%3")
                                .arg(incoming.path, QString::number(incoming.size),
                                     QString::number(incoming.modified.toMSecsSinceEpoch()));
        if (m_undeleted.count(key) != 0)
            continue;
        // Taken: the practice system may write the next one. One that
        // cannot be deleted is taken once all the same, not on every look.
        if (const std::optional<gdt::Problem> problem = m_folder.remove(incoming)) {
            m_undeleted.insert(key);
            emit refused(QStringLiteral("Die Anforderung %1 konnte nicht gelöscht werden.\n\n%2")
                             .arg(QFileInfo(incoming.path).fileName(), germanProblem(*problem)));
        }
        emit requested(incoming);
    }
    m_polling = false;
}

PracticeLink::Sent PracticeLink::send(const Record &record, const analysisreport::Content &content,
                                      QString *why)
{
    if (!m_open)
        return Sent::Failed;
    // One answer waits at a time: a second would have to replace it.
    if (m_waiting) {
        *why = QStringLiteral("Die vorige Antwort wartet noch darauf, dass die Praxissoftware "
                              "die Antwort davor abholt.");
        return Sent::Failed;
    }
    const gdt::Request &request = m_open->request;
    const QString reportName = gdt::reportFileName(request.patientNumber, record.time);
    const gdt::Result<gdt::Answer> built =
        gdt::answer(request, record, gdt::reportPathAsSeen(m_settings, reportName), m_settings);
    if (const auto *problem = std::get_if<gdt::Problem>(&built)) {
        *why = germanProblem(*problem);
        return Sent::Failed;
    }
    const gdt::Answer &answer = std::get<gdt::Answer>(built);
    const QString reportPath = QDir(gdt::reportFolderOf(m_settings)).filePath(reportName);
    QString error;
    if (!analysisreport::write(reportPath, content, &error)) {
        *why = QStringLiteral("Der Bericht konnte nicht in den GDT-Ordner geschrieben werden:\n") +
               error;
        return Sent::Failed;
    }
    // A copy: the open request is let go before the name is kept.
    const QString name = m_open->answerName;
    const gdt::Result<gdt::Delivery> delivered = m_folder.deliver(name, answer.bytes);
    if (const auto *problem = std::get_if<gdt::Problem>(&delivered)) {
        QFile::remove(reportPath);
        *why = germanProblem(*problem);
        return Sent::Failed;
    }
    if (!answer.reportLeftOut.isEmpty())
        *why = QStringLiteral("Die Antwort nennt den Bericht nicht: sein Pfad lässt sich im "
                              "Zeichensatz der Antwort nicht schreiben. (%1)")
                   .arg(answer.reportLeftOut);
    m_open.reset();
    emit openChanged();
    if (std::get<gdt::Delivery>(delivered) == gdt::Delivery::Written)
        return Sent::Written;
    m_waiting = answer.bytes;
    m_waitingName = name;
    return Sent::Waiting;
}
