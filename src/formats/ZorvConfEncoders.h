#pragma once
// Pure translations between configuration words and engineering values.
// Every result that lands in a 16-bit word is clamped to 0..65535 so that no
// input can wrap around into a wrong but plausible value.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestra {

// Round half away from zero, the rounding of every configuration encoder.
double RoundHalfAway(double v);

// Rounds half away from zero and clamps into an unsigned 16-bit word
// (NaN gives 0).
std::uint16_t RoundToU16(double v);

// How an analog input is sampled (the calculator's 0 "NONE", 1 "SLOW", 2 "FAST").
enum class AnalogInputMode : int { None = 0, Slow = 1, Fast = 2 };

struct AnalogInputModes {
    AnalogInputMode input1 = AnalogInputMode::None;
    AnalogInputMode input2 = AnalogInputMode::None;
    bool operator==(const AnalogInputModes&) const = default;
};

// Word for the analog input select field. There is only one slow slot, so
// both inputs slow make input 2 fast (0x120).
std::uint16_t EncodeAnalogInputSelect(AnalogInputMode input1, AnalogInputMode input2);
AnalogInputModes DecodeAnalogInputSelect(std::uint16_t word);

// Fixed sound speed word: round(c * 16384 / 1500), and back.
std::uint16_t EncodeSoundSpeedWord(double metresPerSecond);
double DecodeSoundSpeedWord(std::uint16_t word);

// Salinity word: salinity in ppt * 10; negative values are stored as 0.
std::uint16_t EncodeSalinityWord(double ppt);
double DecodeSalinityWord(std::uint16_t word);

// Nominal velocity ranges selected by lag1 (index 0..6).
inline constexpr std::array<double, 7> kNominalVelocityRanges = {7.0, 4.0, 2.0, 1.0, 0.3, 0.1, 0.01};
// Ranges from this index on use the 0.1 mm/s velocity scaling.
inline constexpr int kFirstTenthMmRangeIndex = 4;
// lag1 above every band falls back to this index (0.3 m/s).
inline constexpr int kOutOfBandRangeIndex = 4;

int NominalVelocityRangeIndex(std::uint16_t lag1);
double NominalVelocityRange(std::uint16_t lag1); // m/s
bool RangeIndexUsesTenthMm(int rangeIndex);

// System32: round(K / (lag1 * 2.4e7)), K = 1.44e13 with 0.1 mm scaling else
// 1.44e12; 0 when lag1 is 0.
std::uint16_t VelocityScaleWord(std::uint16_t lag1, bool tenthMm);

// System35..37: round(lag1 / lag2 * M) with M = 65536, 32768, 16384 for
// `which` = 1, 2, 3; 0 when lag2 is 0 or `which` is out of range.
std::uint16_t LagRatioWord(std::uint16_t lag1, std::uint16_t lag2, int which);

// System41: round((samplePeriod / 512) / (timingWord4 * 2 * beams / 32768) * f),
// f = 0.5 when lag2 is non-zero; 0 when timing word 4 or beams is 0.
std::uint16_t PingCountWord(std::uint16_t samplePeriod, std::uint16_t timingWord4,
                            std::uint16_t beams, std::uint16_t lag2);

// Analog output full ranges (index 0..3), mm/s.
inline constexpr std::array<double, 4> kAnalogOutputFullRangesMm = {7000.0, 2500.0, 1000.0, 300.0};

// System42: round(K / full range in mm/s), K = 33554432 or 3355443.2 with
// the 0.1 mm scaling; at most 65535.
std::uint16_t AnalogOutputScaleWord(double fullRangeMm, bool tenthMm);
std::uint16_t AnalogOutputScaleWordForIndex(int fullRangeIndex, bool tenthMm);
// Full-range index 0..3 read back from System42; a zero word reads as the
// widest range.
int AnalogOutputFullRangeIndex(std::uint16_t word, bool tenthMm);

// Firmware version number from its four characters: spaces trimmed, the
// second character read as the decimal point ("3x42" and "3.42" give 3.42).
// Text that is no number gives 0.
double FirmwareVersionNumber(std::string_view text);

} // namespace kestra
