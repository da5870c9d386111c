// The chart adapter: subsets on both axes, manual scaling with zoom and undo,
// empty points drawn as gaps, partial redraws, flat point storage and the
// exports.

#include "gui/charts/Chart.h"
#include "gui/charts/ChartExport.h"

#include <QFile>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace kestra::gui::charts;

namespace {

using Points = std::vector<std::pair<double, double>>;

// Gap markers compare as "nan" so that tables can state them.
QString Describe(const Points& points)
{
    // Exercises CChart on its own: subset labels, axes and colours; the x range and the two y
    // ranges; and how stored points become the plotted line. That covers empty points as breaks,
    // partial redraws, appends that drop the oldest point and per-column reduction of long lines.
    // It also covers zoom by left-drag with undo, the appearance record, and CSV, PNG and SVG
    // export. Describe turns a plotted line into text such as "0:1 0:nan 2:3", so a data table can
    // state the expected line. Drag sends press, move and release straight to a widget, so a zoom
    // rectangle or a right-click happens without a real pointer.
    QStringList parts;
    for (const auto& [x, y] : points)
        parts << QStringLiteral("%1:%2").arg(x).arg(std::isnan(y) ? QStringLiteral("nan") : QString::number(y));
    return parts.join(' ');
}

void Drag(QWidget* target, QPoint from, QPoint to, Qt::MouseButton button)
{
    // The press and release carry the button itself; the move carries it only in the held-buttons
    // mask, as a real drag does. sendEvent delivers each event at once, so the drag is complete
    // when Drag returns.
    QMouseEvent press(QEvent::MouseButtonPress, from, target->mapToGlobal(from), button, button, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent move(QEvent::MouseMove, to, target->mapToGlobal(to), Qt::NoButton, button, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, target->mapToGlobal(to), button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

} // namespace

class ChartTest : public QObject
{
    Q_OBJECT

private slots:
    void subsetsGoToTheirAxes()
    {
        CChart chart;
        chart.SetSubsetCount(6);
        QCOMPARE(chart.SubsetCount(), 6);
        chart.SetSubsetLabel(0, "dVelX");
        // Subsets 0 to 2 keep the default left axis, and 3 to 5 go right.
        for (int i = 3; i < 6; ++i) chart.SetSubsetAxis(i, Axis::Right);
        chart.SetSubsetColor(4, QColor(0xFF0000));
        chart.SetYRange(Axis::Left, -2, 2);
        chart.SetYRange(Axis::Right, -180, 180);
        QCOMPARE(chart.SubsetLabel(0), QStringLiteral("dVelX"));
        QCOMPARE(chart.SubsetAxis(2), Axis::Left);
        QCOMPARE(chart.SubsetAxis(3), Axis::Right);
        QCOMPARE(chart.SubsetColor(4), QColor(0xFF0000));
        QCOMPARE(chart.YRange(Axis::Left), (AxisRange{-2, 2}));
        QCOMPARE(chart.YRange(Axis::Right), (AxisRange{-180, 180}));

        chart.resize(600, 400);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        // The pointer beside the left axis picks it; elsewhere the last axis shown.
        QCOMPARE(chart.AxisAt(QPoint(2, 200)), Axis::Left);
        QCOMPARE(chart.AxisAt(QPoint(300, 200)), Axis::Right);
        chart.SetSubsetCount(1);
        QCOMPARE(chart.AxisAt(QPoint(300, 200)), Axis::Left);
    }

    void gapsAndPartialRedraws_data()
    {
        QTest::addColumn<QList<double>>("ys"); // one y per index; x = index
        QTest::addColumn<QString>("plotted");
        // In every row an empty point also gets x = kNoData, as the test body does.
        const double e = kNoData;
        QTest::newRow("all points") << QList<double>{1, 2, 3} << "0:1 1:2 2:3";
        // A break is one marker carrying the x of the last drawn point, so {1, e, 3} plots 0:1,
        // then 0:nan, then 2:3.
        QTest::newRow("one empty point breaks the line") << QList<double>{1, e, 3} << "0:1 0:nan 2:3";
        QTest::newRow("a run of empty points gives one break") << QList<double>{1, e, e, e, 5} << "0:1 0:nan 4:5";
        // A leading empty point adds nothing, but a trailing one still gives a marker after 1:2.
        QTest::newRow("leading and trailing empties draw nothing")
            << QList<double>{e, 2, e} << "1:2 1:nan";
        QTest::newRow("empty chart") << QList<double>{e, e} << "";
    }

    void gapsAndPartialRedraws()
    {
        QFETCH(QList<double>, ys);
        QFETCH(QString, plotted);
        // The same points drawn at once, and one by one through partial redraws.
        CChart whole, partial;
        for (CChart* chart : {&whole, &partial}) {
            chart->SetSubsetCount(1);
            chart->SetPointCount(10);
        }
        for (int i = 0; i < ys.size(); ++i) {
            const double x = ys[i] == kNoData ? kNoData : i;
            whole.SetPoint(0, i, x, ys[i]);
            partial.SetPoint(0, i, x, ys[i]);
            // A one-point redraw after each point must build the same line as one full Redraw.
            partial.RedrawPoints(i, 1);
        }
        whole.Redraw();
        QCOMPARE(Describe(whole.PlottedPoints(0)), plotted);
        QCOMPARE(Describe(partial.PlottedPoints(0)), plotted);
    }

    void rewritingDrawnPointsReplotsThem()
    {
        CChart chart;
        chart.SetSubsetCount(2);
        chart.SetPointCount(4);
        for (int i = 0; i < 3; ++i) chart.SetPoint(0, i, i, 10 + i);
        chart.RedrawPoints(0, 3);
        // A sweep restarts: point 0 again, the rest emptied.
        chart.ClearPoints();
        chart.SetPoint(0, 0, 0, 99);
        chart.RedrawPoints(0, 1);
        QCOMPARE(Describe(chart.PlottedPoints(0)), QStringLiteral("0:99"));
        QCOMPARE(chart.PlottedPoints(1).size(), std::size_t{0});
        // Beyond the point count nothing is stored.
        chart.SetPoint(0, 4, 4, 1);
        QCOMPARE(chart.StoredPoints(0), std::size_t{1});
    }

    void appendedPointsKeepTheNewest()
    {
        CChart chart;
        chart.SetSubsetCount(1);
        chart.SetPointCount(3);
        // Five appends into room for three keep the last three (x 2, 3 and 4), so stored index 0
        // then holds x 2.
        for (int i = 0; i < 5; ++i) chart.AppendPoint(0, i, i * 10);
        chart.Redraw();
        QCOMPARE(chart.StoredPoints(0), std::size_t{3});
        QCOMPARE(Describe(chart.PlottedPoints(0)), QStringLiteral("2:20 3:30 4:40"));
        QCOMPARE(chart.Point(0, 0).x, 2.0);
    }

    void zoomAndUndoZoom()
    {
        CChart chart;
        chart.SetSubsetCount(2);
        chart.SetSubsetAxis(1, Axis::Right);
        // These are the ranges UndoZoom must restore exactly.
        chart.SetXRange(0, 10);
        chart.SetYRange(Axis::Left, -5, 5);
        chart.SetYRange(Axis::Right, 0, 100);
        chart.resize(600, 400);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        QSignalSpy zoomed(&chart, &CChart::Zoomed);
        QSignalSpy rightClicked(&chart, &CChart::RightClicked);

        // The first child widget is the plot area that receives the mouse events.
        auto* plot = chart.findChild<QWidget*>();
        QVERIFY(plot);
        // A left-drag from (200,150) to (350,250) draws the zoom rectangle, and all three ranges
        // narrow.
        Drag(plot, QPoint(200, 150), QPoint(350, 250), Qt::LeftButton);
        QVERIFY(zoomed.wait(1000));
        const AxisRange x = chart.XRange();
        QVERIFY(x.min > 0 && x.max < 10 && x.min < x.max);
        QVERIFY(chart.YRange(Axis::Left).max < 5);
        QVERIFY(chart.YRange(Axis::Right).max < 100);

        chart.UndoZoom();
        QCOMPARE(chart.XRange(), (AxisRange{0, 10}));
        QCOMPARE(chart.YRange(Axis::Left), (AxisRange{-5, 5}));
        QCOMPARE(chart.YRange(Axis::Right), (AxisRange{0, 100}));

        // A right press and release at one point counts as a right-click and must not zoom.
        Drag(plot, QPoint(300, 200), QPoint(300, 200), Qt::RightButton);
        QCOMPARE(rightClicked.count(), 1);
        QCOMPARE(zoomed.count(), 1);
    }

    void longLinesAreReducedPerPixelColumn()
    {
        CChart chart;
        chart.SetSubsetCount(1);
        // Room for 100000 points, with 90000 written first. x is i/100, so it runs from 0 to
        // 899.99, inside the x range 0 to 1000.
        const std::size_t n = 100000;
        chart.SetPointCount(n);
        chart.SetXRange(0, 1000);
        chart.SetYRange(Axis::Left, -2, 60);
        chart.resize(600, 400);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        // The sine stays within ±1, so the spikes of -1.5 at 12345 and 55 at 43210 are the
        // extremes a reduced line must keep.
        auto y = [](std::size_t i) { return i == 43210 ? 55.0 : (i == 12345 ? -1.5 : std::sin(i / 700.0)); };
        const std::size_t written = 90000;
        for (std::size_t i = 0; i < written; ++i)
            chart.SetPoint(0, i, i / 100.0, i >= 60000 && i < 60010 ? kNoData : y(i));
        chart.Redraw();

        auto validRange = [](const Points& points) {
            double low = INFINITY, high = -INFINITY;
            for (const auto& [x, v] : points)
                if (!std::isnan(v)) low = std::min(low, v), high = std::max(high, v);
            return std::pair{low, high};
        };
        const int columns = chart.VisibleColumns().count;
        QVERIFY(columns >= chart.PlotWidth() && chart.PlotWidth() > 100);
        const Points whole = chart.PlottedPoints(0);
        // Reduced means under five plotted points per pixel column, far fewer than the 89990 valid
        // points written.
        QVERIFY2(whole.size() < 5 * static_cast<std::size_t>(columns), qPrintable(QString::number(whole.size())));
        QCOMPARE(validRange(whole), (std::pair{-1.5, 55.0}));
        // The empty points still break the line between their neighbours.
        const auto gap = std::find_if(whole.begin(), whole.end(), [](const auto& p) { return std::isnan(p.second); });
        QVERIFY(gap != whole.end() && gap + 1 != whole.end());
        // The marker takes x 599.99 from index 59999, and the line resumes at 600.1, index 60010.
        QCOMPARE(gap->first, 599.99);
        QCOMPARE((gap + 1)->first, 600.1);

        // New points: reduced again, their peak kept.
        for (std::size_t i = written; i < n; ++i) chart.SetPoint(0, i, i / 100.0, i == 95000 ? 58.0 : y(i));
        chart.RedrawPoints(written, n - written);
        const Points more = chart.PlottedPoints(0);
        QVERIFY(more.size() < 5 * static_cast<std::size_t>(columns));
        QCOMPARE(validRange(more), (std::pair{-1.5, 58.0}));

        // A zoom shows the narrower range in finer detail; undo returns to the whole.
        auto inside = [](const Points& points, AxisRange r) {
            return std::count_if(points.begin(), points.end(),
                                 [r](const auto& p) { return p.first >= r.min && p.first <= r.max; });
        };
        QSignalSpy zoomed(&chart, &CChart::Zoomed);
        // A 50-pixel-wide drag, so the zoomed view must be under 200 x units wide.
        Drag(chart.findChild<QWidget*>(), QPoint(250, 150), QPoint(300, 250), Qt::LeftButton);
        QVERIFY(zoomed.wait(1000));
        const AxisRange view = chart.XRange();
        QVERIFY(view.max - view.min < 200);
        // Polled because the finer line may be drawn later. The view must hold more than twice the
        // points it held unzoomed.
        QTRY_VERIFY(inside(chart.PlottedPoints(0), view) > 2 * inside(more, view));
        QVERIFY(chart.PlottedPoints(0).size() < 5 * static_cast<std::size_t>(columns));
        chart.UndoZoom();
        QTRY_COMPARE(Describe(chart.PlottedPoints(0)), Describe(more));

        // The export holds every raw point, not the reduced line.
        QTemporaryDir dir;
        const QString path = dir.filePath("points.csv");
        QVERIFY(chart.ExportCsv(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Every written point except the ten empty ones gives a line, plus the header: 1 + 100000
        // - 10 = 99991 newlines.
        QCOMPARE(file.readAll().count('\n'), qsizetype(1 + n - 10));
    }

    void customizationDialogAppliesItsValues()
    {
        CChart chart;
        chart.SetTitle("Velocity");
        chart.SetYRange(Axis::Left, -1, 1);
        // Appearance returns a record that is edited here and given back through ApplyAppearance.
        ChartAppearance a = chart.Appearance();
        QCOMPARE(a.title, QStringLiteral("Velocity"));
        a.title = "Speed";
        a.yLeft = {-3, 4};
        a.grid = false;
        chart.ApplyAppearance(a);
        QCOMPARE(chart.Title(), QStringLiteral("Speed"));
        QCOMPARE(chart.YRange(Axis::Left), (AxisRange{-3, 4}));
        QCOMPARE(chart.Appearance().grid, false);
    }

    void csvIsLocaleIndependent()
    {
        // The German locale writes decimals with a comma, yet the CSV must still write 0.5 and
        // 1.25 with points. The default goes back to C afterwards.
        QLocale::setDefault(QLocale(QLocale::German));
        CChart chart;
        chart.SetSubsetCount(2);
        chart.SetSubsetLabel(0, "Beam 1");
        // Subset 1 holds only an empty point, which writes no row, so this label never appears.
        // Point 1 of subset 0 is never set and writes no row either. Rows end in CR LF after the
        // header.
        chart.SetSubsetLabel(1, "a,b");
        chart.SetPointCount(3);
        chart.SetPoint(0, 0, 0.5, 1.25);
        chart.SetPoint(0, 2, 1.5, -2);
        chart.SetPoint(1, 0, 0, kNoData);
        QTemporaryDir dir;
        const QString path = dir.filePath("points.csv");
        // The two zeros are width and height, unused for CSV; the PNG call below passes 320 by
        // 200.
        QVERIFY(chart.Export({ExportFormat::Csv, path, 0, 0}));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()),
                 QStringLiteral("subset,x,y\r\nBeam 1,0.5,1.25\r\nBeam 1,1.5,-2\r\n"));
        QLocale::setDefault(QLocale::c());

        QString error;
        // The folder does not exist, so the export fails and the error text names it.
        QVERIFY(!chart.Export({ExportFormat::Csv, dir.filePath("missing/points.csv"), 0, 0}, &error));
        QVERIFY(error.contains("missing"));
    }

    void imagesAreWritten()
    {
        CChart chart;
        chart.SetSubsetCount(1);
        chart.SetPointCount(2);
        chart.SetPoint(0, 0, 0, 0);
        chart.SetPoint(0, 1, 1, 1);
        chart.Redraw();
        QTemporaryDir dir;
        QVERIFY(chart.Export({ExportFormat::Png, dir.filePath("c.png"), 320, 200}));
        QCOMPARE(QImage(dir.filePath("c.png")).size(), QSize(320, 200));
        // SVG is checked only where SvgAvailable reports it.
        if (SvgAvailable()) {
            QVERIFY(chart.Export({ExportFormat::Svg, dir.filePath("c.svg"), 320, 200}));
            QFile svg(dir.filePath("c.svg"));
            QVERIFY(svg.open(QIODevice::ReadOnly));
            QVERIFY(svg.readAll().contains("<svg"));
        }
    }
};

QTEST_MAIN(ChartTest)
#include "ChartTest.moc"
