/*
 * Builds and recomputes the plan. The constructor seeds the stored image, and SetDefaults resets
 * every field and then runs the standard path. Compute either derives the values from the counts
 * or the counts from the values, depending on the mode flags. In standard mode the advanced fields
 * are reset and the timing counts come from the chosen range and rate rows; with useHardware the
 * counts are taken as typed, and the indexes and the load are read back from them. Compute then
 * validates unless validation is suppressed, and always ends with the planning figures.
 */
#include "planning/Config.h"

#include "formats/ByteOrder.h"
#include "formats/ZorvConfLayout.h"
#include "planning/ConfigUnits.h"
#include "planning/PlanningConstants.h"

#include <algorithm>

namespace kestra {

namespace {

constexpr std::uint16_t kDefaultT1 = 2;
constexpr std::uint16_t kDefaultT3 = 7;
constexpr std::uint16_t kStandardT1Lag2 = 2;
constexpr std::uint16_t kStandardT2 = 16;
constexpr std::uint16_t kStandardT5 = 512;
constexpr std::uint16_t kStandardPings = 1;
constexpr int kStandardMagFilter = 17;
constexpr int kStandardGyroFilter = 15;
constexpr int kDefaultAnalogOutRange = 3;

// The image a new plan is saved over: only the bytes the program always
// writes the same way are set; the fields are stored when it is saved.
std::array<std::uint8_t, kDeploymentFileSize> DefaultImage()
{
    std::array<std::uint8_t, kDeploymentFileSize> image{};
    std::copy(std::begin(dep::kLeadBytes), std::end(dep::kLeadBytes), image.begin());
    PutU16(image, dep::kRefreshHintOffset, dep::kRefreshHint);
    PutI32(image, dep::kValue1250, dep::kDefault1250);
    return image;
}

} // namespace

CConfig::CConfig() : image(DefaultImage()) {}

void CConfig::SetDefaults() { SetDefaults(planning::kDefaultFrequencyHz, planning::kDefaultBeams); }

void CConfig::SetDefaults(double newFrequency, std::uint16_t newHeadBeams)
{
    *this = CConfig{};
    family = kFamilyKestra;
    frequency = newFrequency;
    headBeams = newHeadBeams;
    // beams is at least the default count, even when the head reports fewer beams.
    beams = std::max(planning::kDefaultBeams, newHeadBeams);
    useAdvanced = 0;
    useHardware = 0;
    ApplyAdvancedDefaults();
    CountsFromValues();
    Compute();
}

int CConfig::StandardPowerLevel() const
{
    if (velocityRangeIndex == 5 || velocityRangeIndex == 6) return static_cast<int>(PowerLevel::LowPlus);
    if (geography == static_cast<int>(Geography::SurfZone) || geography == static_cast<int>(Geography::River))
        return static_cast<int>(PowerLevel::LowPlus);
    return static_cast<int>(PowerLevel::High);
}

void CConfig::ApplyAdvancedDefaults()
{
    transmitLength = TransmitLengthFromT1(kDefaultT1);
    receiveLength = ReceiveLengthFromT3(kDefaultT3);
    // samplingVolume is kept as the sum of the two lengths, here and in Compute.
    samplingVolume = transmitLength + receiveLength;
    compassUpdateRate = 1;
    powerLevel = StandardPowerLevel();
    analogOutEnable = 0;
    analogOutRange = kDefaultAnalogOutRange;
    outputSync = 0;
    startOnSync = 0;
    sampleOnSync = 0;
    fileWrapping = 0;
    analogIn1 = static_cast<int>(AnalogInputMode::None);
    analogIn2 = static_cast<int>(AnalogInputMode::None);
    analogInPower = 0;
}

void CConfig::CountsFromValues()
{
    const VelocityRangeRow row = VelocityRangeRowFor(velocityRangeIndex);
    lag1 = row.lag1;
    lag2 = row.lag2;
    samplePeriod = SamplePeriodFor(samplingRateIndex);
    pings = kStandardPings;
    correlationThreshold = 0;
    magFilter = kStandardMagFilter;
    gyroFilter = kStandardGyroFilter;
    t1 = T1FromTransmitLength(transmitLength);
    t1Lag2 = kStandardT1Lag2;
    t2 = kStandardT2;
    t3 = T3FromReceiveLength(receiveLength);
    // t4 is derived from measurementLoad, so the load must be set before this runs; Compute sets
    // it just before calling here.
    t4 = PingIntervalFromLoad(measurementLoad, velocityRangeIndex);
    t5 = kStandardT5;
    lag2TransmitLength = TransmitLengthFromT1(t1Lag2);
    blankingDistance = BlankingDistanceFromCounts(t1, t2);
    pingInterval = PingIntervalFromT4(t4);
    burstIntervalTime = BurstIntervalTimeFromT5(t5);
    samplingRate = planning::kSamplePeriodUnitsPerSecond / samplePeriod;
}

int CConfig::Compute()
{
    // With advanced settings the lengths follow the typed counts. Otherwise they return to the
    // defaults, which also resets the power level and the sync and analog options.
    if (useAdvanced != 0) {
        transmitLength = TransmitLengthFromT1(t1);
        receiveLength = ReceiveLengthFromT3(t3);
    } else {
        ApplyAdvancedDefaults();
    }
    samplingVolume = transmitLength + receiveLength;

    // Hardware mode treats the counts as given and derives every length, the rate, the indexes and
    // the load from them. Standard mode computes the load for the row's nominal t4 and then
    // rebuilds the counts from the values.
    if (useHardware != 0) {
        transmitLength = TransmitLengthFromT1(t1);
        lag2TransmitLength = TransmitLengthFromT1(t1Lag2);
        blankingDistance = BlankingDistanceFromCounts(t1, t2);
        receiveLength = ReceiveLengthFromT3(t3);
        pingInterval = PingIntervalFromT4(t4);
        burstIntervalTime = BurstIntervalTimeFromT5(t5);
        // A period of 0 typed on the Hardware page must not divide by zero.
        samplingRate = planning::kSamplePeriodUnitsPerSecond / std::max<std::uint16_t>(samplePeriod, 1);
        // The indexes are read back so that the planning pages show the rows matching the typed
        // counts.
        samplingRateIndex = SamplingRateIndexFromPeriod(samplePeriod);
        velocityRangeIndex = VelocityRangeIndexFromLag1(lag1);
        samplingVolume = transmitLength + receiveLength;
        measurementLoad = static_cast<std::int16_t>(LoadFromPingInterval(t4, velocityRangeIndex));
    } else {
        measurementLoad = static_cast<std::int16_t>(
            LoadFromPingInterval(VelocityRangeRowFor(velocityRangeIndex).nominalT4, velocityRangeIndex));
        CountsFromValues();
    }

    int result = kConfigValid;
    // With validation suppressed the result is kConfigValid whatever the inputs are; the figures
    // are computed in either case.
    if (validationSuppressed == 0) result = Validate();
    ComputeFigures();
    return result;
}

double CConfig::VelocityRange(int index) { return VelocityRangeForIndex(index); }

int CConfig::SamplesPerSecond(int index) { return SamplesPerSecondFor(index); }

// Each list entry is converted through its count, so the lengths shown are exactly those a count
// can produce.
double CConfig::TransmitLengthChoice(int index) { return TransmitLengthFromT1(TransmitChoiceT1(index)); }

double CConfig::SamplingVolumeChoice(int index, int transmitIndex)
{
    return ReceiveLengthFromT3(SamplingVolumeChoiceT3(index)) + TransmitLengthChoice(transmitIndex);
}

} // namespace kestra
