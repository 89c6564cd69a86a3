/*
 * Checks how the GDT link's settings are stored, refused and turned into paths. saveSettings and
 * loadSettings carry the eight fields set in roundTrip through an INI file. loadSettings falls
 * back to defaults where it meets values it cannot read. settingsProblem names what cannot work,
 * and reportPathAsSeen builds a report's path under the folder as the other system writes it. The
 * two file tests share one settings.ini in the object's temporary directory through file(). Each
 * data-driven test pairs a _data function, which fills QTest's table, with the test that fetches
 * one row at a time.
 */
#include "gdt/gdtsettings.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace gdt;

// Needed so that CharsetChoice can be a column type in problems_data and a QFETCH target in
// problems.
Q_DECLARE_METATYPE(gdt::CharsetChoice)

// The link's settings as the window saves them and velumet-measure reads
// them: kept whole, refused where they cannot work, and the report's path
// as the practice system sees it.
class TestGdtSettings : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip();
    void unknownValuesKeepTheirDefaults();
    void problems_data();
    void problems();
    void reportPathsAsSeen_data();
    void reportPathsAsSeen();

private:
    // One directory for the whole test object, removed only when the object is destroyed, so
    // settings.ini outlives each single test.
    QTemporaryDir m_dir;
    QString file() const { return m_dir.filePath(QStringLiteral("settings.ini")); }
};

void TestGdtSettings::roundTrip()
{
    Settings values;
    values.folder = QStringLiteral("/srv/gdt");
    values.ourId = QStringLiteral("BIA2");
    values.answerFolder = QStringLiteral("/srv/gdt/answers");
    values.charset = CharsetChoice::Windows1252;
    values.decimal = DecimalSeparator::Point;
    values.reportFolder = QStringLiteral("/srv/reports");
    values.reportFolderAsSeen = QStringLiteral("P:\\Velumet");
    values.defaultDeviceTag = QStringLiteral("BIA01");
    {
        // Scoped so this QSettings is destroyed, and its values written out, before a second
        // QSettings on the same file loads them.
        QSettings saved(file(), QSettings::IniFormat);
        saveSettings(saved, values);
    }
    const Settings loaded = loadSettings(QSettings(file(), QSettings::IniFormat));
    QCOMPARE(loaded.folder, values.folder);
    QCOMPARE(loaded.ourId, values.ourId);
    QCOMPARE(loaded.answerFolder, values.answerFolder);
    QCOMPARE(loaded.charset, values.charset);
    QCOMPARE(loaded.decimal, values.decimal);
    QCOMPARE(loaded.reportFolder, values.reportFolder);
    QCOMPARE(loaded.reportFolderAsSeen, values.reportFolderAsSeen);
    QCOMPARE(loaded.defaultDeviceTag, values.defaultDeviceTag);
}

// A file from another version, or edited by hand, never leaves a value
// that is none.
void TestGdtSettings::unknownValuesKeepTheirDefaults()
{
    {
        QSettings saved(file(), QSettings::IniFormat);
        // clear() drops whatever roundTrip left in the shared file, so only these two unreadable
        // values and the defaults remain.
        saved.clear();
        saved.setValue(QStringLiteral("gdt/charset"), QStringLiteral("ebcdic"));
        saved.setValue(QStringLiteral("gdt/decimal"), QStringLiteral("semicolon"));
    }
    const Settings loaded = loadSettings(QSettings(file(), QSettings::IniFormat));
    // Each unreadable enum value falls back to its default, and keys never written keep theirs:
    // ourId "VELU", folder empty.
    QCOMPARE(loaded.charset, CharsetChoice::Automatic);
    QCOMPARE(loaded.decimal, DecimalSeparator::Comma);
    QCOMPARE(loaded.ourId, QStringLiteral("VELU"));
    QVERIFY(loaded.folder.isEmpty());
}

void TestGdtSettings::problems_data()
{
    QTest::addColumn<QString>("ourId");
    QTest::addColumn<CharsetChoice>("charset");
    QTest::addColumn<QString>("deviceTag");
    QTest::addColumn<QString>("says");
    // The says column is a fragment the problem text must contain; a null one means
    // settingsProblem must report nothing.
    QTest::newRow("the defaults") << "VELU" << CharsetChoice::Automatic << QString() << QString();
    QTest::newRow("an id that cannot name a file")
        << "VE/LU" << CharsetChoice::Automatic << QString() << "a GDT id \"VE/LU\" may hold";
    QTest::newRow("UTF-8 chosen") << "VELU" << CharsetChoice::Utf8 << QString()
                                  << "GDT 2.1 has no code for UTF-8";
    QTest::newRow("a device tag over two lines")
        << "VELU" << CharsetChoice::Automatic << "BIA\r\n8000"
        << "are one line each";
    // 61 characters, one past the limit of 60 the message names.
    QTest::newRow("a device tag longer than a field")
        << "VELU" << CharsetChoice::Automatic << QString(61, u'X') << "at most 60 characters";
}

void TestGdtSettings::problems()
{
    QFETCH(QString, ourId);
    QFETCH(CharsetChoice, charset);
    QFETCH(QString, deviceTag);
    QFETCH(QString, says);
    Settings values;
    values.ourId = ourId;
    values.charset = charset;
    values.defaultDeviceTag = deviceTag;
    const QString problem = settingsProblem(values);
    // When says is empty, the contains check below always passes, so this comparison is what
    // asserts that no problem was found.
    QCOMPARE(problem.isEmpty(), says.isEmpty());
    QVERIFY2(problem.contains(says), qPrintable(problem));
}

void TestGdtSettings::reportPathsAsSeen_data()
{
    QTest::addColumn<QString>("seen");
    QTest::addColumn<QString>("path");
    // The expected paths keep the seen folder's own style: a backslash after a drive or share, a
    // slash after a mount point, and no second separator after one that is already there.
    QTest::newRow("a drive and folder") << "P:\\Velumet"
                                        << "P:\\Velumet\\r.pdf";
    QTest::newRow("a drive alone") << "P:"
                                   << "P:\\r.pdf";
    QTest::newRow("a share with its separator") << "\\\\server\\bia\\"
                                                << "\\\\server\\bia\\r.pdf";
    QTest::newRow("a mount point") << "/mnt/velumet"
                                   << "/mnt/velumet/r.pdf";
    // With no seen folder, the report's real folder on this machine is expected, made absolute and
    // in native separators.
    QTest::newRow("none: the real folder")
        << QString()
        << QDir::toNativeSeparators(QDir(QStringLiteral("/srv/reports")).absoluteFilePath("r.pdf"));
}

void TestGdtSettings::reportPathsAsSeen()
{
    QFETCH(QString, seen);
    QFETCH(QString, path);
    Settings values;
    // folder is set apart from reportFolder, so a path built from the wrong one fails the
    // comparison.
    values.folder = QStringLiteral("/srv/gdt");
    values.reportFolder = QStringLiteral("/srv/reports");
    values.reportFolderAsSeen = seen;
    QCOMPARE(reportPathAsSeen(values, QStringLiteral("r.pdf")), path);
}

QTEST_GUILESS_MAIN(TestGdtSettings)
#include "tst_gdtsettings.moc"
