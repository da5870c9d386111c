#pragma once
// The reasons a velocity sample is doubted, one bit each in a flag word; a
// sample with a zero word passed every test.

#include <cstdint>

namespace kestra {

using QcFlagWord = std::uint16_t;

namespace QcFlag {
inline constexpr QcFlagWord LowCorrelation = 1u << 0;
inline constexpr QcFlagWord LowSnr = 1u << 1;
inline constexpr QcFlagWord OutOfRange = 1u << 2;
inline constexpr QcFlagWord ChecksumFailed = 1u << 3;
inline constexpr QcFlagWord PhaseSpaceSpike = 1u << 4;
inline constexpr QcFlagWord AccelerationSpike = 1u << 5;
// The value written is a replacement, not the measurement.
inline constexpr QcFlagWord Replaced = 1u << 6;

// Every reason that makes a sample unusable (Replaced is a note, not a reason).
inline constexpr QcFlagWord AnyReason =
    LowCorrelation | LowSnr | OutOfRange | ChecksumFailed | PhaseSpaceSpike | AccelerationSpike;
} // namespace QcFlag

// One line per bit, in bit order, for documentation and CF attributes.
struct QcFlagMeaning {
    QcFlagWord bit;
    const char* name; // CF flag_meanings word
};
inline constexpr QcFlagMeaning kQcFlagMeanings[] = {
    {QcFlag::LowCorrelation, "low_correlation"},
    {QcFlag::LowSnr, "low_snr"},
    {QcFlag::OutOfRange, "velocity_out_of_range"},
    {QcFlag::ChecksumFailed, "checksum_failed"},
    {QcFlag::PhaseSpaceSpike, "phase_space_spike"},
    {QcFlag::AccelerationSpike, "acceleration_spike"},
    {QcFlag::Replaced, "value_replaced"},
};

inline bool IsGood(QcFlagWord w) { return (w & QcFlag::AnyReason) == 0; }

} // namespace kestra
