/*
 * Single table of byte offsets, lengths, bit masks and word values for the hardware, head,
 * extended head and user configuration images. The accessor files pass these offsets to their byte
 * helpers, so moving a field here moves it for every reader and writer. In the hardware, head and
 * user images, named fields start at byte 4, and the hardware, head and user images end in a
 * checksum word in their last two bytes. 16-bit fields sit at even offsets, while fields marked
 * uint8 share a word with a neighbour.
 */
#pragma once
// Byte offsets, sizes and bits of the four configuration images. Every access
// to a configuration field names its offset here, nowhere else.

#include <cstddef>
#include <cstdint>

namespace kestra {

// Each byte size is twice the matching word count below (48 = 2 * 24, 224 = 2 * 112, 96 = 2 * 48,
// 512 = 2 * 256), so changing one means changing its partner.
inline constexpr std::size_t kHardwareConfigBytes = 48;
inline constexpr std::size_t kHeadConfigBytes = 224;
inline constexpr std::size_t kExtendedHeadConfigBytes = 96;
inline constexpr std::size_t kUserConfigBytes = 512;

// Size words of the record headers.
inline constexpr std::uint16_t kHardwareConfigWords = 24;
inline constexpr std::uint16_t kHeadConfigWords = 112;
inline constexpr std::uint16_t kExtendedHeadConfigWords = 48;
inline constexpr std::uint16_t kUserConfigWords = 256;

// Family codes; only the Kestra is handled by this program.
inline constexpr int kFamilyKestra = 1;

namespace HwOffset {
// Occupies bytes 4..11, so LoggerModuleId follows at 12.
inline constexpr std::size_t SerialNumber = 4; // char[8]
inline constexpr std::size_t SerialNumberLength = 8;
inline constexpr std::size_t LoggerModuleId = 12;
inline constexpr std::size_t LoggerFirmware = 14; // char[4]
inline constexpr std::size_t LoggerFirmwareLength = 4;
inline constexpr std::size_t BoardFlags = 18;
inline constexpr std::size_t AnalogInput1Gain = 20;
inline constexpr std::size_t InternalCodeVersion = 22;
inline constexpr std::size_t HardwareRevision = 24;
inline constexpr std::size_t RecorderSize = 26;
inline constexpr std::size_t Status = 28;
inline constexpr std::size_t VariantTag = 30;
inline constexpr std::size_t AnalogInput1Offset = 32;
// SyncDataOutDelay and SyncPowerDownDelay are the two bytes of the word at 34.
inline constexpr std::size_t SyncDataOutDelay = 34; // uint8
inline constexpr std::size_t SyncPowerDownDelay = 35; // uint8
inline constexpr std::size_t AnalogInput2Gain = 36;
inline constexpr std::size_t AnalogInput2Offset = 38;
inline constexpr std::size_t SerialOutputTiming = 40;
inline constexpr std::size_t FirmwareVersion = 42; // char[4]
inline constexpr std::size_t FirmwareVersionLength = 4;
// Last word of the 48-byte image, bytes 46..47.
inline constexpr std::size_t Checksum = 46;
} // namespace HwOffset

namespace HwBit {
// Bits of BoardFlags. Bits 9..13 describe the SD card state.
inline constexpr std::uint16_t LoggerModule = 1u << 4;
inline constexpr std::uint16_t SdWriteProtected = 1u << 9;
inline constexpr std::uint16_t SdInserted = 1u << 10;
inline constexpr std::uint16_t SdReady = 1u << 11;
inline constexpr std::uint16_t SdIsSdhc = 1u << 12;
inline constexpr std::uint16_t SdSupported = 1u << 13;
inline constexpr std::uint16_t ImuModelCv5 = 1u << 14;
// Status word.
inline constexpr std::uint16_t PowerOutputBattery = 1u << 1;
inline constexpr std::uint16_t PowerOutput12V = 1u << 2;
inline constexpr std::uint16_t AnalogInputCalibration = 1u << 3;
// After the shift, bits 12..15 of the status word give a 0..15 multiplier for the recorder size.
inline constexpr int RecorderSizeHighShift = 12;
} // namespace HwBit

namespace HeadOffset {
inline constexpr std::size_t Flags = 4;
inline constexpr std::size_t Frequency = 6;
inline constexpr std::size_t HeadType = 8;
// Occupies bytes 10..21.
inline constexpr std::size_t SerialNumber = 10; // char[12]
inline constexpr std::size_t SerialNumberLength = 12;
// Nine words, bytes 30..47.
inline constexpr std::size_t TransformationMatrix = 30; // int16[9]
inline constexpr std::size_t PressureCalibration = 118; // uint16[4]
inline constexpr std::size_t PressureMultiplier = 120;
inline constexpr std::size_t PressureScale = 122;
inline constexpr std::size_t PressureOffset = 124;
inline constexpr std::size_t TemperatureOffset = 132;
// Bytes 150..167. HardIronOffsets follows directly at 168..173.
inline constexpr std::size_t MagnetometerMatrix = 150; // int16[9]
inline constexpr std::size_t HardIronOffsets = 168; // int16[3]
inline constexpr std::size_t TemperatureGain = 196;
inline constexpr std::size_t SamplingVolumePosition = 198;
inline constexpr std::size_t Beams = 220;
// Last word of the 224-byte head image, directly after Beams at 220.
inline constexpr std::size_t Checksum = 222;
} // namespace HeadOffset

namespace HeadBit {
inline constexpr std::uint16_t PressureSensor = 1u << 0;
inline constexpr std::uint16_t Compass = 1u << 1;
inline constexpr std::uint16_t TiltSensor = 1u << 2;
// GetSystem1 reads this bit as 0 or 1.
inline constexpr std::uint16_t System1 = 1u << 3;
inline constexpr std::uint16_t Imu = 1u << 8;
inline constexpr std::uint16_t OffsetRegister = 1u << 10;
} // namespace HeadBit

// The head reports 200 kHz for what is a 190 kHz transducer.
inline constexpr std::uint16_t kHeadFrequencyMisreported = 200;
// The correction is applied only when the frequency is read, never to the stored image.
inline constexpr std::uint16_t kHeadFrequencyCorrected = 190;
// Beam-to-XYZ matrix elements are scaled by this.
inline constexpr std::int16_t kTransformScale = 4096;

namespace UserOffset {
// Word n sits at 4 + 2 * (n - 1), so word 4 is at 10.
inline constexpr std::size_t TimingWord1 = 4; // words 1..5 at 4, 6, 8, 10, 12
inline constexpr std::size_t Pings = 14;
inline constexpr std::size_t SamplePeriod = 16;
inline constexpr std::size_t Beams = 18;
inline constexpr std::size_t TimingControl = 20;
inline constexpr std::size_t PowerControl = 22;
inline constexpr std::size_t ImuDataType = 24;
// The two IMU filter sizes are the two bytes of the word at 26.
inline constexpr std::size_t ImuMagFilterSize = 26; // uint8
inline constexpr std::size_t ImuGyroAccFilterSize = 27; // uint8
inline constexpr std::size_t Reserved13 = 28;
inline constexpr std::size_t CompassUpdateRate = 30;
inline constexpr std::size_t CoordinateSystem = 32;
inline constexpr std::size_t Cells = 34;
inline constexpr std::size_t SamplingVolume = 36;
inline constexpr std::size_t BurstInterval = 38;
inline constexpr std::size_t DeploymentName = 40; // char[6]
inline constexpr std::size_t DeploymentNameLength = 6;
inline constexpr std::size_t WrapMode = 46;
// Six BCD bytes at 48..53. The uint32 at 54 then fills 54..57, which is why Mode starts at 58.
inline constexpr std::size_t DeploymentStartTime = 48; // uint8[6] BCD
inline constexpr std::size_t DiagnosticsInterval = 54; // uint32
inline constexpr std::size_t Mode = 58;
inline constexpr std::size_t SoundSpeed = 60;
inline constexpr std::size_t DiagnosticsSamples = 62;
inline constexpr std::size_t DiagnosticsBeamsCell = 64;
inline constexpr std::size_t DiagnosticsPings = 66;
inline constexpr std::size_t TestMode = 68;
inline constexpr std::size_t AnalogInputSelect = 70;
inline constexpr std::size_t ConfigurationVersion = 72;
inline constexpr std::size_t Salinity = 74;
// Ninety words cover 76..255, ending just before Comment at 256.
inline constexpr std::size_t SoundSpeedTable = 76; // uint16[90]
// Eighty bytes cover 256..335, ending just before OtherFamilyBlock1 at 336.
inline constexpr std::size_t Comment = 256; // char[80]
inline constexpr std::size_t CommentLength = 80;
// Nineteen words cover 336..373, ending just before AssumedDuration at 374.
inline constexpr std::size_t OtherFamilyBlock1 = 336; // uint16[19]
inline constexpr std::size_t AssumedDuration = 374;
inline constexpr std::size_t OtherFamilyBlock2 = 376; // uint16[30]
inline constexpr std::size_t CarriedProcessingWord = 380;
// System words follow the rule 436 + 2 * (n - 32), so System41 is at 454. Lag1 and Lag2 fill the
// places of numbers 38 and 39.
inline constexpr std::size_t VelocityScale = 436; // System32
inline constexpr std::size_t System33 = 438;
inline constexpr std::size_t System34 = 440;
inline constexpr std::size_t LagRatio1 = 442; // System35
inline constexpr std::size_t LagRatio2 = 444; // System36
inline constexpr std::size_t LagRatio3 = 446; // System37
inline constexpr std::size_t Lag1 = 448;
inline constexpr std::size_t Lag2 = 450;
inline constexpr std::size_t SamplesPerBurst = 452;
inline constexpr std::size_t PingCount = 454; // System41
inline constexpr std::size_t AnalogOutputScale = 456; // System42
inline constexpr std::size_t System43 = 458;
inline constexpr std::size_t System44 = 460;
inline constexpr std::size_t System45 = 462;
inline constexpr std::size_t StartCommand = 464;
inline constexpr std::size_t RetrievalFlags = 466;
// Eighteen bytes at 468..485, then four words at 486..493, then eight words at 494..509, which
// puts the checksum at 510.
inline constexpr std::size_t Reserved468 = 468; // uint8[18]
inline constexpr std::size_t Reserved486 = 486; // int16[4]
inline constexpr std::size_t ConstantBlock = 494; // int16[8]
inline constexpr std::size_t Checksum = 510;
} // namespace UserOffset

// These counts must match the array sizes noted beside the offsets above.
inline constexpr int kTimingWordCount = 5;
inline constexpr int kSoundSpeedTableEntries = 90;
inline constexpr int kConstantBlockEntries = 8;
inline constexpr int kPressureCalibrationWords = 4;

namespace ModeBit {
// Bits of the Mode word. TenthMmScaling also changes how System32 and System42 are computed and
// read back.
inline constexpr std::uint16_t FixedSoundSpeed = 1u << 0;
inline constexpr std::uint16_t AnalogOutput = 1u << 2;
inline constexpr std::uint16_t AlternativeFormat = 1u << 3;
inline constexpr std::uint16_t TenthMmScaling = 1u << 4;
inline constexpr std::uint16_t SerialOutput = 1u << 5;
inline constexpr std::uint16_t Imu = 1u << 6;
inline constexpr std::uint16_t AnalogInputPower = 1u << 8;
inline constexpr std::uint16_t SerialCt = 1u << 9;
} // namespace ModeBit

namespace TimingControlBit {
inline constexpr std::uint16_t CarriedFlag1 = 1u << 1;
inline constexpr std::uint16_t CarriedFlag3 = 1u << 3;
// The mask covers bits 5 and 6, so after the shift the power level ranges 0..3. For example,
// 0x0040 gives 2.
inline constexpr std::uint16_t PowerLevelMask = 0x0060;
inline constexpr int PowerLevelShift = 5;
inline constexpr std::uint16_t SyncOutputOwn = 1u << 7;
inline constexpr std::uint16_t SampleOnSync = 1u << 8;
inline constexpr std::uint16_t StartOnSync = 1u << 9;
} // namespace TimingControlBit

namespace RetrievalBit {
// Bits of the RetrievalFlags word at 466.
inline constexpr std::uint16_t BlockCrc = 1u << 0;
inline constexpr std::uint16_t RetrievedByProgram = 1u << 1;
} // namespace RetrievalBit

// Start command word (user offset 464): how the instrument was last started.
namespace StartCommand {
inline constexpr std::uint16_t SensorsOnly = 0;
inline constexpr std::uint16_t SerialOutputOnly = 1;
inline constexpr std::uint16_t SerialOutputWithRecorder = 2;
inline constexpr std::uint16_t RecorderDeployment = 3;
inline constexpr std::uint16_t Append = 4;
inline constexpr std::uint16_t Test = 5;
inline constexpr std::uint16_t ProbeCheck = 6;
inline constexpr std::uint16_t RangeCheck = 7;
inline constexpr std::uint16_t StageCheck = 8;
inline constexpr std::uint16_t Sdi12 = 9;
inline constexpr std::uint16_t SingleWaveBurst = 10;
inline constexpr std::uint16_t None = 20;
} // namespace StartCommand

} // namespace kestra
