// The program's window, shown offscreen, measured from inside:
//   window_probe idle            idles 10 s with its port open on a silent
//                                box, printing the CPU milliseconds it took
//   window_probe start PORT RUNS presses Start against the paced box already
//                                running as port PORT, RUNS times, and times
//                                it until the five fields are written. Each
//                                run alternates with the floor: a serial port
//                                that opens the same port, writes the start
//                                command and waits for the 68 characters the
//                                window evaluates. Prints "window MS" and
//                                "floor MS" per run.
//   window_probe start PORT RUNS REGISTER
//                                the same with the person "single" of the
//                                register chosen, each measurement kept.
//   window_probe choose REGISTER RUNS
//                                chooses the person "target" and the person
//                                "single" (made with one visit if need be) in
//                                turn in the analysis window, and times each
//                                choice until the window is painted. Prints
//                                "target MS" and "single MS" per run.

#include "common/version.h"
#include "decoder/mdlDecodeEncode.h"
#include "evaluation/receivebuffer.h"
#include "register/register.h"
#include "serial/portdirectory.h"
#include "simulatedbox.h"
#include "support/cputime.h"
#include "support/form1access.h"
#include "support/temporaryconfighome.h"
#include "ui/analysis/analysiswindow.h"
#include "ui/people/personpanel.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSerialPort>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

constexpr int idleMilliseconds = 10000;
// Far beyond a paced answer; a run that takes longer found no box.
constexpr int answerTimeoutMilliseconds = 2000;
// Runs measured but not reported, so that both sides are warm.
constexpr int warmUpRuns = 3;

int usage()
{
    std::fprintf(stderr, "usage: window_probe idle | start PORT RUNS [REGISTER] | "
                         "choose REGISTER RUNS\n");
    return 2;
}

int idle()
{
    const TemporaryConfigHome configHome;
    box::Behaviour silent;
    silent.fault = box::Fault::Silent;
    box::SimulatedBox device(silent);
    Form1 form;
    Form1Access::start(form, QString::number(device.port()));
    form.show();
    const double before = processCpuSeconds();
    QTimer::singleShot(idleMilliseconds, qApp, &QCoreApplication::quit);
    const int rc = QApplication::exec();
    std::printf("%.1f\n", (processCpuSeconds() - before) * 1000.0);
    return rc;
}

// Runs the event loop from `begin` until `done` holds; the milliseconds it
// took, or a negative number after the timeout.
double millisecondsUntil(const std::function<void()> &begin, const bool &done)
{
    bool timedOut = false;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &timeout, [&timedOut] { timedOut = true; });
    timeout.start(answerTimeoutMilliseconds);
    QElapsedTimer clock;
    clock.start();
    begin();
    while (!done && !timedOut)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done ? clock.nsecsElapsed() / 1e6 : -1.0;
}

// Lets the box finish its answer and the window its repaint before the next run.
void settle()
{
    QEventLoop loop;
    QTimer::singleShot(30, &loop, &QEventLoop::quit);
    loop.exec();
}

// The person "single" with one visit, added to the register unless there.
bool ensureSingle(const QString &path)
{
    registry::Register people;
    if (const auto problem = people.open(path)) {
        std::fprintf(stderr, "window_probe: %s\n", qPrintable(problem->message));
        return false;
    }
    if (std::holds_alternative<registry::Person>(people.person(QStringLiteral("single"))))
        return true;
    registry::Person person;
    person.record = QStringLiteral("single");
    person.born = QDate(1961, 5, 20);
    person.heightCm = 164;
    registry::Visit visit;
    visit.time = QDateTime(QDate(2026, 1, 5), QTime(8, 0), Qt::OffsetFromUTC, 3600);
    visit.port = 3;
    visit.values = {523.0, 60.0, 400.0, 390.0, 6.5};
    visit.weightKg = 58.5;
    visit.heightCm = 164;
    visit.version = QString(velumet::version);
    std::optional<registry::Problem> problem = people.addPerson(person);
    if (!problem)
        problem = people.addVisit(person, visit);
    if (problem)
        std::fprintf(stderr, "window_probe: %s\n", qPrintable(problem->message));
    return !problem;
}

// The analysis window of form made and shown, with person chosen.
PersonPanel *analysisWith(Form1 &form, const QString &record)
{
    form.findChild<QAction *>(QStringLiteral("actAnalysis"))->trigger();
    auto *panel = form.findChild<PersonPanel *>();
    if (panel && !record.isEmpty())
        panel->choose(record);
    return panel;
}

int choose(const QString &path, int runs)
{
    if (!ensureSingle(path))
        return 1;
    Form1 form;
    form.setRegisterPath(path);
    form.show();
    PersonPanel *panel = analysisWith(form, QString());
    auto *window = form.findChild<AnalysisWindow *>();
    if (!panel || !window)
        return 1;
    settle();
    for (int run = 0; run < warmUpRuns + runs; ++run) {
        for (const QString &record : {QStringLiteral("target"), QStringLiteral("single")}) {
            panel->choose(QString());
            settle();
            QElapsedTimer clock;
            clock.start();
            if (!panel->choose(record))
                return 1;
            window->repaint();
            const double elapsed = clock.nsecsElapsed() / 1e6;
            if (run >= warmUpRuns)
                std::printf("%s %.3f\n", qPrintable(record), elapsed);
        }
    }
    return 0;
}

int start(int port, int runs, const QString &registerPath)
{
    Form1 form;
    form.show();
    if (!registerPath.isEmpty()) {
        if (!ensureSingle(registerPath))
            return 1;
        form.setRegisterPath(registerPath);
        PersonPanel *panel = analysisWith(form, QStringLiteral("single"));
        if (!panel || !panel->person())
            return 1;
        form.findChild<AnalysisWindow *>()->hide();
        for (QLineEdit *field : form.findChildren<QLineEdit *>()) {
            if (field->accessibleName() == QLatin1String("Weight"))
                field->setText(QStringLiteral("58.5"));
        }
    }
    Form1Access::portField(form)->setText(QString::number(port));
    auto *startButton = form.findChild<QPushButton *>(QStringLiteral("Command1"));
    bool written = false;
    QObject::connect(form.findChild<QLineEdit *>(QStringLiteral("txtPhase")),
                     &QLineEdit::textChanged, &form,
                     [&written](const QString &text) { written = !text.isEmpty(); });

    const QString device = portdirectory::linkPath(port);
    const QByteArray command = "B" + mdlDecodeEncode::decodingKey().toLatin1();
    for (int run = 0; run < warmUpRuns + runs; ++run) {
        written = false;
        const double window = millisecondsUntil([startButton] { startButton->click(); }, written);
        Form1Access::clear(form);
        settle();

        QSerialPort floorPort(device);
        qint64 received = 0;
        bool answered = false;
        QObject::connect(&floorPort, &QSerialPort::readyRead, &floorPort, [&] {
            received += floorPort.readAll().size();
            answered = received >= ReceiveBuffer::triggerLength;
        });
        const double floor = millisecondsUntil(
            [&] {
                if (floorPort.open(QIODevice::ReadWrite))
                    floorPort.write(command);
            },
            answered);
        floorPort.close();
        settle();

        if (window < 0 || floor < 0) {
            std::fprintf(stderr, "window_probe: no answer from port %d\n", port);
            return 1;
        }
        if (run >= warmUpRuns)
            std::printf("window %.3f\nfloor %.3f\n", window, floor);
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString mode = args.value(1);
    if (mode == QLatin1String("idle"))
        return idle();
    bool runsOk = false;
    if (mode == QLatin1String("start")) {
        bool portOk = false;
        const int port = args.value(2).toInt(&portOk);
        const int runs = args.value(3).toInt(&runsOk);
        if (portOk && runsOk && port > 0 && runs > 0 && args.size() <= 5)
            return start(port, runs, args.value(4));
    }
    if (mode == QLatin1String("choose") && args.size() == 4) {
        const int runs = args.value(3).toInt(&runsOk);
        if (runsOk && runs > 0)
            return choose(args.value(2), runs);
    }
    return usage();
}
