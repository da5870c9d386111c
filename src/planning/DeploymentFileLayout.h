/*
 * Fixes where each mapped field sits in the deployment image, together with the constants that
 * frame it: total size, structure version, family code and checksum span. DeploymentFile.cpp reads
 * and writes fields at these offsets with little-endian accessors. Doubles take 8 bytes, 32-bit
 * fields 4 and 16-bit fields 2, and neighbouring offsets show the packing: the frequency double at
 * 10 ends where the program version at 18 begins. Bytes between mapped fields are carried over
 * from the loaded image.
 */
#pragma once
// Byte layout of the deployment file (".dep"): the plan's image, little-endian
// and packed. Offsets of the fields the Kestra uses; every other byte is kept.

#include <cstddef>
#include <cstdint>

namespace kestra::dep {

// The checksum's two bytes at 3472 end the image: 3472 + 2 = 3474.
inline constexpr std::size_t kDeploymentFileSize = 3474;
// Written into every saved image and required of every image read; any other value makes the file
// invalid.
inline constexpr std::uint16_t kStructureVersion = 122;
// Family code a Kestra plan carries.
inline constexpr std::int32_t kFamilyKestraFile = 1;
// The checksum covers the words before offset 3454.
inline constexpr std::size_t kChecksumWords = 1727;
// What the program writes into the four leading reserved bytes.
inline constexpr std::uint8_t kLeadBytes[4] = {0x38, 0x26, 0x6B, 0x00};
inline constexpr std::int32_t kDefault1250 = 43200;
inline constexpr std::uint16_t kRefreshHint = 1;

inline constexpr std::size_t kLead = 0;
inline constexpr std::size_t kStructVersion = 4;
inline constexpr std::size_t kFamily = 6;
inline constexpr std::size_t kFrequency = 10;
inline constexpr std::size_t kProgramVersion = 18;
inline constexpr std::size_t kReserved20 = 20;
inline constexpr std::size_t kAltVariant = 24;
inline constexpr std::size_t kSdCard = 44;
inline constexpr std::size_t kValidationSuppressed = 84;
inline constexpr std::size_t kAdvanced = 536;
inline constexpr std::size_t kHardware = 540;
inline constexpr std::size_t kBurstInterval = 544;
inline constexpr std::size_t kGeography = 554;
inline constexpr std::size_t kSamplingRateIndex = 558;
inline constexpr std::size_t kSamplingRate = 562;
inline constexpr std::size_t kSamplesPerBurst = 570;
inline constexpr std::size_t kVelocityRangeIndex = 572;
inline constexpr std::size_t kBurstMode = 576;
inline constexpr std::size_t kAnalogOutEnable = 580;
inline constexpr std::size_t kAnalogOutRange = 584;
inline constexpr std::size_t kRefreshHintOffset = 596;
inline constexpr std::size_t kAnalogIn1 = 638;
inline constexpr std::size_t kAnalogIn2 = 642;
inline constexpr std::size_t kAnalogInPower = 646;
inline constexpr std::size_t kSamplePeriod = 1060;
inline constexpr std::size_t kBlankingDistance = 1062;
// A 16-bit load; a second copy is written at kLoadCopy.
inline constexpr std::size_t kMeasurementLoad = 1070;
inline constexpr std::size_t kMinimiseNoise = 1072;
inline constexpr std::size_t kCoordinateSystem = 1076;
inline constexpr std::size_t kCompassUpdateRate = 1080;
inline constexpr std::size_t kPowerLevel = 1082;
inline constexpr std::size_t kSoundSpeedMode = 1086;
inline constexpr std::size_t kSoundSpeed = 1090;
inline constexpr std::size_t kSalinity = 1098;
inline constexpr std::size_t kMinutes1108 = 1108;
inline constexpr std::size_t kFileWrapping = 1112;
inline constexpr std::size_t kSamplingVolume = 1138;
inline constexpr std::size_t kOutputSync = 1158;
inline constexpr std::size_t kStartOnSync = 1162;
inline constexpr std::size_t kSampleOnSync = 1166;
inline constexpr std::size_t kSerialCT = 1198;
inline constexpr std::size_t kValue1250 = 1250;
inline constexpr std::size_t kImuEnabled = 1254;
inline constexpr std::size_t kImuDataType = 1258;
inline constexpr std::size_t kMagFilter = 1262;
inline constexpr std::size_t kGyroFilter = 1266;
// Six 16-bit counts occupy bytes 1622...1633, which is why the transmit length follows at 1634.
inline constexpr std::size_t kCounts = 1622; // T1, T1 lag 2, T2, T3, T4, T5
// Five doubles follow at 8-byte steps over bytes 1634...1673, before the 16-bit pings count.
inline constexpr std::size_t kTransmitLength = 1634;
inline constexpr std::size_t kLag2TransmitLength = 1642;
inline constexpr std::size_t kReceiveLength = 1650;
inline constexpr std::size_t kPingInterval = 1658;
inline constexpr std::size_t kBurstIntervalTime = 1666;
inline constexpr std::size_t kPings = 1674;
inline constexpr std::size_t kBeams = 1676;
inline constexpr std::size_t kLag1 = 1692;
inline constexpr std::size_t kLag2 = 1694;
inline constexpr std::size_t kCorrelationThreshold = 1696;
inline constexpr std::size_t kHeadBeams = 1780;
inline constexpr std::size_t kStartTime = 2216;
// The 7-byte name field holds at most 6 characters plus a zero, and the comment begins right after
// it at 2231.
inline constexpr std::size_t kName = 2224;
inline constexpr std::size_t kNameBytes = 7;
inline constexpr std::size_t kComment = 2231;
// 81 bytes give a comment of at most 80 characters, so the field ends at byte 2311.
inline constexpr std::size_t kCommentBytes = 81;
inline constexpr std::size_t kAssumedDuration = 2412;
// A 32-bit battery index, directly followed by the capacity double at 2424.
inline constexpr std::size_t kBatteryIndex = 2420;
inline constexpr std::size_t kBatteryCapacity = 2424;
inline constexpr std::size_t kBatteryUtilization = 2916;
inline constexpr std::size_t kVerticalRange = 2940;
inline constexpr std::size_t kHorizontalRange = 2948;
inline constexpr std::size_t kMemoryRequired = 2956;
inline constexpr std::size_t kAveragePower = 2968;
inline constexpr std::size_t kEnergy = 2976;
inline constexpr std::size_t kLoadCopy = 2984;
// Lies beyond the checksummed span (bytes 0...3453), so the stored sum does not cover itself.
inline constexpr std::size_t kChecksum = 3472;

} // namespace kestra::dep

namespace kestra {
using dep::kDeploymentFileSize;
}
