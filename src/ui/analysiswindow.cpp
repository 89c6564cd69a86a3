/*
 * Shows the analysis of the measurement on display against a chosen BIVA reference, for the
 * subject typed into the form. showMeasurement(), clearMeasurement(), edits to the form and a
 * change of reference all lead to recompute(). It runs the analysis, extends or restarts the
 * follow-up path, fills the result fields, notes, graph and phase-angle bar, and emits
 * analysisChanged. m_shown is raised with each display change, so saveReport() can tell whether
 * the measurement changed while its dialog was open. References are the built-in ones plus files
 * loaded at run time. Each list item has the same index as its entry in m_references, and "From
 * file…" is always the last item.
 */
#include "ui/analysiswindow.h"

#include "ui/analysisreport.h"
#include "ui/analysistext.h"
#include "ui/bivagraph.h"
#include "ui/dialogstateshelter.h"
#include "ui/messagebox.h"
#include "ui/phaseanglebar.h"
#include "ui/subjectform.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

// The reference file's fault in the German of the window's messages.
QString inGerman(const analysis::ReferenceFileError &error)
{
    using Error = analysis::ReferenceFileError;
    // Each error kind gives its own sentence. field names the offending JSON member, and detail
    // carries the reader's own message or the taken name.
    switch (error.kind) {
    case Error::Unreadable:
        return QStringLiteral("Die Datei kann nicht gelesen werden: %1").arg(error.detail);
    case Error::NotJson:
        return QStringLiteral("Die Datei ist kein JSON: %1").arg(error.detail);
    case Error::NotAnObject:
        // An empty field means the whole document is not an object; otherwise the named member is
        // not one.
        return error.field.isEmpty() ? QStringLiteral("Die Datei ist kein JSON-Objekt.")
                                     : QStringLiteral("„%1“ ist kein Objekt aus n, Mittelwerten, "
                                                      "Standardabweichungen und r.")
                                           .arg(error.field);
    case Error::MissingField:
        return QStringLiteral("„%1“ fehlt.").arg(error.field);
    case Error::NotText:
        return QStringLiteral("„%1“ ist kein Text.").arg(error.field);
    case Error::NotANumber:
        return QStringLiteral("„%1“ ist keine Zahl.").arg(error.field);
    case Error::NotAWholeNumber:
        return QStringLiteral("„%1“ ist keine ganze Zahl.").arg(error.field);
    case Error::NotAFile:
        return QStringLiteral("Es ist keine gewöhnliche Datei.");
    case Error::DuplicateKey:
        return QStringLiteral("„%1“ steht mehr als einmal in der Datei.").arg(error.field);
    case Error::TooFewPeople:
        return QStringLiteral("„%1“ muss mindestens %2 sein.")
            .arg(error.field)
            .arg(analysis::referenceGroupMin);
    case Error::OutOfRange:
        // The bounds come from the error and are formatted in the user's locale, so the decimal
        // separator matches the rest of the window.
        return QStringLiteral("„%1“ muss zwischen %2 und %3 Ω/m liegen: Eine Referenz gibt R/H "
                              "und Xc/H in Ω/m an, die Größe in Metern.")
            .arg(error.field, QLocale().toString(error.minimum), QLocale().toString(error.maximum));
    case Error::CorrelationOutOfRange:
        return QStringLiteral("„%1“ muss zwischen -1 und 1 liegen, beide ausgeschlossen.")
            .arg(error.field);
    case Error::AgeRangeReversed:
        return QStringLiteral("„age_min“ ist größer als „age_max“.");
    case Error::NameTaken:
        return QStringLiteral("„name“ ist %1, der Name einer eingebauten Referenz; die Referenz "
                              "eines Labors braucht einen eigenen Namen.")
            .arg(error.detail);
    }
    // Reached only for a kind outside the switch; the message then has no reason after the path.
    return QString();
}

} // namespace

AnalysisWindow::AnalysisWindow(QWidget *parent)
    : QWidget(parent, Qt::Window), m_subject(new SubjectForm(this)),
      m_reference(new QComboBox(this)), m_notes(new QLabel(this)), m_graph(new BivaGraph(this)),
      m_bar(new PhaseAngleBar(this)), m_open(new QAction(QStringLiteral("&Analysis…"), this)),
      m_report(new QAction(QStringLiteral("Save &report as PDF…"), this)),
      m_references(analysis::builtInReferences())
{
    setObjectName(QStringLiteral("AnalysisWindow"));
    setWindowTitle(QStringLiteral("Analysis – Velumet Display"));
    m_open->setObjectName(QStringLiteral("actAnalysis"));
    m_open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    m_report->setObjectName(QStringLiteral("actSaveReport"));
    m_report->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    // Stays off until a measurement is shown. The button below follows the action's enabled state.
    m_report->setEnabled(false);
    // Added to the window so that its shortcut works while the window has focus.
    addAction(m_report);

    m_reference->setAccessibleName(QStringLiteral("Reference"));
    // Full citations are long; the list shows them whole.
    m_reference->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_reference->setMinimumContentsLength(28);
    // Item i matches m_references[i]. "From file…" comes after all of them, so an index equal to
    // the size means "load".
    for (std::size_t i = 0; i < m_references.size(); ++i)
        addReferenceItem(int(i), m_references[i]);
    m_reference->addItem(QStringLiteral("From file…"));

    m_subject->addRow(QStringLiteral("Re&ference"), m_reference);

    auto *resultBox = new QGroupBox(QStringLiteral("Results"), this);
    auto *resultForm = new QFormLayout(resultBox);
    // An empty analysis is used only for the captions. recompute() fills m_results in the same
    // order, so the rows and fields must match one for one.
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

    auto *reportButton = new QPushButton(m_report->text(), this);
    reportButton->setEnabled(false);
    connect(reportButton, &QPushButton::clicked, m_report, &QAction::trigger);
    connect(m_report, &QAction::enabledChanged, reportButton, &QPushButton::setEnabled);

    auto *left = new QVBoxLayout;
    left->addWidget(m_subject);
    left->addWidget(resultBox);
    left->addWidget(m_notes, 1);
    auto *right = new QVBoxLayout;
    right->addWidget(m_graph, 1);
    right->addWidget(m_bar);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(reportButton);
    right->addLayout(buttons);
    auto *columns = new QHBoxLayout(this);
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    resize(1000, 620);

    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            &QWidget::close);
    connect(m_open, &QAction::triggered, this, &AnalysisWindow::openFromMeasuringWindow);
    connect(m_report, &QAction::triggered, this, &AnalysisWindow::saveReport);
    connect(m_subject, &SubjectForm::changed, this, &AnalysisWindow::subjectChanged);
    connect(m_reference, &QComboBox::activated, this, &AnalysisWindow::referenceChosen);
    // Fills the empty state: blank results and the note asking for a measurement.
    recompute(false);
}

void AnalysisWindow::showMeasurement(const Record &record)
{
    m_record = record;
    // Ties the report dialog to this display: any change of m_shown while it is open is told after
    // saving.
    ++m_shown;
    m_report->setEnabled(true);
    // true makes recompute() add this measurement to the follow-up path.
    recompute(true);
}

void AnalysisWindow::clearMeasurement()
{
    m_record.reset();
    ++m_shown;
    m_report->setEnabled(false);
    recompute(false);
}

std::optional<analysis::Analysis> AnalysisWindow::analysis() const
{
    // An empty subject gives no analysis even when one was computed.
    if (subject().isEmpty())
        return std::nullopt;
    return m_analysis;
}

analysis::Subject AnalysisWindow::subject() const
{
    return m_subject->subject();
}

std::optional<double> AnalysisWindow::shownPhaseAngle() const
{
    // Only the angle the core compared with the band, unrounded: one the
    // field rounds to 6.5 may still lie above a 5th percentile of 6.53, as
    // the class says; and an angle the analysis refused is drawn nowhere.
    if (!m_record || !m_analysis)
        return std::nullopt;
    return m_analysis->phaseAngle;
}

void AnalysisWindow::subjectChanged()
{
    recompute(false);
}

void AnalysisWindow::recompute(bool newMeasurement)
{
    const analysis::Subject now = subject();
    // m_referenceIndex is only ever set to an index of m_references, so at() finds an entry.
    const analysis::BivaReference &reference = m_references.at(std::size_t(m_referenceIndex));
    // Without a record there is no analysis, and the results show the empty analysis.
    m_analysis = m_record ? std::optional(analysis::analyse(now, m_record->measurement, reference))
                          : std::nullopt;

    // A follow-up is one person's path, made of the measurements that arrived
    // while they were the subject. Another sex, age or height is another
    // person: the path starts again, and the measurement on display, taken
    // of whoever was the subject before, is drawn alone and never joins it.
    // Weight changes from visit to visit and keeps the path.
    const PathOwner owner{now.sex, now.age, now.heightCm};
    // Weight is not part of the owner. Changing age from 40 to 41, for example, clears the path
    // and drops the claim that it ends with the shown measurement.
    if (owner != m_pathOwner) {
        m_pathOwner = owner;
        m_path.clear();
        m_pathEndsWithShown = false;
    }
    const bool shownHasVector = m_analysis && m_analysis->rh && m_analysis->xch;
    // Only a new measurement with both vector parts extends the path; otherwise the earlier points
    // stay and the shown one is not on it.
    if (newMeasurement) {
        m_pathEndsWithShown = shownHasVector;
        if (m_pathEndsWithShown)
            m_path.emplace_back(*m_analysis->rh, *m_analysis->xch);
    }
    // With nothing on display, no point of the path is marked as shown.
    if (!m_record)
        m_pathEndsWithShown = false;

    const std::vector<analysistext::Row> rows =
        analysistext::resultRows(m_analysis.value_or(analysis::Analysis{}));
    // Rows from resultRows() and m_results are indexed alike, which relies on the constructor's
    // fields matching the rows.
    for (std::size_t i = 0; i < rows.size(); ++i)
        m_results[i]->setText(rows[i].text);
    // Form problems come first, then the analysis's own notes or the hint to start measuring.
    QStringList notes = m_subject->problems();
    if (m_analysis)
        notes << m_analysis->notes;
    else
        notes << QStringLiteral("No measurement on display: press Start in the measuring window.");
    m_notes->setText(notes.join(u'\n'));

    bivaplot::Scene scene;
    // Tolerance ellipses and the legend need a sex, because the reference is split by sex.
    if (now.sex) {
        scene.ellipses = analysis::toleranceEllipses(reference.group(*now.sex));
        scene.legend = QStringLiteral("%1, %2").arg(reference.name, *now.sex == analysis::Sex::Male
                                                                        ? QStringLiteral("men")
                                                                        : QStringLiteral("women"));
    }
    scene.path = m_path;
    scene.newestShown = m_pathEndsWithShown;
    // The shown measurement has a vector but is not the last point of the path, for example after
    // its height was edited: it is drawn as the only point and marked as shown.
    if (!m_pathEndsWithShown && m_record && shownHasVector) {
        scene.path = {QPointF(*m_analysis->rh, *m_analysis->xch)};
        scene.newestShown = true;
    }
    m_graph->setScene(scene);

    m_band.reset();
    // The band needs both sex and age; otherwise the bar gets none.
    if (now.sex && now.age)
        m_band = analysis::barbosaSilva2005Band(*now.sex, *now.age);
    // The bar receives the unrounded angle from shownPhaseAngle(), so the comparison with the band
    // matches the analysis.
    m_bar->setBand(m_band, shownPhaseAngle());
    emit analysisChanged();
}

void AnalysisWindow::addReferenceItem(int at, const analysis::BivaReference &reference)
{
    // Uses the citation when there is one, else the name. The tooltip holds the same text, so long
    // citations can be read in full.
    const QString text = reference.citation.isEmpty() ? reference.name : reference.citation;
    m_reference->insertItem(at, text);
    m_reference->setItemData(at, text, Qt::ToolTipRole);
}

void AnalysisWindow::referenceChosen(int index)
{
    // A built-in or already loaded reference was picked.
    if (index < int(m_references.size())) {
        m_referenceIndex = index;
        recompute(false);
        return;
    }
    // "From file…": the choice before stays unless a reference loads.
    m_reference->setCurrentIndex(m_referenceIndex);
    QString path;
    {
        const DialogStateShelter shelter;
        QFileDialog dialog(this, QStringLiteral("Load a BIVA reference"), QDir::homePath(),
                           QStringLiteral("JSON files (*.json);;All files (*)"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        // Cancelling, or accepting with no file chosen, loads nothing.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        path = dialog.selectedFiles().constFirst();
    }
    const auto loaded = analysis::referenceFromFile(path);
    // The load returns either a reference or an error. On an error the message names the path in
    // native form and the fault in German.
    if (const auto *error = std::get_if<analysis::ReferenceFileError>(&loaded)) {
        messagebox::tell(this,
                         QStringLiteral("Die Referenz konnte nicht geladen werden!\n\n%1:\n%2")
                             .arg(QDir::toNativeSeparators(path), inGerman(*error)),
                         QMessageBox::Critical);
        return;
    }
    m_references.push_back(std::get<analysis::BivaReference>(loaded));
    m_referenceIndex = int(m_references.size()) - 1;
    // The new entry is inserted at its own index, which pushes "From file…" down. With two
    // built-ins it sits at 2; the loaded one takes index 2 and "From file…" moves to 3.
    addReferenceItem(m_referenceIndex, m_references.back());
    m_reference->setCurrentIndex(m_referenceIndex);
    recompute(false);
}

void AnalysisWindow::openFromMeasuringWindow()
{
    show();
    raise();
    activateWindow();
}

void AnalysisWindow::saveReport()
{
    // Without a record or an analysis there is nothing to report.
    if (!m_record || !m_analysis)
        return;
    // The report is of the measurement shown now: the file dialog runs an
    // event loop in which another may arrive or the display be cleared.
    const analysisreport::Content content{
        *m_record,        *m_analysis, m_references.at(std::size_t(m_referenceIndex)),
        m_graph->scene(), m_band,      shownPhaseAngle()};
    // Compared after the dialog and the write: a change means the measurement was replaced or
    // cleared meanwhile.
    const quint64 shown = m_shown;
    // The measurement's time becomes part of the suggested file name.
    const QString measured = content.record.time.toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    // When this window is hidden, the dialog and messages are parented to its parent instead.
    QWidget *owner = isVisible() ? this : parentWidget();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The documents folder is used if it exists, and the home folder otherwise.
    const QString suggestion = (QFileInfo(documents).isDir() ? documents : QDir::homePath()) +
                               QStringLiteral("/report-%1.pdf").arg(measured);
    QString path;
    {
        const DialogStateShelter shelter;
        QFileDialog dialog(owner, QStringLiteral("Save report as PDF"), suggestion,
                           QStringLiteral("PDF files (*.pdf)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("pdf"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        path = dialog.selectedFiles().constFirst();
    }
    QString error;
    // On failure, the error text from the writer follows the path in the message.
    if (!analysisreport::write(path, content, &error)) {
        messagebox::tell(owner,
                         QStringLiteral("Der Bericht konnte nicht gespeichert werden!\n\n%1:\n%2")
                             .arg(QDir::toNativeSeparators(path), error),
                         QMessageBox::Critical);
        return;
    }
    // The saved report is still of the captured content; the user only learns that it is no longer
    // on display.
    if (m_shown != shown)
        messagebox::tell(owner,
                         QStringLiteral("Der Bericht beschreibt die Messung von %1 Uhr, die "
                                        "inzwischen nicht mehr angezeigt wird.")
                             .arg(content.record.time.toString(QStringLiteral("HH:mm:ss"))),
                         QMessageBox::Information);
}
