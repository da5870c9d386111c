#pragma once
// The points of one chart subset in fixed storage: written by index (a sweep
// or a profile) or appended (the oldest point drops out once the store is
// full), so a chart's memory is set by its point count and never grows.

#include <cstddef>
#include <span>
#include <vector>

namespace kestra::gui::charts {

// The value that marks an empty point; such points are drawn as gaps.
inline constexpr double kNoData = -99999.0;

inline bool IsNoData(double v) { return v == kNoData; }

struct ChartPoint {
    double x = kNoData;
    double y = kNoData;
};

class CPointStore
{
public:
    // Empties the store and fixes its capacity (at least 1).
    void Reset(std::size_t capacity);
    // Every slot in use becomes empty; the capacity stays.
    void Clear();

    std::size_t Capacity() const { return slots_.size(); }
    // Slots in use: the highest written index + 1, or the appended count.
    std::size_t Size() const { return size_; }

    // Writes slot `index` (counted from the oldest point); slots between the
    // old size and `index` become empty. An index beyond the capacity is ignored.
    void Set(std::size_t index, double x, double y);
    void Append(double x, double y);
    ChartPoint At(std::size_t index) const;
    // The slots in use, oldest first: at most two pieces of the ring.
    std::span<const ChartPoint> Older() const;
    std::span<const ChartPoint> Newer() const;

private:
    std::size_t Physical(std::size_t index) const { return (head_ + index) % slots_.size(); }

    std::vector<ChartPoint> slots_{ChartPoint{}};
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

} // namespace kestra::gui::charts
