/*
 * Thins a long line to a few points per pixel column while keeping its peaks and its breaks. Add
 * sorts valid points into columns by x, and within a column each unbroken stretch is summed up as
 * a Run of its first, lowest, highest and last points. The stretch joined to the previous column
 * stays apart as the lead, and other closed stretches merge into one interior run. FlushColumn
 * writes these out in input order, with gap markers between.
 */
#include "gui/charts/MinMaxDecimation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace kestra::gui::charts {

namespace {

bool IsGap(const ChartPoint& p) { return IsNoData(p.x); }

} // namespace

void CMinMaxDecimator::Run::Add(const ChartPoint& p)
{
    // Only a strictly lower or higher y replaces low or high, so ties keep the earliest point: y
    // 3, 1, 5, 1 gives low at 1 and high at 2.
    if (count == 0) {
        first = low = high = p;
        lowAt = highAt = 0;
    } else {
        if (p.y < low.y) {
            low = p;
            lowAt = count;
        }
        if (p.y > high.y) {
            high = p;
            highAt = count;
        }
    }
    last = p;
    ++count;
}

void CMinMaxDecimator::Run::Merge(const Run& other)
{
    if (other.count == 0) return;
    if (count == 0) {
        *this = other;
        return;
    }
    if (other.low.y < low.y) {
        low = other.low;
        // Positions in other are shifted by count because its points come after this run's.
        lowAt = count + other.lowAt;
    }
    if (other.high.y > high.y) {
        high = other.high;
        highAt = count + other.highAt;
    }
    last = other.last;
    count += other.count;
}

// perUnit_ is columns per x unit, so 100 columns over x 0 to 50 gives 2.
CMinMaxDecimator::CMinMaxDecimator(const PixelColumns& columns, std::vector<ChartPoint>& out)
    : columns_(columns), out_(out), perUnit_(columns.count / (columns.xMax - columns.xMin))
{
    // Without a usable range every point of it falls in one column.
    if (columns_.count < 1 || !std::isfinite(perUnit_) || !(perUnit_ > 0)) {
        columns_.count = std::max(columns_.count, 1);
        perUnit_ = 0.0;
    }
}

int CMinMaxDecimator::Column(double x) const
{
    if (x < columns_.xMin) return -1;
    if (x > columns_.xMax) return columns_.count;
    // Points left of the view share column -1 and points right of it share column count; x exactly
    // at xMax is clamped, so 50 gives 99, not 100.
    return std::min(static_cast<int>((x - columns_.xMin) * perUnit_), columns_.count - 1);
}

void CMinMaxDecimator::Add(double x, double y)
{
    const bool valid = !IsNoData(x) && !IsNoData(y) && std::isfinite(x) && std::isfinite(y);
    if (!valid) {
        // A bad coordinate breaks the line: the open stretch is closed and the column is marked as
        // broken. Before the first point there is nothing to close.
        if (started_) {
            CloseRun();
            gapInColumn_ = true;
        }
        lastWasPoint_ = false;
        return;
    }
    const int column = Column(x);
    if (!started_ || column != column_) {
        if (started_) FlushColumn();
        started_ = true;
        column_ = column;
        // A column's first stretch counts as joined to the column before only when the input just
        // before it was a point.
        connectedIn_ = lastWasPoint_;
        gapInColumn_ = false;
        lead_ = interior_ = open_ = Run{};
        interiorRuns_ = 0;
    }
    open_.Add({x, y});
    lastWasPoint_ = true;
}

void CMinMaxDecimator::CloseRun()
{
    if (open_.count == 0) return;
    // Only the column's first stretch can run on from the column before.
    if (connectedIn_ && !gapInColumn_)
        lead_ = open_;
    else {
        interior_.Merge(open_);
        ++interiorRuns_;
    }
    open_ = Run{};
}

void CMinMaxDecimator::FlushColumn()
{
    // Order per column: lead, a gap if the column broke, the merged interior followed by a gap,
    // then the open stretch, which may carry on.
    Emit(lead_);
    if (gapInColumn_) EmitGap();
    if (interior_.count > 0) {
        Emit(interior_);
        EmitGap();
    }
    // The stretch still open runs on into the next column (or ends the line).
    Emit(open_);
}

void CMinMaxDecimator::Emit(const Run& run)
{
    if (run.count == 0) return;
    std::array<std::pair<std::size_t, ChartPoint>, 4> keep{{
        {0, run.first},
        {run.lowAt, run.low},
        {run.highAt, run.high},
        {run.count - 1, run.last},
    }};
    // Sorting by position restores input order, and skipping equal positions writes a point kept
    // in two roles only once, so a one-point run gives one point.
    std::stable_sort(keep.begin(), keep.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < keep.size(); ++i)
        if (i == 0 || keep[i].first != keep[i - 1].first) EmitPoint(keep[i].second);
}

void CMinMaxDecimator::EmitPoint(const ChartPoint& p)
{
    // Looks back past gap markers to the last real point and clears sorted_ when the new x is
    // smaller.
    for (auto it = out_.rbegin(); it != out_.rend(); ++it) {
        if (IsGap(*it)) continue;
        if (p.x < it->x) sorted_ = false;
        break;
    }
    out_.push_back(p);
}

void CMinMaxDecimator::EmitGap()
{
    if (!out_.empty() && !IsGap(out_.back())) out_.push_back(ChartPoint{});
}

void CMinMaxDecimator::Finish()
{
    if (started_) FlushColumn();
    started_ = false;
    lastWasPoint_ = false;
}

std::vector<ChartPoint> DecimateMinMax(std::span<const ChartPoint> points, const PixelColumns& columns)
{
    if (columns.count < 1 || !(columns.xMax > columns.xMin) || !std::isfinite(columns.xMax - columns.xMin))
        return {points.begin(), points.end()};
    std::vector<ChartPoint> out;
    CMinMaxDecimator decimator(columns, out);
    for (const ChartPoint& p : points) decimator.Add(p.x, p.y);
    decimator.Finish();
    return out;
}

} // namespace kestra::gui::charts
