/*
 * Saves the analysis window's PDF report under different conditions and reads it back as text with
 * pdftotext, and through pdfinfo and pdfreader for page count, paper size and word positions. Each
 * test types a person, sends a measurement into the window, then calls saveReport with a path; one
 * test also gives it a step to run while the file is being chosen. Failing saves are forced with
 * an unwritable folder or a lowered file size limit. Message boxes are caught to check what the
 * user is told.
 */
#include "support/analysiswindowtest.h"
#include "support/messageboxanswerer.h"
#include "support/pdfreader.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <csignal>
#include <sys/resource.h>

namespace {

// Files this process writes stop growing at the limit while it lives; a write
// past it fails instead of raising SIGXFSZ.
class FileSizeLimit
{
public:
    // Keeps the old limit and SIGXFSZ handler to put back, and changes only the soft limit, capped
    // at the hard one, which an unprivileged process cannot exceed. Passing RLIM_INFINITY
    // therefore sets the soft limit to the hard limit.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_before);
        // With SIGXFSZ ignored, a write crossing the limit fails with an error the report code can
        // report, instead of ending the test process.
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_before;
        limit.rlim_cur = std::min(bytes, m_before.rlim_max);
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit is restored before the handler, so no moment has a low limit together with the
    // default signal action.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_signal);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_before{};
    void (*m_signal)(int) = nullptr;
};

const QString closingSentence =
    QStringLiteral("These are estimates from population equations, not a diagnosis.");

} // namespace

// The one-page PDF report, read back as a reader sees it.
class TestAnalysisReport : public AnalysisWindowTest
{
    Q_OBJECT

private slots:
    void reportText_data();
    void reportText();
    void longCitationGivesWay_data();
    void longCitationGivesWay();
    void reportOfTheMeasurementShown_data();
    void reportOfTheMeasurementShown();
    void failedReportSaysWhyAndLeavesNoFile_data();
    void failedReportSaysWhyAndLeavesNoFile();

private:
    // Chooses a lab's reference through "From file…".
    void loadReference(const QByteArray &json)
    {
        // write must report every byte, so a short write fails here rather than as an unreadable
        // reference later.
        const QString path = m_dir.filePath(QStringLiteral("lab.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(json) == json.size());
        file.close();
        const FileDialogAnswerer dialog(path);
        auto *reference = named<QComboBox>(QStringLiteral("Reference"));
        reference->setFocus();
        // End moves to the box's last entry, which opens the file dialog; the FileDialogAnswerer
        // made above answers it with the path written here.
        QTest::keyClick(reference, Qt::Key_End);
        QCOMPARE(dialog.suggested().size(), 1);
        QVERIFY(reference->currentText().startsWith(QStringLiteral("Our lab")));
    }
};

void TestAnalysisReport::reportText_data()
{
    // Each locale lists the values the page must show in it. In de_DE every number with a fraction
    // takes a decimal comma, while whole values such as 500 Ω read the same.
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QStringList>("values");
    QTest::newRow("en_US") << english
                           << QStringList{"500 Ω",     "60 Ω",     "6.8°",        "22.9 kg/m²",
                                          "285.7 Ω/m", "34.3 Ω/m", "inside 50 %", "-1.08",
                                          "55.8 kg",   "14.2 kg",  "20.3 %",      "41.0 L",
                                          "175 cm",    "70 kg"};
    QTest::newRow("de_DE") << german
                           << QStringList{"500 Ω",     "60 Ω",     "6,8°",        "22,9 kg/m²",
                                          "285,7 Ω/m", "34,3 Ω/m", "inside 50 %", "-1,08",
                                          "55,8 kg",   "14,2 kg",  "20,3 %",      "41,0 L",
                                          "175 cm",    "70 kg"};
}

// One A4 page whose text a PDF-to-text tool reads back: the measurement,
// the person, every value, the papers and the caveat.
void TestAnalysisReport::reportText()
{
    QFETCH(QLocale, locale);
    QFETCH(QStringList, values);
    // Without pdftotext the test fails with a message saying how to get it, rather than checking
    // nothing.
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(),
             "pdftotext from poppler-utils; ./build.sh installs it");
    QLocale::setDefault(locale);
    // init() runs again after the default locale changes, so what it sets up is made under this
    // row's locale.
    init();
    type({QStringLiteral("Male"), QStringLiteral("40"), QStringLiteral("175"),
          QStringLiteral("70")});
    measure(manAt500);
    const QString path = m_dir.filePath(QStringLiteral("report.pdf"));
    saveReport(path);

    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {path});
    // pdfinfo reports the page count and paper name; "Pages:" followed by 1 and a newline rules
    // out 10 or more pages.
    QVERIFY(info.waitForFinished(20000));
    const QString pages = QString::fromUtf8(info.readAllStandardOutput());
    QVERIFY2(pages.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))),
             qPrintable(pages));
    QVERIFY2(pages.contains(QStringLiteral("(A4)")), qPrintable(pages));

    // simplified() folds line breaks and runs of spaces into single spaces, so phrases the layout
    // splits over lines still match.
    const QString text = pdfToText(path).simplified();
    QVERIFY2(!text.isEmpty(), "no text in the PDF");
    const QString when = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd"));
    // The percentile range is written with points and then given the current locale's decimal
    // point, so one list serves both rows.
    for (const QString &expected :
         values + QStringList{when, QStringLiteral("on port 1"), QStringLiteral("Male"),
                              QStringLiteral("40 years"), QStringLiteral("men 40–49"),
                              QStringLiteral("Piccoli A"), QStringLiteral("Am J Clin Nutr 1995"),
                              QStringLiteral("Barbosa-Silva MCG"), QStringLiteral("Kyle UG"),
                              QStringLiteral("Nutrition 2001"), QStringLiteral("Sun SS"),
                              QStringLiteral("Am J Clin Nutr 2003"), QStringLiteral("BIVA (n 354)"),
                              QStringLiteral("between P5 6.53° and P95 9.00°")
                                  .replace(u'.', QLocale().decimalPoint()),
                              QStringLiteral("estimates from population equations, not a "
                                             "diagnosis")})
        QVERIFY2(text.contains(expected),
                 qPrintable(expected + QStringLiteral(" not in: ") + text));
}

void TestAnalysisReport::longCitationGivesWay_data()
{
    // Lengths on both sides of where the citation stops fitting: 300 characters print whole, 2,000
    // and 20,000 do not.
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("cut");
    QTest::newRow("300 characters, whole") << 300 << false;
    QTest::newRow("2,000 characters") << 2000 << true;
    QTest::newRow("20,000 characters") << 20000 << true;
}

// A lab's citation of any length leaves the page one page, the equations'
// papers and the closing sentence whole, and nothing on the footer's line:
// only the citation is cut, with an ellipsis.
void TestAnalysisReport::longCitationGivesWay()
{
    QFETCH(int, length);
    QFETCH(bool, cut);
    // The citation grows by 13-character words until it is within 12 of length, then ends in
    // "last-words."; for 300 it reaches 299 and then 311. Whether that last word survives shows
    // whether the citation was cut.
    QString citation = QStringLiteral("Our lab 2026.");
    while (citation.size() < length - 12)
        citation += QStringLiteral(" Bioimpedance");
    citation += QStringLiteral(" last-words.");
    // The same group serves as both the male and the female reference, so the BIVA line shows n
    // 100 whichever sex is typed.
    const QByteArray group = R"({"n": 100, "r_h_mean": 300, "r_h_sd": 40, "xc_h_mean": 32,
                                 "xc_h_sd": 7, "r": 0.5})";
    type({QStringLiteral("Male"), QStringLiteral("40"), QStringLiteral("175"),
          QStringLiteral("70")});
    measure(manAt500);
    // The JSON is built by plain concatenation; the citation holds only letters, digits, spaces,
    // dots and hyphens, so nothing in it needs escaping.
    loadReference(R"({"name": "ourlab", "citation": ")" + citation.toUtf8() + R"(", "male": )" +
                  group + R"(, "female": )" + group + "}");
    const QString path = m_dir.filePath(QStringLiteral("report.pdf"));
    saveReport(path);

    QCOMPARE(pdfreader::pages(path), 1);
    const QString text = pdfToText(path).simplified();
    for (const QString &expected :
         {closingSentence, QStringLiteral("BIVA (n 100): Our lab 2026."),
          QStringLiteral("Barbosa-Silva MCG"), QStringLiteral("Am J Clin Nutr 2005"),
          QStringLiteral("Kyle UG"), QStringLiteral("Nutrition 2001"), QStringLiteral("Sun SS"),
          QStringLiteral("Am J Clin Nutr 2003")})
        QVERIFY2(text.contains(expected),
                 qPrintable(expected + QStringLiteral(" not in: ") + text));
    QCOMPARE(text.contains(QStringLiteral("last-words.")), !cut);
    QCOMPARE(text.contains(u'…'), cut);

    // The footer is the last line; no other word reaches down into it.
    const std::vector<pdfreader::Word> placed = pdfreader::words(path);
    QVERIFY(!placed.empty());
    // The footer is taken as the lowest word; since the larger top is lower on the page, the
    // largest top is the footer's line.
    double footerTop = 0;
    for (const pdfreader::Word &word : placed)
        footerTop = std::max(footerTop, word.top);
    // The last word read must sit on that line, so the footer also comes last in reading order.
    QCOMPARE(placed.back().top, footerTop);
    // Words within half a point of the footer's top count as on its line; every other word must
    // end at or above it.
    for (const pdfreader::Word &word : placed) {
        if (word.top < footerTop - 0.5)
            QVERIFY2(word.bottom <= footerTop,
                     qPrintable(QStringLiteral("\"%1\" runs into the footer").arg(word.text)));
    }
}

void TestAnalysisReport::reportOfTheMeasurementShown_data()
{
    QTest::addColumn<int>("meanwhile"); // 0 nothing, 1 a new measurement, 2 Clear
    QTest::newRow("nothing happens") << 0;
    QTest::newRow("a new measurement arrives") << 1;
    QTest::newRow("the display is cleared") << 2;
}

// The report describes the measurement shown when Save report was chosen,
// whatever happens while the user picks the file; if that measurement is no
// longer on display, the user is told.
void TestAnalysisReport::reportOfTheMeasurementShown()
{
    QFETCH(int, meanwhile);
    type({QStringLiteral("Male"), QStringLiteral("40"), QStringLiteral("175"),
          QStringLiteral("70")});
    measure(manAt500);
    const QString path = m_dir.filePath(QStringLiteral("report.pdf"));
    const MessageBoxAnswerer boxes;
    // The step runs while the file is being chosen, replacing the shown measurement with a second
    // one or clearing it. The page must still show the first measurement's 500 Ω and 285.7 Ω/m,
    // and never the second's 550 Ω.
    saveReport(path, [&] {
        if (meanwhile == 1)
            measure(box::Values{5500, 500, 4321, -12});
        else if (meanwhile == 2)
            Form1Access::clear(*m_form);
    });
    const QString text = pdfToText(path).simplified();
    QVERIFY2(text.contains(QStringLiteral("500 Ω")) && text.contains(QStringLiteral("285.7 Ω/m")),
             qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("550 Ω")), qPrintable(text));
    // With nothing changed no box appears; otherwise one German notice says when the reported
    // measurement was taken and that it is no longer shown.
    if (meanwhile == 0) {
        QCOMPARE(boxes.shown().size(), 0);
        return;
    }
    QCOMPARE(boxes.shown().size(), 1);
    QVERIFY2(boxes.shown().first().text.startsWith(
                 QStringLiteral("Der Bericht beschreibt die Messung von ")),
             qPrintable(boxes.shown().first().text));
    QVERIFY(boxes.shown().first().text.endsWith(
        QStringLiteral("Uhr, die inzwischen nicht mehr angezeigt wird.")));
}

void TestAnalysisReport::failedReportSaysWhyAndLeavesNoFile_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("limited");
    // Nothing may be created there, root included.
    QTest::newRow("folder not writable") << QStringLiteral("/proc") << false;
    // The report breaks off part-way, as on a full disk.
    QTest::newRow("file size limit reached") << QString() << true;
}

// A report that cannot be written says why in German, and leaves no file,
// whole or partial, behind.
void TestAnalysisReport::failedReportSaysWhyAndLeavesNoFile()
{
    QFETCH(QString, folder);
    QFETCH(bool, limited);
    // An empty folder means the test's own folder, where the file size limit makes the write break
    // off.
    if (folder.isEmpty())
        folder = m_dir.path();
    measure(manAt500);
    const QString path = QDir(folder).filePath(QStringLiteral("report.pdf"));
    const MessageBoxAnswerer boxes;
    {
        // The limit holds only for the save: 4096 bytes is small enough for the report to break
        // off, and RLIM_INFINITY leaves the /proc row at the hard limit.
        const FileSizeLimit limit(limited ? 4096 : RLIM_INFINITY);
        saveReport(path);
    }
    QCOMPARE(boxes.shown().size(), 1);
    const MessageBoxAnswerer::Shown &shown = boxes.shown().first();
    QCOMPARE(shown.icon, QMessageBox::Critical);
    // Four lines: the German heading, a line not checked here, the path in native form followed by
    // a colon, and the system's reason.
    const QStringList lines = shown.text.split(u'\n');
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0), QStringLiteral("Der Bericht konnte nicht gespeichert werden!"));
    QCOMPARE(lines.at(2), QDir::toNativeSeparators(path) + u':');
    QVERIFY2(!lines.at(3).isEmpty(), "the system's reason");
    // Neither the report nor any partial, temporary or hidden file may remain: the test folder
    // must be empty.
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

QTEST_MAIN(TestAnalysisReport)
#include "tst_analysisreport.moc"
