#include "analysis/biva.h"
#include "report/plots/bivaplot.h"
#include "support/analysiswindowtest.h"
#include "support/messageboxanswerer.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QMenu>

#include <cmath>

// The analysis window's BIVA graph: the ellipses where the core puts them,
// one person's path, and the graph as a PNG.
class TestAnalysisGraph : public AnalysisWindowTest
{
    Q_OBJECT

private slots:
    void followUpPath();
    void graphGeometry_data();
    void graphGeometry();
    void exportGraphAsPng_data();
    void exportGraphAsPng();

private:
    // The path the graph draws, as (R/H, Xc/H) for these measurements at this height.
    void comparePath(const std::vector<box::Values> &measured, double heightCm) const
    {
        const std::vector<QPointF> &path = graph()->scene().path;
        QCOMPARE(path.size(), measured.size());
        for (std::size_t i = 0; i < path.size(); ++i) {
            QVERIFY(qFuzzyCompare(path[i].x(), measured[i].resistance / 10.0 / heightCm * 100));
            QVERIFY(qFuzzyCompare(path[i].y(), measured[i].reactance / 10.0 / heightCm * 100));
        }
    }
};

// A path is one person's: the measurements that arrived while they were the
// subject, in order, the newest marked. Another sex, age or height starts a
// new one; the measurement on display, taken of whoever came before, is
// drawn alone and never joins it. A new weight is the same person's visit.
void TestAnalysisGraph::followUpPath()
{
    type({QStringLiteral("Male"), QStringLiteral("40"), QStringLiteral("175"),
          QStringLiteral("70")});
    const std::vector<box::Values> first{{5600, 540, 0, 0}, {5350, 575, 0, 0}, {5000, 600, 0, 0}};
    std::vector<box::Values> measured;
    for (const box::Values &values : first) {
        measure(values);
        measured.push_back(values);
        comparePath(measured, 175);
        QVERIFY(graph()->scene().newestShown);
    }
    // A change of reference or of weight is the same person.
    auto *reference = named<QComboBox>(QStringLiteral("Reference"));
    reference->setFocus();
    QTest::keyClick(reference, Qt::Key_Down);
    QCOMPARE(reference->currentIndex(), 1);
    QLineEdit *weight = field(QStringLiteral("Weight"));
    weight->selectAll();
    QTest::keyClicks(weight, QStringLiteral("71.5"));
    QCOMPARE(weight->text(), QStringLiteral("71.5"));
    comparePath(measured, 175);

    // The next person typed while the last one's measurement is on display.
    type({QStringLiteral("Female"), QStringLiteral("35"), QStringLiteral("180"),
          QStringLiteral("60")});
    comparePath({first.back()}, 180);
    QVERIFY(graph()->scene().newestShown);
    const std::vector<box::Values> second{{5800, 620, 0, 0}, {5700, 630, 0, 0}};
    measure(second[0]);
    comparePath({second[0]}, 180);
    measure(second[1]);
    comparePath(second, 180);

    // Another age is another person too.
    type({QStringLiteral("Female"), QStringLiteral("36"), QStringLiteral("180"),
          QStringLiteral("60")});
    comparePath({second.back()}, 180);

    Form1Access::clear(*m_form);
    QCOMPARE(graph()->scene().path.size(), 0u);
    QVERIFY(!graph()->scene().newestShown);
}

void TestAnalysisGraph::graphGeometry_data()
{
    QTest::addColumn<QString>("sex");
    QTest::addColumn<QSize>("windowSize");
    QTest::newRow("men, window as opened") << QStringLiteral("Male") << QSize();
    QTest::newRow("women, window enlarged") << QStringLiteral("Female") << QSize(1500, 1100);
}

// Walks from each ellipse's centre along its axes, as painted, to the first
// pixel in the ellipse's colour; through the widget's mapping back in data
// space, that is the core's semi-axis, to a pixel or two of the pen.
void TestAnalysisGraph::graphGeometry()
{
    QFETCH(QString, sex);
    QFETCH(QSize, windowSize);
    type({sex, QString(), QString(), QString()});
    if (windowSize.isValid()) {
        const QSize before = graph()->size();
        m_window->resize(windowSize);
        QTRY_VERIFY(graph()->width() > before.width() && graph()->height() > before.height());
    }
    const QImage image = graph()->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const QTransform toPixel = graph()->mapping();
    const analysis::BivaReference reference =
        *analysis::builtInReference(analysis::defaultReferenceName());
    const auto ellipses = analysis::toleranceEllipses(reference.group(*analysis::sexFromText(sex)));
    QCOMPARE(graph()->scene().ellipses->at(2).semiMajor, ellipses[2].semiMajor);

    for (std::size_t i = 0; i < ellipses.size(); ++i) {
        const analysis::Ellipse &e = ellipses[i];
        const QColor colour = bivaplot::ellipseColour(i);
        const double angle = e.angleDegrees * M_PI / 180.0;
        const QPointF major(std::cos(angle), std::sin(angle));
        const QPointF minor(-std::sin(angle), std::cos(angle));
        const QPointF centre(e.centreRh, e.centreXch);
        for (const auto &[direction, semiAxis] :
             {std::pair{major, e.semiMajor}, std::pair{-major, e.semiMajor},
              std::pair{minor, e.semiMinor}, std::pair{-minor, e.semiMinor}}) {
            std::optional<double> hit;
            for (double t = 0; t < semiAxis * 1.5 && !hit; t += semiAxis / 2000.0) {
                const QPoint at = (toPixel.map(centre + direction * t) * ratio).toPoint();
                if (!image.rect().contains(at))
                    break;
                const QColor seen = image.pixelColor(at);
                if (std::abs(seen.red() - colour.red()) < 50 &&
                    std::abs(seen.green() - colour.green()) < 50 &&
                    std::abs(seen.blue() - colour.blue()) < 50)
                    hit = t;
            }
            QVERIFY2(hit, qPrintable(QStringLiteral("ellipse %1 not found").arg(i)));
            const double painted = QLineF(toPixel.map(centre + direction * *hit),
                                          toPixel.map(centre + direction * semiAxis))
                                       .length();
            QVERIFY2(painted <= 2.5,
                     qPrintable(QStringLiteral("ellipse %1: %2 px off").arg(i).arg(painted)));
        }
    }
}

void TestAnalysisGraph::exportGraphAsPng_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("written") << QString();
    QTest::newRow("folder not writable") << QStringLiteral("/proc");
}

// The graph's context menu exports it as the report and the screen draw it.
void TestAnalysisGraph::exportGraphAsPng()
{
    QFETCH(QString, folder);
    if (folder.isEmpty())
        folder = m_dir.path();
    type({QStringLiteral("Male"), QStringLiteral("40"), QStringLiteral("175"),
          QStringLiteral("70")});
    measure(manAt500);
    const QString path = QDir(folder).filePath(QStringLiteral("graph.png"));
    const FileDialogAnswerer dialog(path);
    const MessageBoxAnswerer boxes;
    graph()->setFocus();
    const QPoint at = graph()->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, at, graph()->mapToGlobal(at));
    QApplication::sendEvent(graph(), &event);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QAction *exportPng = menu->findChild<QAction *>(QStringLiteral("actExportGraph"));
    QVERIFY(exportPng);
    QCOMPARE(exportPng->text(), QStringLiteral("&Export graph as PNG…"));
    menu->close();
    exportPng->trigger();
    QCOMPARE(dialog.suggested().size(), 1);
    if (folder != m_dir.path()) {
        QCOMPARE(boxes.shown().size(), 1);
        const QStringList lines = boxes.shown().first().text.split(u'\n');
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.at(0), QStringLiteral("Die Grafik konnte nicht gespeichert werden!"));
        QCOMPARE(lines.at(2), QDir::toNativeSeparators(path) + u':');
        QVERIFY(!QFileInfo::exists(path));
        return;
    }
    QCOMPARE(boxes.shown().size(), 0);
    const QImage picture(path);
    QCOMPARE(picture.size(), QSize(1600, 1200));
    // The ellipses and the measurement are in it.
    int outer = 0;
    int point = 0;
    for (int y = 0; y < picture.height(); y += 2) {
        for (int x = 0; x < picture.width(); x += 2) {
            const QRgb pixel = picture.pixel(x, y);
            outer += pixel == bivaplot::ellipseColour(2).rgb();
            point += pixel == QColor(0, 70, 200).rgb();
        }
    }
    QVERIFY2(outer > 100, qPrintable(QString::number(outer)));
    QVERIFY2(point > 20, qPrintable(QString::number(point)));
}

QTEST_MAIN(TestAnalysisGraph)
#include "tst_analysisgraph.moc"
