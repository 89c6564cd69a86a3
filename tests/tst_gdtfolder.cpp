/*
 * Exercises gdt::Folder against a real temporary directory, writing files with chosen modification
 * times so that a scan at a fixed clock sees each one as fresh, still being written, stuck or
 * refused. The free functions requestSender, answerFileName and idProblem are checked alone
 * through data rows. Folder's scan, remove, deliver and check are checked together, in the order
 * this program and a practice system would use them. Each slot gets a fresh directory and a
 * whole-second clock from init. The helpers turn a Result variant into a Scan or a word, so a
 * failed comparison shows the problem message.
 */
#include "gdt/gdtfolder.h"
#include "support/filebytes.h"
#include "support/gdtbytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace gdt;

// QTest columns and QFETCH can carry only registered metatypes, so these two are declared for the
// data-driven tests.
Q_DECLARE_METATYPE(gdt::Problem::Kind)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// A whole 6302 record for the fixture patient, shared by every test. Truncated, doubled or
// byte-replaced copies of it make the broken cases.
const QByteArray request = gdtRecord("6302", gdtPatient());

// A file as a practice system leaves it, with the time it last wrote it.
void writeFileAt(const QString &path, const QByteArray &bytes, const QDateTime &modified)
{
    // A failing QVERIFY here returns from this helper only. The calling test goes on, but QTest
    // still records the failure.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
    // Flushed before the time is set, so that buffered bytes written later on close cannot move
    // the modification time away from the chosen one.
    QVERIFY(file.flush());
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

// On a Problem it warns with the message and returns an empty Scan. The caller's comparisons then
// fail on empty lists instead of throwing from std::get.
Scan scanned(Folder &folder, const QDateTime &now)
{
    Result<Scan> result = folder.scan(now);
    if (const Problem *problem = std::get_if<Problem>(&result))
        qWarning("%s", qPrintable(problem->message));
    return std::holds_alternative<Scan>(result) ? std::get<Scan>(std::move(result)) : Scan();
}

// What a delivery came to, a problem with its message, so that a failed
// comparison says why.
QString delivered(const Result<Delivery> &result)
{
    if (const Problem *problem = std::get_if<Problem>(&result))
        return QStringLiteral("problem: ") + problem->message;
    return std::get<Delivery>(result) == Delivery::Written ? QStringLiteral("written")
                                                           : QStringLiteral("waiting");
}

// File names only, because the paths hold the random temporary directory. The order of the scan is
// kept, so tests can check it.
QStringList namesOf(const std::vector<Incoming> &requests)
{
    QStringList names;
    for (const Incoming &incoming : requests)
        names << QFileInfo(incoming.path).fileName();
    return names;
}

} // namespace

// The shared folder: which files are requests for us, when one is whole,
// what is reported once, and answers that never replace one not yet taken.
class TestGdtFolder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void requestNames_data();
    void requestNames();
    void ids_data();
    void ids();
    void takesWholeRequestsOldestFirst();
    void waitsForARequestBeingWritten();
    void reportsAStuckRequestOnce();
    void takesWhatPracticeSystemsWrite_data();
    void takesWhatPracticeSystemsWrite();
    void reportsWhatIsNoRequestOnce_data();
    void reportsWhatIsNoRequestOnce();
    void refusesATenMegabyteFileUnread();
    void leavesARequestThatChangedSinceRead();
    void answersNeverReplaceOneNotTaken();
    void answerNamedAfterTheRequestsFile_data();
    void answerNamedAfterTheRequestsFile();
    void folderProblems_data();
    void folderProblems();
    void readOnlyFolder();

private:
    // A pointer, so that init can replace the directory before each slot. The old QTemporaryDir
    // removes itself and its files when destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The fixed "now" passed to every scan. File times are set as offsets from it.
    QDateTime m_now;
    QString path(const QString &name) const { return m_dir->filePath(name); }
};

void TestGdtFolder::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Whole seconds: some file systems keep no more.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // For example, 12:00:05.730 becomes 12:00:05.000. A file time set from it then reads back
    // equal even where the file system drops milliseconds.
    m_now = now.addMSecs(-now.time().msec());
}

void TestGdtFolder::requestNames_data()
{
    // theirId is the sender expected from the name, empty when the file is no request for us.
    // answer is the expected answer name, empty then too. The rows take the prefix ourId in any
    // case, then their id, then GDT or a three-digit extension, and the answer swaps the two ids.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ourId");
    QTest::addColumn<std::optional<QString>>("theirId");
    QTest::addColumn<QString>("answer");
    const auto none = std::optional<QString>();
    const QString velu = QStringLiteral("VELU");
    QTest::newRow("GDT") << QStringLiteral("VELUEDV1.GDT") << velu
                         << std::optional(QStringLiteral("EDV1")) << QStringLiteral("EDV1VELU.GDT");
    QTest::newRow("any case") << QStringLiteral("veluEdv1.gdt") << velu
                              << std::optional(QStringLiteral("Edv1"))
                              << QStringLiteral("EDV1VELU.GDT");
    QTest::newRow("counting extension 001")
        << QStringLiteral("VELUEDV1.001") << velu << std::optional(QStringLiteral("EDV1"))
        << QStringLiteral("EDV1VELU.001");
    QTest::newRow("counting extension 002")
        << QStringLiteral("VELUEDV1.002") << velu << std::optional(QStringLiteral("EDV1"))
        << QStringLiteral("EDV1VELU.002");
    QTest::newRow("a longer id of theirs")
        << QStringLiteral("VELUPRAXIS_2.GDT") << velu << std::optional(QStringLiteral("PRAXIS_2"))
        << QStringLiteral("PRAXIS_2VELU.GDT");
    QTest::newRow("a shorter id of ours")
        << QStringLiteral("BIAEDV1.GDT") << QStringLiteral("BIA")
        << std::optional(QStringLiteral("EDV1")) << QStringLiteral("EDV1BIA.GDT");
    QTest::newRow("a longer id of ours")
        << QStringLiteral("velumet1edv1.001") << QStringLiteral("VELUMET1")
        << std::optional(QStringLiteral("edv1")) << QStringLiteral("EDV1VELUMET1.001");
    // Our answers begin with their id, not ours, so a scan does not read them back as requests.
    QTest::newRow("our own answer") << QStringLiteral("EDV1VELU.GDT") << velu << none << QString();
    QTest::newRow("no id of theirs") << QStringLiteral("VELU.GDT") << velu << none << QString();
    QTest::newRow("another extension")
        << QStringLiteral("VELUEDV1.TXT") << velu << none << QString();
    // A counting extension needs exactly three digits. ".01" is refused just like ".TXT".
    QTest::newRow("a count of two digits")
        << QStringLiteral("VELUEDV1.01") << velu << none << QString();
    QTest::newRow("no extension") << QStringLiteral("VELUEDV1") << velu << none << QString();
    QTest::newRow("a space in their id")
        << QStringLiteral("VELUED V1.GDT") << velu << none << QString();
    QTest::newRow("our temporary file")
        << QStringLiteral(".velumet-answer-AbC123.tmp") << velu << none << QString();
}

void TestGdtFolder::requestNames()
{
    QFETCH(QString, name);
    QFETCH(QString, ourId);
    QFETCH(std::optional<QString>, theirId);
    QFETCH(QString, answer);
    // requestSender yields no value for every name that is no request for us, and answerFileName
    // an empty string.
    QCOMPARE(requestSender(name, ourId), theirId);
    QCOMPARE(answerFileName(name, ourId), answer);
}

void TestGdtFolder::ids_data()
{
    // idProblem returns an empty message for an id it accepts. The rows accept letters, digits,
    // '-' and '_' and refuse empty ids, '/', '.' and non-ASCII letters.
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("valid");
    QTest::newRow("the default") << QString::fromLatin1(defaultOurId) << true;
    QTest::newRow("digits, '-' and '_'") << QStringLiteral("EKG-2_b") << true;
    QTest::newRow("one character") << QStringLiteral("X") << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("a path") << QStringLiteral("../x") << false;
    QTest::newRow("a dot") << QStringLiteral("VE.LU") << false;
    QTest::newRow("an umlaut") << QStringLiteral("MÜL1") << false;
}

void TestGdtFolder::ids()
{
    QFETCH(QString, id);
    QFETCH(bool, valid);
    // valid holds exactly when idProblem has nothing to say.
    QCOMPARE(idProblem(id).isEmpty(), valid);
}

void TestGdtFolder::takesWholeRequestsOldestFirst()
{
    // The record without field 8316 must still get its sender, PRAX, from the file name, as the
    // later checks on show show.
    GdtLines noSender;
    for (const auto &line : gdtPatient())
        if (line.first != 8316)
            noSender.push_back(line);
    // Times -20, -15, -10 and -10 seconds. Oldest first gives .GDT, PRAX, then the two at -10,
    // which come .001 before .002 although .002 was written first.
    writeFileAt(path(QStringLiteral("VELUEDV1.002")), request, m_now.addSecs(-10));
    writeFileAt(path(QStringLiteral("VELUEDV1.GDT")), request, m_now.addSecs(-20));
    writeFileAt(path(QStringLiteral("VELUPRAX.001")), gdtRecord("6311", noSender),
                m_now.addSecs(-15));
    writeFileAt(path(QStringLiteral("VELUEDV1.001")), request, m_now.addSecs(-10));
    // Not requests for us: left alone and not reported.
    writeFileAt(path(QStringLiteral("EDV1VELU.GDT")), request, m_now.addSecs(-30));
    // A request for another id. Its content is never parsed, so it is not refused either.
    writeFileAt(path(QStringLiteral("EKG1EDV1.GDT")), "rubbish", m_now.addSecs(-30));

    Folder folder(m_dir->path(), QStringLiteral("VELU"));
    const Scan scan = scanned(folder, m_now);
    QCOMPARE(namesOf(scan.requests),
             (QStringList{QStringLiteral("VELUEDV1.GDT"), QStringLiteral("VELUPRAX.001"),
                          QStringLiteral("VELUEDV1.001"), QStringLiteral("VELUEDV1.002")}));
    QVERIFY(scan.refusals.empty());
    QVERIFY(scan.unfinished.isEmpty());

    // The PRAX file is second by time. Its 6311 record reads as Examination::Show.
    const Incoming &show = scan.requests[1];
    QCOMPARE(show.theirId, QStringLiteral("PRAX"));
    QCOMPARE(show.request.senderId, QStringLiteral("PRAX"));
    QCOMPARE(show.request.examination, Examination::Show);
    QCOMPARE(scan.requests[0].request.familyName, QStringLiteral("Müller"));
    QCOMPARE(scan.requests[0].request.senderId, QStringLiteral("EDV1"));
    // The path in an Incoming points into the scanned folder, compared as absolute paths.
    QCOMPARE(QFileInfo(scan.requests[0].path).absolutePath(), QDir(m_dir->path()).absolutePath());

    for (const Incoming &incoming : scan.requests) {
        // A falsy result from remove means no problem, and the file must then be gone.
        QVERIFY(!folder.remove(incoming));
        QVERIFY(!QFileInfo::exists(incoming.path));
    }
    const Scan after = scanned(folder, m_now);
    QVERIFY(after.requests.empty() && after.refusals.empty());
    // Only the two foreign files remain after the requests are removed.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files),
             (QStringList{QStringLiteral("EDV1VELU.GDT"), QStringLiteral("EKG1EDV1.GDT")}));
}

void TestGdtFolder::waitsForARequestBeingWritten()
{
    Folder folder(m_dir->path(), QStringLiteral("VELU"));
    const QString name = QStringLiteral("VELUEDV1.GDT");
    // Caught at any byte, the practice system still writing.
    for (const qsizetype size : {qsizetype(0), qsizetype(5), qsizetype(13), qsizetype(27),
                                 request.size() / 2, request.size() - 1}) {
        writeFileAt(path(name), request.first(size), m_now.addSecs(-1));
        const Scan scan = scanned(folder, m_now);
        QVERIFY2(scan.requests.empty() && scan.refusals.empty(), qPrintable(QString::number(size)));
        // unfinished holds file names, not full paths.
        QCOMPARE(scan.unfinished, QStringList{name});
        QVERIFY(QFileInfo::exists(path(name)));
    }
    // Once the whole record is there, it is taken in the same scan, with no waiting on its age.
    writeFileAt(path(name), request, m_now);
    const Scan scan = scanned(folder, m_now);
    QCOMPARE(namesOf(scan.requests), QStringList{name});
    QVERIFY(scan.unfinished.isEmpty());
}

void TestGdtFolder::reportsAStuckRequestOnce()
{
    // An 8100 larger than the file, the file not growing for a while.
    Folder folder(m_dir->path(), QStringLiteral("VELU"));
    const QString name = QStringLiteral("VELUEDV1.GDT");
    // Ten bytes short, and exactly unfinishedSeconds old. At that age the missing bytes are no
    // longer waited for and the file is refused as Unfinished.
    writeFileAt(path(name), request.chopped(10), m_now.addSecs(-Folder::unfinishedSeconds));
    Scan scan = scanned(folder, m_now);
    QCOMPARE(scan.refusals.size(), std::size_t(1));
    QCOMPARE(scan.refusals[0].fileName, name);
    QCOMPARE(scan.refusals[0].problem.kind, Problem::Unfinished);
    QCOMPARE(scan.refusals[0].problem.message,
             QStringLiteral("8100 says the request has %1 bytes, but the file has %2, and the "
                            "file has not changed for 30 s")
                 .arg(request.size())
                 .arg(request.size() - 10));
    // The same unchanged file, a minute later, is neither refused again nor listed as unfinished.
    scan = scanned(folder, m_now.addSecs(60));
    QVERIFY(scan.refusals.empty() && scan.requests.empty() && scan.unfinished.isEmpty());

    // The sender finishes after all.
    writeFileAt(path(name), request, m_now);
    scan = scanned(folder, m_now);
    QCOMPARE(namesOf(scan.requests), QStringList{name});
}

void TestGdtFolder::takesWhatPracticeSystemsWrite_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("waits");
    QTest::addColumn<QString>("notice");
    // Rewrites the 8100 field's five-digit content. For a 250-byte request, "810000250" would
    // become "810000252" for length + 2.
    const auto withLength = [](qsizetype length) {
        return QByteArray(request).replace(
            "8100" + QByteArray::number(request.size()).rightJustified(5, '0'),
            "8100" + QByteArray::number(length).rightJustified(5, '0'));
    };
    const QString wrong = QStringLiteral("8100 says the record has %1 bytes, but it has %2; its "
                                         "lines are all whole and the file has not changed for "
                                         "30 s, so it is taken as it is");
    // 8100 past the file's size, and still whole.
    QTest::newRow("LF alone, lengths and 8100 counting CR LF")
        << gdtLfRecord("6302", gdtPatient(), true) << false << QString();
    // A trailing end-of-file byte after the record is accepted as it is.
    QTest::newRow("an end-of-file byte") << request + "\x1a" << false << QString();
    // An 8100 two over or two under, with whole lines, waits like any unfinished file and is then
    // taken with the notice below.
    QTest::newRow("8100 two over") << withLength(request.size() + 2) << true
                                   << wrong.arg(request.size() + 2).arg(request.size());
    QTest::newRow("8100 two under") << withLength(request.size() - 2) << true
                                    << wrong.arg(request.size() - 2).arg(request.size());
}

// A file whose lines are whole but whose 8100 disagrees may be one still
// being written: it waits as long as any, and is then taken as it is.
void TestGdtFolder::takesWhatPracticeSystemsWrite()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, waits);
    QFETCH(QString, notice);
    Folder folder(m_dir->path(), QStringLiteral("VELU"));
    const QString name = QStringLiteral("VELUEDV1.GDT");
    // One second younger than unfinishedSeconds. Rows that wait stay unfinished here, and the
    // others are taken in this very scan.
    writeFileAt(path(name), bytes, m_now.addSecs(-Folder::unfinishedSeconds + 1));
    Scan scan = scanned(folder, m_now);
    QVERIFY(scan.refusals.empty());
    QCOMPARE(scan.unfinished, waits ? QStringList{name} : QStringList());
    if (waits) {
        QVERIFY(scan.requests.empty());
        // Made exactly unfinishedSeconds old. The file is now taken, not refused as stuck, because
        // its lines are whole.
        writeFileAt(path(name), bytes, m_now.addSecs(-Folder::unfinishedSeconds));
        scan = scanned(folder, m_now);
        QVERIFY(scan.refusals.empty() && scan.unfinished.isEmpty());
    }
    QCOMPARE(namesOf(scan.requests), QStringList{name});
    const Request &taken = scan.requests[0].request;
    QCOMPARE(taken.familyName, QStringLiteral("Müller"));
    QStringList notices;
    for (const Notice &n : taken.notices)
        notices << n.message;
    // The length disagreement survives only as a notice on the taken request. Rows that need no
    // wait carry no notice.
    QCOMPARE(notices, notice.isEmpty() ? QStringList() : QStringList{notice});
}

void TestGdtFolder::reportsWhatIsNoRequestOnce_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Problem::Kind>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("a line whose length lies")
        << QByteArray(request).replace("0133000", "0143000") << Problem::Malformed
        << QStringLiteral("line 7 (field 3000) says it has 14 bytes, but it ends after 13");
    QTest::newRow("a second record after the first")
        << request + request << Problem::Malformed
        << QStringLiteral("a second record (8000) begins in line 15");
    QTest::newRow("no patient number")
        << gdtRecord("6302", {{8316, "EDV1"}, {3101, "Muster"}}) << Problem::BadContent
        << QStringLiteral("there is no patient number (3000)");
    QTest::newRow("a record type we do not handle")
        << gdtRecord("6310", gdtPatient()) << Problem::NotOurs
        << QStringLiteral("the record type 6310 is not one we handle: we take 6302 (new "
                          "examination), 6311 (show examinations) and 6301 (patient data)");
    QTest::newRow("an impossible date")
        << gdtRecord("6302", {{3000, "1001"}, {3103, "31041961"}}) << Problem::BadContent
        << QStringLiteral("the date of birth (3103) \"31041961\" is no date DDMMYYYY");
    QTest::newRow("the wrong character set")
        << gdtRecord("6302", {{9206, "1"}, {3000, "1001"}, {3101, "M\xfcller"}}) << Problem::Charset
        << QStringLiteral("line 5 (field 3101) holds the byte 0xfc, which is no character of "
                          "7-bit ASCII: the record may be written in another character set than "
                          "its 9206 says");
    QTest::newRow("text that is no record")
        << QByteArray("Patient 1001, Mueller\r\n") << Problem::Malformed
        << QStringLiteral("line 1 does not start with its length in three digits");
}

void TestGdtFolder::reportsWhatIsNoRequestOnce()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Problem::Kind, kind);
    QFETCH(QString, message);
    Folder folder(m_dir->path(), QStringLiteral("VELU"));
    const QString name = QStringLiteral("VELUEDV1.GDT");
    // Only five seconds old, yet refused at once: a malformed or unwanted record is not waited for
    // the way a short one is.
    writeFileAt(path(name), bytes, m_now.addSecs(-5));

    Scan scan = scanned(folder, m_now);
    QCOMPARE(scan.refusals.size(), std::size_t(1));
    QCOMPARE(scan.refusals[0].fileName, name);
    QCOMPARE(scan.refusals[0].problem.message, message);
    QCOMPARE(scan.refusals[0].problem.kind, kind);
    QVERIFY(scan.requests.empty());
    // Left as it is, and not reported again while it stays so.
    QCOMPARE(fileBytes(path(name)), bytes);
    // Two minutes later, the unchanged file yields nothing at all: no refusal, no request, no
    // wait.
    scan = scanned(folder, m_now.addSecs(120));
    QVERIFY(scan.refusals.empty() && scan.requests.empty() && scan.unfinished.isEmpty());

    // Written anew, even with the same bytes: reported again.
    writeFileAt(path(name), bytes, m_now.addSecs(-2));
    scan = scanned(folder, m_now);
    QCOMPARE(scan.refusals.size(), std::size_t(1));

    // Gone and back: a new file under the old name.
    QVERIFY(QFile::remove(path(name)));
    QVERIFY(scanned(folder, m_now).refusals.empty());
    writeFileAt(path(name), bytes, m_now.addSecs(-2));
    QCOMPARE(scanned(folder, m_now).refusals.size(), std::size_t(1));

    // Corrected by the practice system: taken.
    writeFileAt(path(name), request, m_now.addSecs(-1));
    scan = scanned(folder, m_now);
    QVERIFY(scan.refusals.empty());
    QCOMPARE(namesOf(scan.requests), QStringList{name});
}

void TestGdtFolder::refusesATenMegabyteFileUnread()
{
    const QString name = QStringLiteral("VELUEDV1.GDT");
    {
        QFile big(path(name));
        QVERIFY(big.open(QIODevice::WriteOnly));
        QCOMPARE(big.write(request), request.size());
        // Extends the file to 10 MiB after a valid record, so only its size is wrong.
        QVERIFY(big.resize(10 * 1024 * 1024));
    }
    // Where the system lets us, it could not even be opened: the size
    // alone refuses it.
    QVERIFY(QFile::setPermissions(path(name), QFile::WriteOwner));
    Folder folder(m_dir->path(), QStringLiteral("VELU"));
    Scan scan = scanned(folder, m_now);
    QCOMPARE(scan.refusals.size(), std::size_t(1));
    QCOMPARE(scan.refusals[0].problem.kind, Problem::TooLarge);
    // 10485760 is 10 × 1024 × 1024, and the limit 1048576 is 1 MiB.
    QCOMPARE(scan.refusals[0].problem.message,
             QStringLiteral("the file has 10485760 bytes; a request has at most 1048576"));
    // Reported once only, and the file keeps its full size: a refusal never truncates or removes
    // it.
    QVERIFY(scanned(folder, m_now).refusals.empty());
    QCOMPARE(QFileInfo(path(name)).size(), 10 * 1024 * 1024);
}

void TestGdtFolder::leavesARequestThatChangedSinceRead()
{
    Folder folder(m_dir->path(), QStringLiteral("VELU"));
    const QString name = QStringLiteral("VELUEDV1.GDT");
    writeFileAt(path(name), request, m_now.addSecs(-5));
    const Scan first = scanned(folder, m_now);
    QCOMPARE(first.requests.size(), std::size_t(1));

    // A new request under the same name before the first was removed.
    const QByteArray newer = gdtRecord("6311", gdtPatient());
    writeFileAt(path(name), newer, m_now.addSecs(-1));
    // remove reports no problem, yet leaves the newer file in place because it differs from the
    // one that was read.
    QVERIFY(!folder.remove(first.requests[0]));
    QCOMPARE(fileBytes(path(name)), newer);
    const Scan second = scanned(folder, m_now);
    QCOMPARE(second.requests.size(), std::size_t(1));
    // The newer 6311 record is picked up on the next scan as a show request.
    QCOMPARE(second.requests[0].request.examination, Examination::Show);

    // One removed already (by another program) is no problem.
    QVERIFY(QFile::remove(path(name)));
    // Removing a request that someone else has already deleted is not a problem either.
    QVERIFY(!folder.remove(second.requests[0]));
}

void TestGdtFolder::answersNeverReplaceOneNotTaken()
{
    Folder folder(m_dir->path(), QStringLiteral("VELU"));
    const QString answer = path(QStringLiteral("EDV1VELU.GDT"));
    const QByteArray first = gdtRecord("6310", {{3000, "1001"}});
    const QByteArray second = gdtRecord("6310", {{3000, "1002"}});

    // A Written delivery leaves exactly the given bytes under the answer's name.
    QCOMPARE(delivered(folder.deliver(QStringLiteral("EDV1VELU.GDT"), first)),
             QStringLiteral("written"));
    QCOMPARE(fileBytes(answer), first);
    // Nothing of ours is left beside it.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("EDV1VELU.GDT")});

    // The practice system has not taken it yet: the next one waits.
    QCOMPARE(delivered(folder.deliver(QStringLiteral("EDV1VELU.GDT"), second)),
             QStringLiteral("waiting"));
    QCOMPARE(fileBytes(answer), first);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    // Another practice system's answer has a name of its own.
    QCOMPARE(delivered(folder.deliver(QStringLiteral("PRAXVELU.GDT"), second)),
             QStringLiteral("written"));
    QCOMPARE(fileBytes(path(QStringLiteral("PRAXVELU.GDT"))), second);

    // Taken: the next one is written.
    QVERIFY(QFile::remove(answer));
    QCOMPARE(delivered(folder.deliver(QStringLiteral("EDV1VELU.GDT"), second)),
             QStringLiteral("written"));
    QCOMPARE(fileBytes(answer), second);

    // An earlier answer whose name differs in case alone is the same file
    // to a Windows practice system.
    QVERIFY(QFile::remove(answer));
    writeFileBytes(path(QStringLiteral("edv1velu.gdt")), first);
    QCOMPARE(delivered(folder.deliver(QStringLiteral("EDV1VELU.GDT"), second)),
             QStringLiteral("waiting"));

    // A name that reaches outside the folder gives an Unwritable problem, not a delivery.
    const Result<Delivery> badId = folder.deliver(QStringLiteral("../x.GDT"), second);
    QVERIFY(std::holds_alternative<Problem>(badId));
    QCOMPARE(std::get<Problem>(badId).kind, Problem::Unwritable);
}

void TestGdtFolder::answerNamedAfterTheRequestsFile_data()
{
    QTest::addColumn<QString>("requestName");
    QTest::addColumn<QByteArray>("sender");
    QTest::addColumn<QString>("answerName");
    // Each row differs in its 8316 from the file name. The answer name always comes from the file
    // name.
    QTest::newRow("8316 in another case than the file name")
        << "VELUedv1.GDT" << QByteArray("EDV1") << "EDV1VELU.GDT";
    QTest::newRow("a longer 8316") << "VELUEDV1.GDT" << QByteArray("PRAXIS_EDV1") << "EDV1VELU.GDT";
    QTest::newRow("an 8316 that cannot name a file")
        << "VELUEDV1.GDT" << QByteArray("../x") << "EDV1VELU.GDT";
    // A lowercase request name with a counting extension gives A005VELU.003: ids upper-cased and
    // the extension kept.
    QTest::newRow("a second workstation, counting")
        << "veluA005.003" << QByteArray("EDV1") << "A005VELU.003";
}

// The answer goes where the practice system looks for it: under the
// request's name turned round, whatever the practice system calls itself.
void TestGdtFolder::answerNamedAfterTheRequestsFile()
{
    QFETCH(QString, requestName);
    QFETCH(QByteArray, sender);
    QFETCH(QString, answerName);
    GdtLines lines = gdtPatient();
    // Only the 8316 line's content is replaced. The rest of the fixture stays valid.
    for (auto &[id, content] : lines) {
        if (id == 8316)
            content = sender;
    }
    writeFileAt(path(requestName), gdtRecord("6302", lines), m_now.addSecs(-5));
    Folder folder(m_dir->path(), QStringLiteral("VELU"));
    const Scan scan = scanned(folder, m_now);
    QCOMPARE(scan.requests.size(), std::size_t(1));
    QCOMPARE(scan.requests[0].answerName, answerName);
    // senderId still reports the 8316 as sent, even "../x", while the answer name ignores it.
    QCOMPARE(scan.requests[0].request.senderId, QString::fromLatin1(sender));
    // The content is irrelevant here. Only the written file's name is checked.
    QCOMPARE(delivered(folder.deliver(scan.requests[0].answerName, "x")),
             QStringLiteral("written"));
    QVERIFY(QFile::exists(path(answerName)));
}

void TestGdtFolder::folderProblems_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << QStringLiteral("missing")
                             << QStringLiteral("the GDT folder %1 does not exist");
    QTest::newRow("a file") << QStringLiteral("file") << QStringLiteral("%1 is no folder");
}

void TestGdtFolder::folderProblems()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    // Makes "file" a regular file, so the "a file" row gives the folder path of a non-directory.
    writeFileBytes(path(QStringLiteral("file")), "x");
    Folder folder(path(name), QStringLiteral("VELU"));
    // The messages show the path with native separators, for example backslashes on Windows.
    const QString expected = message.arg(QDir::toNativeSeparators(path(name)));

    // check, scan and deliver all fail with the same Storage message for a folder that is missing
    // or is a file.
    const std::optional<Problem> checked = folder.check();
    QVERIFY(checked);
    QCOMPARE(checked->kind, Problem::Storage);
    QCOMPARE(checked->message, expected);
    const Result<Scan> scan = folder.scan(m_now);
    QVERIFY(std::holds_alternative<Problem>(scan));
    QCOMPARE(std::get<Problem>(scan).message, expected);
    const Result<Delivery> delivered = folder.deliver(QStringLiteral("EDV1VELU.GDT"), request);
    QVERIFY(std::holds_alternative<Problem>(delivered));
    QCOMPARE(std::get<Problem>(delivered).message, expected);
    // None of these calls creates a missing folder.
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("missing"))));

    // An id with a space is reported by check as Unwritable, even for an existing folder.
    Folder wrongId(m_dir->path(), QStringLiteral("VE LU"));
    QCOMPARE(wrongId.check()->kind, Problem::Unwritable);
}

void TestGdtFolder::readOnlyFolder()
{
#ifdef Q_OS_UNIX
    // Permission bits do not stop root, so the read-only case cannot be made there.
    if (::geteuid() == 0)
        QSKIP("root may write in any folder");
#else
    QSKIP("a folder's permissions are the system's ACLs here");
#endif
    writeFileAt(path(QStringLiteral("VELUEDV1.GDT")), request, m_now.addSecs(-5));
    const QFile::Permissions was = QFile::permissions(m_dir->path());
    // Owner read and search only: the folder can be listed but not written.
    QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner));
    Folder folder(m_dir->path(), QStringLiteral("VELU"));
    const std::optional<Problem> checked = folder.check();
    const Result<Delivery> delivered = folder.deliver(QStringLiteral("EDV1VELU.GDT"), request);
    // Restored before any assertion, so that a failing check cannot return early and leave a
    // directory that QTemporaryDir cannot remove.
    QVERIFY(QFile::setPermissions(m_dir->path(), was));
    QVERIFY(checked);
    QCOMPARE(checked->kind, Problem::Storage);
    QVERIFY2(checked->message.contains(QStringLiteral("is read-only for us")),
             qPrintable(checked->message));
    QVERIFY(std::holds_alternative<Problem>(delivered));
    // A failed delivery leaves the request file in place.
    QVERIFY(QFileInfo::exists(path(QStringLiteral("VELUEDV1.GDT"))));
}

QTEST_GUILESS_MAIN(TestGdtFolder)
#include "tst_gdtfolder.moc"
