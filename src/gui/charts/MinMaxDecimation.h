#pragma once
// Reduction of a long line to what one pixel column can show: per column the
// first, lowest, highest and last point of each stretch of the line, so the
// plotted line looks the same while the plotting library is handed a few
// points per column instead of an hour of samples. Empty points keep breaking
// the line. Pure: no plotting library, no Qt.

#include "gui/charts/PointStore.h"

#include <cstddef>
#include <span>
#include <vector>

namespace kestra::gui::charts {

// The visible x range split into `count` equal columns (one per pixel).
struct PixelColumns {
    double xMin = 0.0;
    double xMax = 1.0;
    int count = 0;
};

// Takes the points of a line in drawing order and writes the reduced line to
// `out`: valid points as they were, and one empty point (kNoData, kNoData)
// wherever the line breaks. Points left or right of the range share one
// column on each side, so the line still enters and leaves the view.
//
// Within one column a stretch that runs on from the column before (or into
// the next) keeps its first, lowest, highest and last point; stretches that
// start and end inside the column, between empty points, are kept as one such
// stretch (they all fall on the same pixel column).
class CMinMaxDecimator
{
public:
    CMinMaxDecimator(const PixelColumns& columns, std::vector<ChartPoint>& out);

    // An empty point: kNoData in x or y, or a value that is not finite.
    void Add(double x, double y);
    void Finish();
    // True while every valid point written so far has an x no lower than the one before.
    bool Sorted() const { return sorted_; }

private:
    struct Run {
        std::size_t count = 0;
        ChartPoint first, low, high, last;
        std::size_t lowAt = 0, highAt = 0; // order within the run
        void Add(const ChartPoint& p);
        void Merge(const Run& other);
    };

    int Column(double x) const;
    void CloseRun();
    void FlushColumn();
    void Emit(const Run& run);
    void EmitPoint(const ChartPoint& p);
    void EmitGap();

    PixelColumns columns_;
    std::vector<ChartPoint>& out_;
    double perUnit_; // columns per x unit
    bool sorted_ = true;
    bool started_ = false;     // a column is open
    int column_ = 0;
    bool connectedIn_ = false; // the open column's first stretch runs on from the column before
    bool lastWasPoint_ = false;
    bool gapInColumn_ = false;
    Run lead_, interior_, open_;
    std::size_t interiorRuns_ = 0;
};

// The whole reduction at once. Without columns (count < 1) or with an empty
// range the points come back as given.
std::vector<ChartPoint> DecimateMinMax(std::span<const ChartPoint> points, const PixelColumns& columns);

} // namespace kestra::gui::charts
