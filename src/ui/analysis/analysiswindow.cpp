#include "ui/analysis/analysiswindow.h"

#include "register/visit.h"
#include "report/analysisreport.h"
#include "report/analysistext.h"
#include "report/followup.h"
#include "ui/analysis/referencechooser.h"
#include "ui/analysis/subjectform.h"
#include "ui/analysis/visitstore.h"
#include "ui/common/messagebox.h"
#include "ui/common/registerwords.h"
#include "ui/graphs/bivagraph.h"
#include "ui/graphs/phaseanglebar.h"
#include "ui/graphs/trendgraph.h"
#include "ui/people/personpanel.h"
#include "ui/practice/practicepanel.h"
#include "ui/practice/practicesettingsdialog.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QVBoxLayout>

AnalysisWindow::AnalysisWindow(QWidget *parent, QAction *report, const QString &registerPath,
                               PracticeLink *practice, QAction *send)
    : QWidget(parent, Qt::Window), m_person(new PersonPanel(registerPath, this)),
      m_subject(new SubjectForm(this)), m_reference(new ReferenceChooser(this)),
      m_notes(new QLabel(this)), m_saving(new QLabel(QStringLiteral("wird gespeichert…"), this)),
      m_graph(new BivaGraph(this)), m_bar(new PhaseAngleBar(this)),
      m_history(new HistoryPanel(this)), m_trend(new TrendGraph(this)),
      m_store(new VisitStore(this)), m_report(report),
      m_exportFhir(new QAction(QStringLiteral("Export &FHIR…"), this))
{
    setObjectName(QStringLiteral("AnalysisWindow"));
    setWindowTitle(QStringLiteral("Analysis – Velumet Display"));
    // The window's own menu, where no field or graph has one of its own.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    addAction(m_report);
    m_exportFhir->setObjectName(QStringLiteral("actExportFhir"));
    m_exportFhir->setEnabled(false);
    addAction(m_exportFhir);
    connect(m_exportFhir, &QAction::triggered, this, &AnalysisWindow::exportFhir);

    auto *personBox = new QGroupBox(QStringLiteral("&Person"), this);
    (new QVBoxLayout(personBox))->addWidget(m_person);
    m_subject->addRow(QStringLiteral("Re&ference"), m_reference);

    auto *resultBox = new QGroupBox(QStringLiteral("Results"), this);
    auto *resultForm = new QFormLayout(resultBox);
    for (const analysistext::Row &row : analysistext::resultRows(analysis::Analysis{})) {
        auto *field = new QLineEdit(resultBox);
        field->setReadOnly(true);
        field->setAccessibleName(row.caption);
        resultForm->addRow(row.caption, field);
        m_results.push_back(field);
    }
    m_notes->setAccessibleName(QStringLiteral("Notes"));
    m_notes->setWordWrap(true);
    m_notes->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_notes->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Shown while what the user sees waits for another program to let go
    // of the register.
    m_saving->setObjectName(QStringLiteral("registerStatus"));
    m_saving->setAccessibleName(QStringLiteral("Register status"));
    m_saving->setVisible(false);

    auto *reportButton = new QPushButton(m_report->text(), this);
    reportButton->setEnabled(m_report->isEnabled());
    connect(reportButton, &QPushButton::clicked, m_report, &QAction::trigger);
    connect(m_report, &QAction::enabledChanged, reportButton, &QPushButton::setEnabled);

    if (practice) {
        addAction(send);
        m_practice = new PracticePanel(
            practice, send, m_person, m_subject,
            [this] {
                m_store->settle();
                return reportContent();
            },
            this);
    }

    auto *left = new QVBoxLayout;
    left->addWidget(personBox);
    left->addWidget(m_subject);
    left->addWidget(resultBox);
    left->addWidget(m_notes, 1);
    auto *right = new QVBoxLayout;
    right->addWidget(m_graph, 1);
    right->addWidget(m_bar);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_saving);
    buttons->addStretch();
    buttons->addWidget(reportButton);
    right->addLayout(buttons);
    auto *top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(right, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_history, 3);
    bottom->addWidget(m_trend, 2);
    auto *rows = new QVBoxLayout(this);
    // Set up once, for the starts the practice system makes without a folder.
    auto *menus = new QMenuBar(this);
    // Also in the context menu; here where a user looks for an export.
    menus->addMenu(QStringLiteral("&Datei"))->addAction(m_exportFhir);
    QAction *gdtSettings = menus->addMenu(QStringLiteral("&Einstellungen"))
                               ->addAction(QStringLiteral("GDT-Einstellungen…"));
    gdtSettings->setObjectName(QStringLiteral("actGdtSettings"));
    connect(gdtSettings, &QAction::triggered, this,
            [this, practice] { PracticeSettingsDialog::edit(this, practice); });
    rows->setMenuBar(menus);
    if (m_practice)
        rows->addWidget(m_practice);
    rows->addLayout(top, 3);
    rows->addLayout(bottom, 2);
    // Room for the history beside the trend, on a screen that has it; on a
    // small one the graphs keep a readable size and the window grows beyond.
    resize(QSize(1200, 900)
               .boundedTo(screen()->availableGeometry().size())
               .expandedTo(QSize(1000, 700)));

    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            &QWidget::close);
    connect(m_person, &PersonPanel::personChanged, this, &AnalysisWindow::personChanged);
    connect(m_subject, &SubjectForm::changed, this, &AnalysisWindow::subjectChanged);
    connect(m_reference, &ReferenceChooser::referenceChanged, this, [this] { recompute(false); });
    connect(m_history, &HistoryPanel::chosenChanged, this, [this] { recompute(false); });
    connect(m_history, &HistoryPanel::removeConfirmed, this, &AnalysisWindow::removeVisit);
    connect(m_store, &VisitStore::visitsChanged, this, &AnalysisWindow::loadHistory);
    connect(m_store, &VisitStore::heightKept, m_person, &PersonPanel::visited);
    connect(m_store, &VisitStore::waitingChanged, m_saving, &QLabel::setVisible);
    connect(m_store, &VisitStore::personGone, m_person, &PersonPanel::reload);
    recompute(false);
}

void AnalysisWindow::closeWithProgram()
{
    m_store->finish();
    close();
}

void AnalysisWindow::closeEvent(QCloseEvent *event)
{
    // A correction typed just before is the user's last word on it.
    m_store->settle();
    QWidget::closeEvent(event);
}

void AnalysisWindow::showMeasurement(const Record &record)
{
    m_record = record;
    ++m_shown;
    m_recordOwner = personId();
    // Handed over first, so that what is drawn now shows it as not kept yet.
    m_store->keep(record, subject());
    m_history->chooseNone();
    recompute(true);
}

void AnalysisWindow::clearMeasurement()
{
    m_record.reset();
    ++m_shown;
    m_store->forget();
    recompute(false);
}

std::optional<analysis::Analysis> AnalysisWindow::analysis() const
{
    // Copies and saves are of the measurement on display, never of an
    // earlier visit shown in its place.
    if (subject().isEmpty() || earlierShown())
        return std::nullopt;
    return m_analysis;
}

analysis::Subject AnalysisWindow::subject() const
{
    return m_subject->subject();
}

const analysis::BivaReference &AnalysisWindow::reference() const
{
    return m_reference->reference();
}

std::optional<std::size_t> AnalysisWindow::earlierShown() const
{
    const std::optional<std::size_t> chosen = m_history->chosen();
    const std::optional<registry::Visit> &kept = m_store->kept();
    if (!chosen || !m_person->person())
        return std::nullopt;
    // The row of the measurement on display shows it as such.
    if (kept && m_history->entries()[*chosen].visit.id == kept->id)
        return std::nullopt;
    return chosen;
}

std::optional<qint64> AnalysisWindow::personId() const
{
    return m_person->person() ? std::optional(m_person->person()->id) : std::nullopt;
}

void AnalysisWindow::personChanged()
{
    m_store->setPerson(m_person->openRegister(), m_person->person());
    // A path without a person is of measurements taken without one.
    m_path.clear();
    m_pathEndsWithShown = false;
    {
        // Analysed once, with the history: the subject's change alone would
        // draw the person's path twice.
        const QSignalBlocker blocker(m_subject);
        m_subject->setPerson(m_person->person());
    }
    loadHistory();
}

void AnalysisWindow::subjectChanged()
{
    m_store->subjectChanged(subject());
    recompute(false);
}

void AnalysisWindow::loadHistory()
{
    std::vector<HistoryEntry> entries;
    const std::optional<registry::Person> &person = m_person->person();
    registry::Register *store = m_person->openRegister();
    if (person && store) {
        registry::Result<std::vector<registry::Visit>> visits = store->visits(*person);
        if (const auto *problem = std::get_if<registry::Problem>(&visits)) {
            messagebox::tell(this,
                             QStringLiteral("Die Messungen von %1 konnten nicht gelesen werden!"
                                            "\n\n%2")
                                 .arg(person->record, problem->message),
                             QMessageBox::Warning);
        } else {
            entries = followup::entries(
                *person, std::move(std::get<std::vector<registry::Visit>>(visits)), reference());
        }
    }
    m_history->setEntries(std::move(entries));
    m_exportFhir->setEnabled(person && store);
    recompute(false);
}

void AnalysisWindow::removeVisit(std::size_t index)
{
    registry::Register *store = m_person->openRegister();
    const std::optional<registry::Person> &person = m_person->person();
    if (!store || !person || index >= m_history->entries().size())
        return;
    const registry::Visit visit = m_history->entries()[index].visit;
    const std::optional<registry::Problem> problem = store->removeVisit(*person, visit.id);
    if (problem)
        messagebox::tell(this,
                         QStringLiteral("Die Messung wurde nicht entfernt!\n\n%1")
                             .arg(registerwords::reason(*problem)),
                         QMessageBox::Warning);
    if (m_store->kept() && m_store->kept()->id == visit.id)
        m_store->forget();
    if (problem && problem->kind == registry::Problem::Gone)
        m_person->reload();
    else
        loadHistory();
}

void AnalysisWindow::recompute(bool newMeasurement)
{
    const analysis::Subject now = subject();
    QStringList firstNotes = m_subject->problems();
    m_shownRecord.reset();
    if (const std::optional<std::size_t> earlier = earlierShown()) {
        const registry::Visit &visit = m_history->entries()[*earlier].visit;
        m_shownRecord = registry::recordOf(*m_person->person(), visit, reference());
        firstNotes.prepend(QStringLiteral("An earlier visit, of %1: not the measurement on "
                                          "display.")
                               .arg(visit.time.toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    } else if (m_record) {
        if (const std::optional<registry::Person> &person = m_person->person();
            person && m_recordOwner != person->id)
            firstNotes.prepend(QStringLiteral("The measurement on display was taken before %1 "
                                              "was chosen: it is not kept for them, nor drawn "
                                              "on their path.")
                                   .arg(person->record));
        m_shownRecord = *m_record;
        m_shownRecord->analysis = analysis::analyse(now, m_record->measurement, reference());
    }
    m_analysis = m_shownRecord ? m_shownRecord->analysis : std::nullopt;
    m_report->setEnabled(m_shownRecord.has_value());
    if (m_practice) {
        // Only a kept measurement is answered: the practice system files
        // the values the register holds.
        const std::optional<registry::Person> &person = m_person->person();
        const bool sendable =
            m_record && !earlierShown() && person && m_recordOwner == person->id && m_store->kept();
        m_practice->setShown(sendable ? std::optional(person->record) : std::nullopt);
    }

    // Without a person, a follow-up is the path of the measurements that
    // arrived while the typed subject stayed the same. Another sex, age or
    // height is another person: the path starts again, and the measurement
    // on display, taken of whoever was the subject before, is drawn alone.
    // Weight changes from visit to visit and keeps the path.
    const PathOwner owner{now.sex, now.age, now.heightCm};
    if (owner != m_pathOwner) {
        m_pathOwner = owner;
        m_path.clear();
        m_pathEndsWithShown = false;
    }
    if (newMeasurement && !m_person->person()) {
        m_pathEndsWithShown = m_analysis && m_analysis->rh && m_analysis->xch;
        if (m_pathEndsWithShown)
            m_path.emplace_back(*m_analysis->rh, *m_analysis->xch);
    }
    if (!m_record)
        m_pathEndsWithShown = false;

    m_band.reset();
    const analysis::Subject &shownSubject = m_analysis ? m_analysis->subject : now;
    if (shownSubject.sex && shownSubject.age)
        m_band = analysis::barbosaSilva2005Band(*shownSubject.sex, *shownSubject.age);
    showResults(firstNotes);
    drawGraphs();
    emit analysisChanged();
}

void AnalysisWindow::showResults(const QStringList &firstNotes)
{
    const std::vector<analysistext::Row> rows =
        analysistext::resultRows(m_analysis.value_or(analysis::Analysis{}));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        m_results[i]->setText(rows[i].text);
        // A text wider than its field shows its beginning, where the value is.
        m_results[i]->setCursorPosition(0);
    }
    QStringList notes = firstNotes;
    if (m_analysis)
        notes << (QLocale().language() == QLocale::German ? m_analysis->germanNotes
                                                          : m_analysis->notes);
    else
        notes << QStringLiteral("No measurement on display: press Start in the measuring window.");
    m_notes->setText(notes.join(u'\n'));
    // Only the angle the core compared with the band, unrounded: one the
    // field rounds to 6.5 may still lie above a 5th percentile of 6.53, as
    // the class says; and an angle the analysis refused is drawn nowhere.
    m_bar->setBand(m_band, m_analysis ? m_analysis->phaseAngle : std::nullopt);
}

void AnalysisWindow::drawGraphs()
{
    const analysis::Subject now = subject();
    bivaplot::Scene scene;
    if (m_person->person()) {
        followup::Display display;
        display.chosen = earlierShown();
        if (m_store->kept())
            display.keptId = m_store->kept()->id;
        else if (m_record && m_recordOwner == personId() && !display.chosen)
            display.unkept = m_shownRecord;
        scene = followup::path(m_history->entries(), display);
        m_trend->setVisits(followup::trend(m_history->entries(), display), m_band);
    } else {
        scene.path = m_path;
        scene.newestShown = m_pathEndsWithShown;
        const bool shownHasVector = m_analysis && m_analysis->rh && m_analysis->xch;
        if (!m_pathEndsWithShown && m_record && shownHasVector) {
            scene.path = {QPointF(*m_analysis->rh, *m_analysis->xch)};
            scene.newestShown = true;
        }
        m_trend->setVisits({}, std::nullopt);
    }
    if (now.sex)
        followup::addReference(scene, reference(), *now.sex);
    m_graph->setScene(scene);
}

void AnalysisWindow::openFromMeasuringWindow()
{
    show();
    raise();
    activateWindow();
}

void AnalysisWindow::takeRequest(const gdt::Incoming &incoming)
{
    if (!m_practice)
        return;
    openFromMeasuringWindow();
    m_practice->take(incoming);
}
