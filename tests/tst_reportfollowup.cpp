#include "analysis/biva.h"
#include "analysis/reference.h"
#include "common/numbertext.h"
#include "report/analysisreport.h"
#include "report/analysistext.h"
#include "support/pdfreader.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

// The report's day, and the earlier visits' three weeks apart before it.
const QDateTime reported(QDate(2026, 3, 2), QTime(10, 15));

// Visit i back, 0 the one reported: every value its own, so that each row
// is told apart.
analysisreport::HistoryRow visit(int i)
{
    analysisreport::HistoryRow row;
    row.time = reported.addDays(-21 * i);
    row.weightKg = 70 + 0.3 * i;
    row.resistance = 500 + 2.5 * i;
    row.reactance = 60 - 0.5 * i;
    row.phaseAngle = std::atan2(*row.reactance, *row.resistance) * 180 / M_PI;
    row.ffmKg = 55.8 - 0.2 * i;
    row.waterL = 41 - 0.1 * i;
    return row;
}

// A report of a man of 40 measured at 500 Ω and 60 Ω, in the locale set
// now, with these earlier visits of his, his path dated and his phase
// angle's trend.
analysisreport::Content followUpContent(int earlier, const QString &record, const QString &name)
{
    const analysis::BivaReference reference =
        *analysis::builtInReference(analysis::defaultReferenceName());
    const analysis::Subject subject{analysis::Sex::Male, 40, 175.0, 70.0};
    Measurement measurement;
    for (const auto &[which, value] :
         {std::pair{Measurement::Resistance, 500.0}, std::pair{Measurement::Reactance, 60.0},
          std::pair{Measurement::PhaseAngle, 6.8}}) {
        measurement.numbers[which] = value;
        measurement.texts[which] = numbertext::formatGeneral(value);
    }
    analysisreport::Content content;
    content.analysis = analysis::analyse(subject, measurement, reference);
    content.record = Record{reported, 1, measurement, QString(), content.analysis};
    content.reference = reference;
    content.band = analysis::barbosaSilva2005Band(analysis::Sex::Male, 40);
    content.phaseAngle = content.analysis.phaseAngle;
    content.scene.ellipses = analysis::toleranceEllipses(reference.male);
    content.scene.legend = reference.name + QStringLiteral(", men");
    content.scene.newestShown = true;
    content.personRecord = record;
    content.personName = name;
    std::vector<trendplot::Visit> visits;
    for (int i = earlier; i >= 0; --i) {
        const analysisreport::HistoryRow row = visit(i);
        if (i > 0)
            content.earlierVisits.insert(content.earlierVisits.begin(), row);
        content.scene.path.emplace_back(*row.resistance / 1.75, *row.reactance / 1.75);
        content.scene.labels.push_back(row.time.toString(QStringLiteral("yyyy-MM-dd")));
        visits.push_back(
            {row.time, row.phaseAngle, row.weightKg, row.ffmKg, std::nullopt, row.waterL, i == 0});
    }
    content.trend = trendplot::sceneOf(trendplot::Quantity::PhaseAngle, visits, content.band);
    return content;
}

} // namespace

// The report of a person chosen from the register: their name, and the
// follow-up of their earlier visits, read back as a reader sees it.
class TestReportFollowUp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(),
                 "pdftotext from poppler-utils; ./build.sh installs it");
        QVERIFY(m_dir.isValid());
    }
    void cleanup() { QLocale::setDefault(english); }

    void followUp_data();
    void followUp();

private:
    inline static const QLocale english{QLocale::English, QLocale::UnitedStates};
    inline static const QLocale german{QLocale::German, QLocale::Germany};
    QTemporaryDir m_dir;
};

void TestReportFollowUp::followUp_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<int>("earlier");
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("longCitation");
    const QString record = QStringLiteral("P-0815");
    const QString name = QStringLiteral("Erika Mustermann");
    QTest::newRow("no person chosen") << english << 0 << QString() << QString() << false;
    // The visits of no one in particular: no follow-up.
    QTest::newRow("earlier visits, no person chosen")
        << english << 2 << QString() << QString() << false;
    QTest::newRow("a person's first visit") << english << 0 << record << name << false;
    QTest::newRow("two earlier visits, en_US") << english << 2 << record << name << false;
    QTest::newRow("two earlier visits, de_DE") << german << 2 << record << name << false;
    QTest::newRow("two earlier visits, no name")
        << english << 2 << QStringLiteral("4711") << QString() << false;
    QTest::newRow("fourteen earlier visits, en_US") << english << 14 << record << name << false;
    QTest::newRow("fourteen earlier visits, de_DE") << german << 14 << record << name << false;
    QTest::newRow("eleven earlier visits") << german << 11 << record << QString() << false;
    QTest::newRow("fourteen earlier visits, a lab's long citation")
        << english << 14 << record << name << true;
}

// A person's report names them; with earlier visits it adds the newest ten
// of them as a table in the locale's numbers, says how many more there
// were, and draws the path and the trend, all on the one page, clear of
// the footer and of each other.
void TestReportFollowUp::followUp()
{
    QFETCH(QLocale, locale);
    QFETCH(int, earlier);
    QFETCH(QString, record);
    QFETCH(QString, name);
    QFETCH(bool, longCitation);
    QLocale::setDefault(locale);
    analysisreport::Content content = followUpContent(earlier, record, name);
    if (longCitation)
        content.reference.citation = QStringLiteral("Our lab 2026.") +
                                     QStringLiteral(" Bioimpedance").repeated(200) +
                                     QStringLiteral(" last-words.");
    const QString path = m_dir.filePath(QStringLiteral("report.pdf"));
    QString error;
    QVERIFY2(analysisreport::write(path, content, &error), qPrintable(error));
    QCOMPARE(pdfreader::pages(path), 1);

    const QString text = pdfreader::text(path, {QStringLiteral("-layout")});
    const auto has = [&](const QString &expected) { return text.contains(expected); };
    QCOMPARE(has(QStringLiteral("Record number")), !record.isEmpty());
    if (!record.isEmpty()) {
        QVERIFY2(has(QStringLiteral("Record number %1").arg(record)), qPrintable(text));
        QCOMPARE(has(QStringLiteral("Record number %1: %2").arg(record, name)), !name.isEmpty());
    }
    const int listed = record.isEmpty() ? 0 : earlier;
    QCOMPARE(has(QStringLiteral("Follow-up")), listed > 0);
    const int shown = std::min(listed, 10);
    const auto number = [](double value) { return analysistext::number(value, 1); };
    for (int i = 1; i <= earlier; ++i) {
        const analysisreport::HistoryRow row = visit(i);
        // A row of the table, as the columns line it up.
        QStringList cells{row.time.toString(QStringLiteral("yyyy-MM-dd")),
                          number(*row.weightKg),
                          number(*row.resistance),
                          number(*row.reactance),
                          number(*row.phaseAngle),
                          number(*row.ffmKg),
                          number(*row.waterL)};
        for (QString &cell : cells)
            cell = QRegularExpression::escape(cell);
        const QRegularExpression line(cells.join(QStringLiteral("\\s+")));
        QVERIFY2(line.match(text).hasMatch() == (i <= shown),
                 qPrintable(QStringLiteral("visit %1: %2").arg(i).arg(line.pattern())));
    }
    const int left = listed - shown;
    QCOMPARE(has(QStringLiteral("not shown")), left > 0);
    if (left > 0)
        QVERIFY2(has(QStringLiteral("%1 earlier visit%2 not shown.")
                         .arg(left)
                         .arg(left == 1 ? QString() : QStringLiteral("s"))),
                 qPrintable(text));
    QVERIFY(has(QStringLiteral("not a diagnosis.")));

    // The footer is the last line; no word reaches into it, and no two
    // words on the page cover each other.
    const std::vector<pdfreader::Word> placed = pdfreader::words(path);
    double footerTop = 0;
    for (const pdfreader::Word &word : placed)
        footerTop = std::max(footerTop, word.top);
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const pdfreader::Word &word = placed[i];
        if (word.top < footerTop - 0.5)
            QVERIFY2(word.bottom <= footerTop,
                     qPrintable(QStringLiteral("\"%1\" runs into the footer").arg(word.text)));
        for (std::size_t j = i + 1; j < placed.size(); ++j) {
            const pdfreader::Word &other = placed[j];
            const double across =
                std::min(word.right, other.right) - std::max(word.left, other.left);
            const double down = std::min(word.bottom, other.bottom) - std::max(word.top, other.top);
            // Lines of text touch at the bounds of their fonts' ascents and descents.
            QVERIFY2(across <= 0.5 || down <= 2,
                     qPrintable(QStringLiteral("\"%1\" covers \"%2\"").arg(word.text, other.text)));
        }
    }
}

QTEST_MAIN(TestReportFollowUp)
#include "tst_reportfollowup.moc"
