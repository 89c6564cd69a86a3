/*
 * Runs velumet-measure in GDT mode against request files written byte for byte into a fresh
 * folder, one table row per way a practice system may write them. For each row it checks the exit
 * status, which of the request and answer files remain, what stderr says exactly once, and the
 * name the register holds for 1001 afterwards. A second test writes two requests that name another
 * device and checks that the note about it appears once for the whole run.
 */
#include "support/gdtbytes.h"
#include "support/measuregdtfixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

// velumet-measure --gdt given requests as practice systems really write
// them, against the letter of GDT or not: what it takes, what it says once
// of what it took otherwise than written, and the name the register then
// holds.
class TestMeasureGdtReading : public MeasureGdtTest
{
    Q_OBJECT

private slots:
    void init();
    void requestsAsPracticeSystemsWriteThem_data();
    void requestsAsPracticeSystemsWriteThem();
    void anotherReceiverSaidOnceARun();
};

// Qt Test calls this before every test function and every data row, so deleting the register and
// rebuilding the folder keeps one row's patient and files from reaching the next.
void TestMeasureGdtReading::init()
{
    QFile::remove(registerPath());
    QDir(folder()).removeRecursively();
    QVERIFY(QDir().mkpath(folder()));
}

void TestMeasureGdtReading::requestsAsPracticeSystemsWriteThem_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // How long ago the practice system last wrote the file.
    QTest::addColumn<int>("age");
    // Whether the register knows 1001 beforehand, as "Mueller, Juergen".
    QTest::addColumn<bool>("known");
    // True where the request is consumed: the request file is gone, EDV1VELU.GDT exists and the
    // run exits 0; false where it is left untouched and the test has to stop the run.
    QTest::addColumn<bool>("taken");
    // The register's name for 1001 afterwards; empty where it has none.
    QTest::addColumn<QString>("name");
    // What velumet-measure says once; empty where it says nothing of it.
    QTest::addColumn<QString>("says");

    // The rows below build on this record and replace single fields with gdtWith.
    const GdtLines latin1 = gdtPatient("3");
    const auto request = [](const GdtLines &lines) { return gdtRecord("6302", lines); };
    // Replaces 3101, then 3102, the family and given name, in the base record.
    const auto named = [&latin1](const QByteArray &family, const QByteArray &given) {
        return gdtWith(gdtWith(latin1, 3101, family), 3102, given);
    };
    const QString mueller = QStringLiteral("Müller, Jürgen");
    const QString added = QStringLiteral("patient 1001 added to the register");
    const QString renamed = QStringLiteral("patient 1001: name changed to the practice system's");
    // %1 is filled with the name as the request read it, so a row shows which reading the register
    // refused.
    const QString kept = QStringLiteral("patient 1001: the register keeps the name \"Mueller, "
                                        "Juergen\": the request's \"%1\" may be read in the "
                                        "wrong character set");
    const QByteArray whole = request(latin1);
    // Rewrites the 8100 field to a false length. If the record were 250 bytes, "810000250" would
    // become "810000252" for length 252. This only works while 8100 holds the real size, because
    // replace changes nothing when the old text is absent.
    const auto withLength = [&whole](qsizetype length) {
        return QByteArray(whole).replace(
            "8100" + QByteArray::number(whole.size()).rightJustified(5, '0'),
            "8100" + QByteArray::number(length).rightJustified(5, '0'));
    };

    // The literal is split after \x9e because a following "e" is a hex digit and would otherwise
    // join the escape. In Windows-1252, 0x8e, 0x9e and 0x8a are Ž, ž and Š. Since 1001 is known,
    // the unambiguous reading replaces "Mueller, Juergen".
    QTest::newRow("Windows-1252 under ISO 8859-1's code")
        << request(named("\x8ei\x9e"
                         "ek",
                         "\x8atefan"))
        << 0 << true << true << QStringLiteral("Žižek, Štefan") << renamed;
    QTest::newRow("UTF-8 under ISO 8859-1's code")
        << request(named(QStringLiteral("Šťastná").toUtf8(), "Jana")) << 0 << false << true
        << QStringLiteral("Šťastná, Jana") << added;
    QTest::newRow("UTF-8 without 9206")
        << request(gdtWith(gdtWith(gdtPatient(""), 3101, QStringLiteral("Müller-Łukasz").toUtf8()),
                           3102, QStringLiteral("Jürgen").toUtf8()))
        << 0 << true << true << QStringLiteral("Müller-Łukasz, Jürgen") << renamed;
    QTest::newRow("an end-of-file byte after the last line")
        << whole + "\x1a" << 0 << false << true << mueller << added;
    QTest::newRow("LF alone, lengths and 8100 counting CR LF")
        << gdtLfRecord("6302", latin1, true) << 0 << false << true << mueller << added;
    QTest::newRow("LF alone, lengths and 8100 counting LF")
        << gdtLfRecord("6302", latin1, false) << 0 << false << true << mueller << added;
    // An age of 40 s is past the 30 s quiet period, so a record whose lines are all whole is taken
    // despite the wrong length.
    QTest::newRow("8100 off by 2, the file unchanged for 30 s")
        << withLength(whole.size() + 2) << 40 << false << true << mueller
        << QStringLiteral("8100 says the record has %1 bytes, but it has %2; its lines are all "
                          "whole and the file has not changed for 30 s, so it is taken as it is")
               .arg(whole.size() + 2)
               .arg(whole.size());
    // The file is just written, so the run leaves it and says nothing. The test therefore stops
    // the run after 1.5 s and expects the bytes unchanged.
    QTest::newRow("8100 off by 2, the file just written")
        << withLength(whole.size() - 2) << 0 << false << false << QString() << QString();
    // The list check expects 1961-05-20, so "20051961 " must be read as day, month, year despite
    // the trailing space.
    QTest::newRow("a date of birth with a trailing space")
        << request(gdtWith(latin1, 3103, "20051961 ")) << 0 << false << true << mueller << added;
    QTest::newRow("7-bit ASCII") << request(gdtWith(named("Mueller", "Juergen"), 9206, "1")) << 0
                                 << false << true << QStringLiteral("Mueller, Juergen") << added;
    QTest::newRow("7-bit, umlauts in the German 7-bit set: the register's name kept")
        << request(gdtWith(named("M}ller", "J}rgen"), 9206, "1")) << 0 << true << true
        << QStringLiteral("Mueller, Juergen") << kept.arg(QStringLiteral("M}ller, J}rgen"));
    // Without 9206 the name is only a guess, so a known patient keeps the register's name. The
    // note quotes the request's name as read, "Müller, Jürgen".
    QTest::newRow("no 9206, code page 437 guessed: the register's name kept")
        << request(gdtPatient("")) << 0 << true << true << QStringLiteral("Mueller, Juergen")
        << kept.arg(mueller);
    // 0x9d has no character in Windows-1252 and is a control code in ISO 8859-1, so the request is
    // refused and 1001 never enters the register.
    QTest::newRow("a byte Windows-1252 leaves undefined in the name")
        << request(named("M\x9dller", "J\xfcrgen")) << 0 << false << false << QString()
        << QStringLiteral("holds the byte 0x9d, which is no character of ISO 8859-1 or "
                          "Windows-1252");
    QTest::newRow("a control character in the name")
        << request(named("M\x01ller", "J\xfcrgen")) << 0 << false << false << QString()
        << QStringLiteral("the family name (3101) holds the control character U+0001");
    // "1,80" read as centimetres falls outside 30 to 250, so only the height is dropped and the
    // request is still taken.
    QTest::newRow("a height in metres")
        << request(gdtWith(latin1, 3622, "1,80")) << 0 << false << true << mueller
        << QStringLiteral("the height 1,80 cm (3622) is none a person has: 30 to 250 cm; it is "
                          "left out");
    QTest::newRow("8315 another id than ours")
        << request(gdtWith(latin1, 8315, "BIA2")) << 0 << false << true << mueller
        << QStringLiteral("the request names the device BIA2 (8315), not VELU; its file's name "
                          "is for VELU, so BIA2 is taken as ours");
}

// Taken where they can be read without harm, what was taken otherwise than
// written said once, and the register's name replaced only by one read
// without doubt.
void TestMeasureGdtReading::requestsAsPracticeSystemsWriteThem()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, age);
    QFETCH(bool, known);
    QFETCH(bool, taken);
    QFETCH(QString, name);
    QFETCH(QString, says);
    // Known rows add 1001 with the same sex and birth date that the final list line expects.
    if (known)
        QCOMPARE(
            reg({QStringLiteral("add"), QStringLiteral("1001"), QStringLiteral("--sex"),
                 QStringLiteral("male"), QStringLiteral("--born"), QStringLiteral("1961-05-20"),
                 QStringLiteral("--height"), QStringLiteral("180"), QStringLiteral("--name"),
                 QStringLiteral("Mueller, Juergen")})
                .status,
            0);
    const QString requestPath = inFolder("VELUEDV1.GDT");
    writeFileBytes(requestPath, bytes);
    {
        QFile file(requestPath);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Backdates the modification time by age seconds; the program uses it to judge whether a
        // file is still being written. The inner scope closes the file before the run starts.
        QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-age),
                                 QFileDevice::FileModificationTime));
    }
    box::SimulatedBox device(fastBox());
    QElapsedTimer clock;
    clock.start();
    bool stopped = false;
    // Taken rows do nothing here and end on their own. The others send SIGTERM once, guarded by
    // stopped, as soon as the expected sentence is on stderr, or after 1.5 s when nothing is
    // expected.
    const Run result = measureGdt(device, {}, [&](QProcess &process, const QByteArray &) {
        if (taken || stopped)
            return;
        // Left in the folder: stopped once said, or after a while of
        // waiting for it.
        process.setReadChannel(QProcess::StandardError);
        // peek does not consume, so the sentence stays in the buffer. The read channel is switched
        // back to standard output afterwards.
        const bool said = !says.isEmpty() && process.peek(65536).contains(says.toUtf8());
        process.setReadChannel(QProcess::StandardOutput);
        if (said || clock.elapsed() > 1500) {
            sendSignal(process, SIGTERM);
            stopped = true;
        }
    });
    // A run stopped by SIGTERM is reported as 128 + SIGTERM.
    QCOMPARE(result.status, taken ? 0 : 128 + SIGTERM);
    QCOMPARE(QFile::exists(requestPath), !taken);
    QCOMPARE(QFile::exists(inFolder("EDV1VELU.GDT")), taken);
    if (!taken)
        QCOMPARE(fileBytes(requestPath), bytes);
    // Rows that expect silence must not mention "GDT file" at all; every other row must say its
    // sentence exactly once, not once per check of the folder.
    if (says.isEmpty())
        QVERIFY2(!result.err.contains("GDT file"), result.err.constData());
    else
        QVERIFY2(result.err.count(says.toUtf8()) == 1, result.err.constData());

    // The expected CSV line pins name, sex and birth date together, so a wrong date or name fails
    // the row just as a missing 1001 does.
    const Run people =
        reg({QStringLiteral("list"), QStringLiteral("--format"), QStringLiteral("csv")});
    if (name.isEmpty())
        QVERIFY2(!people.out.contains("1001,"), people.out.constData());
    else
        QVERIFY2(people.out.contains("1001,\"" + name.toUtf8() + "\",male,1961-05-20,"),
                 people.out.constData());
}

// A practice system sends the same 8315 with every request: said once is
// enough to set it right.
void TestMeasureGdtReading::anotherReceiverSaidOnceARun()
{
    // Both requests name BIA2; the second puts 1002 in 3000 so that the two records differ.
    const GdtLines toBia2 = gdtWith(gdtPatient(), 8315, "BIA2");
    writeFileBytes(inFolder("VELUEDV1.001"), gdtRecord("6302", toBia2));
    writeFileBytes(inFolder("VELUEDV1.002"), gdtRecord("6302", gdtWith(toBia2, 3000, "1002")));
    box::SimulatedBox device(fastBox());
    // Deleting the answer only once gdtSplit accepts it avoids removing a half-written file before
    // the second request is handled.
    const Run result = measureGdt(device, {QStringLiteral("--count"), QStringLiteral("2")},
                                  [&](QProcess &, const QByteArray &) {
                                      // The practice system takes each answer.
                                      const QString answer = inFolder("EDV1VELU.GDT");
                                      if (gdtSplit(fileBytes(answer)))
                                          QVERIFY(QFile::remove(answer));
                                  });
    QVERIFY2(result.status == 0, result.err.constData());
    QCOMPARE(lines(result.out).size(), 2);
    // Two requests with the same foreign 8315 must produce the note only once in the run.
    QVERIFY2(result.err.count("BIA2 is taken as ours") == 1, result.err.constData());
}

QTEST_GUILESS_MAIN(TestMeasureGdtReading)
#include "tst_measuregdtreading.moc"
