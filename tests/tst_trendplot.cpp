#include "report/plots/trendplot.h"
#include "ui/graphs/trendgraph.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetricsF>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

using trendplot::Quantity;

// A Monday morning, so that weeks and months start within a few days.
const QDateTime start(QDate(2026, 3, 2), QTime(9, 30));

// The report's graph font, so that label widths are those of the page.
QFont graphFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    font.setPointSizeF(9);
    return font;
}

const analysis::PhaseAngleBand men40{analysis::Sex::Male, 40, 49, 7.76, 0.85, 6.53, 9.00};

// Phase angles at these days after start, one a visit.
trendplot::Scene sceneAt(const QList<double> &days, const QList<double> &values = {})
{
    trendplot::Scene scene;
    for (int i = 0; i < days.size(); ++i) {
        scene.times.push_back(start.addMSecs(qint64(days[i] * 24 * 3600 * 1000)));
        scene.values.push_back(values.isEmpty() ? 6.0 + 0.01 * (i % 50) : values[i]);
    }
    return scene;
}

// Visits every `every` days, `count` of them.
QList<double> regular(int count, double every)
{
    QList<double> days;
    for (int i = 0; i < count; ++i)
        days << i * every;
    return days;
}

// Whether any pixel near at is darker than paper, grid and band.
bool inkNear(const QImage &image, QPointF at)
{
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            const QPoint pixel = at.toPoint() + QPoint(dx, dy);
            if (image.rect().contains(pixel) && qGray(image.pixel(pixel)) < 160)
                return true;
        }
    }
    return false;
}

} // namespace

Q_DECLARE_METATYPE(trendplot::Quantity)

// The trend graph: a real time axis, ticks that stay readable from one visit
// to hundreds, gaps where a value is missing, and the widget that chooses
// the value.
class TestTrendPlot : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void timeIsProportional_data();
    void timeIsProportional();
    void ticksStandApart_data();
    void ticksStandApart();
    void missingValuesLeaveGaps_data();
    void missingValuesLeaveGaps();
    void sceneOfPicksTheQuantity_data();
    void sceneOfPicksTheQuantity();
    void valueRangeHoldsValuesAndBand_data();
    void valueRangeHoldsValuesAndBand();
    void widgetChoosesAndExports();
};

void TestTrendPlot::timeIsProportional_data()
{
    QTest::addColumn<QList<double>>("days");
    QTest::newRow("a week, then three weeks") << QList<double>{0, 7, 28};
    QTest::newRow("hours apart, then months") << QList<double>{0, 0.25, 90, 91};
    QTest::newRow("across ten years") << QList<double>{0, 365, 400, 3652};
}

// The distance on the screen between two visits is the time between them:
// the same number of pixels for every day, wherever the day lies.
void TestTrendPlot::timeIsProportional()
{
    QFETCH(QList<double>, days);
    const trendplot::Scene scene = sceneAt(days);
    const QRectF bounds(10, 20, 640, 400);
    const QFontMetricsF metrics(graphFont());
    const QTransform toDevice = trendplot::mapping(scene, bounds, metrics);
    const QRectF area = trendplot::plotArea(bounds, metrics);
    std::vector<double> x;
    for (const QDateTime &time : scene.times) {
        x.push_back(toDevice.map(QPointF(double(time.toMSecsSinceEpoch()), 6)).x());
        QVERIFY(area.left() < x.back() && x.back() < area.right());
    }
    const double perDay = (x.back() - x.front()) / (days.back() - days.front());
    for (std::size_t i = 1; i < x.size(); ++i) {
        const double between = days[int(i)] - days[int(i - 1)];
        QVERIFY2(std::abs(x[i] - x[i - 1] - between * perDay) < 1e-6 * area.width(),
                 qPrintable(QStringLiteral("%1 days drawn %2 px apart, %3 px a day")
                                .arg(between)
                                .arg(x[i] - x[i - 1])
                                .arg(perDay)));
    }
}

void TestTrendPlot::ticksStandApart_data()
{
    QTest::addColumn<QList<double>>("days");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QString>("labels"); // a pattern every label matches
    QTest::addColumn<bool>("german");
    const QString day = QStringLiteral("\\d{4}-\\d{2}-\\d{2}");
    const QString month = QStringLiteral("[A-Z][a-z]{2} \\d{4}");
    const QString year = QStringLiteral("\\d{4}");
    const QSizeF screen(460, 300);
    const QSizeF narrow(300, 240);
    const QSizeF page(900, 600);
    QTest::newRow("no visits") << QList<double>{} << screen << day << false;
    QTest::newRow("one visit") << QList<double>{0} << screen << day << false;
    QTest::newRow("one visit, narrow") << QList<double>{0} << narrow << day << false;
    QTest::newRow("two visits a day apart") << QList<double>{0, 1} << screen << day << false;
    QTest::newRow("three weeks") << QList<double>{0, 7, 21} << screen << day << false;
    QTest::newRow("a year") << regular(12, 30) << screen << month << false;
    QTest::newRow("a year, German locale") << regular(12, 30) << screen << month << true;
    QTest::newRow("500 visits in 100 days") << regular(500, 0.2) << page << day << false;
    QTest::newRow("500 visits in ten years") << regular(500, 7.3) << screen << year << false;
    QTest::newRow("500 visits in ten years, narrow")
        << regular(500, 7.3) << narrow << year << false;
    QTest::newRow("500 visits in ten years, page") << regular(500, 7.3) << page << year << false;
    QTest::newRow("500 visits in eighty years") << regular(500, 58.4) << screen << year << false;
}

// Whatever the number of visits and their span, the date labels neither
// touch one another nor leave the graph, each names the midnight its tick
// stands at, in English, as days, months or years as the span asks; the
// graph paints them all.
void TestTrendPlot::ticksStandApart()
{
    QFETCH(QList<double>, days);
    QFETCH(QSizeF, size);
    QFETCH(QString, labels);
    QFETCH(bool, german);
    if (german)
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const trendplot::Scene scene = sceneAt(days);
    const QRectF bounds(QPointF(5, 5), size);
    const QFontMetricsF metrics(graphFont());
    const std::vector<trendplot::TimeTick> ticks = trendplot::timeTicks(scene, bounds, metrics);
    QVERIFY2(ticks.size() >= 2, qPrintable(QString::number(ticks.size())));
    const QTransform toData = trendplot::mapping(scene, bounds, metrics).inverted();
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(labels));
    QRectF before;
    for (const trendplot::TimeTick &tick : ticks) {
        QVERIFY2(pattern.match(tick.label).hasMatch(), qPrintable(tick.label));
        const double width = metrics.horizontalAdvance(tick.label);
        const QRectF rect(tick.x - width / 2.0, 0, width, metrics.height());
        QVERIFY2(bounds.left() <= rect.left() && rect.right() <= bounds.right(),
                 qPrintable(tick.label + QStringLiteral(" leaves the graph")));
        QVERIFY2(before.isNull() || before.right() < rect.left(),
                 qPrintable(tick.label + QStringLiteral(" overlaps the label before")));
        before = rect;
        QDate date = QDate::fromString(tick.label, Qt::ISODate);
        if (!date.isValid())
            date = QLocale::c().toDate(tick.label, QStringLiteral("MMM yyyy"));
        if (!date.isValid())
            date = QDate(tick.label.toInt(), 1, 1);
        // Back through the inverted mapping a millisecond may be lost to
        // rounding; a tick a second off its midnight is not.
        const double at = toData.map(QPointF(tick.x, 0)).x();
        const qint64 midnight = QDateTime(date, QTime(0, 0)).toMSecsSinceEpoch();
        QVERIFY2(std::abs(std::llround(at) - midnight) < 1000,
                 qPrintable(tick.label + QStringLiteral(" is not at its midnight")));
    }

    QImage image(bounds.toAlignedRect().size() + QSize(10, 10), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(graphFont());
    trendplot::paint(painter, bounds, scene);
}

void TestTrendPlot::missingValuesLeaveGaps_data()
{
    QTest::addColumn<QList<double>>("values"); // NaN where missing
    QTest::addColumn<QList<bool>>("joined");   // each point with the next
    const double none = qQNaN();
    QTest::newRow("all there") << QList<double>{70, 71, 72, 71} << QList<bool>{true, true, true};
    QTest::newRow("one missing") << QList<double>{70, none, 72, 71}
                                 << QList<bool>{false, false, true};
    QTest::newRow("first and last missing")
        << QList<double>{none, 71, 72, none} << QList<bool>{false, true, false};
}

// A visit without the value leaves a gap in the line, never a point at zero.
void TestTrendPlot::missingValuesLeaveGaps()
{
    QFETCH(QList<double>, values);
    QFETCH(QList<bool>, joined);
    trendplot::Scene scene;
    scene.quantity = Quantity::Weight;
    for (int i = 0; i < values.size(); ++i) {
        scene.times.push_back(start.addDays(i * 10));
        scene.values.push_back(std::isnan(values[i]) ? std::nullopt
                                                     : std::optional<double>(values[i]));
    }
    const QRectF bounds(0, 0, 600, 400);
    QImage image(600, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(graphFont());
    trendplot::paint(painter, bounds, scene);
    painter.end();
    const QFontMetricsF metrics(graphFont(), &image);
    const QTransform toDevice = trendplot::mapping(scene, bounds, metrics);
    const QRectF area = trendplot::plotArea(bounds, metrics);
    QVERIFY2(toDevice.map(QPointF(0, 0)).y() > area.bottom(), "zero is not among the values");
    // Where a missing value would be if it were the mean of its neighbours.
    const auto at = [&](int i, double value) {
        return toDevice.map(
            QPointF(double(scene.times[std::size_t(i)].toMSecsSinceEpoch()), value));
    };
    for (int i = 0; i + 1 < values.size(); ++i) {
        const double from = std::isnan(values[i]) ? 71 : values[i];
        const double to = std::isnan(values[i + 1]) ? 71 : values[i + 1];
        const QPointF middle = (at(i, from) + at(i + 1, to)) / 2.0;
        QVERIFY2(inkNear(image, middle) == joined[i],
                 qPrintable(QStringLiteral("between visits %1 and %2").arg(i).arg(i + 1)));
    }
}

void TestTrendPlot::sceneOfPicksTheQuantity_data()
{
    QTest::addColumn<Quantity>("quantity");
    QTest::addColumn<QList<double>>("values"); // oldest first, NaN where missing
    QTest::addColumn<bool>("band");
    QTest::newRow("phase angle") << Quantity::PhaseAngle << QList<double>{6.1, 6.4, 6.8} << true;
    QTest::newRow("weight") << Quantity::Weight << QList<double>{71, 70.5, qQNaN()} << false;
    QTest::newRow("fat-free mass") << Quantity::FatFreeMass << QList<double>{55, 55.5, 56} << false;
    QTest::newRow("body fat") << Quantity::BodyFat << QList<double>{22, qQNaN(), 21} << false;
    QTest::newRow("water") << Quantity::Water << QList<double>{40, 40.5, 41} << false;
}

// The scene holds the chosen value of each visit in the order of time, the
// current visit marked wherever it was given, a visit without a time left
// out, and the band only behind the phase angle.
void TestTrendPlot::sceneOfPicksTheQuantity()
{
    QFETCH(Quantity, quantity);
    QFETCH(QList<double>, values);
    QFETCH(bool, band);
    const auto maybe = [](double value) {
        return std::isnan(value) ? std::nullopt : std::optional<double>(value);
    };
    // Every quantity's values differ, so that the wrong one is seen.
    const auto visit = [&](int at, int day, bool current) {
        const double value = values[at];
        trendplot::Visit made{start.addDays(day), std::nullopt, std::nullopt, std::nullopt,
                              std::nullopt,       std::nullopt, current};
        for (const auto &[which, field] :
             {std::pair{Quantity::PhaseAngle, &trendplot::Visit::phaseAngle},
              std::pair{Quantity::Weight, &trendplot::Visit::weightKg},
              std::pair{Quantity::FatFreeMass, &trendplot::Visit::ffmKg},
              std::pair{Quantity::BodyFat, &trendplot::Visit::fatPercent},
              std::pair{Quantity::Water, &trendplot::Visit::waterL}})
            made.*field = which == quantity ? maybe(value) : std::optional<double>(-1);
        return made;
    };
    trendplot::Visit timeless = visit(0, 0, false);
    timeless.time = QDateTime();
    const std::vector<trendplot::Visit> visits{visit(1, 20, false), timeless, visit(2, 30, true),
                                               visit(0, 10, false)};
    const trendplot::Scene scene = trendplot::sceneOf(quantity, visits, men40);
    QCOMPARE(scene.quantity, quantity);
    QCOMPARE(scene.times,
             (std::vector<QDateTime>{start.addDays(10), start.addDays(20), start.addDays(30)}));
    QCOMPARE(scene.values.size(), 3u);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(scene.values[std::size_t(i)], maybe(values[i]));
    QCOMPARE(scene.marked, std::optional<std::size_t>(2));
    QCOMPARE(scene.band.has_value(), band);
    QCOMPARE(trendplot::sceneOf(quantity, {}, men40).times.size(), 0u);
}

void TestTrendPlot::valueRangeHoldsValuesAndBand_data()
{
    QTest::addColumn<Quantity>("quantity");
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<bool>("band");
    QTest::newRow("no visits, with the band") << Quantity::PhaseAngle << QList<double>{} << true;
    QTest::newRow("one angle inside the band")
        << Quantity::PhaseAngle << QList<double>{7.1} << true;
    QTest::newRow("angles far below the band")
        << Quantity::PhaseAngle << QList<double>{3.2, 3.5, 3.1} << true;
    QTest::newRow("one angle, no band") << Quantity::PhaseAngle << QList<double>{7.1} << false;
    QTest::newRow("one weight") << Quantity::Weight << QList<double>{82.4} << false;
    QTest::newRow("equal weights") << Quantity::Weight << QList<double>{70, 70, 70} << false;
    QTest::newRow("body fat near zero") << Quantity::BodyFat << QList<double>{0.4, 2.5} << false;
}

// Every value and the band's P5 and P95 lie inside the graph, off its frame,
// and a single visit stands in the middle of some weeks.
void TestTrendPlot::valueRangeHoldsValuesAndBand()
{
    QFETCH(Quantity, quantity);
    QFETCH(QList<double>, values);
    QFETCH(bool, band);
    trendplot::Scene scene = sceneAt(regular(int(values.size()), 14), values);
    scene.quantity = quantity;
    if (band)
        scene.band = men40;
    const QRectF bounds(0, 0, 460, 300);
    const QFontMetricsF metrics(graphFont());
    const QTransform toDevice = trendplot::mapping(scene, bounds, metrics);
    const QRectF area = trendplot::plotArea(bounds, metrics);
    QList<double> shown = values;
    if (band)
        shown << men40.p5 << men40.p95;
    for (const double value : shown) {
        const double y = toDevice.map(QPointF(0, value)).y();
        QVERIFY2(area.top() < y && y < area.bottom(), qPrintable(QString::number(value)));
    }
    if (values.size() == 1) {
        const QPointF at = toDevice.map(QPointF(double(scene.times[0].toMSecsSinceEpoch()), 0));
        QVERIFY(std::abs(at.x() - area.center().x()) < 1);
        const double twoWeeks = 14 * 24 * 3600 * 1000.0;
        QVERIFY(toDevice.inverted().map(area.topRight()).x() >=
                double(scene.times[0].toMSecsSinceEpoch()) + twoWeeks);
    }
}

// The widget offers every value by its caption, shows the chosen one and
// says so, lies beneath its choice, and exports what it shows.
void TestTrendPlot::widgetChoosesAndExports()
{
    TrendGraph graph;
    graph.resize(460, 320);
    graph.show();
    QVERIFY(QTest::qWaitForWindowExposed(&graph));
    QCOMPARE(graph.accessibleName(), QStringLiteral("Trend"));
    QComboBox *choice = nullptr;
    for (auto *box : graph.findChildren<QComboBox *>()) {
        if (box->accessibleName() == QStringLiteral("Trend quantity"))
            choice = box;
    }
    QVERIFY(choice);
    QStringList captions;
    for (int i = 0; i < choice->count(); ++i)
        captions << choice->itemText(i);
    QCOMPARE(captions, (QStringList{"Phase angle (°)", "Weight (kg)", "Fat-free mass (kg)",
                                    "Body fat (%)", "Water (L)"}));

    graph.setVisits(
        {{start, 6.5, 71, 55, 22, 40, false}, {start.addDays(21), 6.9, 70, 56, 21, 41, true}},
        men40);
    QCOMPARE(graph.scene().values.back(), std::optional<double>(6.9));
    QVERIFY(graph.scene().band);
    const QSignalSpy changed(&graph, &TrendGraph::quantityChanged);
    choice->setFocus();
    QTest::keyClick(choice, Qt::Key_Down);
    QCOMPARE(graph.quantity(), Quantity::Weight);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(graph.scene().values, (std::vector<std::optional<double>>{71, 70}));
    QVERIFY(!graph.scene().band);
    graph.setQuantity(Quantity::Water);
    QCOMPARE(choice->currentText(), QStringLiteral("Water (L)"));
    QCOMPARE(graph.scene().values.back(), std::optional<double>(41));

    // The newest point, as the widget maps it, is where the picture marks it.
    const QPointF newest =
        graph.mapping().map(QPointF(double(start.addDays(21).toMSecsSinceEpoch()), 41));
    QVERIFY(newest.y() > choice->geometry().bottom());
    const QImage shown = graph.grab().toImage();
    const QColor marked = shown.pixelColor((newest * shown.devicePixelRatio()).toPoint());
    QCOMPARE(marked, QColor(0, 70, 200));

    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trend.png"));
    QString error;
    QVERIFY2(graph.exportPng(path, QSize(800, 600), &error), qPrintable(error));
    const QImage picture(path);
    QCOMPARE(picture.size(), QSize(800, 600));
    int blue = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            blue += picture.pixelColor(x, y) == QColor(0, 70, 200);
    }
    QVERIFY2(blue > 20, qPrintable(QString::number(blue)));
    QVERIFY(!graph.exportPng(QStringLiteral("/proc/trend.png"), QSize(800, 600), &error));
    QVERIFY(!error.isEmpty());
}

QTEST_MAIN(TestTrendPlot)
#include "tst_trendplot.moc"
