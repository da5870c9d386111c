// The per-pixel-column reduction of a line: small lines pass unchanged, each
// column keeps its first, lowest, highest and last point, empty points keep
// breaking the line, and points beside the view still lead into it.

#include "gui/charts/MinMaxDecimation.h"

#include <QTest>

#include <algorithm>
#include <cmath>

using namespace kestra::gui::charts;

namespace {

using Line = QList<ChartPoint>;
// An empty point: both coordinates are kNoData, though Describe looks only at x to print it as
// "gap".
const ChartPoint kGap{kNoData, kNoData};

// Prints each point as "x:y" and each point with a no-data x as "gap", joined by single spaces, so
// an empty result prints as the empty string that the "empty" rows expect.
QString Describe(const std::vector<ChartPoint>& points)
{
    QStringList parts;
    for (const ChartPoint& p : points)
        parts << (IsNoData(p.x) ? QStringLiteral("gap") : QStringLiteral("%1:%2").arg(p.x).arg(p.y));
    return parts.join(' ');
}

std::vector<ChartPoint> Reduce(const Line& line, PixelColumns columns)
{
    // The span points straight into the QList's storage without copying the points; it lives only
    // for this call, and the result comes back as a vector.
    return DecimateMinMax(std::span<const ChartPoint>(line.constData(), static_cast<std::size_t>(line.size())),
                          columns);
}

// n points with x = index / n * 100 (so 100 columns of width 1 over [0, 100)).
Line Dense(int n, double (*y)(int))
{
    Line line;
    // With n = 100000, point i sits at x = i / 1000, so x * 1000 rounds back to the index;
    // aSpikeSurvivesAmongManyPoints relies on this mapping.
    for (int i = 0; i < n; ++i) line << ChartPoint{100.0 * i / n, y(i)};
    return line;
}

} // namespace

class MinMaxDecimationTest : public QObject
{
    Q_OBJECT

private slots:
    void table_data()
    {
        QTest::addColumn<Line>("line");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("reduced");
        // Two columns over [0, 2): [0, 1) and [1, 2].
        QTest::newRow("empty") << Line{} << 2 << "";
        QTest::newRow("one point") << Line{{0.5, 7}} << 2 << "0.5:7";
        QTest::newRow("only empty points") << Line{kGap, kGap} << 2 << "";
        QTest::newRow("fewer points than columns, with a gap")
            << Line{{0.1, 1}, {0.3, 2}, kGap, {1.2, 3}, {1.6, 4}} << 100 << "0.1:1 0.3:2 gap 1.2:3 1.6:4";
        // The first column [0, 1) keeps 0:1 (first), 0.2:5 (highest), 0.4:-3 (lowest) and 0.8:2
        // (last); 0.6:0 is dropped, and 1.5:9 is alone in the second column.
        QTest::newRow("first, lowest, highest, last of a column")
            << Line{{0.0, 1}, {0.2, 5}, {0.4, -3}, {0.6, 0}, {0.8, 2}, {1.5, 9}} << 2 << "0:1 0.2:5 0.4:-3 0.8:2 1.5:9";
        QTest::newRow("the lowest first and the highest last keep their order")
            << Line{{0.0, 1}, {0.1, -4}, {0.2, 0}, {0.3, 6}, {0.4, 2}} << 2 << "0:1 0.1:-4 0.3:6 0.4:2";
        QTest::newRow("a flat column keeps its ends") << Line{{0.0, 3}, {0.2, 3}, {0.4, 3}, {0.6, 3}} << 2 << "0:3 0.6:3";
        QTest::newRow("a gap inside a column still breaks the line")
            << Line{{0.0, 1}, {0.2, 2}, {0.3, 9}, kGap, {0.5, 4}, {0.7, 0}, {0.9, 5}} << 2
            << "0:1 0.3:9 gap 0.5:4 0.7:0 0.9:5";
        QTest::newRow("runs of empty points make one break")
            << Line{{0.0, 1}, kGap, kGap, {NAN, 3}, {1.5, 2}} << 2 << "0:1 gap 1.5:2";
        QTest::newRow("stretches between gaps inside a column become one")
            << Line{{-0.5, 0}, {0.0, 1}, kGap, {0.1, 5}, {0.15, 6}, kGap, {0.2, -2}, {0.25, 0}, kGap, {0.27, 3},
                    {0.28, 1}, kGap, {0.3, 1}, {0.4, 2}, {1.5, 3}}
            << 2 << "-0.5:0 0:1 gap 0.1:5 0.15:6 0.2:-2 0.28:1 gap 0.3:1 0.4:2 1.5:3";
        // In one column spanning [0, 2], x = 2.0 is still inside and is that column's last point;
        // 2.5 lies beyond the view and is kept after it.
        QTest::newRow("the range's ends belong to the first and the last column")
            << Line{{0.0, 1}, {0.5, 2}, {1.0, 3}, {1.5, 4}, {2.0, 5}, {2.5, 6}} << 1 << "0:1 2:5 2.5:6";
        QTest::newRow("points beside the view lead into it")
            << Line{{-3, 1}, {-2, 8}, {-1, 2}, {0.5, 0}, {3, 4}, {4, -6}, {5, 7}} << 2
            << "-3:1 -2:8 -1:2 0.5:0 3:4 4:-6 5:7";
        // Left of the view, -5 is first, -4 highest, -3 lowest and -1 last, so only -2:1 drops.
        QTest::newRow("a long stretch beside the view keeps four points")
            << Line{{-5, 0}, {-4, 9}, {-3, -9}, {-2, 1}, {-1, 2}, {0.5, 0}} << 2 << "-5:0 -4:9 -3:-9 -1:2 0.5:0";
    }

    void table()
    {
        QFETCH(Line, line);
        QFETCH(int, columns);
        QFETCH(QString, reduced);
        // The view is fixed at [0, 2]; the column count comes from the row.
        QCOMPARE(Describe(Reduce(line, {0.0, 2.0, columns})), reduced);
    }

    void noColumnsOrNoRangeLeavesTheLine()
    {
        const Line line{{0.0, 1}, {0.1, 2}, {0.2, 3}, {0.3, 4}, {0.4, 5}};
        // Zero columns, and below that an empty range (both ends 2.0), each hand back all five
        // points.
        QCOMPARE(Reduce(line, {0.0, 2.0, 0}).size(), std::size_t(5));
        QCOMPARE(Reduce(line, {2.0, 2.0, 10}).size(), std::size_t(5));
    }

    void aSpikeSurvivesAmongManyPoints()
    {
        // The values 50 and -20 lie far outside the sine's [-1, 1], so they must be their columns'
        // extremes and have to survive the reduction.
        const Line line = Dense(100000, [](int i) { return i == 54321 ? 50.0 : (i == 70001 ? -20.0 : std::sin(i / 500.0)); });
        const std::vector<ChartPoint> out = Reduce(line, {0.0, 100.0, 100});
        // With no gaps, a column keeps at most first, lowest, highest and last: four points each.
        QVERIFY2(out.size() <= 4 * 100, qPrintable(QString::number(out.size())));
        const auto [low, high] = std::minmax_element(out.begin(), out.end(),
                                                     [](const ChartPoint& a, const ChartPoint& b) { return a.y < b.y; });
        QCOMPARE(high->y, 50.0);
        QCOMPARE(high->x, line[54321].x);
        QCOMPARE(low->y, -20.0);
        QCOMPARE(low->x, line[70001].x);
        // Every kept point is one of the line's own, in order.
        QVERIFY(std::is_sorted(out.begin(), out.end(), [](const ChartPoint& a, const ChartPoint& b) { return a.x < b.x; }));
        // Maps each kept x back to its index through the x = i / 1000 spacing, to check that its y
        // is the line's own.
        for (const ChartPoint& p : out) QCOMPARE(p.y, line[static_cast<int>(std::lround(p.x * 1000.0))].y);
    }

    void everyGapAmongManyPointsBreaksTheLine()
    {
        // Every third point empty: the line is broken in every column, and
        // each column still holds a bounded number of points.
        Line line = Dense(90000, [](int i) { return std::cos(i / 300.0); });
        // Starting at index 0, the very first point is a gap; the check on out.front() below
        // covers that leading gap.
        for (int i = 0; i < line.size(); i += 3) line[i] = kGap;
        const std::vector<ChartPoint> out = Reduce(line, {0.0, 100.0, 100});
        QVERIFY2(out.size() <= 12 * 100, qPrintable(QString::number(out.size())));
        std::vector<bool> brokenIn(100, false);
        // Skips the ends; a gap's predecessor, truncated to an integer, names its column, since
        // each column here has width 1.
        for (std::size_t k = 1; k + 1 < out.size(); ++k)
            if (IsNoData(out[k].x)) brokenIn[static_cast<std::size_t>(out[k - 1].x)] = true;
        QVERIFY(std::all_of(brokenIn.begin(), brokenIn.end(), [](bool b) { return b; }));
        QVERIFY(!IsNoData(out.front().x));
    }

    void aSingleGapSplitsTheLineAtItsPlace()
    {
        Line line = Dense(50000, [](int i) { return static_cast<double>(i % 7); });
        // Index 25003 sits at x = 50.006, so the kept points on either side must be exactly its
        // neighbours 25002 and 25004.
        line[25003] = kGap;
        const std::vector<ChartPoint> out = Reduce(line, {0.0, 100.0, 100});
        const auto gap = std::find_if(out.begin(), out.end(), [](const ChartPoint& p) { return IsNoData(p.x); });
        QVERIFY(gap != out.end() && gap != out.begin() && gap + 1 != out.end());
        QCOMPARE((gap - 1)->x, line[25002].x);
        QCOMPARE((gap + 1)->x, line[25004].x);
        QCOMPARE(std::count_if(out.begin(), out.end(), [](const ChartPoint& p) { return IsNoData(p.x); }), 1);
    }

    void streamingMatchesTheWholeAndReportsOrder()
    {
        // 0.3 arrives after 1.5, so the input is not sorted in x; the streamed result must still
        // equal Reduce's, and Sorted() reports false.
        const Line line{{0.0, 1}, {0.2, 5}, {0.4, -3}, {1.5, 9}, {0.3, 2}};
        std::vector<ChartPoint> out;
        CMinMaxDecimator decimator({0.0, 2.0, 2}, out);
        for (const ChartPoint& p : line) decimator.Add(p.x, p.y);
        // Finish runs before out is compared.
        decimator.Finish();
        QCOMPARE(Describe(out), Describe(Reduce(line, {0.0, 2.0, 2})));
        QVERIFY(!decimator.Sorted());
    }
};

QTEST_APPLESS_MAIN(MinMaxDecimationTest)
#include "MinMaxDecimationTest.moc"
