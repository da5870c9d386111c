/*
 * Converts between engineering values and the raw 16-bit words of the user configuration: sound
 * speed, salinity, velocity scale, lag ratios, ping count, analog output scale, analog input
 * select and firmware version. Most encoders round through RoundToU16, which clamps to 0..65535
 * instead of letting values wrap. The decoders divide by the same constants the encoders multiply
 * by. Helpers in the anonymous namespace pack analog input numbers into 4-bit slots of the select
 * word, reading fast slots before the slow slot.
 */
#include "formats/ZorvConfEncoders.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace kestra {

namespace {

constexpr double kU16Max = std::numeric_limits<std::uint16_t>::max();
// 16384 in the sound speed word stands for 1500 m/s.
constexpr double kSoundSpeedWordUnit = 16384.0;
constexpr double kSoundSpeedReference = 1500.0;
constexpr double kSalinityScale = 10.0;

// System32: K / (lag1 * clock), K by velocity scaling.
constexpr double kVelocityScaleTenthMm = 1.44e13;
constexpr double kVelocityScaleMm = 1.44e12;
constexpr double kLagClock = 2.4e7;

// System35..37 multipliers.
constexpr std::array<double, 3> kLagRatioScale = {65536.0, 32768.0, 16384.0};

// Units dividing the sample period and the per-ping time in PingCountWord.
constexpr double kSamplePeriodUnit = 512.0;
constexpr double kPingCountUnit = 32768.0;

// System42: K / full range in mm/s.
constexpr double kAnalogOutputScaleMm = 33554432.0;
constexpr double kAnalogOutputScaleTenthMm = 3355443.2;

// Analog input select: 4-bit slots; 0 and 1 fast, 2 slow.
constexpr int kSlotBits = 4;
constexpr std::uint16_t kSlotMask = 0xF;
constexpr int kFastSlot0 = 0;
constexpr int kFastSlot1 = 1;
constexpr int kSlowSlot = 2;
constexpr std::uint16_t kInput1 = 1;
constexpr std::uint16_t kInput2 = 2;

// Slot 1 of 0x0120 is (0x0120 >> 4) & 0xF = 2.
std::uint16_t Slot(std::uint16_t word, int slot)
{
    return static_cast<std::uint16_t>((word >> (slot * kSlotBits)) & kSlotMask);
}

std::uint16_t InSlot(std::uint16_t input, int slot)
{
    return static_cast<std::uint16_t>(input << (slot * kSlotBits));
}

AnalogInputMode ModeOf(std::uint16_t word, std::uint16_t input)
{
    if (Slot(word, kFastSlot0) == input || Slot(word, kFastSlot1) == input)
        return AnalogInputMode::Fast;
    if (Slot(word, kSlowSlot) == input) return AnalogInputMode::Slow;
    return AnalogInputMode::None;
}

} // namespace

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
double RoundHalfAway(double v) { return std::round(v); }

// Examples: -3 and NaN give 0, 12.5 gives 13, and 70000 gives 65535.
std::uint16_t RoundToU16(double v)
{
    if (std::isnan(v) || v <= 0.0) return 0;
    const double r = std::round(v);
    if (r >= kU16Max) return std::numeric_limits<std::uint16_t>::max();
    return static_cast<std::uint16_t>(r);
}

// Examples: Fast and Fast give 0x0001 | 0x0020 = 0x0021; Slow and Slow give input 1 in slot 2 and
// input 2 in slot 1, 0x0100 | 0x0020 = 0x0120; None and Fast give 0x0020, with slot 0 empty.
std::uint16_t EncodeAnalogInputSelect(AnalogInputMode input1, AnalogInputMode input2)
{
    // Only one slow slot: when both ask for it, input 2 goes fast.
    if (input1 == AnalogInputMode::Slow && input2 == AnalogInputMode::Slow)
        input2 = AnalogInputMode::Fast;
    std::uint16_t word = 0;
    if (input1 == AnalogInputMode::Fast) word |= InSlot(kInput1, kFastSlot0);
    if (input1 == AnalogInputMode::Slow) word |= InSlot(kInput1, kSlowSlot);
    if (input2 == AnalogInputMode::Slow) word |= InSlot(kInput2, kSlowSlot);
    if (input2 == AnalogInputMode::Fast) {
        // Input 2 takes the second fast slot, which leaves slot 0 to input 1.
        word |= InSlot(kInput2, kFastSlot1);
    }
    return word;
}

AnalogInputModes DecodeAnalogInputSelect(std::uint16_t word)
{
    // 0x0120 decodes to (Slow, Fast); an input found in both a fast and the slow slot reads as
    // Fast.
    return {ModeOf(word, kInput1), ModeOf(word, kInput2)};
}

std::uint16_t EncodeSoundSpeedWord(double metresPerSecond)
{
    // 1500 m/s gives 1500 * 16384 / 1500 = 16384 = 0x4000; a negative speed gives 0.
    return RoundToU16(metresPerSecond * kSoundSpeedWordUnit / kSoundSpeedReference);
}

double DecodeSoundSpeedWord(std::uint16_t word)
{
    // The result is rounded to whole metres per second: 0x4000 gives 1500.
    return RoundHalfAway(word * kSoundSpeedReference / kSoundSpeedWordUnit);
}

// 35 ppt is stored as 350 and reads back as 35.0; a negative salinity stores 0.
std::uint16_t EncodeSalinityWord(double ppt) { return RoundToU16(ppt * kSalinityScale); }

double DecodeSalinityWord(std::uint16_t word) { return word / kSalinityScale; }

// Returns the first band whose upper bound is at least lag1: 12 gives 0, 13 gives 1, and 160 gives
// 5; anything above 2000 gives kOutOfBandRangeIndex.
int NominalVelocityRangeIndex(std::uint16_t lag1)
{
    static constexpr std::array<std::uint16_t, 7> kUpperLag1 = {12, 20, 30, 50, 130, 300, 2000};
    for (std::size_t i = 0; i < kUpperLag1.size(); ++i)
        if (lag1 <= kUpperLag1[i]) return static_cast<int>(i);
    return kOutOfBandRangeIndex;
}

double NominalVelocityRange(std::uint16_t lag1)
{
    return kNominalVelocityRanges[static_cast<std::size_t>(NominalVelocityRangeIndex(lag1))];
}

bool RangeIndexUsesTenthMm(int rangeIndex)
{
    return rangeIndex >= kFirstTenthMmRangeIndex &&
           rangeIndex < static_cast<int>(kNominalVelocityRanges.size());
}

// Example: lag1 = 160 gives 1.44e12 / (160 * 2.4e7) = 375 in mm scaling and 3750 in tenth-mm
// scaling; lag1 = 0 returns 0 before any division.
std::uint16_t VelocityScaleWord(std::uint16_t lag1, bool tenthMm)
{
    if (lag1 == 0) return 0;
    const double k = tenthMm ? kVelocityScaleTenthMm : kVelocityScaleMm;
    return RoundToU16(k / (lag1 * kLagClock));
}

// Example: lag1 = 40 and lag2 = 160 with which = 1 give 0.25 * 65536 = 16384; a ratio of 1 or more
// with which = 1 saturates at 65535.
std::uint16_t LagRatioWord(std::uint16_t lag1, std::uint16_t lag2, int which)
{
    if (lag2 == 0 || which < 1 || which > static_cast<int>(kLagRatioScale.size())) return 0;
    return RoundToU16(static_cast<double>(lag1) / lag2 *
                      kLagRatioScale[static_cast<std::size_t>(which - 1)]);
}

// Example: a sample period of 512, timing word 4 of 1024 and 2 beams give per ping 1024 * 2 * 2 /
// 32768 = 0.125, then 1 / 0.125 = 8, halved to 4 when lag2 is nonzero.
std::uint16_t PingCountWord(std::uint16_t samplePeriod, std::uint16_t timingWord4,
                            std::uint16_t beams, std::uint16_t lag2)
{
    if (timingWord4 == 0 || beams == 0) return 0;
    const double f = lag2 != 0 ? 0.5 : 1.0;
    const double perPing = timingWord4 * 2.0 * beams / kPingCountUnit;
    return RoundToU16(samplePeriod / kSamplePeriodUnit / perPing * f);
}

std::uint16_t AnalogOutputScaleWord(double fullRangeMm, bool tenthMm)
{
    // A zero, negative or NaN range gives 65535.
    if (!(fullRangeMm > 0.0)) return std::numeric_limits<std::uint16_t>::max();
    const double k = tenthMm ? kAnalogOutputScaleTenthMm : kAnalogOutputScaleMm;
    // Example: 1000 mm gives 33554432 / 1000 = 33554 in mm scaling and 3355 in tenth-mm scaling.
    return RoundToU16(k / fullRangeMm);
}

std::uint16_t AnalogOutputScaleWordForIndex(int fullRangeIndex, bool tenthMm)
{
    // Any index outside the table means the narrowest range, as the reports do.
    const std::size_t last = kAnalogOutputFullRangesMm.size() - 1;
    // A negative index, and any index at or past the last entry, selects the last entry.
    const std::size_t i = fullRangeIndex >= 0 && static_cast<std::size_t>(fullRangeIndex) < last
                              ? static_cast<std::size_t>(fullRangeIndex)
                              : last;
    return AnalogOutputScaleWord(kAnalogOutputFullRangesMm[i], tenthMm);
}

// Divides the word back into a full range and bins it: 33554 gives 1000.01, which rounds to 1000
// and falls in index 2; a zero word gives 0 before dividing.
int AnalogOutputFullRangeIndex(std::uint16_t word, bool tenthMm)
{
    if (word == 0) return 0;
    const double k = tenthMm ? kAnalogOutputScaleTenthMm : kAnalogOutputScaleMm;
    const double v = RoundHalfAway(k / word);
    if (v <= 300.0) return 3;
    if (v <= 1000.0) return 2;
    if (v <= 2500.0) return 1;
    return 0;
}

// Cuts the text at the first NUL, trims spaces, and overwrites the second character with a point:
// "4 12" becomes "4.12", giving 4.12. Text that does not start with a number, or that is blank,
// gives 0.0, and anything after a parsed number is ignored.
double FirmwareVersionNumber(std::string_view text)
{
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return 0.0;
    const auto last = text.find_last_not_of(' ');
    std::string s(text.substr(first, last - first + 1));
    if (s.size() >= 2) s[1] = '.';
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    (void)ptr;
    if (ec != std::errc{} || !std::isfinite(value)) return 0.0;
    return value;
}

} // namespace kestra
