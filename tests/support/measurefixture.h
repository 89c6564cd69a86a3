#pragma once

#include "behaviour.h"
#include "serial/portdirectory.h"
#include "simulatedbox.h"
#include "temporaryconfighome.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

struct Run
{
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Sets up the process before it starts: its environment, where its output goes.
using Prepare = std::function<void(QProcess &)>;

// A FIFO in a directory of its own, and a reader that opened it but takes
// what waits in it only when asked.
class FifoReader
{
public:
    FifoReader() : m_path(m_dir.filePath(QStringLiteral("fifo")))
    {
        const QByteArray name = QFile::encodeName(m_path);
        if (::mkfifo(name.constData(), 0600) == 0)
            m_reader = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    ~FifoReader() { ::close(m_reader); }
    FifoReader(const FifoReader &) = delete;
    FifoReader &operator=(const FifoReader &) = delete;

    bool isOpen() const { return m_reader >= 0; }
    const QString &path() const { return m_path; }
    // A pipe of one page is full after a few records.
    void holdOnePage() { ::fcntl(m_reader, F_SETPIPE_SZ, 4096); }
    int unread() const
    {
        int count = 0;
        ::ioctl(m_reader, FIONREAD, &count);
        return count;
    }
    QByteArray readAll()
    {
        QByteArray all;
        char bytes[4096];
        ssize_t count = 0;
        while ((count = ::read(m_reader, bytes, sizeof bytes)) > 0)
            all.append(bytes, count);
        return all;
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
    int m_reader = -1;
};

// velumet-measure against the simulated box over real pseudo-terminals: the
// program run as a script runs it, the boxes it talks to, and what it wrote,
// read back. Each test function starts with an empty ports directory.
class MeasureTest : public QObject
{
    Q_OBJECT

protected slots:
    void cleanup() { QDir(portdirectory::directory()).removeRecursively(); }

protected:
    inline static const QString measureProgram = QStringLiteral(VELUMET_MEASURE);
    inline static const QRegularExpression isoTime{
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d$")};

    static Prepare inLocale(const QString &locale)
    {
        return [locale](QProcess &process) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("LC_ALL"), locale);
            process.setProcessEnvironment(env);
        };
    }

    // As a shell does for "velumet-measure >> file".
    static Prepare standardOutputAppendedTo(const QString &file)
    {
        return
            [file](QProcess &process) { process.setStandardOutputFile(file, QIODevice::Append); };
    }

    // As a shell runs "velumet-measure ... | head -n 1": the reader goes away
    // after the first line. The status is velumet-measure's.
    static Prepare pipedIntoHead()
    {
        return [](QProcess &process) {
            process.setArguments(QStringList{QStringLiteral("-c"),
                                             QStringLiteral("\"$0\" \"$@\" | head -n 1; "
                                                            "exit ${PIPESTATUS[0]}"),
                                             process.program()} +
                                 process.arguments());
            process.setProgram(QStringLiteral("bash"));
        };
    }

    // velumet-measure as a script runs it, while this process's event loop keeps
    // the simulated boxes answering. `whileRunning` is called once the program has
    // started and then on every turn of the loop, with the output so far.
    static Run run(const QStringList &arguments, const Prepare &prepare = {},
                   const std::function<void(QProcess &, const QByteArray &)> &whileRunning = {})
    {
        QProcess process;
        process.setProgram(measureProgram);
        process.setArguments(arguments);
        if (prepare)
            prepare(process);
        process.start();
        Run result;
        if (!process.waitForStarted(5000))
            return result;
        const QDeadlineTimer deadline(20000);
        while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
            result.out += process.readAllStandardOutput();
            if (whileRunning)
                whileRunning(process, result.out);
        }
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.out += process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return result;
    }

    // As a shell runs "velumet-measure ... SHELL-TEXT": the text is put after the
    // command (a redirection), or before it as "PREFIX;" when it ends in ';'.
    static Prepare throughShell(const QString &text)
    {
        return [text](QProcess &process) {
            const QString command = text.endsWith(u';')
                                        ? text + QStringLiteral(" exec \"$0\" \"$@\"")
                                        : QStringLiteral("exec \"$0\" \"$@\" ") + text;
            process.setArguments(QStringList{QStringLiteral("-c"), command, process.program()} +
                                 process.arguments());
            process.setProgram(QStringLiteral("bash"));
        };
    }

    // velumet-measure as the unprivileged user nobody, whatever this test runs as.
    static Prepare asNobody()
    {
        return [](QProcess &process) {
            process.setArguments(QStringList{QStringLiteral("--reuid=65534"),
                                             QStringLiteral("--regid=65534"),
                                             QStringLiteral("--clear-groups"), process.program()} +
                                 process.arguments());
            process.setProgram(QStringLiteral("setpriv"));
        };
    }

    // Never to process 0: that would be this test's own process group.
    static void sendSignal(const QProcess &process, int signalNumber)
    {
        if (process.processId() > 0)
            ::kill(pid_t(process.processId()), signalNumber);
    }

    // What the kernel says the process is waiting in.
    static QByteArray waitChannel(const QProcess &process)
    {
        QFile wchan(QStringLiteral("/proc/%1/wchan").arg(process.processId()));
        return wchan.open(QIODevice::ReadOnly) ? wchan.readAll() : QByteArray();
    }

    static box::Behaviour fastBox(const box::Values &values = {5234, 612, 2517, -12})
    {
        box::Behaviour behaviour;
        behaviour.fast = true;
        behaviour.values = values;
        return behaviour;
    }

    static QStringList lines(const QByteArray &out)
    {
        QStringList result = QString::fromUtf8(out).split(u'\n');
        if (!result.isEmpty() && result.last().isEmpty())
            result.removeLast();
        return result;
    }

    static QJsonObject jsonLine(const QString &line)
    {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
        return error.error == QJsonParseError::NoError ? document.object() : QJsonObject();
    }

    static QString port(const box::SimulatedBox &device) { return QString::number(device.port()); }

    TemporaryConfigHome m_configHome;
    // Files written for the tests; one that a _data function writes must outlive it.
    QTemporaryDir m_files;
};
