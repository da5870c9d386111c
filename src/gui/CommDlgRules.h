#pragma once
// The rules of the serial port dialog, apart from its widgets: which rates
// each list offers, what a selection means on OK, and the ranges of the two
// numbers.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestra::gui {

// The rate table; the last entry is never offered.
inline constexpr std::array<std::uint32_t, 13> kRateTable{300,   600,   1200,   2400,    4800,    9600,   19200,
                                                         38400, 57600, 115200, 600000, 1200000, 1250000};
inline constexpr std::size_t kRatesWithoutAdapter = 10; // up to 115200
inline constexpr std::size_t kRatesWithAdapter = 12;    // up to 1200000
inline constexpr std::size_t kPlainBaudRates = 10;      // the baud-rate list without the "x" switch

inline constexpr int kMinLatency = 1, kMaxLatency = 255;
inline constexpr int kMinTimeout = 1, kMaxTimeout = 3600;

// The values the dialog edits.
struct CommValues {
    std::string port;
    std::uint32_t baudRate = 19200;
    std::uint32_t highBaudRate = 115200;
    bool locked = false;   // collecting or the link busy: port and rates fixed
    bool hardBreak = true; // break method 0
    int latency = 8;
    int timeout = 1;
    bool baudSearch = true;
    bool sdCard = false;   // passes through
    bool rtsEnable = false; // passes through
};

struct RateLists {
    std::vector<std::uint32_t> baud;
    std::vector<std::uint32_t> high;
};

RateLists BuildRateLists(bool adapterDriver, bool extended);
// The list position of `rate`, or -1 (no selection).
int RateIndex(const std::vector<std::uint32_t>& list, std::uint32_t rate);
// The rate at `index`, or `previous` without a selection.
std::uint32_t SelectedRate(const std::vector<std::uint32_t>& list, int index, std::uint32_t previous);
// The port on OK: the chosen or typed name, or `previous` when there is none.
std::string SelectedPort(const std::string& text, const std::string& previous);

enum class CommField { None, Latency, Timeout };
// The first number out of range, checked when the dialog closes with OK.
CommField FieldOutOfRange(int latency, int timeout);

// The port list: the system's serial ports, then the simulated instrument.
std::vector<std::string> PortChoices(const std::vector<std::string>& systemPorts);

} // namespace kestra::gui
