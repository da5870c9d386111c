/*
 * Holds the widget-free logic behind the communication dialog, which turns its flags and widget
 * readings into rate lists, selections and range verdicts.
 */
#include "gui/CommDlgRules.h"

#include "link/PortOpener.h"

#include <algorithm>

namespace kestra::gui {

RateLists BuildRateLists(bool adapterDriver, bool extended)
{
    RateLists lists;
    // With the adapter driver the first 12 table entries are used, otherwise the first 10, so
    // 1250000 is never used.
    const std::size_t used = adapterDriver ? kRatesWithAdapter : kRatesWithoutAdapter;
    for (std::size_t i = 0; i < used; ++i) {
        // The high list takes every used rate. The baud list takes rates past the tenth only when
        // extended is set, so with the adapter and no extended flag, baud gets 10 entries and high
        // gets 12.
        if (i < kPlainBaudRates || extended) lists.baud.push_back(kRateTable[i]);
        lists.high.push_back(kRateTable[i]);
    }
    return lists;
}

int RateIndex(const std::vector<std::uint32_t>& list, std::uint32_t rate)
{
    const auto it = std::find(list.begin(), list.end(), rate);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

std::uint32_t SelectedRate(const std::vector<std::uint32_t>& list, int index, std::uint32_t previous)
{
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return previous;
    return list[static_cast<std::size_t>(index)];
}

std::string SelectedPort(const std::string& text, const std::string& previous)
{
    // Spaces and tabs are trimmed from both ends, so two spaces, COM3 and a tab give COM3; text
    // that is all blank keeps previous.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return previous;
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

CommField FieldOutOfRange(int latency, int timeout)
{
    // Latency is checked first, so when both values are out of range, Latency is reported.
    if (latency < kMinLatency || latency > kMaxLatency) return CommField::Latency;
    if (timeout < kMinTimeout || timeout > kMaxTimeout) return CommField::Timeout;
    return CommField::None;
}

std::vector<std::string> PortChoices(const std::vector<std::string>& systemPorts)
{
    std::vector<std::string> choices = systemPorts;
    choices.emplace_back(kSimulatedPortPrefix);
    return choices;
}

} // namespace kestra::gui
