/*
 * Watches a GDT folder on a timer and handles its requests one at a time. poll() scans; take()
 * admits the patient to the register and starts a one-measurement Series; answer() builds the GDT
 * answer and report from the kept record; deliver() writes the answer to the folder and retries on
 * later polls while an earlier answer of the same name is still there. settle() closes a request
 * only when the series is gone, no answer waits and a request is current, then counts it and
 * either emits finished or polls again at once. m_said limits each message to once per key, and
 * m_tried keeps a request from being measured twice in a run.
 */
#include "measure/gdtrun.h"

#include "gdt/gdtanswer.h"
#include "gdt/gdtpatient.h"
#include "measure/exitstatus.h"
#include "measure/reportwriter.h"
#include "register/register.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>

#include <algorithm>

namespace {

// Often enough that a request waits no longer than a glance at the box;
// a listing of a folder of a few files costs next to nothing.
constexpr int pollMilliseconds = 250;

void message(const QString &text)
{
    QTextStream(stderr) << "velumet-measure: " << text << Qt::endl;
}

QString fileName(const gdt::Incoming &incoming)
{
    return QFileInfo(incoming.path).fileName();
}

// A file as it is now: a request said once is said again only when changed.
QString fileKey(const gdt::Incoming &incoming)
{
    // The key changes whenever the practice system rewrites the file. For example, the same path
    // grown from 300 to 320 bytes, or given a newer modification time, gives a new key, so it is
    // neither skipped through m_tried nor silenced through m_said.
    return QStringLiteral("%1|%2|%3")
        .arg(incoming.path)
        .arg(incoming.size)
        .arg(incoming.modified.toMSecsSinceEpoch());
}

// Joins the changed fields in the order given: Name and Born become "name, date of birth". An
// empty list gives an empty string, which tellAdmitted never passes, since it checks for changes
// first.
QString fieldNames(const std::vector<gdt::PatientField> &fields)
{
    QStringList names;
    for (const gdt::PatientField field : fields) {
        switch (field) {
        case gdt::PatientField::Name:
            names << QStringLiteral("name");
            break;
        case gdt::PatientField::Sex:
            names << QStringLiteral("sex");
            break;
        case gdt::PatientField::Born:
            names << QStringLiteral("date of birth");
            break;
        case gdt::PatientField::Height:
            names << QStringLiteral("height");
            break;
        }
    }
    return names.join(QStringLiteral(", "));
}

void tellAdmitted(const gdt::Admission &admission, const gdt::Incoming &incoming)
{
    const QString &number = incoming.request.patientNumber;
    // An added patient and changed fields exclude each other here, but a kept name is told on its
    // own, after either or neither.
    if (admission.added)
        message(QStringLiteral("patient %1 added to the register from %2")
                    .arg(number, fileName(incoming)));
    else if (!admission.changed.empty())
        message(QStringLiteral("patient %1: %2 changed to the practice system's")
                    .arg(number, fieldNames(admission.changed)));
    if (admission.nameKept)
        message(QStringLiteral("patient %1: the register keeps the name \"%2\": the request's "
                               "\"%3\" may be read in the wrong character set")
                    .arg(number, admission.person.name, gdt::registerName(incoming.request)));
}

} // namespace

GdtRun::GdtRun(const Options &options, registry::Register &people, RecordSink &sink,
               const ReportWriter &report, QObject *parent)
    : QObject(parent), m_options(options), m_people(people), m_sink(sink), m_report(report),
      m_folder(options.gdt.folder, options.gdt.ourId, options.gdt.answerFolder)
{
    // The timer is only set up here; begin() starts it once the folder has passed its check.
    m_poll.setInterval(pollMilliseconds);
    connect(&m_poll, &QTimer::timeout, this, &GdtRun::poll);
}

GdtRun::~GdtRun() = default;

bool GdtRun::begin()
{
    // A folder that fails its check starts nothing: no timer runs and no request is taken.
    if (const std::optional<gdt::Problem> problem = m_folder.check()) {
        message(problem->message);
        return false;
    }
    m_poll.start();
    // The first look comes at once from the event loop instead of after the first 250 ms tick.
    QTimer::singleShot(0, this, &GdtRun::poll);
    return true;
}

bool GdtRun::isComplete() const
{
    // With --count 0 the first test is false, so the run never completes by itself and ends only
    // through holdLine().
    return m_options.count > 0 && m_handled >= m_options.count;
}

bool GdtRun::holdLine()
{
    // Set first, so that a poll already queued by a single shot returns without taking another
    // request.
    m_stopped = true;
    m_poll.stop();
    // Only the bytes of the answer are dropped; the request file is left in the folder.
    if (m_waiting) {
        message(QStringLiteral("the answer to %1 waits no longer: the request stays in the folder")
                    .arg(fileName(*m_current)));
        m_waiting.reset();
    }
    if (!m_series)
        return false;
    // Forwards the series' release as this object's own lineReleased(), so a caller that got true
    // hears of it from here.
    connect(m_series.get(), &Series::lineReleased, this, &GdtRun::lineReleased);
    return m_series->holdLine();
}

void GdtRun::sayOnce(const QString &key, const QString &text)
{
    // insert() reports in its second member whether the key was new, so a key seen before prints
    // nothing.
    if (m_said.insert(key).second)
        message(text);
}

void GdtRun::poll()
{
    // Nothing new is looked at while a series runs or after holdLine(). An answer left waiting is
    // retried on each tick instead of scanning.
    if (m_stopped || m_series)
        return;
    if (m_waiting) {
        deliver();
        return;
    }
    gdt::Result<gdt::Scan> scanned = m_folder.scan();
    if (const auto *problem = std::get_if<gdt::Problem>(&scanned)) {
        sayOnce(QStringLiteral("folder|") + problem->message, problem->message);
        return;
    }
    // The folder is back: a later loss is said again.
    for (auto it = m_said.begin(); it != m_said.end();)
        it = it->startsWith(QStringLiteral("folder|")) ? m_said.erase(it) : std::next(it);
    const gdt::Scan &scan = std::get<gdt::Scan>(scanned);
    // Refusals are printed on every scan that reports them, not through sayOnce.
    for (const gdt::Refusal &refusal : scan.refusals)
        message(QStringLiteral("GDT file %1 is left as it is: %2")
                    .arg(refusal.fileName, refusal.problem.message));
    // Patient-data and show requests are handled in passing within the same loop. take() returns
    // false only when the patient cannot be admitted, so the next request is tried in the same
    // scan.
    for (const gdt::Incoming &incoming : scan.requests) {
        if (incoming.request.examination == gdt::Examination::PatientData) {
            takePatientData(incoming);
            continue;
        }
        if (incoming.request.examination == gdt::Examination::Show) {
            sayOnce(fileKey(incoming),
                    QStringLiteral("GDT file %1 asks to show patient %2's examinations: left "
                                   "for the window")
                        .arg(fileName(incoming), incoming.request.patientNumber));
            continue;
        }
        // A request measured without an answer in this run waits for the
        // next run, or for the practice system to write it anew.
        if (m_tried.count(fileKey(incoming)) != 0)
            continue;
        if (take(incoming))
            return;
    }
}

void GdtRun::takePatientData(const gdt::Incoming &incoming)
{
    // A 6301 whose file could not be deleted after it was taken is not admitted again until the
    // file changes.
    if (m_tried.count(fileKey(incoming)) != 0)
        return;
    const gdt::Result<gdt::Admission> admitted = gdt::admit(m_people, incoming.request);
    if (const auto *problem = std::get_if<gdt::Problem>(&admitted)) {
        sayOnce(fileKey(incoming), QStringLiteral("GDT file %1 is left as it is: %2")
                                       .arg(fileName(incoming), problem->message));
        return;
    }
    tellAdmitted(std::get<gdt::Admission>(admitted), incoming);
    // Taken: nothing is measured for it, and nothing answers it.
    if (const std::optional<gdt::Problem> problem = m_folder.remove(incoming)) {
        message(QStringLiteral("GDT file %1 was taken but cannot be deleted: %2")
                    .arg(fileName(incoming), problem->message));
        // Marked so that a file that cannot be deleted is not admitted again on every poll.
        m_tried.insert(fileKey(incoming));
    }
}

bool GdtRun::take(const gdt::Incoming &incoming)
{
    const gdt::Request &request = incoming.request;
    // Notices are said before admission, so they appear even when the patient is then refused.
    for (const gdt::Notice &notice : request.notices) {
        // A practice system sends the same 8315 every time: once a run is
        // enough to set it right.
        const QString key = notice.kind == gdt::Notice::OtherReceiver
                                ? QStringLiteral("receiver|") + request.receiverId.toUpper()
                                : fileKey(incoming) + u'|' + notice.message;
        sayOnce(key, QStringLiteral("GDT file %1: %2").arg(fileName(incoming), notice.message));
    }
    const gdt::Result<gdt::Admission> admitted = gdt::admit(m_people, request);
    if (const auto *problem = std::get_if<gdt::Problem>(&admitted)) {
        sayOnce(fileKey(incoming), QStringLiteral("GDT file %1 is left as it is: %2")
                                       .arg(fileName(incoming), problem->message));
        return false;
    }
    const gdt::Admission &admission = std::get<gdt::Admission>(admitted);
    tellAdmitted(admission, incoming);

    // The series gets its own copy of the options: exactly one measurement, for the admitted
    // person's record, with a fresh subject that carries only the request's weight.
    Options options = m_options;
    options.count = 1;
    options.person = admission.person.record;
    options.subject = analysis::Subject();
    options.subject.weightKg = request.weightKg;
    // m_current and m_answered are set before the series exists, since answer() and settle() read
    // them once it reports.
    m_current = incoming;
    m_answered = false;
    m_visits = std::make_unique<PersonVisits>(m_people, admission.person, options.subject);
    m_series = std::make_unique<Series>(options, m_sink);
    m_series->keepIn(m_visits.get());
    m_series->writeFhirTo(m_fhir);
    connect(m_series.get(), &Series::recorded, this, &GdtRun::answer);
    // Queued: the series is let go only once it has returned from its signal.
    connect(m_series.get(), &Series::finished, this, &GdtRun::seriesFinished, Qt::QueuedConnection);
    // When the series cannot begin, the whole run ends with portUnavailable instead of moving to
    // the next request. True is still returned, so poll() stops looking.
    if (!m_series->begin()) {
        m_status = exitstatus::portUnavailable;
        m_series.reset();
        m_current.reset();
        m_poll.stop();
        emit finished();
    }
    return true;
}

// Runs for the series' single record. Each early return leaves m_answered false and m_waiting
// empty, so settle() later marks the request as tried.
void GdtRun::answer(const Record &record, std::optional<qint64> keptId)
{
    const gdt::Request &request = m_current->request;
    // A failed measurement is a record with its error, and no answer: the
    // request stays for another try.
    if (!record.error.isEmpty())
        return;
    // Without the register id of the kept record, neither answer nor report is made, and the
    // status is left as it is.
    if (!keptId) {
        message(QStringLiteral("no answer to %1: the measurement is not in the register")
                    .arg(fileName(*m_current)));
        return;
    }
    const registry::Person &person = m_visits->person();
    registry::Result<std::vector<registry::Visit>> visits = m_people.visits(person);
    if (const auto *problem = std::get_if<registry::Problem>(&visits)) {
        message(QStringLiteral("no answer to %1: %2").arg(fileName(*m_current), problem->message));
        m_status = exitstatus::measurementFailed;
        return;
    }
    const gdt::Settings &settings = m_options.gdt;
    const QString reportName = gdt::reportFileName(request.patientNumber, record.time);
    // The answer points at the report by the path the practice system sees, while the report
    // itself is written under reportFolderOf() below.
    const gdt::Result<gdt::Answer> built =
        gdt::answer(request, record, gdt::reportPathAsSeen(settings, reportName), settings);
    if (const auto *problem = std::get_if<gdt::Problem>(&built)) {
        message(QStringLiteral("no answer to %1: %2").arg(fileName(*m_current), problem->message));
        m_status = exitstatus::measurementFailed;
        return;
    }
    const gdt::Answer &answer = std::get<gdt::Answer>(built);
    // A left-out report is only told: the answer is still delivered without it.
    if (!answer.reportLeftOut.isEmpty())
        message(QStringLiteral("the answer to %1 goes without its report: %2")
                    .arg(fileName(*m_current), answer.reportLeftOut));
    QString error;
    if (!m_report.write(QDir(gdt::reportFolderOf(settings)).filePath(reportName), record, person,
                        std::get<std::vector<registry::Visit>>(std::move(visits)), *keptId,
                        m_options.reference, &error)) {
        message(QStringLiteral("no answer to %1: the report cannot be written: %2")
                    .arg(fileName(*m_current), error));
        m_status = exitstatus::measurementFailed;
        return;
    }
    // The bytes are kept until delivered, so poll() can call deliver() again while an earlier
    // answer is still in the folder.
    m_waiting = answer.bytes;
    deliver();
}

void GdtRun::deliver()
{
    const gdt::Result<gdt::Delivery> delivered =
        m_folder.deliver(m_current->answerName, *m_waiting);
    // A failed delivery gives up this answer: m_answered stays false, so settle() marks the
    // request as tried.
    if (const auto *problem = std::get_if<gdt::Problem>(&delivered)) {
        message(QStringLiteral("no answer to %1: %2").arg(fileName(*m_current), problem->message));
        m_status = exitstatus::measurementFailed;
        m_waiting.reset();
        settle();
        return;
    }
    // Waiting keeps m_waiting and returns without settling; a later tick calls deliver() again
    // from poll() once no series is held.
    if (std::get<gdt::Delivery>(delivered) == gdt::Delivery::Waiting) {
        sayOnce(QStringLiteral("waiting|") + fileKey(*m_current),
                QStringLiteral("the practice system has not taken the earlier answer %1 yet: "
                               "the answer to %2 waits until it is gone")
                    .arg(m_current->answerName, fileName(*m_current)));
        return;
    }
    m_waiting.reset();
    // Keeps settle() from adding the request to m_tried, since it was answered.
    m_answered = true;
    if (const std::optional<gdt::Problem> problem = m_folder.remove(*m_current)) {
        message(QStringLiteral("GDT file %1 was answered but cannot be deleted: %2")
                    .arg(fileName(*m_current), problem->message));
        // Answered once is enough: it is not measured again in this run.
        m_tried.insert(fileKey(*m_current));
    }
    settle();
}

void GdtRun::seriesFinished()
{
    // Queued, so that seriesReleased(), which destroys the series, never runs inside the series'
    // own signal.
    connect(m_series.get(), &Series::lineReleased, this, &GdtRun::seriesReleased,
            Qt::QueuedConnection);
    // False means the port can go at once, so the release is handled here without waiting for the
    // signal.
    if (!m_series->holdLine())
        seriesReleased();
}

void GdtRun::seriesReleased()
{
    // Returns quietly when there is no series left to release.
    if (!m_series)
        return;
    // The run keeps the larger of its status and the series' status; for example, 0 and a later
    // failure status leave the failure.
    m_status = std::max(m_status, m_series->status());
    m_series.reset();
    settle();
}

void GdtRun::settle()
{
    // Reached from both seriesReleased() and deliver(); only the later of the two passes this
    // guard, so each request is counted once.
    if (m_series || m_waiting || !m_current)
        return;
    if (!m_answered)
        m_tried.insert(fileKey(*m_current));
    m_current.reset();
    m_visits.reset();
    // Only requests that became m_current are counted. Patient-data requests and those refused at
    // admission are not, so --count 3 means three measured requests.
    ++m_handled;
    if (isComplete()) {
        m_poll.stop();
        emit finished();
        return;
    }
    // The next request is looked at without waiting for the timer.
    QTimer::singleShot(0, this, &GdtRun::poll);
}
