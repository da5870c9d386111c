/*
 * Converts a plan to and from the fixed-size deployment-file image and reads or writes that image
 * on disk. Saving starts from the image the plan already holds, so bytes at unmapped offsets come
 * through unchanged; StoreFields then overwrites every mapped field and writes the checksum last.
 * Reading checks length, family, structure version and checksum in that order, loads the fields
 * into a fresh plan and keeps the whole image. FixAfterReading then applies the start-up options
 * to whatever plan resulted. LoadDeploymentFile and SaveDeploymentFile only add file access around
 * ReadDeploymentImage and MakeDeploymentImage.
 */
#include "planning/DeploymentFile.h"

#include "formats/RecordFraming.h"
#include "planning/Config.h"
#include "planning/PlanningConstants.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <fstream>

#include "planning/AtomicFile.h"

namespace kestra {

namespace {

using namespace dep;

double GetF64(ByteSpan b, std::size_t off)
{
    // Assembles the 8 little-endian bytes as a low word then a high word and reinterprets the
    // bits, so NaN and infinities come through as stored.
    const std::uint64_t bits = GetU32(b, off) | (static_cast<std::uint64_t>(GetU32(b, off + 4)) << 32);
    return std::bit_cast<double>(bits);
}

void PutF64(MutableByteSpan b, std::size_t off, double v)
{
    const auto bits = std::bit_cast<std::uint64_t>(v);
    PutU32(b, off, static_cast<std::uint32_t>(bits));
    PutU32(b, off + 4, static_cast<std::uint32_t>(bits >> 32));
}

// A zero-terminated text of at most width - 1 characters, bounded by the field.
std::string GetText(ByteSpan b, std::size_t off, std::size_t width)
{
    std::string text;
    // Stops at the first zero or after width - 1 bytes, so a width of 7 yields at most 6
    // characters even when the field holds no terminator.
    for (std::size_t i = 0; i + 1 < width && b[off + i] != 0; ++i) text.push_back(static_cast<char>(b[off + i]));
    return text;
}

// Leaves the field alone when it already holds the text, so that bytes after
// the terminator survive a load and save; otherwise zero-pads it.
void PutText(MutableByteSpan b, std::size_t off, std::size_t width, const std::string& text)
{
    // Keeps room for the terminator: an 8-character name in the 7-byte field is stored as its
    // first 6 characters.
    const std::string clipped = text.substr(0, width - 1);
    if (GetText(b, off, width) == clipped) return;
    // Zeroing the whole field first leaves at least one terminating zero and clears any longer old
    // text.
    std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(off), width, std::uint8_t{0});
    std::copy(clipped.begin(), clipped.end(), b.begin() + static_cast<std::ptrdiff_t>(off));
}

void StoreFields(const CConfig& p, MutableByteSpan b)
{
    // The lead bytes are rewritten on every save, whatever the loaded image held there.
    std::copy(std::begin(kLeadBytes), std::end(kLeadBytes), b.begin());
    PutU16(b, kStructVersion, kStructureVersion);
    PutI32(b, kFamily, p.family);
    PutF64(b, kFrequency, p.frequency);
    PutI32(b, kSdCard, p.sdCardRecorder);
    PutI32(b, kValidationSuppressed, p.validationSuppressed);
    PutI32(b, kAdvanced, p.useAdvanced);
    PutI32(b, kHardware, p.useHardware);
    PutU16(b, kBurstInterval, p.burstInterval);
    PutI32(b, kGeography, p.geography);
    PutI32(b, kSamplingRateIndex, p.samplingRateIndex);
    PutF64(b, kSamplingRate, p.samplingRate);
    PutU16(b, kSamplesPerBurst, p.samplesPerBurst);
    PutI32(b, kVelocityRangeIndex, p.velocityRangeIndex);
    PutI32(b, kBurstMode, p.burstMode);
    PutI32(b, kAnalogOutEnable, p.analogOutEnable);
    PutI32(b, kAnalogOutRange, p.analogOutRange);
    PutI32(b, kAnalogIn1, p.analogIn1);
    PutI32(b, kAnalogIn2, p.analogIn2);
    PutI32(b, kAnalogInPower, p.analogInPower);
    PutU16(b, kSamplePeriod, p.samplePeriod);
    PutF64(b, kBlankingDistance, p.blankingDistance);
    PutI16(b, kMeasurementLoad, p.measurementLoad);
    PutI32(b, kCoordinateSystem, p.coordinateSystem);
    PutU16(b, kCompassUpdateRate, p.compassUpdateRate);
    PutI32(b, kPowerLevel, p.powerLevel);
    PutI32(b, kSoundSpeedMode, p.soundSpeedMode);
    PutF64(b, kSoundSpeed, p.soundSpeed);
    PutF64(b, kSalinity, p.salinity);
    PutU16(b, kFileWrapping, p.fileWrapping);
    PutF64(b, kSamplingVolume, p.samplingVolume);
    PutI32(b, kOutputSync, p.outputSync);
    PutI32(b, kStartOnSync, p.startOnSync);
    PutI32(b, kSampleOnSync, p.sampleOnSync);
    PutI32(b, kSerialCT, p.serialCT);
    PutI32(b, kImuEnabled, p.imuEnabled);
    PutI32(b, kImuDataType, p.imuDataType);
    PutI32(b, kMagFilter, p.magFilter);
    PutI32(b, kGyroFilter, p.gyroFilter);
    // The six counts sit in consecutive 16-bit words starting at kCounts.
    const std::uint16_t counts[6] = {p.t1, p.t1Lag2, p.t2, p.t3, p.t4, p.t5};
    for (std::size_t i = 0; i < 6; ++i) PutU16(b, kCounts + 2 * i, counts[i]);
    PutF64(b, kTransmitLength, p.transmitLength);
    PutF64(b, kLag2TransmitLength, p.lag2TransmitLength);
    PutF64(b, kReceiveLength, p.receiveLength);
    PutF64(b, kPingInterval, p.pingInterval);
    PutF64(b, kBurstIntervalTime, p.burstIntervalTime);
    PutU16(b, kPings, p.pings);
    PutU16(b, kBeams, p.beams);
    PutU16(b, kLag1, p.lag1);
    PutU16(b, kLag2, p.lag2);
    PutU16(b, kCorrelationThreshold, p.correlationThreshold);
    PutU16(b, kHeadBeams, p.headBeams);
    PutF64(b, kStartTime, p.startTime);
    PutText(b, kName, kNameBytes, p.deploymentName);
    PutText(b, kComment, kCommentBytes, p.comment);
    PutF64(b, kAssumedDuration, p.assumedDuration);
    PutI32(b, kBatteryIndex, p.batteryIndex);
    PutF64(b, kBatteryCapacity, p.batteryCapacity);
    PutF64(b, kBatteryUtilization, p.batteryUtilization);
    PutF64(b, kVerticalRange, p.verticalRange);
    PutF64(b, kHorizontalRange, p.horizontalRange);
    PutF64(b, kMemoryRequired, p.memoryRequired);
    PutF64(b, kAveragePower, p.averagePower);
    PutF64(b, kEnergy, p.energy);
    // The load is stored a second time here; LoadFields reads back only the copy at
    // kMeasurementLoad.
    PutI16(b, kLoadCopy, p.measurementLoad);
    PutU16(b, kProgramVersion, planning::kProgramVersionNumber);
    // This must stay last. The checksum covers every word before offset 3454, including the
    // program version written just above, so a field stored after it would make the reader's
    // checksum test fail.
    PutU16(b, kChecksum, DeploymentChecksum(b));
}

// A double from the file that is not a finite number keeps the default.
double Finite(double fromFile, double fallback) { return std::isfinite(fromFile) ? fromFile : fallback; }

void LoadFields(ByteSpan b, CConfig& p)
{
    // For each double that is NaN or infinite, a default-constructed plan supplies the value.
    // Integer fields are taken as stored, without range checks.
    const CConfig d; // fallbacks for values that are not numbers
    p.family = GetI32(b, kFamily);
    p.frequency = Finite(GetF64(b, kFrequency), d.frequency);
    p.sdCardRecorder = GetI32(b, kSdCard);
    p.validationSuppressed = GetI32(b, kValidationSuppressed);
    p.useAdvanced = GetI32(b, kAdvanced);
    p.useHardware = GetI32(b, kHardware);
    p.burstInterval = GetU16(b, kBurstInterval);
    p.geography = GetI32(b, kGeography);
    p.samplingRateIndex = GetI32(b, kSamplingRateIndex);
    p.samplingRate = Finite(GetF64(b, kSamplingRate), d.samplingRate);
    p.samplesPerBurst = GetU16(b, kSamplesPerBurst);
    p.velocityRangeIndex = GetI32(b, kVelocityRangeIndex);
    p.burstMode = GetI32(b, kBurstMode);
    p.analogOutEnable = GetI32(b, kAnalogOutEnable);
    p.analogOutRange = GetI32(b, kAnalogOutRange);
    p.analogIn1 = GetI32(b, kAnalogIn1);
    p.analogIn2 = GetI32(b, kAnalogIn2);
    p.analogInPower = GetI32(b, kAnalogInPower);
    p.samplePeriod = GetU16(b, kSamplePeriod);
    p.blankingDistance = Finite(GetF64(b, kBlankingDistance), d.blankingDistance);
    p.measurementLoad = GetI16(b, kMeasurementLoad);
    p.coordinateSystem = GetI32(b, kCoordinateSystem);
    p.compassUpdateRate = GetU16(b, kCompassUpdateRate);
    p.powerLevel = GetI32(b, kPowerLevel);
    p.soundSpeedMode = GetI32(b, kSoundSpeedMode);
    p.soundSpeed = Finite(GetF64(b, kSoundSpeed), d.soundSpeed);
    p.salinity = Finite(GetF64(b, kSalinity), d.salinity);
    p.fileWrapping = GetU16(b, kFileWrapping);
    p.samplingVolume = Finite(GetF64(b, kSamplingVolume), d.samplingVolume);
    p.outputSync = GetI32(b, kOutputSync);
    p.startOnSync = GetI32(b, kStartOnSync);
    p.sampleOnSync = GetI32(b, kSampleOnSync);
    p.serialCT = GetI32(b, kSerialCT);
    p.imuEnabled = GetI32(b, kImuEnabled);
    p.imuDataType = GetI32(b, kImuDataType);
    p.magFilter = GetI32(b, kMagFilter);
    p.gyroFilter = GetI32(b, kGyroFilter);
    std::uint16_t* counts[6] = {&p.t1, &p.t1Lag2, &p.t2, &p.t3, &p.t4, &p.t5};
    for (std::size_t i = 0; i < 6; ++i) *counts[i] = GetU16(b, kCounts + 2 * i);
    p.transmitLength = Finite(GetF64(b, kTransmitLength), d.transmitLength);
    p.lag2TransmitLength = Finite(GetF64(b, kLag2TransmitLength), d.lag2TransmitLength);
    p.receiveLength = Finite(GetF64(b, kReceiveLength), d.receiveLength);
    p.pingInterval = Finite(GetF64(b, kPingInterval), d.pingInterval);
    p.burstIntervalTime = Finite(GetF64(b, kBurstIntervalTime), d.burstIntervalTime);
    p.pings = GetU16(b, kPings);
    p.beams = GetU16(b, kBeams);
    p.lag1 = GetU16(b, kLag1);
    p.lag2 = GetU16(b, kLag2);
    p.correlationThreshold = GetU16(b, kCorrelationThreshold);
    p.headBeams = GetU16(b, kHeadBeams);
    p.startTime = Finite(GetF64(b, kStartTime), d.startTime);
    p.deploymentName = GetText(b, kName, kNameBytes);
    p.comment = GetText(b, kComment, kCommentBytes);
    p.assumedDuration = Finite(GetF64(b, kAssumedDuration), d.assumedDuration);
    p.batteryIndex = GetI32(b, kBatteryIndex);
    p.batteryCapacity = Finite(GetF64(b, kBatteryCapacity), d.batteryCapacity);
    p.batteryUtilization = Finite(GetF64(b, kBatteryUtilization), d.batteryUtilization);
    p.verticalRange = Finite(GetF64(b, kVerticalRange), d.verticalRange);
    p.horizontalRange = Finite(GetF64(b, kHorizontalRange), d.horizontalRange);
    p.memoryRequired = Finite(GetF64(b, kMemoryRequired), d.memoryRequired);
    p.averagePower = Finite(GetF64(b, kAveragePower), d.averagePower);
    p.energy = Finite(GetF64(b, kEnergy), d.energy);
    // Keeps the full image, unmapped bytes included, so a later save writes them back unchanged.
    // `b` must hold at least kDeploymentFileSize bytes, which ReadDeploymentImage checks first.
    std::copy(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(kDeploymentFileSize), p.image.begin());
}

DeploymentReadResult Rejected(CConfig& plan, DeploymentReadStatus status, const char* message)
{
    // A refused file never leaves a half-loaded plan, because the whole plan returns to its
    // defaults.
    plan.SetDefaults();
    return {status, message};
}

// Applied after every read, whether the file was taken or refused.
void FixAfterReading(CConfig& plan, const DeploymentReadOptions& options)
{
    // After a refusal this also runs on the default plan, so these edits reach the defaults' image
    // as well.
    MutableByteSpan image = plan.image;
    PutI32(image, kReserved20, 0);
    // A zero at offset 1250 is filled with the 16-bit value at 1108 times 60, so 720 there gives
    // 43200.
    if (GetI32(image, kValue1250) == 0) PutI32(image, kValue1250, 60 * GetU16(image, kMinutes1108));
    // Without the start-up switches, the IMU data type is forced to 3 and the hardware flag is
    // cleared, whatever the file held.
    if (!options.imu) plan.imuDataType = 3;
    if (!options.extended) plan.useHardware = 0;
}

} // namespace

// Sums the first 1727 16-bit words (bytes 0...3453) with CalcChecksum; the stored checksum at 3472
// lies outside that span.
std::uint16_t DeploymentChecksum(ByteSpan image) { return CalcChecksum(image, kChecksumWords); }

DeploymentImage MakeDeploymentImage(const CConfig& plan)
{
    // Starting from the plan's current image is what carries the unmapped bytes into the saved
    // file.
    DeploymentImage image = plan.image;
    StoreFields(plan, image);
    return image;
}

DeploymentReadResult ReadDeploymentImage(ByteSpan bytes, CConfig& plan, const DeploymentReadOptions& options)
{
    DeploymentReadResult result;
    // Length is checked first so every later offset read stays inside `bytes`.
    if (bytes.size() != kDeploymentFileSize) {
        result = Rejected(plan, DeploymentReadStatus::Invalid, planning::kMsgInvalidConfigurationFile);
    } else if (GetI32(bytes, kFamily) != kFamilyKestraFile) {
        // The family is tested before the version and checksum, so another instrument's file is
        // reported as such even when its checksum does not match.
        result = Rejected(plan, DeploymentReadStatus::WrongFamily, planning::kMsgDifferentInstrument);
    } else if (GetU16(bytes, kStructVersion) != kStructureVersion ||
               GetU16(bytes, kChecksum) != DeploymentChecksum(bytes)) {
        result = Rejected(plan, DeploymentReadStatus::Invalid, planning::kMsgInvalidConfigurationFile);
    } else {
        // The file replaces the whole plan; what it does not hold starts from the defaults.
        plan = CConfig{};
        LoadFields(bytes, plan);
        // A different program version does not refuse the file: the plan is loaded and the status
        // only carries the warning.
        if (GetU16(bytes, kProgramVersion) != planning::kProgramVersionNumber)
            result = {DeploymentReadStatus::VersionWarning, planning::kMsgFileVersionWarning};
    }
    // Runs for accepted and rejected images alike. A file that cannot be opened returns earlier,
    // in LoadDeploymentFile, and leaves the plan untouched.
    FixAfterReading(plan, options);
    return result;
}

DeploymentReadResult LoadDeploymentFile(const std::filesystem::path& path, CConfig& plan,
                                        const DeploymentReadOptions& options)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return {DeploymentReadStatus::NotFound, path.string() + planning::kMsgFileNotFound};
    // One byte more than a deployment file holds tells a longer file apart.
    std::array<std::uint8_t, kDeploymentFileSize + 1> buffer{};
    // A 3474-byte file fills all but the spare byte. A longer file fills the buffer and arrives as
    // 3475 bytes, which ReadDeploymentImage refuses as invalid, as it refuses a shorter one.
    in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
    // gcount reports how many bytes the read actually took, which can be fewer than asked.
    const auto length = static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0));
    return ReadDeploymentImage(ByteSpan(buffer.data(), length), plan, options);
}

bool SaveDeploymentFile(const std::filesystem::path& path, CConfig& plan, std::string& error)
{
    const DeploymentImage image = MakeDeploymentImage(plan);
    if (!WriteFileAtomically(path, image, error)) return false;
    // The plan takes the saved image only after a successful write, so after a failure it still
    // holds its earlier image.
    plan.image = image;
    return true;
}

} // namespace kestra
