/*
 * Tests velumet-box and its box::PortLink, which claims a port number by making a symlink in
 * portdirectory::directory() that points at a device, with a lock file beside it that records the
 * linked device. Helpers set up what earlier boxes, users or other devices left at a number, ask a
 * PortLink for its refusal, or run the box as a child process and read its first line to learn the
 * number and device it announced. Every test function and data row ends in cleanup(), which
 * removes the whole directory, so each starts with no links or lock files. The rest check option
 * parsing, which leftovers a claim may take over, racing claims, removal of the link on exit, and
 * values reaching Form1 through the link.
 */
#include "behaviour.h"
#include "boxerror.h"
#include "portlink.h"
#include "serial/portdirectory.h"
#include "support/form1access.h"
#include "support/temporaryconfighome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <atomic>
#include <csignal>
#include <memory>
#include <optional>
#include <pwd.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// What stands where a box would keep its lock file, put there by someone else.
enum class LockEntry { LinkToAFile, LinkToNothing, AnotherUsersFile };

// Path of the box executable, taken from the VELUMET_BOX macro.
const QString boxProgram = QStringLiteral(VELUMET_BOX);
// Where a user's link points while the adapter is unplugged: /dev/serial goes
// with the last adapter.
const QString unpluggedAdapter = QStringLiteral("/dev/serial/by-id/usb-Adapter_A1B2-if00-port0");

// Makes the link for port N point at target, replacing any.
void placeLink(int port, const QString &target)
{
    // The directory may not exist yet, because cleanup removes it after every test.
    QVERIFY(QDir().mkpath(portdirectory::directory()));
    // QFile::link fails when the link name already exists, so without this a second placeLink on
    // the same number would fail the check below.
    QFile::remove(portdirectory::linkPath(port));
    QVERIFY(QFile::link(target, portdirectory::linkPath(port)));
}

// The lock file a box holds beside its link, naming the device it linked.
void placeLockFile(int port, const QByteArray &device)
{
    QVERIFY(QDir().mkpath(portdirectory::directory()));
    // A lock file is named after its link with ".lock" added, the name the box itself uses for it.
    QFile lock(portdirectory::linkPath(port) + QStringLiteral(".lock"));
    // Truncate makes a shorter record fully replace a longer one; an empty device leaves an empty
    // lock file, which some rows need.
    QVERIFY(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A short write would leave a record the box reads differently, so the whole record must be
    // written.
    QCOMPARE(lock.write(device), device.size());
}

// Why a box may not claim port N; empty when it may.
QString refusalOf(int port)
{
    // The link is destroyed at the end of this block, so a claim that succeeds is released at once
    // and leaves nothing at the number for the caller's later checks.
    try {
        const box::PortLink link(port, QStringLiteral("/dev/zero"));
    } catch (const box::BoxError &error) {
        // Callers search this message for the link path and for the target found there.
        return QString::fromLocal8Bit(error.what());
    }
    return QString();
}

void removeLinks()
{
    // Takes every link and lock file with it, so no test sees another's leftovers.
    QDir(portdirectory::directory()).removeRecursively();
}

// A running velumet-box process, ended by a signal when it goes.
class BoxProcess
{
public:
    // Starting is asynchronous; firstLine and announced wait for the output.
    explicit BoxProcess(const QStringList &arguments) { m_process.start(boxProgram, arguments); }
    ~BoxProcess()
    {
        // Skipped when the process has already ended, as it has after a test sends it SIGKILL.
        if (m_process.state() != QProcess::NotRunning) {
            // SIGTERM lets the box remove its link before cleanup runs; waiting up to 5 s keeps
            // the next test from racing that removal.
            m_process.terminate();
            m_process.waitForFinished(5000);
        }
    }
    QProcess &process() { return m_process; }

    // The first line the box prints.
    QString firstLine()
    {
        // Waits until a whole line is buffered; it gives up once 5 s pass with no new data or the
        // process has ended, and readLine then returns whatever is there, possibly nothing.
        while (!m_process.canReadLine() && m_process.waitForReadyRead(5000)) {
        }
        return QString::fromLocal8Bit(m_process.readLine()).trimmed();
    }

    // The port number and device the box announces in its first line; 0 and
    // nothing when it announces none.
    std::pair<int, QString> announced()
    {
        // Captures the digits after "type" and the device up to the semicolon: a line "type 9 into
        // the Com-Port field, device /dev/pts/4;" gives {9, "/dev/pts/4"}.
        static const QRegularExpression ready(
            QStringLiteral("type (\\d+) into the Com-Port field .*device (\\S+);"));
        const QRegularExpressionMatch match = ready.match(firstLine());
        // No match when the box refused to start or printed nothing within the timeout.
        if (!match.hasMatch())
            return {0, QString()};
        return {match.captured(1).toInt(), match.captured(2)};
    }

private:
    QProcess m_process;
};

} // namespace

// Lets QTest data columns hold these enums.
Q_DECLARE_METATYPE(LockEntry)
Q_DECLARE_METATYPE(box::Fault)

// velumet-box as a person uses it: options, the port it publishes, its exit.
class TestBox : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls cleanup after every test function and every data row.
    void cleanup() { removeLinks(); }

    void helpNamesEveryOptionAndFault();
    void badUsageIsRefused_data();
    void badUsageIsRefused();
    void faultsTakeTheirNumbers_data();
    void faultsTakeTheirNumbers();
    void choosesTheLowestFreePortFrom9();
    void givenPortThatIsTakenIsRefused();
    void leftoversOfEarlierBoxes_data();
    void leftoversOfEarlierBoxes();
    void killedBoxLeavesItsNumberToTheNext_data();
    void killedBoxLeavesItsNumberToTheNext();
    void boxesStartedTogetherTakeDistinctNumbers();
    void claimsRacingForOneNumberNeverShareIt();
    void usersLinkToAnUnpluggedAdapterStays_data();
    void usersLinkToAnUnpluggedAdapterStays();
    void lockFileNoBoxMadeIsLeftAlone_data();
    void lockFileNoBoxMadeIsLeftAlone();
    void removesItsLinkWhenEnded_data();
    void removesItsLinkWhenEnded();
    void answersTheProgramWithTheGivenValues_data();
    void answersTheProgramWithTheGivenValues();
    void keepsServingWhenItsOutputIsGone();

private:
    // Held for the whole life of the test object, so it spans every test function.
    TemporaryConfigHome m_configHome;
};

void TestBox::helpNamesEveryOptionAndFault()
{
    QProcess help;
    help.start(boxProgram, {QStringLiteral("--help")});
    QVERIFY(help.waitForFinished(5000));
    QCOMPARE(help.exitCode(), 0);
    const QString text = QString::fromLocal8Bit(help.readAllStandardOutput());
    // Each option and fault spelling must appear in the help, along with how to use the port and
    // how to stop the box.
    for (const char *word :
         {"--port", "--values", "--fast", "--chunk", "--numbered", "--fault", "no-marker",
          "bad-value", "zero-resistance", "garbage-first", "hangup-after=K", "stream-garbage",
          "silent", "late-first=MS", "tail-after=MS", "pause=K,MS", "Com-Port", "Ctrl-C"})
        QVERIFY2(text.contains(QLatin1String(word)), word);
}

void TestBox::badUsageIsRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("unknown fault")
        << QStringList{QStringLiteral("--fault"), QStringLiteral("smoke")};
    QTest::newRow("hang-up without a count")
        << QStringList{QStringLiteral("--fault"), QStringLiteral("hangup-after=")};
    QTest::newRow("late first without its delay")
        << QStringList{QStringLiteral("--fault"), QStringLiteral("late-first")};
    QTest::newRow("late first, negative delay")
        << QStringList{QStringLiteral("--fault"), QStringLiteral("late-first=-5")};
    QTest::newRow("late first, signed delay")
        << QStringList{QStringLiteral("--fault"), QStringLiteral("late-first=+5")};
    QTest::newRow("late first, delay with a space")
        << QStringList{QStringLiteral("--fault"), QStringLiteral("late-first= 5")};
    // One past the largest int, so no millisecond timer can take it; 459 accepts the largest int
    // itself.
    QTest::newRow("late first, delay no timer can wait for")
        << QStringList{QStringLiteral("--fault"), QStringLiteral("late-first=2147483648")};
    QTest::newRow("tail after a fraction")
        << QStringList{QStringLiteral("--fault"), QStringLiteral("tail-after=1.5")};
    QTest::newRow("tail after, with a unit")
        << QStringList{QStringLiteral("--fault"), QStringLiteral("tail-after=500ms")};
    QTest::newRow("pause without its delay")
        << QStringList{QStringLiteral("--fault"), QStringLiteral("pause=3")};
    QTest::newRow("pause without its count")
        << QStringList{QStringLiteral("--fault"), QStringLiteral("pause=,500")};
    QTest::newRow("pause with a third number")
        << QStringList{QStringLiteral("--fault"), QStringLiteral("pause=3,500,2")};
    QTest::newRow("pause, negative count")
        << QStringList{QStringLiteral("--fault"), QStringLiteral("pause=-1,500")};
    QTest::newRow("number for a fault that takes none")
        << QStringList{QStringLiteral("--fault"), QStringLiteral("silent=5")};
    QTest::newRow("port 0") << QStringList{QStringLiteral("--port"), QStringLiteral("0")};
    QTest::newRow("port not a number")
        << QStringList{QStringLiteral("--port"), QStringLiteral("COM3")};
    QTest::newRow("three values") << QStringList{QStringLiteral("--values"),
                                                 QStringLiteral("1,2,3")};
    QTest::newRow("value beyond 16 bits")
        << QStringList{QStringLiteral("--values"), QStringLiteral("40000,1,2,3")};
    QTest::newRow("chunk 0") << QStringList{QStringLiteral("--chunk"), QStringLiteral("0")};
    // One byte above the largest chunk the box accepts.
    QTest::newRow("chunk beyond a pseudo-terminal's queue")
        << QStringList{QStringLiteral("--chunk"), QStringLiteral("4097")};
    QTest::newRow("chunk no timer can wait for")
        << QStringList{QStringLiteral("--chunk"), QStringLiteral("2147483647")};
    // Plain arguments are refused; the number must follow --port.
    QTest::newRow("stray argument") << QStringList{QStringLiteral("9")};
}

void TestBox::badUsageIsRefused()
{
    QFETCH(QStringList, arguments);
    QProcess process;
    process.start(boxProgram, arguments);
    QVERIFY(process.waitForFinished(5000));
    // Exit code 2 marks bad usage, unlike the 1 a refused port gives in
    // usersLinkToAnUnpluggedAdapterStays.
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(process.readAllStandardError().startsWith("velumet-box: "));
    // Usage is refused before any claim, so no link appears at 9, the number an automatic claim
    // would take first.
    QVERIFY(!QFileInfo::exists(portdirectory::linkPath(9)));
}

void TestBox::faultsTakeTheirNumbers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<box::Fault>("fault");
    QTest::addColumn<int>("hangUpAfter");
    QTest::addColumn<int>("pauseAfter");
    QTest::addColumn<int>("delayMs");
    QTest::newRow("hang-up") << QStringLiteral("hangup-after=30") << box::Fault::HangUp << 30 << 0
                             << 0;
    QTest::newRow("late first") << QStringLiteral("late-first=1500") << box::Fault::LateFirst << 0
                                << 0 << 1500;
    QTest::newRow("tail after no time")
        << QStringLiteral("tail-after=0") << box::Fault::TailAfter << 0 << 0 << 0;
    QTest::newRow("pause") << QStringLiteral("pause=3,250") << box::Fault::Pause << 0 << 3 << 250;
    QTest::newRow("longest delay")
        << QStringLiteral("late-first=2147483647") << box::Fault::LateFirst << 0 << 0 << 2147483647;
}

void TestBox::faultsTakeTheirNumbers()
{
    QFETCH(QString, name);
    QFETCH(box::Fault, fault);
    QFETCH(int, hangUpAfter);
    QFETCH(int, pauseAfter);
    QFETCH(int, delayMs);
    // withFault parses the spec without running a box; fields a fault does not set stay at the 0
    // every row expects.
    const std::optional<box::Behaviour> faulty = box::withFault(box::Behaviour(), name);
    QVERIFY(faulty);
    QCOMPARE(faulty->fault, fault);
    QCOMPARE(faulty->hangUpAfter, hangUpAfter);
    QCOMPARE(faulty->pauseAfter, pauseAfter);
    QCOMPARE(faulty->delayMs, delayMs);
}

void TestBox::choosesTheLowestFreePortFrom9()
{
    // 9 leads to a device that exists, so it belongs to someone else.
    placeLink(9, QStringLiteral("/dev/null")); // another device's
    // 10 has no lock file beside it, so it is a user's link, even though its target is absent.
    placeLink(10, unpluggedAdapter);           // the user's, while the adapter is out
    placeLink(11, QStringLiteral("/dev/ttyGONE7"));
    // At 11 the lock file records the very target the link has, which is how a killed box's
    // leftover looks, so 11 may be taken over.
    placeLockFile(11, "/dev/ttyGONE7"); // left by a killed box
    {
        // Port 0 asks for the lowest free number from 9 upwards; here that is 11, replacing the
        // leftover.
        const box::PortLink link(0, QStringLiteral("/dev/zero"));
        QCOMPARE(link.port(), 11);
        QCOMPARE(QFileInfo(portdirectory::linkPath(11)).symLinkTarget(),
                 QStringLiteral("/dev/zero"));
    }
    // After the claim is released, the links it passed over are still as they were.
    QCOMPARE(QFileInfo(portdirectory::linkPath(9)).symLinkTarget(), QStringLiteral("/dev/null"));
    QCOMPARE(QFileInfo(portdirectory::linkPath(10)).symLinkTarget(), unpluggedAdapter);
}

void TestBox::givenPortThatIsTakenIsRefused()
{
    placeLink(3, QStringLiteral("/dev/null"));
    // A number given and taken is refused with an exception rather than swapped for another
    // number.
    QVERIFY_THROWS_EXCEPTION(box::BoxError, box::PortLink(3, QStringLiteral("/dev/zero")));
    QCOMPARE(QFileInfo(portdirectory::linkPath(3)).symLinkTarget(), QStringLiteral("/dev/null"));
}

void TestBox::leftoversOfEarlierBoxes_data()
{
    QTest::addColumn<QString>("linkTarget"); // empty: no link
    QTest::addColumn<bool>("lockFile");
    QTest::addColumn<QByteArray>("lockRecord");
    QTest::addColumn<bool>("lockHeld");
    QTest::addColumn<bool>("claimed");
    // The system gave the killed box's terminal number to someone else.
    QTest::newRow("killed box's link to a reused device")
        << QStringLiteral("/dev/null") << true << QByteArray("/dev/null") << false << true;
    QTest::newRow("killed box's link to a vanished device")
        << QStringLiteral("/dev/ttyGONE7") << true << QByteArray("/dev/ttyGONE7") << false << true;
    QTest::newRow("box killed before it linked")
        << QString() << true << QByteArray() << false << true;
    // The record names a different target than the link, so the link was made afterwards by
    // someone else and must stay.
    QTest::newRow("user's link made after a box was killed")
        << QStringLiteral("/dev/null") << true << QByteArray("/dev/ttyGONE7") << false << false;
    QTest::newRow("user's link beside an empty lock file")
        << QStringLiteral("/dev/null") << true << QByteArray() << false << false;
    QTest::newRow("user's link to an unplugged adapter")
        << unpluggedAdapter << false << QByteArray() << false << false;
    QTest::newRow("user's link to an unplugged adapter beside a killed box's lock file")
        << unpluggedAdapter << true << QByteArray("/dev/ttyGONE7") << false << false;
    QTest::newRow("live box") << QStringLiteral("/dev/null") << true << QByteArray() << true
                              << false;
}

void TestBox::leftoversOfEarlierBoxes()
{
    QFETCH(QString, linkTarget);
    QFETCH(bool, lockFile);
    QFETCH(QByteArray, lockRecord);
    QFETCH(bool, lockHeld);
    QFETCH(bool, claimed);
    std::optional<box::PortLink> live;
    if (lockHeld) {
        // A real PortLink holds port 3 and its lock for the rest of the test.
        live.emplace(3, linkTarget);
    } else {
        if (!linkTarget.isEmpty())
            placeLink(3, linkTarget);
        if (lockFile)
            placeLockFile(3, lockRecord);
    }

    const QString link = portdirectory::linkPath(3);
    if (claimed) {
        // Held in an optional so the claim can be released at 549 and its removal checked.
        std::optional<box::PortLink> next;
        next.emplace(3, QStringLiteral("/dev/zero"));
        QCOMPARE(QFileInfo(link).symLinkTarget(), QStringLiteral("/dev/zero"));
        next.reset();
        QVERIFY(!QFileInfo(link).isSymLink());
    } else {
        // The refusal names the link, and for leftovers also the target found there; a live box's
        // target is not required in it.
        const QString refusal = refusalOf(3);
        QVERIFY2(refusal.contains(link), qPrintable(refusal));
        if (!lockHeld)
            QVERIFY2(refusal.contains(linkTarget), qPrintable(refusal));
        // A refused claim leaves the link exactly as it found it.
        QCOMPARE(QFileInfo(link).symLinkTarget(), linkTarget);
    }
    // A lock file stays only while a box lives.
    QCOMPARE(QFileInfo::exists(link + QStringLiteral(".lock")), lockHeld);
}

void TestBox::killedBoxLeavesItsNumberToTheNext_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("port");
    QTest::newRow("given number") << QStringList{QStringLiteral("--port"), QStringLiteral("14")}
                                  << 14;
    QTest::newRow("lowest free number") << QStringList() << 9;
}

void TestBox::killedBoxLeavesItsNumberToTheNext()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, port);
    {
        // SIGKILL cannot be handled, so the box gets no chance to remove its link, which 581
        // confirms.
        BoxProcess killed(arguments);
        // Waiting for the announcement ensures the link exists before the kill.
        QCOMPARE(killed.announced().first, port);
        ::kill(static_cast<pid_t>(killed.process().processId()), SIGKILL);
        QVERIFY(killed.process().waitForFinished(5000));
    }
    QVERIFY(QFileInfo(portdirectory::linkPath(port)).isSymLink());

    BoxProcess next(arguments);
    const auto [nextPort, device] = next.announced();
    // The next box with the same arguments takes the same number and points the link at its own
    // device.
    QCOMPARE(nextPort, port);
    QCOMPARE(QFileInfo(portdirectory::linkPath(port)).symLinkTarget(), device);
}

void TestBox::boxesStartedTogetherTakeDistinctNumbers()
{
    // A stale leftover at 9 gives all four boxes the same first candidate to race for.
    placeLink(9, QStringLiteral("/dev/ttyGONE7")); // left by a box killed long ago
    placeLockFile(9, "/dev/ttyGONE7");
    std::vector<std::unique_ptr<BoxProcess>> boxes;
    for (int i = 0; i < 4; ++i)
        boxes.push_back(std::make_unique<BoxProcess>(QStringList()));
    QSet<int> ports;
    for (const auto &started : boxes) {
        const auto [port, device] = started->announced();
        QVERIFY(port >= 9);
        ports.insert(port);
        QCOMPARE(QFileInfo(portdirectory::linkPath(port)).symLinkTarget(), device);
    }
    // Four distinct numbers, each linked to the device its own box announced.
    QCOMPARE(ports.size(), 4);
}

void TestBox::claimsRacingForOneNumberNeverShareIt()
{
    // Devices that exist, so that no link made here looks stale to another.
    const QStringList devices{QStringLiteral("/dev/null"),    QStringLiteral("/dev/zero"),
                              QStringLiteral("/dev/full"),    QStringLiteral("/dev/random"),
                              QStringLiteral("/dev/urandom"), QStringLiteral("/dev/tty")};
    // Many rounds, because a race that shares a number may show only now and then.
    for (int round = 0; round < 100; ++round) {
        // Restored every round: the previous round's links are released when links goes out of
        // scope at the end of the loop body.
        placeLink(9, QStringLiteral("/dev/ttyGONE7"));
        placeLockFile(9, "/dev/ttyGONE7");
        // Sized before the threads start, so each writes only its own element and none reallocates
        // the vector.
        std::vector<std::optional<box::PortLink>> links(devices.size());
        std::atomic<bool> go = false;
        std::vector<std::thread> claims;
        for (qsizetype i = 0; i < devices.size(); ++i) {
            // i is captured by value; the rest by reference, all of which outlive the threads
            // through join.
            claims.emplace_back([&, i] {
                // Spinning on go releases all threads at nearly the same moment, so their claims
                // overlap as much as possible.
                while (!go) {
                }
                try {
                    links[i].emplace(0, devices[i]);
                } catch (const box::BoxError &) {
                    // Left empty, and reported below.
                }
            });
        }
        go = true;
        for (std::thread &claim : claims)
            claim.join();
        QSet<int> ports;
        for (qsizetype i = 0; i < devices.size(); ++i) {
            // An empty entry means that claim threw instead of finding a free number.
            QVERIFY(links[i]);
            ports.insert(links[i]->port());
            QCOMPARE(QFileInfo(portdirectory::linkPath(links[i]->port())).symLinkTarget(),
                     devices[i]);
        }
        // Six distinct numbers: no two claims shared one.
        QCOMPARE(ports.size(), devices.size());
    }
}

void TestBox::usersLinkToAnUnpluggedAdapterStays_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("port"); // 0: refused
    // Asking for 9 is refused; an automatic claim passes over 9 and takes 10.
    QTest::newRow("its number given")
        << QStringList{QStringLiteral("--port"), QStringLiteral("9")} << 0;
    QTest::newRow("lowest free number") << QStringList() << 10;
}

void TestBox::usersLinkToAnUnpluggedAdapterStays()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, port);
    const QString link = portdirectory::linkPath(9);
    placeLink(9, unpluggedAdapter);
    {
        BoxProcess box(arguments);
        if (port == 0) {
            QVERIFY(box.process().waitForFinished(5000));
            QCOMPARE(box.process().exitCode(), 1);
            const QString refusal = QString::fromLocal8Bit(box.process().readAllStandardError());
            // The refusal tells the user which link and which target stand in the way.
            QVERIFY2(refusal.contains(link) && refusal.contains(unpluggedAdapter),
                     qPrintable(refusal));
        } else {
            QCOMPARE(box.announced().first, port);
        }
    }
    // The user's link survives either way, even after the box has exited.
    QCOMPARE(QFileInfo(link).symLinkTarget(), unpluggedAdapter);
}

void TestBox::lockFileNoBoxMadeIsLeftAlone_data()
{
    QTest::addColumn<LockEntry>("entry");
    QTest::newRow("link to a user's file") << LockEntry::LinkToAFile;
    QTest::newRow("link to nothing yet") << LockEntry::LinkToNothing;
    QTest::newRow("another user's file") << LockEntry::AnotherUsersFile;
}

void TestBox::lockFileNoBoxMadeIsLeftAlone()
{
    QFETCH(LockEntry, entry);
    // A lock entry at 9 that no box made: port 9 must be refused, the automatic claim must move on
    // to 10, and the entry and the user's file must stay as they were.
    const QString lock = portdirectory::linkPath(9) + QStringLiteral(".lock");
    const QString usersFile = portdirectory::directory() + QStringLiteral("/notes.txt");
    const QByteArray notes = "the user's own notes\n";
    QVERIFY(QDir().mkpath(portdirectory::directory()));
    switch (entry) {
    case LockEntry::LinkToAFile: {
        QFile file(usersFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(notes), notes.size());
        QVERIFY(QFile::link(usersFile, lock));
        break;
    }
    case LockEntry::LinkToNothing:
        // Leaves a dangling link; the box must not create the user's file through it.
        QVERIFY(QFile::link(usersFile, lock));
        break;
    case LockEntry::AnotherUsersFile: {
        const passwd *nobody = ::getpwnam("nobody");
        // Giving a file to another user needs root and a user named nobody.
        if (::geteuid() != 0 || nobody == nullptr)
            QSKIP("giving a file to another user takes root and a user nobody");
        placeLockFile(9, notes);
        QCOMPARE(::chown(QFile::encodeName(lock).constData(), nobody->pw_uid, nobody->pw_gid), 0);
        break;
    }
    }

    const QString refusal = refusalOf(9);
    QVERIFY2(refusal.contains(lock), qPrintable(refusal));
    {
        const box::PortLink link(0, QStringLiteral("/dev/zero"));
        // Port 9 is passed over because of its lock entry, though no link stands there.
        QCOMPARE(link.port(), 10);
    }
    // Nothing was linked at 9 along the way.
    QVERIFY(!QFileInfo(portdirectory::linkPath(9)).isSymLink());
    const QFileInfo lockAfter(lock);
    // Symlink entries remain symlinks; the file given to nobody remains a regular file.
    QCOMPARE(lockAfter.isSymLink(), entry != LockEntry::AnotherUsersFile);
    QFile file(entry == LockEntry::AnotherUsersFile ? lock : usersFile);
    if (entry == LockEntry::LinkToNothing) {
        // Nothing was written through the dangling link.
        QVERIFY(!file.exists());
    } else {
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), notes);
    }
}

void TestBox::removesItsLinkWhenEnded_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("Ctrl-C") << SIGINT;
    QTest::newRow("kill") << SIGTERM;
    QTest::newRow("terminal closed") << SIGHUP;
}

void TestBox::removesItsLinkWhenEnded()
{
    QFETCH(int, signalNumber);
    // A fixed number lets the test find the link without parsing the announcement.
    BoxProcess box({QStringLiteral("--port"), QStringLiteral("12")});
    const QString line = box.firstLine();
    QVERIFY2(line.contains(QLatin1String("type 12 into the Com-Port field")), qPrintable(line));
    const QFileInfo link(portdirectory::linkPath(12));
    // The box links a pseudo-terminal under /dev/pts.
    QVERIFY(link.symLinkTarget().startsWith(QLatin1String("/dev/pts/")));

    ::kill(static_cast<pid_t>(box.process().processId()), signalNumber);
    QVERIFY(box.process().waitForFinished(5000));
    // NormalExit with code 0 means the box handled each signal and exited itself rather than dying
    // from it.
    QCOMPARE(box.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(box.process().exitCode(), 0);
    // Handling the signal included removing the link.
    QVERIFY(!QFileInfo(portdirectory::linkPath(12)).isSymLink());
}

void TestBox::answersTheProgramWithTheGivenValues_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("rFoot");
    QTest::newRow("given values") << QStringList() << QStringLiteral("390");
    QTest::newRow("numbered") << QStringList{QStringLiteral("--numbered")} << QStringLiteral("0.1");
}

void TestBox::answersTheProgramWithTheGivenValues()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, rFoot);
    // English (US) makes the displayed numbers use "." as the decimal separator the expected
    // strings have.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    BoxProcess box(arguments + QStringList{QStringLiteral("--values"),
                                           QStringLiteral("4800,-240,4000,3900"),
                                           QStringLiteral("--chunk"), QStringLiteral("5")});
    // Without --port the box takes 9, the lowest number free after cleanup.
    QVERIFY(box.firstLine().contains(QLatin1String("type 9 ")));
    Form1 form;
    Form1Access::start(form, QStringLiteral("9"));
    const QStringList shown{QStringLiteral("480"), QStringLiteral("-24"), QStringLiteral("400"),
                            rFoot, QStringLiteral("-2.9")};
    // Polls until the display matches or 5 s pass.
    QTRY_COMPARE_WITH_TIMEOUT(Form1Access::display(form), shown, 5000);
}

void TestBox::keepsServingWhenItsOutputIsGone()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // velumet-box | head -n 1: once head has its line, the box's next message
    // goes into a pipe nobody reads.
    QProcess head;
    QProcess box;
    // The pipe must be set before either process starts.
    box.setStandardOutputProcess(&head);
    head.start(QStringLiteral("head"), {QStringLiteral("-n"), QStringLiteral("1")});
    box.start(boxProgram,
              {QStringLiteral("--port"), QStringLiteral("15"), QStringLiteral("--values"),
               QStringLiteral("4800,-240,4000,3900"), QStringLiteral("--fast")});
    // head exits after its one line, closing the pipe's read end, so the box's later writes go to
    // a pipe nobody reads.
    QVERIFY(head.waitForFinished(5000));
    QVERIFY(head.readAllStandardOutput().contains("type 15 "));

    Form1 form;
    Form1Access::start(form, QStringLiteral("15"));
    const QStringList shown{QStringLiteral("480"), QStringLiteral("-24"), QStringLiteral("400"),
                            QStringLiteral("390"), QStringLiteral("-2.9")};
    QTRY_COMPARE_WITH_TIMEOUT(Form1Access::display(form), shown, 5000);
    // The box is still running after writing into that closed pipe.
    QCOMPARE(box.state(), QProcess::Running);

    box.terminate();
    QVERIFY(box.waitForFinished(5000));
    QCOMPARE(box.exitStatus(), QProcess::NormalExit);
    QCOMPARE(box.exitCode(), 0);
    // Ending normally after that still removes the link.
    QVERIFY(!QFileInfo(portdirectory::linkPath(15)).isSymLink());
}

QTEST_MAIN(TestBox)
#include "tst_box.moc"
