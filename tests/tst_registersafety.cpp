#include "record/record.h"
#include "support/registerfixture.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <memory>
#include <set>
#include <sys/stat.h>

namespace {

// A program started now that the test's loop keeps company while the boxes
// answer.
std::unique_ptr<QProcess> start(const QString &program, const QStringList &arguments)
{
    auto process = std::make_unique<QProcess>();
    process->start(program, arguments);
    process->waitForStarted(5000);
    return process;
}

// Turns the event loop, so that the simulated boxes answer, until every
// process has ended or the time is up.
bool awaitAll(const std::vector<QProcess *> &processes, int milliseconds = 60000)
{
    const QDeadlineTimer deadline(milliseconds);
    const auto running = [&] {
        return std::any_of(processes.begin(), processes.end(),
                           [](QProcess *p) { return p->state() != QProcess::NotRunning; });
    };
    while (running() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return !running();
}

// The times of the records in a CSV history or journal, header aside.
std::set<QString> timesIn(const QByteArray &csv)
{
    std::set<QString> times;
    for (const QString &line :
         QString::fromUtf8(csv).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        if (!line.startsWith(QLatin1String("time,")))
            times.insert(line.section(u',', 0, 0));
    }
    return times;
}

} // namespace

// The register when things go wrong around it: several programs at once, a
// series killed, a full disk, a file the user may not write. What the
// programs wrote is there once, whole, and the database's own check passes.
class TestRegisterSafety : public RegisterTest
{
    Q_OBJECT

private slots:
    void init();
    void severalProgramsAtOnce();
    void killedSeries();
    void fullDisk();
    void readOnlyRegister_data();
    void readOnlyRegister();
    void personRemovedDuringASeries();

private:
    void addPerson(const QString &record)
    {
        const Run added =
            reg({QStringLiteral("add"), record, QStringLiteral("--sex"), QStringLiteral("f"),
                 QStringLiteral("--born"), QStringLiteral("1961-05-20"), QStringLiteral("--height"),
                 QStringLiteral("164")});
        QVERIFY2(added.status == 0, added.err.constData());
    }
    QByteArray history(const QString &record) const
    {
        return reg({QStringLiteral("history"), record, QStringLiteral("--format"),
                    QStringLiteral("csv")})
            .out;
    }
    void checkPasses() const
    {
        const Run checked = reg({QStringLiteral("check")});
        QCOMPARE(checked.out, QByteArray("ok\n"));
        QCOMPARE(checked.status, 0);
    }
    QStringList personArguments(const box::SimulatedBox &device, const QString &record,
                                const QString &count) const
    {
        return {QStringLiteral("--port"),     port(device),
                QStringLiteral("--person"),   record,
                QStringLiteral("--register"), registerPath(),
                QStringLiteral("--weight"),   QStringLiteral("58.5"),
                QStringLiteral("--count"),    count,
                QStringLiteral("--interval"), QStringLiteral("0"),
                QStringLiteral("--format"),   QStringLiteral("csv")};
    }
};

void TestRegisterSafety::init()
{
    QFile::remove(registerPath());
}

// Two series on two boxes and the histories read meanwhile: every
// measurement is kept once, with the person it was taken of.
void TestRegisterSafety::severalProgramsAtOnce()
{
    addPerson(QStringLiteral("A"));
    addPerson(QStringLiteral("B"));
    box::SimulatedBox first(fastBox({5000, 600, 4000, 3900}));
    box::SimulatedBox second(fastBox({6000, 700, 4000, 3900}));
    const auto a =
        start(measureProgram, personArguments(first, QStringLiteral("A"), QStringLiteral("12")));
    const auto b =
        start(measureProgram, personArguments(second, QStringLiteral("B"), QStringLiteral("12")));
    int reads = 0;
    while (a->state() != QProcess::NotRunning || b->state() != QProcess::NotRunning) {
        const auto reader =
            start(registerProgram, {QStringLiteral("--register"), registerPath(),
                                    QStringLiteral("history"), QStringLiteral("A")});
        QVERIFY(awaitAll({reader.get()}));
        QCOMPARE(reader->exitCode(), 0);
        ++reads;
    }
    QVERIFY(awaitAll({a.get(), b.get()}));
    QCOMPARE(a->exitCode(), 0);
    QCOMPARE(b->exitCode(), 0);
    QVERIFY(reads > 0);
    const std::set<QString> writtenA = timesIn(a->readAllStandardOutput());
    const std::set<QString> writtenB = timesIn(b->readAllStandardOutput());
    QCOMPARE(writtenA.size(), std::size_t(12));
    QCOMPARE(timesIn(history(QStringLiteral("A"))), writtenA);
    QCOMPARE(timesIn(history(QStringLiteral("B"))), writtenB);
    QVERIFY(history(QStringLiteral("A")).contains(",500,60,"));
    QVERIFY(!history(QStringLiteral("A")).contains(",600,70,"));
    checkPasses();
}

// Killed at random moments, ten times over: every record a series wrote is
// in the register, whole, and the register passes its check.
void TestRegisterSafety::killedSeries()
{
    addPerson(QStringLiteral("1001"));
    box::SimulatedBox device(fastBox());
    std::set<QString> written;
    for (int round = 0; round < 10; ++round) {
        const auto series = start(
            measureProgram, personArguments(device, QStringLiteral("1001"), QStringLiteral("0")));
        const int after = 50 + int(QRandomGenerator::global()->bounded(450));
        QDeadlineTimer deadline(after);
        while (!deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        sendSignal(*series, SIGKILL);
        QVERIFY(awaitAll({series.get()}));
        for (const QString &time : timesIn(series->readAllStandardOutput()))
            written.insert(time);
    }
    QVERIFY(!written.empty());
    const std::set<QString> kept = timesIn(history(QStringLiteral("1001")));
    // A series killed between its commit and its record keeps one more.
    QVERIFY(std::includes(kept.begin(), kept.end(), written.begin(), written.end()));
    QVERIFY(kept.size() - written.size() <= 10);
    checkPasses();
}

// The register's file may not grow past a limit, as on a full disk: the
// records are written all the same, the ones the register could not take are
// said, the run ends with 1, and nothing kept before is lost.
void TestRegisterSafety::fullDisk()
{
    addPerson(QStringLiteral("1001"));
    box::SimulatedBox device(fastBox());
    const Run before =
        measurePerson(device, QStringLiteral("1001"),
                      {QStringLiteral("--count"), QStringLiteral("3"), QStringLiteral("--interval"),
                       QStringLiteral("0"), QStringLiteral("--format"), QStringLiteral("csv")});
    QCOMPARE(before.status, 0);
    const qint64 size = QFileInfo(registerPath()).size();
    // In blocks of 1024 bytes: a little more than the register is now, less
    // than the log a few commits more need.
    const Run full = measurePerson(
        device, QStringLiteral("1001"),
        {QStringLiteral("--count"), QStringLiteral("20"), QStringLiteral("--interval"),
         QStringLiteral("0"), QStringLiteral("--format"), QStringLiteral("csv")},
        throughShell(QStringLiteral("ulimit -f %1;").arg(size / 1024 + 12)));
    QCOMPARE(full.status, 1);
    const std::set<QString> written = timesIn(full.out);
    QCOMPARE(written.size(), std::size_t(20));
    const int refused = int(full.err.count("is not in the register"));
    QVERIFY2(refused > 0, full.err.constData());
    const std::set<QString> kept = timesIn(history(QStringLiteral("1001")));
    QCOMPARE(kept.size(), std::size_t(3 + 20 - refused));
    for (const QString &time : timesIn(before.out))
        QVERIFY(kept.count(time));
    checkPasses();
}

void TestRegisterSafety::readOnlyRegister_data()
{
    QTest::addColumn<bool>("fileWritable");
    QTest::newRow("neither file nor folder writable") << false;
    QTest::newRow("the file writable, its folder not") << true;
}

// A register whose folder the user may not write is still listed and its
// history read, from a copy it says it reads; a change fails with status 1
// and leaves it as it was, and nothing of SQLite's is left beside it.
void TestRegisterSafety::readOnlyRegister()
{
    QFETCH(bool, fileWritable);
    addPerson(QStringLiteral("1001"));
    const QString journal = m_files.filePath(QStringLiteral("journal.csv"));
    writeFileBytes(journal, recordformat::csvHeader(false) +
                                "2026-12-01T10:00:00.000+01:00,3,523,60,6.5,400,390,\r\n");
    QCOMPARE(reg({QStringLiteral("import"), QStringLiteral("1001"), journal}).status, 0);
    // The user nobody may read the folder and the file, and write the file
    // alone in one row.
    QVERIFY(QFile::setPermissions(m_files.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                      QFile::ExeOwner | QFile::ReadOther |
                                                      QFile::ExeOther));
    QVERIFY(QFile::setPermissions(
        registerPath(), QFile::ReadOwner | QFile::ReadOther |
                            (fileWritable ? QFile::WriteOther : QFileDevice::Permissions())));
    const QByteArray before = fileBytes(registerPath());
    const Prepare reader = isRoot() ? asNobody() : Prepare();

    const Run listed =
        reg({QStringLiteral("list"), QStringLiteral("--format"), QStringLiteral("csv")}, reader);
    QVERIFY2(listed.status == 0, listed.err.constData());
    QVERIFY(listed.out.contains("1001,,female,1961-05-20,164,1,"));
    QVERIFY2(listed.err.contains("is read as it is now, from a copy"), listed.err.constData());
    const Run read = reg({QStringLiteral("history"), QStringLiteral("1001"),
                          QStringLiteral("--format"), QStringLiteral("csv")},
                         reader);
    QVERIFY2(read.status == 0, read.err.constData());
    QCOMPARE(timesIn(read.out).size(), std::size_t(1));
    const Run added =
        reg({QStringLiteral("add"), QStringLiteral("1002"), QStringLiteral("--sex"),
             QStringLiteral("m"), QStringLiteral("--born"), QStringLiteral("1990-01-01")},
            reader);
    QCOMPARE(added.status, 1);
    QVERIFY2(added.err.contains("readonly"), added.err.constData());
    QCOMPARE(fileBytes(registerPath()), before);
    QCOMPARE(QDir(m_files.path()).entryList({QStringLiteral("register.sqlite*")}, QDir::Files),
             QStringList{QStringLiteral("register.sqlite")});
    QVERIFY(QFile::setPermissions(registerPath(), QFile::ReadOwner | QFile::WriteOwner));
}

// The person a series measures is removed while it runs and another added:
// the next measurement goes out saying it was kept for no one, the series
// ends with 1, and the one added holds nothing of it.
void TestRegisterSafety::personRemovedDuringASeries()
{
    addPerson(QStringLiteral("B"));
    box::SimulatedBox device(fastBox({5000, 600, 4000, 3900}));
    QStringList arguments = personArguments(device, QStringLiteral("B"), QStringLiteral("6"));
    arguments[arguments.indexOf(QStringLiteral("--interval")) + 1] = QStringLiteral("1");
    bool replaced = false;
    const Run series = run(arguments, {}, [&](QProcess &, const QByteArray &out) {
        // Once the first record is out: its header and its line.
        if (replaced || out.count('\n') < 2)
            return;
        replaced = true;
        QCOMPARE(reg({QStringLiteral("remove"), QStringLiteral("B")}).status, 0);
        addPerson(QStringLiteral("C"));
    });
    QVERIFY(replaced);
    QCOMPARE(series.status, 1);
    QVERIFY2(series.err.contains("the person is no longer in the register"),
             series.err.constData());
    const QStringList records =
        QString::fromUtf8(series.out).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The header, the record kept, and the one for no one, which ends it.
    QCOMPARE(records.size(), 3);
    QVERIFY2(records.last().endsWith(QStringLiteral(",the person is no longer in the register")),
             qPrintable(records.last()));
    // What was measured still goes out.
    QVERIFY2(records.last().contains(QStringLiteral(",500,60,")), qPrintable(records.last()));
    QCOMPARE(history(QStringLiteral("C")), recordformat::csvHeader(true));
    checkPasses();
}

QTEST_GUILESS_MAIN(TestRegisterSafety)
#include "tst_registersafety.moc"
