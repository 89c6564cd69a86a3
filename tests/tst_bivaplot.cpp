#include "analysis/biva.h"
#include "analysis/reference.h"
#include "report/plots/bivaplot.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>

namespace {

QFont graphFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    font.setPointSizeF(9);
    return font;
}

// A man's scene with a date beside every point, a week apart.
bivaplot::Scene datedScene(const QList<QPointF> &path, bool ellipses = true)
{
    bivaplot::Scene scene;
    if (ellipses) {
        const analysis::BivaReference reference =
            *analysis::builtInReference(analysis::defaultReferenceName());
        scene.ellipses = analysis::toleranceEllipses(reference.group(analysis::Sex::Male));
        scene.legend = reference.name + QStringLiteral(", men");
    }
    const QDate first(2024, 1, 8);
    for (int i = 0; i < path.size(); ++i) {
        scene.path.push_back(path[i]);
        scene.labels.push_back(first.addDays(7 * i).toString(Qt::ISODate));
    }
    scene.newestShown = true;
    return scene;
}

// Visits wandering about a man's usual vector, the same each run.
QList<QPointF> wandering(int count)
{
    QRandomGenerator random(2024);
    QList<QPointF> path;
    QPointF at(300, 35);
    for (int i = 0; i < count; ++i) {
        at += QPointF(random.bounded(16.0) - 8.0, random.bounded(3.0) - 1.5);
        path << at;
    }
    return path;
}

QList<QPointF> along(int count)
{
    QList<QPointF> path;
    for (int i = 0; i < count; ++i)
        path << QPointF(350 - i * 5.0, 28 + i * 0.7);
    return path;
}

} // namespace

// The BIVA graph's dated path: readable labels however many visits, and the
// measurement on display told apart from the newest.
class TestBivaPlot : public QObject
{
    Q_OBJECT

private slots:
    void labelsStandApart_data();
    void labelsStandApart();
    void pointsShrinkAsThePathGrows();
    void shownPointStandsOut_data();
    void shownPointStandsOut();
};

void TestBivaPlot::labelsStandApart_data()
{
    QTest::addColumn<QList<QPointF>>("path");
    QTest::addColumn<bool>("ellipses");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<int>("chosen"); // -1 for none
    const QSizeF screen(460, 340);
    QTest::newRow("one visit") << QList<QPointF>{{300, 35}} << true << screen << -1;
    QTest::newRow("two visits on one spot")
        << QList<QPointF>{{300, 35}, {300, 35}} << true << screen << -1;
    QTest::newRow("a dozen visits along a line") << along(12) << true << screen << -1;
    QTest::newRow("a dozen visits, small") << along(12) << true << QSizeF(300, 240) << -1;
    QTest::newRow("a dozen visits, small, one chosen")
        << along(12) << true << QSizeF(300, 240) << 4;
    QTest::newRow("500 visits") << wandering(500) << true << screen << -1;
    QTest::newRow("500 visits, one chosen") << wandering(500) << true << screen << 250;
    QTest::newRow("500 visits, no sex chosen") << wandering(500) << false << screen << -1;
    QTest::newRow("2,000 visits, one chosen") << wandering(2000) << true << screen << 1234;
    // At the graph's top left, where the legend is.
    QTest::newRow("visits beneath the legend")
        << QList<QPointF>{{200, 69}, {205, 69}, {210, 68}} << true << screen << -1;
}

// No label covers another, the legend or a point, all lie inside the
// graph, and the dates of the first and last visits and of the visit on
// display are always there.
void TestBivaPlot::labelsStandApart()
{
    QFETCH(QList<QPointF>, path);
    QFETCH(bool, ellipses);
    QFETCH(QSizeF, size);
    QFETCH(int, chosen);
    bivaplot::Scene scene = datedScene(path, ellipses);
    if (chosen >= 0)
        scene.chosen = std::size_t(chosen);
    const QRectF bounds(QPointF(0, 0), size);
    const QFontMetricsF metrics(graphFont());
    const std::vector<std::optional<QRectF>> places = bivaplot::labelPlaces(scene, bounds, metrics);
    QCOMPARE(places.size(), scene.path.size());
    QVERIFY(places.front());
    QVERIFY(places.back());
    if (scene.chosen)
        QVERIFY2(places[*scene.chosen], "the visit on display has its date");

    const QRectF area = bivaplot::plotArea(bounds, metrics);
    const QTransform toDevice = bivaplot::mapping(scene, bounds, metrics);
    const QString legend =
        ellipses ? scene.legend : QStringLiteral("Choose the sex to see the reference ellipses");
    const QPointF baseline = area.topLeft() + QPointF(metrics.height() / 3.0, metrics.height());
    const QRectF legendRect(baseline.x(), baseline.y() - metrics.ascent(),
                            metrics.horizontalAdvance(legend), metrics.height());
    std::vector<QRectF> kept;
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (!places[i])
            continue;
        const QString name = scene.labels[i];
        QVERIFY2(area.contains(*places[i]), qPrintable(name + QStringLiteral(" leaves the graph")));
        QVERIFY2(!places[i]->intersects(legendRect),
                 qPrintable(name + QStringLiteral(" covers the legend")));
        QCOMPARE(places[i]->width(), metrics.horizontalAdvance(name));
        // The first, the last and the chosen are kept even where the path
        // leaves no room.
        const bool end = i == 0 || i + 1 == places.size() || scene.chosen == i;
        for (const QPointF &point : scene.path)
            QVERIFY2(end || !places[i]->contains(toDevice.map(point)),
                     qPrintable(name + QStringLiteral(" covers a point")));
        for (const QRectF &other : kept)
            QVERIFY2(!places[i]->intersects(other),
                     qPrintable(name + QStringLiteral(" covers another label")));
        kept.push_back(*places[i]);
    }
    if (path.size() > 100)
        QVERIFY2(kept.size() < std::size_t(path.size()) / 2, "most are left out");

    // Without a label for every point there are none: they would name the
    // wrong points.
    bivaplot::Scene unlabelled = scene;
    unlabelled.labels.pop_back();
    for (const std::optional<QRectF> &place : bivaplot::labelPlaces(unlabelled, bounds, metrics))
        QVERIFY(!place);
}

// A long path is drawn in small points; a short one keeps them as before.
void TestBivaPlot::pointsShrinkAsThePathGrows()
{
    const QFontMetricsF metrics(graphFont());
    const double one = bivaplot::pointRadius(metrics, 1);
    QCOMPARE(one, metrics.height() / 5.0);
    QCOMPARE(bivaplot::pointRadius(metrics, 10), one);
    QVERIFY(bivaplot::pointRadius(metrics, 50) < one);
    QVERIFY(bivaplot::pointRadius(metrics, 500) <= bivaplot::pointRadius(metrics, 50));
    QVERIFY(bivaplot::pointRadius(metrics, 500) >= one * 0.3);
}

void TestBivaPlot::shownPointStandsOut_data()
{
    QTest::addColumn<bool>("newestShown");
    QTest::addColumn<int>("chosen"); // -1 for none
    QTest::newRow("the newest on display") << true << -1;
    QTest::newRow("an earlier visit on display") << false << 1;
    QTest::newRow("the first visit on display") << false << 0;
    QTest::newRow("nothing on display") << false << -1;
}

// The measurement on display is blue: the newest filled and large, an
// earlier one ringed, so that it is never taken for the newest; the rest
// are grey.
void TestBivaPlot::shownPointStandsOut()
{
    QFETCH(bool, newestShown);
    QFETCH(int, chosen);
    bivaplot::Scene scene = datedScene({{260, 40}, {300, 35}, {340, 30}});
    scene.newestShown = newestShown;
    if (chosen >= 0)
        scene.chosen = std::size_t(chosen);
    const QRectF bounds(0, 0, 600, 450);
    QImage image(600, 450, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(graphFont());
    bivaplot::paint(painter, bounds, scene);
    painter.end();

    const QFontMetricsF metrics(graphFont(), &image);
    const QTransform toDevice = bivaplot::mapping(scene, bounds, metrics);
    const double mark = bivaplot::pointRadius(metrics, 1);
    const QColor blue(0, 70, 200);
    const QColor grey(90, 90, 90);
    for (int i = 0; i < 3; ++i) {
        const QPointF at = toDevice.map(scene.path[std::size_t(i)]);
        const bool shown = i == chosen || (newestShown && i == 2);
        QCOMPARE(image.pixelColor(at.toPoint()), shown ? blue : grey);
        // Above the point, where no label is put: blue only on a ring.
        bool ringed = false;
        for (double out = 2.0; out <= 2.4; out += 0.1) {
            const QColor seen = image.pixelColor((at - QPointF(0, mark * out)).toPoint());
            ringed = ringed || (std::abs(seen.red() - blue.red()) < 60 &&
                                std::abs(seen.green() - blue.green()) < 60 &&
                                std::abs(seen.blue() - blue.blue()) < 60);
        }
        QVERIFY2(ringed == (i == chosen),
                 qPrintable(QStringLiteral("ring around point %1").arg(i)));
    }
}

QTEST_MAIN(TestBivaPlot)
#include "tst_bivaplot.moc"
