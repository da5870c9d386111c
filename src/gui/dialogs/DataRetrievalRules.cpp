/*
 * Pure rules for the retrieval window. They decide which controls are enabled from the current
 * choices, what the dump fields hold when "All" is switched, and which typed number, if any, is
 * unusable. CheckRetrievalNumbers tests max size first, then offset, then amount.
 */
#include "gui/dialogs/DataRetrievalRules.h"

#include "gui/dialogs/DataRetrievalDlgTexts.h"

#include <cmath>

namespace kestra::gui {

namespace {
// The amount shown again when "All" is switched off.
constexpr double kDefaultAmountKb = 100;
// The recorder's addresses are 32-bit: nothing beyond is reachable.
constexpr double kLargestKb = 4294967296.0 / 1024;
constexpr double kLargestPartMb = 1048576; // a terabyte: more than any recorder holds
} // namespace

RetrievalEnables RetrievalControlRules(const RetrievalChoices& c)
{
    RetrievalEnables e;
    e.maxSize = c.split;
    e.dump = !c.cardRecorder;
    const bool dump = c.dump && !c.cardRecorder;
    e.all = dump;
    e.includeFat = dump && !c.all;
    e.amount = dump && !c.all;
    e.offset = dump && !c.all;
    e.offsetReadOnly = c.includeFat;
    e.list = !dump;
    // While a transfer runs, every control is disabled. Only offsetReadOnly keeps its computed
    // value, so the offset field's look does not change.
    if (c.busy) e = RetrievalEnables{false, false, false, false, false, false, e.offsetReadOnly, false, false, false};
    return e;
}

DumpFields DumpFieldsForAll(bool allOn, std::uint64_t capacityBytes)
{
    if (!allOn) return {kDefaultAmountKb, 0, false};
    // Integer division drops the remainder: 1500 bytes gives 1 kB. The offset goes back to 0 and
    // "Include FAT" is set.
    return {static_cast<double>(capacityBytes / 1024), 0, true};
}

std::optional<std::string> CheckRetrievalNumbers(const RetrievalNumbers& n, bool split, bool dump)
{
    auto usable = [](const std::optional<double>& v, double low, double high, bool lowIncluded) {
        // The offset may be exactly 0, but the amount and max size must be above 0; NaN and
        // infinity always fail.
        return v && std::isfinite(*v) && (lowIncluded ? *v >= low : *v > low) && *v <= high;
    };
    // Max size only matters when a listed file is split, not when memory is dumped.
    if (split && !dump && !usable(n.maxSizeMb, 0, kLargestPartMb, false)) return std::string(RetrievalBadMaxSize);
    if (dump && !usable(n.offsetKb, 0, kLargestKb, true)) return std::string(RetrievalBadOffset);
    if (dump && !usable(n.amountKb, 0, kLargestKb, false)) return std::string(RetrievalBadAmount);
    return std::nullopt;
}

} // namespace kestra::gui
