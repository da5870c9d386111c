/*
 * Keeps one subset's points in a fixed ring. head_ is the slot of the oldest point, Physical maps
 * a logical index (oldest first) to its slot, and size_ counts the slots in use. Once the ring is
 * full, Append overwrites the oldest slot and moves head_ on by one.
 */
#include "gui/charts/PointStore.h"

#include <algorithm>

namespace kestra::gui::charts {

void CPointStore::Reset(std::size_t capacity)
{
    slots_.assign(std::max<std::size_t>(capacity, 1), ChartPoint{});
    head_ = 0;
    size_ = 0;
}

void CPointStore::Clear()
{
    std::fill(slots_.begin(), slots_.end(), ChartPoint{});
    head_ = 0;
    size_ = 0;
}

void CPointStore::Set(std::size_t index, double x, double y)
{
    if (index >= slots_.size()) return;
    for (std::size_t i = size_; i < index; ++i) slots_[Physical(i)] = ChartPoint{};
    slots_[Physical(index)] = ChartPoint{x, y};
    size_ = std::max(size_, index + 1);
}

void CPointStore::Append(double x, double y)
{
    if (size_ < slots_.size()) {
        slots_[Physical(size_)] = ChartPoint{x, y};
        ++size_;
        return;
    }
    slots_[head_] = ChartPoint{x, y};
    head_ = (head_ + 1) % slots_.size();
}

ChartPoint CPointStore::At(std::size_t index) const
{
    if (index >= size_) return ChartPoint{};
    return slots_[Physical(index)];
}

std::span<const ChartPoint> CPointStore::Older() const
{
    // The first piece runs from head_ to the end of the vector, and Newer is the rest from slot 0.
    // For example, capacity 5, head_ 3 and size 5 give Older slots 3–4 and Newer slots 0–2.
    const std::size_t n = std::min(size_, slots_.size() - head_);
    return {slots_.data() + head_, n};
}

std::span<const ChartPoint> CPointStore::Newer() const { return {slots_.data(), size_ - Older().size()}; }

} // namespace kestra::gui::charts
