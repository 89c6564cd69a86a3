#include "ui/form1.h"

#include "common/failure.h"
#include "register/register.h"
#include "serial/commcontrol.h"
#include "serial/conversation.h"
#include "serial/portlisting.h"
#include "ui/analysis/analysiswindow.h"
#include "ui/common/messagebox.h"
#include "ui/measuring/measurementactions.h"
#include "ui/practice/practicelink.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFrame>
#include <QHelpEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QToolTip>

#include <utility>

namespace {

template <typename T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

Form1::Form1(QWidget *parent)
    : QWidget(parent), Image1(named(new QLabel(this), "Image1")),
      lblTitel(named(new QLabel(QStringLiteral("Velumet Display"), this), "lblTitel")),
      Frame1(named(new QFrame(this), "Frame1")),
      Label5(named(new QLabel(QStringLiteral("Com-Port"), Frame1), "Label5")),
      Label7(named(new QLabel(QStringLiteral("Resistance"), Frame1), "Label7")),
      Label8(named(new QLabel(QStringLiteral("Reactance"), Frame1), "Label8")),
      Label9(named(new QLabel(QStringLiteral("R-Hand"), Frame1), "Label9")),
      Label10(named(new QLabel(QStringLiteral("R-Foot"), Frame1), "Label10")),
      lblPhase(named(new QLabel(QStringLiteral("Phase angle"), Frame1), "lblPhase")),
      cmdClear(named(new QPushButton(QStringLiteral("Clear"), Frame1), "cmdClear")),
      txtPhase(named(new QLineEdit(Frame1), "txtPhase")),
      Command1(named(new QPushButton(QStringLiteral("Start"), this), "Command1")),
      m_conversation(new Conversation(this)), Text1(named(new QLineEdit(this), "Text1")),
      Command2(named(new QPushButton(QStringLiteral("Command2"), this), "Command2")),
      Command3(named(new QPushButton(QStringLiteral("Command3"), this), "Command3")),
      txtR(named(new QLineEdit(this), "txtR")), txtXc(named(new QLineEdit(this), "txtXc")),
      txtrh(named(new QLineEdit(this), "txtrh")), txtRF(named(new QLineEdit(this), "txtRF")),
      // The rows as the window stacks them, top to bottom.
      m_measurementActions(
          new MeasurementActions(this, {{Label7->text(), Measurement::Resistance},
                                        {Label8->text(), Measurement::Reactance},
                                        {lblPhase->text(), Measurement::PhaseAngle},
                                        {Label9->text(), Measurement::RHand},
                                        {Label10->text(), Measurement::RFoot}})),
      m_openAnalysis(new QAction(QStringLiteral("&Analysis…"), this)),
      m_saveReport(new QAction(QStringLiteral("Save &report as PDF…"), this)),
      m_registerPath(registry::defaultPath())
{
    setObjectName(QStringLiteral("Form1"));
    m_conversation->comm().setObjectName(QStringLiteral("MSComm1"));
    setWindowTitle(QStringLiteral("Velumet Display"));
    // Message boxes parented to the window show its icon too.
    setWindowIcon(QIcon(QStringLiteral(":/velumet/icon.png")));
    placeControls();
    colourControls();
    showBanner();
    nameForScreenReaders();

    // Two buttons of the layout that are not for the user: hidden, they can
    // neither be clicked nor reached with the keyboard.
    Command2->hide();
    Command3->hide();

    Command1->setFocus();

    // The port field shows its tooltip on demand, with the ports present then.
    Text1->installEventFilter(this);

    offerActions();
    connectControls();
}

void Form1::offerActions()
{
    // Their shortcuts work anywhere in the window; Ctrl+C in a field still
    // copies its selection.
    addActions(m_measurementActions->actions());
    addActions(analysisActions());
    for (QLineEdit *field : valueFields())
        field->installEventFilter(this);
    connect(new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), this), &QShortcut::activated, this,
            &Form1::showContextMenuFromKeyboard);

    m_openAnalysis->setObjectName(QStringLiteral("actAnalysis"));
    m_openAnalysis->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    m_saveReport->setObjectName(QStringLiteral("actSaveReport"));
    m_saveReport->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    m_saveReport->setEnabled(false);
    connect(m_openAnalysis, &QAction::triggered, this,
            [this] { analysisWindow()->openFromMeasuringWindow(); });
    connect(m_saveReport, &QAction::triggered, this, [this] { analysisWindow()->saveReport(); });
}

void Form1::connectControls()
{
    connect(m_conversation, &Conversation::bufferChanged, this, &Form1::Text2_Change);
    connect(m_conversation, &Conversation::dataLost, this, &Form1::onDataLost);
    connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
    connect(cmdClear, &QPushButton::clicked, this, &Form1::cmdClear_Click);
    connect(Command2, &QPushButton::clicked, this, &Form1::Close);
}

void Form1::closeEvent(QCloseEvent *event)
{
    // Nothing of it is lost, but the user should know it waits for them.
    if (const QString left = m_practice ? m_practice->leftOnClose() : QString();
        !left.isEmpty() &&
        !messagebox::confirm(frontWindow(), left + QStringLiteral("\n\nTrotzdem schließen?"),
                             QStringLiteral("Trotzdem schließen"), QStringLiteral("Abbrechen"))) {
        event->ignore();
        return;
    }
    Close();
    if (m_analysisWindow)
        m_analysisWindow->closeWithProgram();
    QWidget::closeEvent(event);
}

void Form1::cmdClear_Click()
{
    ClearTextBox();
    Close();
}

void Form1::MsgBox(const QString &text, QMessageBox::Icon icon)
{
    messagebox::tell(this, text, icon);
}

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Text1 && event->type() == QEvent::ToolTip) {
        showPortTooltip(static_cast<QHelpEvent *>(event)->globalPos());
        return true;
    }
    auto *field = qobject_cast<QLineEdit *>(watched);
    if (event->type() == QEvent::ContextMenu && valueFields().contains(field)) {
        // The field's own entries first, as users know them.
        QMenu *menu = field->createStandardContextMenu();
        menu->setParent(field, menu->windowFlags());
        menu->addSeparator();
        m_measurementActions->popUp(menu, static_cast<QContextMenuEvent *>(event)->globalPos(),
                                    analysisActions());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void Form1::contextMenuEvent(QContextMenuEvent *event)
{
    m_measurementActions->popUp(new QMenu(this), event->globalPos(), analysisActions());
}

void Form1::showContextMenuFromKeyboard()
{
    // As the platforms place a menu asked for with the keyboard: at the
    // focus widget's cursor, or its middle.
    QWidget *target = focusWidget() ? focusWidget() : this;
    const QPoint at = target->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
}

QList<QAction *> Form1::analysisActions() const
{
    QList<QAction *> actions{m_openAnalysis, m_saveReport};
    if (m_sendToPractice)
        actions << m_sendToPractice;
    return actions;
}

void Form1::linkPractice(const gdt::Settings &settings)
{
    m_practice = new PracticeLink(settings, this);
    m_sendToPractice = new QAction(QStringLiteral("Sen&d to practice software"), this);
    m_sendToPractice->setObjectName(QStringLiteral("actSendToPractice"));
    m_sendToPractice->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    m_sendToPractice->setEnabled(false);
    addAction(m_sendToPractice);
    connect(m_practice, &PracticeLink::requested, this, [this](const gdt::Incoming &incoming) {
        m_heldRequests.push_back(incoming);
        takeHeldRequests();
    });
    connect(m_practice, &PracticeLink::refused, this, [this](const QString &text) {
        messagebox::tell(frontWindow(), text, QMessageBox::Warning);
    });
    // Started again by the practice system: the user looks for us now.
    connect(m_practice, &PracticeLink::called, this, [this] {
        QWidget *front = frontWindow();
        if (front->isMinimized())
            front->showNormal();
        front->raise();
        front->activateWindow();
    });
}

QWidget *Form1::frontWindow()
{
    if (m_analysisWindow && m_analysisWindow->isVisible())
        return m_analysisWindow;
    return this;
}

bool Form1::measuring() const
{
    return m_conversation->isOpen() && !m_measurementActions->showsMeasurement();
}

void Form1::takeHeldRequests()
{
    if (measuring())
        return;
    // Each in turn, the newest last, as they came.
    const std::vector<gdt::Incoming> held = std::exchange(m_heldRequests, {});
    for (const gdt::Incoming &incoming : held) {
        // A request begins another examination: the measurement on display
        // is the last one's, kept already, and the request's weight and
        // height must not pass for corrections of it.
        if (m_measurementActions->showsMeasurement())
            ClearTextBox();
        analysisWindow()->takeRequest(incoming);
    }
}

AnalysisWindow *Form1::analysisWindow()
{
    if (m_analysisWindow)
        return m_analysisWindow;
    m_analysisWindow =
        new AnalysisWindow(this, m_saveReport, m_registerPath, m_practice, m_sendToPractice);
    // Copies and saves carry the analysis while a subject is set.
    connect(m_analysisWindow, &AnalysisWindow::analysisChanged, this,
            [this] { m_measurementActions->setAnalysis(m_analysisWindow->analysis()); });
    if (const std::optional<Record> &shown = m_measurementActions->shown())
        m_analysisWindow->showMeasurement(*shown);
    return m_analysisWindow;
}

void Form1::showPortTooltip(const QPoint &globalPos)
{
    QStringList lines;
    for (const portlisting::Entry &entry : portlisting::listPorts()) {
        if (!entry.port || !entry.present)
            continue;
        QString line = QString::number(*entry.port) + QStringLiteral(": ") + entry.device;
        if (!entry.description.isEmpty())
            line += QStringLiteral(" (") + entry.description + u')';
        lines << line;
    }
    const QString text = lines.isEmpty()
                             ? QStringLiteral("No serial port present")
                             : QStringLiteral("Ports present now:\n") + lines.join(u'\n');
    QToolTip::showText(globalPos, text, Text1);
}

void Form1::Text2_Change()
{
    const std::optional<Measurement> &measurement = m_conversation->measurement();
    if (!measurement) {
        // The display shows only what the buffer gives. Start empties the
        // buffer; left standing, the last measurement would pass for the new
        // one whenever its answer never forms a frame (silent box, lost
        // marker, line gone).
        if (m_conversation->buffer().length() == 0)
            ClearTextBox();
        return;
    }
    // A failed evaluation is not reported: it would repeat on every received
    // chunk. Its fields stay empty instead, so that an earlier measurement's
    // values never stand beside this one's.
    QLineEdit *const fields[Measurement::valueCount] = {txtR, txtXc, txtrh, txtRF, txtPhase};
    for (int value = 0; value < Measurement::valueCount; ++value)
        fields[value]->setText(measurement->texts[value]);
    // Later chunks leave a complete frame's measurement as it is; its record
    // keeps the moment the frame completed and the port it came in on.
    if (!m_measurementActions->showsMeasurement()) {
        const Record record = recordformat::fromMeasurement(
            QDateTime::currentDateTime(), m_conversation->comm().commPort(), *measurement);
        m_measurementActions->show(record);
        if (m_analysisWindow)
            m_analysisWindow->showMeasurement(record);
        else
            m_saveReport->setEnabled(true);
        takeHeldRequests();
    }
}

void Form1::ClearTextBox()
{
    m_measurementActions->clear();
    if (m_analysisWindow)
        m_analysisWindow->clearMeasurement();
    else
        m_saveReport->setEnabled(false);
    txtR->clear();
    txtRF->clear();
    txtrh->clear();
    txtXc->clear();
    txtPhase->clear();
}

void Form1::Command1_Click()
{
    if (Text1->text().isEmpty()) {
        MsgBox(QStringLiteral("Bitte geben Sie einen Com-Port ein!"), QMessageBox::Critical);
        Text1->setFocus();
        return;
    }
    m_dataLossShown = false;
    try {
        m_conversation->start(Text1->text());
    } catch (const Failure &failure) {
        switch (failure.number()) {
        case 8002:
            MsgBox(QStringLiteral("Der angegebene Com-Port konnte nicht geöffnet werden!"),
                   QMessageBox::Critical);
            break;
        case 8005:
            // Start pressed on an open port: it ends the conversation instead.
            m_conversation->close();
            break;
        default:
            MsgBox(QStringLiteral("Fehler") + QString::number(failure.number()) +
                       QStringLiteral(" (") + failure.description() + QStringLiteral(") "),
                   QMessageBox::NoIcon);
            break;
        }
    }
}

void Form1::onDataLost()
{
    if (m_dataLossShown)
        return;
    m_dataLossShown = true;
    MsgBox(QStringLiteral("Datenverlust!"), QMessageBox::NoIcon);
}

void Form1::Close()
{
    m_conversation->close();
    takeHeldRequests();
}
