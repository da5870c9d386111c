// Arbitrary bytes through every configuration load, with checksum verification
// on and off, then every accessor: nothing may read outside an image, and a
// load that succeeds must hold exactly the bytes it was given.

#include "formats/RecordFraming.h"
#include "formats/SoundSpeed.h"
#include "formats/ZorvConf.h"
#include "formats/ZorvConfErrors.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

using namespace kestra;

namespace {

// Each accessor's result is added here; because the variable is volatile the compiler cannot drop
// calls whose results are otherwise unused.
volatile std::uint64_t g_sink;

// Unsigned addition wraps on overflow, so any sum of results is defined.
void Sink(std::uint64_t v) { g_sink = g_sink + v; }

template <typename C>
void SinkAll(const C& c)
{
    for (auto v : c) Sink(static_cast<std::uint64_t>(v));
}

// Calls every getter, including indices one outside each end, then the encoders, so the sanitizers
// see every read and write any image could cause, whatever the load left.
void ReadEveryField(CZorvConf& c)
{
    // Hardware.
    Sink(c.GetSerialNumber().size());
    Sink(c.GetLoggerModuleId());
    Sink(c.GetLoggerFirmwareVersion().size());
    Sink(c.GetBoardFlags());
    Sink(c.HasLoggerModule() + c.IsSdCardWriteProtected() + c.IsSdCardInserted() + c.IsSdCardReady() +
         c.IsSdCardSdhc() + c.IsSdCardSupported());
    Sink(static_cast<std::uint64_t>(c.GetImuSensorModel()));
    Sink(c.GetAnalogInput1Gain() + c.GetAnalogInput1Offset() + c.GetAnalogInput2Gain() +
         c.GetAnalogInput2Offset());
    Sink(c.GetInternalCodeVersion() + c.GetHardwareRevision() + c.GetRecorderSizeWord() + c.GetStatus() +
         c.GetVariantTag() + c.GetSyncDataOutDelay() + c.GetSyncPowerDownDelay() + c.GetSerialOutputTiming());
    Sink(c.GetFirmwareVersionText().size());
    Sink(static_cast<std::uint64_t>(c.GetFirmwareVersion() * 100.0));
    Sink(c.GetRecorderSize());
    Sink(static_cast<std::uint64_t>(c.GetPowerOutput()));
    Sink(c.HasAnalogInputCalibration());
    Sink(static_cast<std::uint64_t>(c.DetermineFamily()));

    // Head.
    Sink(c.GetHeadFlags());
    Sink(c.HasPressureSensor() + c.HasCompass() + c.HasTiltSensor() + c.HasImuSensor() + c.HasOffsetRegister());
    Sink(static_cast<std::uint64_t>(c.GetSystem1()));
    Sink(c.GetHeadFrequency() + c.GetHeadType());
    Sink(c.GetHeadSerialNumber().size());
    SinkAll(c.GetTransformationMatrix());
    SinkAll(c.GetPressureCalibration());
    Sink(c.GetPressureMultiplier() + c.GetPressureScale() + c.GetPressureOffset());
    Sink(static_cast<std::uint64_t>(c.GetTemperatureOffset()));
    SinkAll(c.GetMagnetometerMatrix());
    SinkAll(c.GetHardIronOffsets());
    Sink(c.GetTemperatureGain() + c.GetSamplingVolumePosition() + c.GetHeadBeams() + c.GetEffectiveBeams());

    // User.
    for (int n = -1; n <= 6; ++n) Sink(c.GetTimingWord(n));
    Sink(c.GetPings() + c.GetSamplePeriod() + c.GetBeams() + c.GetTimingControl());
    Sink(static_cast<std::uint64_t>(c.GetPowerLevel()));
    Sink(c.IsSyncOutputOwn() + c.IsSampleOnSync() + c.IsStartOnSync());
    Sink(c.GetPowerControl() + c.GetImuDataTypeWord() + c.GetImuMagFilterSize() + c.GetImuGyroAccFilterSize() +
         c.GetReserved13() + c.GetCompassUpdateRate() + c.GetCoordinateSystem() + c.GetCells() +
         c.GetSamplingVolumeWord() + c.GetBurstInterval());
    Sink(c.GetDeploymentName().size());
    Sink(c.GetWrapMode());
    SinkAll(c.GetDeploymentStartTimeBytes());
    Sink(c.GetDiagnosticsInterval());
    Sink(c.GetMode());
    Sink(c.UsesFixedSoundSpeed() + c.IsAnalogOutputEnabled() + c.IsAlternativeOutputFormat() +
         c.UsesTenthMmScaling() + c.IsImuEnabled() + c.IsAnalogInputPowerEnabled());
    Sink(c.GetSoundSpeedWord());
    Sink(static_cast<std::uint64_t>(c.GetSoundSpeed()));
    Sink(c.GetDiagnosticsSamples() + c.GetDiagnosticsBeamsCell() + c.GetDiagnosticsPings() + c.GetTestMode());
    Sink(c.GetAnalogInputSelect());
    const AnalogInputModes modes = c.GetAnalogInputModes();
    Sink(static_cast<std::uint64_t>(modes.input1) + static_cast<std::uint64_t>(modes.input2));
    Sink(c.GetConfigurationVersion() + c.GetSalinityWord());
    Sink(static_cast<std::uint64_t>(c.GetSalinity()));
    // Runs from -1 to kSoundSpeedTableEntries inclusive, so both out-of-range ends are asked for.
    for (int i = -1; i <= kSoundSpeedTableEntries; ++i) Sink(c.GetSoundSpeedTableEntry(i));
    Sink(c.GetComment().size());
    Sink(c.GetAssumedDuration() + c.GetCarriedProcessingWord() + c.GetVelocityScaleWord() + c.GetSystem33() +
         c.GetSystem34());
    // Lag ratio words 0 to 4, each index asked for once.
    for (int w = 0; w <= 4; ++w) Sink(c.GetLagRatioWord(w));
    Sink(c.GetLag1() + c.GetLag2() + c.GetSamplesPerBurst() + c.GetPingCountWord() + c.GetAnalogOutputScale() +
         c.GetSystem43() + c.GetSystem44() + c.GetSystem45() + c.GetStartCommand() + c.GetRetrievalFlags());
    SinkAll(c.GetConstantBlock());
    Sink(static_cast<std::uint64_t>(c.GetNominalVelocityRange() * 100.0));
    Sink(static_cast<std::uint64_t>(c.GetNominalVelocityRangeIndex()));
    Sink(static_cast<std::uint64_t>(c.GetAnalogOutputFullRangeIndex()));
    // Test mode fills the low 16 bits and System44 the high 16 bits; test mode 3 with System44 1
    // gives 0x00010003, or 65539.
    Sink(ConfigurationErrorText(static_cast<int>(static_cast<std::uint32_t>(c.GetTestMode()) |
                                                 (static_cast<std::uint32_t>(c.GetSystem44()) << 16)))
             .size());

    // The calculator's encoders over whatever was loaded.
    c.UpdateVelocityScaleWords();
    // The encoders write back into the loaded images, each from the values just read, so arbitrary
    // contents reach the write paths too.
    c.UpdatePingCountWord();
    c.SetAnalogInputModes(modes.input1, modes.input2);
    c.SetSalinity(c.GetSalinity());
    c.SetSoundSpeed(c.GetSoundSpeed());
    // Last, so the sums cover every field the encoders above changed before the check below.
    c.UpdateChecksums();
    // A user image that has its header is a checkable record once its checksum is set.
    if (c.HasUserConfig() && GetU16(c.User(), 2) == kUserConfigWords && !CheckRecord(c.User()))
        __builtin_trap();
}

// Gives the fuzzer's bytes a correct header (and checksum) so that the loads
// accept them and the accessors see arbitrary field contents.
std::vector<std::uint8_t> Framed(const std::vector<std::uint8_t>& in, std::uint8_t id, std::size_t bytes)
{
    // Zero-filled to exactly `bytes` bytes: shorter input is padded with zeros, longer input is
    // cut off.
    std::vector<std::uint8_t> r(bytes, 0);
    std::copy_n(in.begin(), std::min(in.size(), bytes), r.begin());
    // The header is written over the copied bytes, so the first four input bytes never reach the
    // image.
    r[0] = kSyncByte;
    r[1] = id;
    // The size word counts 16-bit words, e.g. a 48-byte image gets 24.
    PutU16(r, 2, static_cast<std::uint16_t>(bytes / 2));
    // Set last, because the checksum covers the header just written.
    SetRecordChecksum(r);
    return r;
}

// Only a successful load is checked, and only over the length of the image it holds.
void CheckHeld(bool loaded, ByteSpan held, ByteSpan given)
{
    if (loaded && !std::equal(held.begin(), held.end(), given.begin())) __builtin_trap();
}

// One object takes the whole span through the combined load; a second offers the same span as each
// kind of image in turn, each load failing or succeeding on its own.
void LoadEverything(const std::vector<std::uint8_t>& bytes, bool verify)
{
    const ByteSpan span(bytes);
    {
        CZorvConf c;
        c.SetVerifyChecksums(verify);
        const bool ok = c.LoadConfig(span);
        // With verification on, a combined load that succeeds must leave all three images passing
        // CheckRecord.
        if (ok && verify && !(CheckRecord(c.Hardware()) && CheckRecord(c.Head()) && CheckRecord(c.User())))
            __builtin_trap();
        ReadEveryField(c);
    }
    {
        CZorvConf c;
        c.SetVerifyChecksums(verify);
        CheckHeld(c.LoadHardwareConfig(span), c.Hardware(), span);
        CheckHeld(c.LoadHeadConfig(span), c.Head(), span);
        CheckHeld(c.LoadExtendedHeadConfig(span), c.ExtendedHead(), span);
        CheckHeld(c.LoadUserConfig(span), c.User(), span);
        ReadEveryField(c);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Copy so that ASan sees the exact end of the buffer.
    const std::vector<std::uint8_t> bytes(data, data + size);
    // Once with checksum verification on and once with it off, so the second pass also reaches
    // loads that accept bad sums.
    LoadEverything(bytes, true);
    LoadEverything(bytes, false);

    // The same bytes as field contents behind valid headers.
    CZorvConf c;
    const auto hw = Framed(bytes, RecordId::HardwareConfig, kHardwareConfigBytes);
    const auto head = Framed(bytes, RecordId::HeadConfig, kHeadConfigBytes);
    const auto ext = Framed(bytes, RecordId::ExtendedHeadConfig, kExtendedHeadConfigBytes);
    const auto user = Framed(bytes, RecordId::UserConfig, kUserConfigBytes);
    // With correct headers and checksums these loads must succeed whatever the contents; failing
    // traps.
    if (!c.LoadConfig(hw, head, user) || !c.LoadExtendedHeadConfig(ext)) __builtin_trap();
    ReadEveryField(c);
    // The first two input bytes, read as a word, are given with the serial number and beam count
    // just loaded; fewer than two bytes give 0.
    c.SetDefaultHeadConfig(size > 1 ? GetU16(bytes, 0) : 0, c.GetSerialNumber(), c.GetBeams());
    // The first value is the third input byte times 40, e.g. 5 gives 200, or -1 when there are
    // fewer than three bytes, so a negative value is also tried.
    c.SetDefaults(c.GetFamily(), {bytes.size() > 2 ? bytes[2] * 40 : -1, 13, 40, 25, 61, 99});
    // The accessors run again over the images as the two default setters left them.
    ReadEveryField(c);
    return 0;
}
