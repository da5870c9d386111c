#pragma once
// The link's own timing and limits around the instrument protocol: how long
// it waits, what it tries, in what order. The instrument's values (command
// letters, reply lengths, codes) are in ProtocolConstants.h.

#include <array>
#include <cstddef>
#include <cstdint>

namespace kestra::commdef {

// No valid answer to the state inquiry yet.
inline constexpr std::int16_t kModeUnknown = -1;
inline constexpr std::uint16_t kHighestModeCode = 5;

// Every byte of an exchange is kept up to this many; more are only counted.
inline constexpr std::size_t kReplyBufferBytes = 8192;

// Break methods.
inline constexpr int kBreakLine = 0;
inline constexpr int kBreakSoft = 1;
inline constexpr int kBreakSoftThenLine = 2;

inline constexpr std::uint32_t kDefaultCommandTimeoutMs = 1000;
inline constexpr std::uint32_t kDefaultLineBreakMs = 500;
// Reply transfer allowance: ten times the nominal ten bits per byte.
inline constexpr std::uint32_t kTransferAllowance = 100000;
// The state inquiry goes out as two single bytes this far apart.
inline constexpr std::uint32_t kSplitCommandGapMs = 50;
// Soft break: pause after the filler is 100000 / baud + this.
inline constexpr std::uint32_t kSoftBreakPauseMs = 100;
// Break reply wait: 1000000 / baud + time-out base + this.
inline constexpr std::uint32_t kBreakReplyExtraMs = 2000;
// Between a soft and a line break (break method 2).
inline constexpr std::uint32_t kSoftToLineBreakMs = 500;
inline constexpr std::uint32_t kWakeSettleMs = 1000;
inline constexpr std::uint32_t kCommandModeSettleMs = 1000;
inline constexpr std::uint32_t kModeCommandExtraMs = 1000; // "MC"
inline constexpr std::uint32_t kDataRetrievalStateExtraMs = 2000;
inline constexpr int kModeChangeRounds = 3;

// Baud search.
inline constexpr std::array<std::int32_t, 12> kSearchRates{1200000, 600000, 9600, 115200, 38400, 19200,
                                                           57600,   4800,   2400, 1200,   600,   300};
// Without the USB adapter's driver the search starts here (9600).
inline constexpr std::size_t kSearchStartWithoutAdapter = 2;
inline constexpr std::uint32_t kSearchTimeoutMs = 100;
inline constexpr std::uint32_t kDrainPollMs = 100;
inline constexpr std::uint32_t kDrainLimitMs = 2000;
inline constexpr int kProgressPerPass = 12;
// Rates at which the found instrument's break is not checked.
inline constexpr std::array<std::int32_t, 3> kUncheckedBreakRates{600000, 1200000, 1250000};
inline constexpr std::uint32_t kBeforeBaudCommandMs = 200;
inline constexpr std::uint32_t kAfterBaudCommandMs = 1000;
inline constexpr std::uint32_t kStartExtraMs = 2000; // "ST" and the other start commands

// Operation time-outs on top of the base.
inline constexpr std::uint32_t kReadExtraMs = 1000;  // "ID", "RP", "GA", "GP", "GH", "GT", "GC"
inline constexpr std::uint32_t kGetClockExtraMs = 1500;
inline constexpr std::uint32_t kSetClockExtraMs = 2000;
// Card recorders format a file before they answer a start.
inline constexpr std::uint32_t kCardStartExtraMs = 120000;
inline constexpr std::uint32_t kBeforeWriteConfigMs = 10;
inline constexpr std::uint32_t kBeforeIdentificationMs = 500;
inline constexpr std::uint32_t kDefaultsNoticeMs = 1000;
inline constexpr std::uint32_t kCalibrationStartMs = 4000;

// Clock read: the instrument sampled its clock this long before the reply
// was complete, in seconds: 80 / baud + this.
inline constexpr double kClockSampleLatencyS = 0.000412;

// The worker of the instrument link wakes on the record sync byte.
inline constexpr std::uint8_t kStreamEventMode = 2;
inline constexpr std::uint32_t kStreamReadWaitMs = 1000;

// Identification of an instrument that was never given one.
inline constexpr const char* kBlankIdentification = "XXX XXXX";

inline constexpr std::int16_t kPressOffsetFailed = static_cast<std::int16_t>(0x8000);

// Firmware versions that gate behaviour.
inline constexpr double kFirmwareConfigErrors = 2.0; // reports why it refused a configuration
inline constexpr double kFirmwareCardRecorder = 3.1; // card recorders above this

} // namespace kestra::commdef
