#pragma once
// Record ids of the instrument family. The Kestra sends only a few of them;
// the rest are framed and checked but never decoded.

#include <cstdint>

namespace kestra::RecordId {

inline constexpr std::uint8_t UserConfig = 0x00;
inline constexpr std::uint8_t CompassSensor = 0x02;
inline constexpr std::uint8_t HeadConfig = 0x04;
inline constexpr std::uint8_t HardwareConfig = 0x05;
inline constexpr std::uint8_t ProbeCheck = 0x07;
inline constexpr std::uint8_t Annotation = 0x0F;
inline constexpr std::uint8_t VelocityData = 0x10;
inline constexpr std::uint8_t SystemData = 0x11;
inline constexpr std::uint8_t VelocityHeader = 0x12;
inline constexpr std::uint8_t Fixed24 = 0x36;
inline constexpr std::uint8_t ChecksumBehind = 0x35;
inline constexpr std::uint8_t Dimensioned = 0x51;
inline constexpr std::uint8_t Inertial = 0x71;
inline constexpr std::uint8_t ExtendedHeadConfig = 0x90;
inline constexpr std::uint8_t HardwareConfigAlt = 0xFD;

} // namespace kestra::RecordId

namespace kestra {

inline constexpr std::uint8_t kSyncByte = 0xA5;
inline constexpr std::uint16_t kChecksumSeed = 0xB58C;
// The record handler refuses anything longer than this.
inline constexpr std::size_t kMaxRecordBytes = 8192;
// The instrument has at most three beams; length rules cap the count there.
inline constexpr int kMaxBeams = 3;

} // namespace kestra
