/*
 * Shows the practice link in the analysis window: a line of text and a button that mirrors the
 * send action. take() handles a request by reaching the register through the person panel,
 * admitting the request's patient, choosing them, setting the weight for a new examination, and
 * only then telling the link the request is taken. A register held elsewhere parks the request for
 * a retry after 300 ms. The send action is enabled only while the link has an open request and the
 * person on display carries its patient number, and send() asks the report callback for content
 * and lets the link write the answer.
 */
#include "ui/practice/practicepanel.h"

#include "gdt/gdtpatient.h"
#include "ui/analysis/subjectform.h"
#include "ui/common/messagebox.h"
#include "ui/people/personpanel.h"
#include "ui/practice/practicelink.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTime>

#include <utility>

namespace {

// Joined with commas: Name and Born give "Name, Geburtsdatum"; no fields give an empty string.
QString germanFields(const std::vector<gdt::PatientField> &fields)
{
    QStringList names;
    for (const gdt::PatientField field : fields) {
        switch (field) {
        case gdt::PatientField::Name:
            names << QStringLiteral("Name");
            break;
        case gdt::PatientField::Sex:
            names << QStringLiteral("Geschlecht");
            break;
        case gdt::PatientField::Born:
            names << QStringLiteral("Geburtsdatum");
            break;
        case gdt::PatientField::Height:
            names << QStringLiteral("Größe");
            break;
        }
    }
    return names.join(QStringLiteral(", "));
}

QString germanNotice(const gdt::Notice &notice, const gdt::Request &request, const QString &ourId)
{
    switch (notice.kind) {
    case gdt::Notice::OtherReceiver:
        // arg() fills both %1 with the request's receiver id.
        return QStringLiteral("Die Anforderung nennt als Gerät %1 (8315), nicht %2; ihr "
                              "Dateiname richtet sie an dieses Programm, daher gilt %1 als "
                              "seine Kennung.")
            .arg(request.receiverId, ourId);
    case gdt::Notice::Ignored:
        return QStringLiteral("Eine ungültige Größe oder ein ungültiges Gewicht der Anforderung "
                              "ist übergangen (%1).")
            .arg(notice.message);
    case gdt::Notice::WrongLength:
        break;
    }
    // WrongLength, and any kind the switch does not return for, ends here.
    return QStringLiteral("Die Satzlänge (8100) der Anforderung stimmt nicht; da alle Zeilen "
                          "vollständig sind, ist sie dennoch angenommen.");
}

QString patient(const gdt::Request &request)
{
    const QString name = gdt::registerName(request);
    // Patient number alone without a register name, else "number (name)".
    return name.isEmpty() ? request.patientNumber
                          : QStringLiteral("%1 (%2)").arg(request.patientNumber, name);
}

} // namespace

PracticePanel::PracticePanel(PracticeLink *link, QAction *send, PersonPanel *person,
                             SubjectForm *subject, Report report, QWidget *parent)
    : QWidget(parent), m_link(link), m_send(send), m_person(person), m_subject(subject),
      m_report(std::move(report)), m_line(new QLabel(this))
{
    m_line->setAccessibleName(QStringLiteral("Practice software"));
    m_line->setWordWrap(true);
    m_line->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Shown until the first say().
    m_line->setText(QStringLiteral("Warte auf eine Anforderung der Praxissoftware."));
    // The window waits only briefly for the register; another program's
    // lock goes within seconds.
    m_retry.setSingleShot(true);
    // A single retry after 300 ms; a register still busy then parks the request again, so retries
    // go on until it is free or a newer request comes.
    m_retry.setInterval(300);
    connect(&m_retry, &QTimer::timeout, this, [this] {
        // Emptied before take(), so take() does not treat it as replaced and drop its file from
        // the folder.
        if (const std::optional<gdt::Incoming> waiting = std::exchange(m_waiting, std::nullopt))
            take(*waiting);
    });
    auto *button = new QPushButton(m_send->text(), this);
    // Starts disabled: enabledChanged only reports changes, and updateSend() below sets the
    // action.
    button->setEnabled(false);
    connect(button, &QPushButton::clicked, m_send, &QAction::trigger);
    connect(m_send, &QAction::enabledChanged, button, &QPushButton::setEnabled);
    // Button and action both run send().
    connect(m_send, &QAction::triggered, this, &PracticePanel::send);
    connect(m_link, &PracticeLink::openChanged, this, &PracticePanel::updateSend);
    connect(m_link, &PracticeLink::answerDelivered, this, [this](const QString &name) {
        say(QStringLiteral("Die wartende Antwort %1 ist an die Praxissoftware gegangen.")
                .arg(name));
    });
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_line, 1);
    layout->addWidget(button);
    updateSend();
}

void PracticePanel::say(const QString &text)
{
    // Prefixed with the time, e.g. "14:05 " and the text.
    m_line->setText(QTime::currentTime().toString(QStringLiteral("HH:mm")) + u' ' + text);
}

void PracticePanel::take(const gdt::Incoming &incoming)
{
    const gdt::Request &request = incoming.request;
    // A newer request replaces one still waiting for the register.
    m_retry.stop();
    // The parked request was not taken; a newer one replaced it, so it leaves the folder.
    if (const std::optional<gdt::Incoming> replaced = std::exchange(m_waiting, std::nullopt))
        m_link->dropped(*replaced);
    registry::Register *people = m_person->reachForRequest();
    if (!people) {
        // The request stays in the folder; the link hands it on again only once its file changes.
        say(QStringLiteral("Die Anforderung für %1 kann ohne Register nicht angenommen werden "
                           "und bleibt im GDT-Ordner.")
                .arg(patient(request)));
        return;
    }
    const gdt::Result<gdt::Admission> admitted = gdt::admit(*people, request);
    const auto *problem = std::get_if<gdt::Problem>(&admitted);
    if (problem && problem->kind == gdt::Problem::RegisterBusy) {
        say(QStringLiteral("Das Register ist gerade belegt; die Anforderung für %1 wird "
                           "angenommen, sobald es frei ist.")
                .arg(patient(request)));
        m_waiting = incoming;
        m_retry.start();
        return;
    }
    if (problem) {
        const QString text = QStringLiteral("Die Anforderung für %1 konnte nicht angenommen "
                                            "werden und bleibt im GDT-Ordner!\n\n%2")
                                 .arg(patient(request), germanProblem(*problem));
        // The line gets the first line only; the message box shows all of it.
        say(text.section(u'\n', 0, 0));
        messagebox::tell(this, text, QMessageBox::Warning);
        return;
    }
    const gdt::Admission &admission = std::get<gdt::Admission>(admitted);
    QStringList lines;
    for (const gdt::Notice &notice : request.notices) {
        // The practice system sends the same 8315 every time: once is
        // enough to set it right.
        if (notice.kind != gdt::Notice::OtherReceiver ||
            m_receiversSaid.insert(request.receiverId.toUpper()).second)
            lines << germanNotice(notice, request, m_link->folder().ourId());
    }
    switch (request.examination) {
    case gdt::Examination::New:
        // Read before taken() replaces it.
        if (const std::optional<gdt::Incoming> &open = m_link->open())
            lines << QStringLiteral("Die offene Anforderung für %1 ist durch eine neuere ersetzt.")
                         .arg(patient(open->request));
        lines << QStringLiteral("Anforderung der Praxissoftware: Messung für %1.")
                     .arg(patient(request));
        break;
    case gdt::Examination::Show:
        lines << QStringLiteral("Die Praxissoftware zeigt die Messungen von %1.")
                     .arg(patient(request));
        break;
    case gdt::Examination::PatientData:
        lines << QStringLiteral("Die Praxissoftware hat die Daten von %1 gesandt.")
                     .arg(patient(request));
        break;
    }
    // An added person is reported as new; only a person already there reports changed fields.
    if (admission.added)
        lines << QStringLiteral("Neu im Register.");
    else if (!admission.changed.empty())
        lines << QStringLiteral("Aus der Praxissoftware übernommen: %1.")
                     .arg(germanFields(admission.changed));
    if (admission.nameKept)
        lines << QStringLiteral("Der Name im Register bleibt „%1“: der Name der Anforderung "
                                "(„%2“) ist im Zeichensatz nicht sicher lesbar.")
                     .arg(admission.person.name, gdt::registerName(request));
    // The patient is chosen before the request leaves the folder.
    m_person->chooseAnew(admission.person.record);
    if (request.examination == gdt::Examination::New)
        m_subject->setWeight(request.weightKg);
    // Out of the folder only now that its patient is chosen.
    m_link->taken(incoming);
    // taken() already emitted openChanged; this call also covers requests that change nothing
    // open.
    say(lines.join(u' '));
    updateSend();
}

void PracticePanel::setShown(const std::optional<QString> &personRecord)
{
    m_shown = personRecord;
    updateSend();
}

void PracticePanel::updateSend()
{
    const std::optional<gdt::Incoming> &open = m_link->open();
    // Open request for "123" with "123" on display enables Send; nothing on display, or another
    // record, disables it.
    m_send->setEnabled(open && m_shown && *m_shown == open->request.patientNumber);
}

void PracticePanel::send()
{
    // No answer goes out unless updateSend()'s check holds.
    if (!m_send->isEnabled())
        return;
    const std::optional<analysisreport::Content> content = m_report();
    // Nothing on display: nothing is sent and nothing said.
    if (!content)
        return;
    QString why;
    // What went out without the report's name says so after the outcome.
    const auto also = [&why] { return why.isEmpty() ? QString() : u'\n' + why; };
    switch (m_link->send(content->record, *content, &why)) {
    case PracticeLink::Sent::Written:
        say(QStringLiteral("Die Messung von %1 Uhr ist an die Praxissoftware gesendet.")
                .arg(content->record.time.toString(QStringLiteral("HH:mm:ss"))) +
            also());
        break;
    case PracticeLink::Sent::Waiting:
        say(QStringLiteral("Die Praxissoftware hat die vorige Antwort noch nicht abgeholt: "
                           "diese Antwort wartet, bis sie abgeholt ist.") +
            also());
        break;
    case PracticeLink::Sent::Failed:
        // Failed: why goes into a critical message box, and the line stays as it was.
        messagebox::tell(this,
                         QStringLiteral("Die Messung konnte nicht an die Praxissoftware gesendet "
                                        "werden!\n\n%1")
                             .arg(why),
                         QMessageBox::Critical);
        break;
    }
    // A sent answer closed the open request, so Send goes off.
    updateSend();
}
