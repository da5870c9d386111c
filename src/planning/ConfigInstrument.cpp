// Conversion between the plan and the user configuration of a holder.
#include "formats/SystemTime.h"
#include "formats/ZorvConf.h"
#include "planning/Config.h"
#include "planning/ConfigUnits.h"

#include <algorithm>
#include <cmath>

namespace kestra {

namespace {

// IMU data type word written for data types 0-3, and the codes in its low byte.
constexpr std::uint16_t kImuTypeWords[4] = {0x4ECC, 0x2AD2, 0x2AD3, 0x49C3};
constexpr std::uint8_t kImuCodeD2 = 0xD2;
constexpr std::uint8_t kImuCodeD3 = 0xD3;
constexpr std::uint8_t kImuCodeC3 = 0xC3;
constexpr std::uint16_t kSystem33 = 0x8000;
constexpr std::uint16_t kSystem34 = 0x4000;
constexpr std::uint16_t kTestModeFlag = 1u << 2;
constexpr std::uint16_t kDefaultDurationDays = 30;
constexpr std::uint16_t kCellsKestra = 1;

// The cast narrows the result of the promoted complement back to a 16-bit word.
std::uint16_t SetBit(std::uint16_t word, std::uint16_t bit, bool on)
{
    return static_cast<std::uint16_t>(on ? (word | bit) : (word & ~bit));
}

// Truncates into a word; NaN and negative values give 0.
std::uint16_t ToWord(double value)
{
    // Fractions are dropped and large values saturate; for example, 30.9 gives 30, and 70000 gives
    // 65535.
    if (!(value > 0.0)) return 0;
    return static_cast<std::uint16_t>(std::min(std::trunc(value), 65535.0));
}

std::uint8_t ToByte(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

ConfClockFields ClockFieldsFromOleDate(double date)
{
    CSystemTime t;
    t.SetFromOleDate(date);
    // A date the time class rejects is written as -1 in every field instead of as a wrong clock.
    if (!t.IsValid()) return {-1, -1, -1, -1, -1, -1};
    return {t.Year(), t.Month(), t.Day(), t.Hour(), t.Minute(), t.Second()};
}

} // namespace

void CConfig::ToInstrument(CZorvConf& holder) const
{
    // Starts from the holder's Kestra defaults, which the fields below are then written over.
    holder.SetDefaults(kFamilyKestra);

    holder.SetTimingWord(1, t1);
    holder.SetTimingWord(2, t2);
    holder.SetTimingWord(3, t3);
    holder.SetTimingWord(4, t4);
    holder.SetTimingWord(5, t5);
    holder.SetSystem45(t1Lag2);
    holder.SetPings(pings);
    holder.SetBeams(beams);
    holder.SetSamplePeriod(samplePeriod);

    std::uint16_t timing = holder.GetTimingControl();
    // Bits 0 and 2 and the power field are cleared first, so the power level ORed in next replaces
    // the old one instead of merging with it.
    timing = static_cast<std::uint16_t>(timing & ~(1u << 0) & ~(1u << 2));
    timing = static_cast<std::uint16_t>(timing & ~TimingControlBit::PowerLevelMask);
    timing = static_cast<std::uint16_t>(timing | ((std::clamp(powerLevel, 0, 3) << TimingControlBit::PowerLevelShift) &
                                                  TimingControlBit::PowerLevelMask));
    // The own-output bit is set when outputSync is 0, so the stored sense is the inverse of the
    // plan field.
    timing = SetBit(timing, TimingControlBit::SyncOutputOwn, outputSync == 0);
    timing = SetBit(timing, TimingControlBit::StartOnSync, startOnSync != 0);
    // Sample-on-sync is stored only together with start-on-sync.
    timing = SetBit(timing, TimingControlBit::SampleOnSync, startOnSync != 0 && sampleOnSync != 0);
    timing = SetBit(timing, TimingControlBit::CarriedFlag1, timingFlag1 != 0);
    // timingFlag3 is stored inverted: the bit is set when the flag is 0, which matches the read in
    // FromInstrument.
    timing = SetBit(timing, TimingControlBit::CarriedFlag3, timingFlag3 == 0);
    holder.SetTimingControl(timing);

    // An out-of-range data type is clamped; for example, 7 writes the word for type 3.
    holder.SetImuDataTypeWord(kImuTypeWords[std::clamp(imuDataType, 0, 3)]);
    holder.SetImuMagFilterSize(ToByte(magFilter));
    holder.SetImuGyroAccFilterSize(ToByte(gyroFilter));
    holder.SetCompassUpdateRate(compassUpdateRate);
    holder.SetCoordinateSystem(static_cast<std::uint16_t>(std::clamp(coordinateSystem, 0, 2)));
    // The cell count is always written as one, whatever `cells` holds.
    holder.SetCells(kCellsKestra);
    holder.SetSamplingVolumeWord(t3);
    holder.SetBurstInterval(burstInterval);
    holder.SetDeploymentName(deploymentName);
    holder.SetWrapMode(fileWrapping);
    holder.SetDeploymentStartTime(ClockFieldsFromOleDate(startTime));

    // The same tenth-millimetre choice sets both the mode bit and the analog output scale word
    // below.
    const bool tenthMm = RangeIndexUsesTenthMm(velocityRangeIndex);
    std::uint16_t mode = holder.GetMode();
    mode = SetBit(mode, ModeBit::AlternativeFormat, false);
    mode = SetBit(mode, ModeBit::FixedSoundSpeed, soundSpeedMode != 0);
    mode = SetBit(mode, ModeBit::AnalogOutput, analogOutEnable != 0);
    mode = SetBit(mode, ModeBit::TenthMmScaling, tenthMm);
    mode = SetBit(mode, ModeBit::Imu, imuEnabled != 0);
    mode = SetBit(mode, ModeBit::AnalogInputPower, analogInPower != 0);
    holder.SetMode(mode);

    holder.SetSoundSpeed(soundSpeed);
    holder.SetSalinity(salinity);
    holder.SetTestMode(SetBit(holder.GetTestMode(), kTestModeFlag, testModeFlag != 0));
    holder.SetAnalogInputModes(static_cast<AnalogInputMode>(std::clamp(analogIn1, 0, 2)),
                               static_cast<AnalogInputMode>(std::clamp(analogIn2, 0, 2)));
    holder.SetComment(comment);
    holder.SetAssumedDuration(ToWord(assumedDuration));
    // When the carried word is 0, the holder keeps its own value.
    if (carried380 != 0) holder.SetCarriedProcessingWord(carried380);

    holder.SetLag1(lag1);
    holder.SetLag2(lag2);
    holder.UpdateVelocityScaleWords();
    holder.SetSystem33(kSystem33);
    holder.SetSystem34(kSystem34);
    // A sample count of 0 marks continuous mode, and FromInstrument reads it back the same way.
    holder.SetSamplesPerBurst(burstMode != 0 ? samplesPerBurst : std::uint16_t{0});
    holder.UpdatePingCountWord();
    holder.SetAnalogOutputScale(AnalogOutputScaleWordForIndex(analogOutRange, tenthMm));
    holder.SetSystem43(correlationThreshold);
    // The checksum update runs after every field above has been written.
    holder.UpdateUserChecksum();
}

void CConfig::FromInstrument(const CZorvConf& holder, bool keepHardware)
{
    const std::uint16_t days = holder.GetAssumedDuration();
    // A stored duration of 0 days falls back to 30.
    assumedDuration = days != 0 ? days : kDefaultDurationDays;
    family = holder.GetFamily();
    // The head frequency read from the holder is multiplied by 1000.
    frequency = holder.GetHeadFrequency() * 1000.0;

    t1 = holder.GetTimingWord(1);
    t2 = holder.GetTimingWord(2);
    t3 = holder.GetTimingWord(3);
    t4 = holder.GetTimingWord(4);
    t5 = holder.GetTimingWord(5);
    t1Lag2 = holder.GetSystem45();
    pings = holder.GetPings();
    headBeams = holder.GetHeadBeams();
    // beams cannot exceed the head's beam count; for example, a holder asking for 4 on a 3-beam
    // head plans 3.
    beams = std::min(headBeams, holder.GetBeams());

    const std::uint16_t timing = holder.GetTimingControl();
    timingFlag1 = (timing & TimingControlBit::CarriedFlag1) != 0 ? 1 : 0;
    // This is the inverse of the write in ToInstrument: a set bit gives timingFlag3 0.
    timingFlag3 = (timing & TimingControlBit::CarriedFlag3) != 0 ? 0 : 1;
    testModeFlag = (holder.GetTestMode() & kTestModeFlag) != 0 ? 1 : 0;
    // carried380 keeps its previous value when the holder's word is 0.
    if (holder.GetCarriedProcessingWord() != 0) carried380 = holder.GetCarriedProcessingWord();
    correlationThreshold = holder.GetSystem43();

    lag1 = holder.GetLag1();
    lag2 = holder.GetLag2();
    burstInterval = holder.GetBurstInterval();
    samplePeriod = holder.GetSamplePeriod();
    samplingRateIndex = SamplingRateIndexFromPeriod(samplePeriod);
    velocityRangeIndex = VelocityRangeIndexFromLag1(lag1);
    if (holder.GetSamplesPerBurst() != 0) {
        burstMode = 1;
        samplesPerBurst = holder.GetSamplesPerBurst();
    } else {
        burstMode = 0;
    }
    coordinateSystem = holder.GetCoordinateSystem();
    soundSpeedMode = holder.UsesFixedSoundSpeed() ? 1 : 0;
    soundSpeed = holder.GetSoundSpeed();
    // The salinity word is in tenths; for example, 350 reads as 35.0.
    salinity = holder.GetSalinityWord() * 0.1;
    powerLevel = holder.GetPowerLevel();
    analogOutEnable = holder.IsAnalogOutputEnabled() ? 1 : 0;
    analogOutRange = holder.GetAnalogOutputFullRangeIndex();
    const AnalogInputModes inputs = holder.GetAnalogInputModes();
    analogIn1 = static_cast<int>(inputs.input1);
    analogIn2 = static_cast<int>(inputs.input2);
    analogInPower = holder.IsAnalogInputPowerEnabled() ? 1 : 0;
    compassUpdateRate = holder.GetCompassUpdateRate();
    fileWrapping = holder.GetWrapMode();
    cells = holder.GetCells();
    imuEnabled = holder.IsImuEnabled() ? 1 : 0;
    // Only the low byte of the IMU word selects the type, and any code other than D2, D3 or C3
    // reads as type 0.
    switch (static_cast<std::uint8_t>(holder.GetImuDataTypeWord() & 0xFF)) {
    case kImuCodeD2: imuDataType = 1; break;
    case kImuCodeD3: imuDataType = 2; break;
    case kImuCodeC3: imuDataType = 3; break;
    default: imuDataType = 0; break;
    }
    magFilter = holder.GetImuMagFilterSize();
    gyroFilter = holder.GetImuGyroAccFilterSize();

    // outputSync is always read as 0, whatever the own-output bit holds.
    outputSync = 0;
    startOnSync = holder.IsStartOnSync() ? 1 : 0;
    sampleOnSync = holder.IsSampleOnSync() ? 1 : 0;

    // Both flags are set for Compute, so the counts just read are taken as they are and the
    // lengths, indexes and load are derived from them. Afterwards useHardware follows
    // keepHardware, while useAdvanced stays 1.
    useAdvanced = 1;
    useHardware = 1;
    Compute();
    useHardware = keepHardware ? 1 : 0;
}

} // namespace kestra
