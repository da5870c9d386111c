#pragma once
// The configuration holder: the hardware, head, extended head and user
// configuration images of one instrument or data file, held byte for byte as
// on the wire so that they can be written back unchanged, with accessors for
// their fields.

#include "formats/ByteOrder.h"
#include "formats/ZorvConfEncoders.h"
#include "formats/ZorvConfLayout.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestra {

// Where the instrument's power output comes from (hardware status bits 1-2).
enum class PowerOutputKind : int { Volt5 = 0, Volt12 = 1, Battery = 2 };

// Calendar fields of the deployment start time; a negative field marks a
// time that could not be converted.
struct ConfClockFields {
    int year = 0; // full year, e.g. 2024
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

class CZorvConf {
public:
    using HardwareImage = std::array<std::uint8_t, kHardwareConfigBytes>;
    using HeadImage = std::array<std::uint8_t, kHeadConfigBytes>;
    using ExtendedHeadImage = std::array<std::uint8_t, kExtendedHeadConfigBytes>;
    using UserImage = std::array<std::uint8_t, kUserConfigBytes>;

    // All images zero (nothing read yet), family Kestra, checksums verified.
    CZorvConf();

    // ---- holder state ----
    int GetFamily() const { return m_family; }
    void SetFamily(int family) { m_family = family; }
    bool GetVerifyChecksums() const { return m_verifyChecksums; }
    void SetVerifyChecksums(bool on) { m_verifyChecksums = on; }
    int GetProbeTypeFlag() const { return m_probeTypeFlag; }
    void SetProbeTypeFlag(int flag) { m_probeTypeFlag = flag; }

    // ---- raw images ----
    ByteSpan Hardware() const { return m_hardware; }
    ByteSpan Head() const { return m_head; }
    ByteSpan ExtendedHead() const { return m_extendedHead; }
    ByteSpan User() const { return m_user; }
    MutableByteSpan MutableHardware() { return m_hardware; }
    MutableByteSpan MutableHead() { return m_head; }
    MutableByteSpan MutableExtendedHead() { return m_extendedHead; }
    MutableByteSpan MutableUser() { return m_user; }

    // ---- loads ----
    // Hardware, head and user image in that order, each with its exact header
    // and (verification on) a valid checksum. Images are copied as they pass;
    // the first failure returns false and leaves earlier images copied. On
    // success the family is recomputed. A span too short for an image fails.
    bool LoadConfig(ByteSpan hardware, ByteSpan head, ByteSpan user);
    // The three images back to back (48 + 224 + 512 bytes), as in a data file.
    bool LoadConfig(ByteSpan contiguous);
    // Id 0x05 or 0xFD, 24 words. The family is recomputed only when the
    // holder already has a head image.
    bool LoadHardwareConfig(ByteSpan hardware);
    bool LoadHeadConfig(ByteSpan head);
    bool LoadExtendedHeadConfig(ByteSpan extendedHead);
    bool LoadUserConfig(ByteSpan user);

    // Header (and, when verification is on, checksum) tests used by the loads.
    bool IsValidHardwareConfig(ByteSpan hardware) const;
    bool IsValidHeadConfig(ByteSpan head) const;
    bool IsValidExtendedHeadConfig(ByteSpan extendedHead) const;
    bool IsValidUserConfig(ByteSpan user) const;

    bool HasHeadConfig() const; // the head image starts A5 04
    bool HasUserConfig() const; // the user image starts A5 00

    // ---- defaults ----
    // The default user configuration of a family (the Kestra values for every
    // family this program handles), with the start time taken from the
    // computer's local clock, or from `now`. The checksum is set.
    void SetDefaults(int family);
    void SetDefaults(int family, const ConfClockFields& now);
    // A zero head image with header, frequency, serial number, beams and, for
    // the Kestra, the identity transformation; checksum set.
    void SetDefaultHeadConfig(std::uint16_t frequencyKHz, std::string_view serialNumber,
                              std::uint16_t beams);

    // ---- family ----
    // Family code from the hardware (and head) serial numbers.
    int DetermineFamily() const;
    void UpdateFamily() { m_family = DetermineFamily(); }
    bool IsKestra() const { return m_family == kFamilyKestra; }

    // ---- checksums ----
    void UpdateHardwareChecksum();
    void UpdateHeadChecksum();
    void UpdateExtendedHeadChecksum();
    void UpdateUserChecksum();
    void UpdateChecksums();

    // ---- hardware configuration ----
    std::string GetSerialNumber() const; // up to 8 characters
    std::uint16_t GetLoggerModuleId() const;
    std::string GetLoggerFirmwareVersion() const; // up to 4 characters
    std::uint16_t GetBoardFlags() const;
    bool HasLoggerModule() const;
    bool IsSdCardWriteProtected() const;
    bool IsSdCardInserted() const;
    bool IsSdCardReady() const;
    bool IsSdCardSdhc() const;
    bool IsSdCardSupported() const;
    // 1: 3DM-CV5-25, 0: 3DM-GX3-25.
    int GetImuSensorModel() const;
    std::uint16_t GetAnalogInput1Gain() const;
    std::uint16_t GetAnalogInput1Offset() const;
    std::uint16_t GetAnalogInput2Gain() const;
    std::uint16_t GetAnalogInput2Offset() const;
    std::uint16_t GetInternalCodeVersion() const;
    std::uint16_t GetHardwareRevision() const;
    std::uint16_t GetRecorderSizeWord() const;
    std::uint16_t GetStatus() const;
    std::uint16_t GetVariantTag() const;
    std::uint8_t GetSyncDataOutDelay() const;
    std::uint8_t GetSyncPowerDownDelay() const;
    std::uint16_t GetSerialOutputTiming() const;
    std::string GetFirmwareVersionText() const; // the four characters, up to a NUL
    double GetFirmwareVersion() const;
    std::uint64_t GetRecorderSize() const; // bytes
    PowerOutputKind GetPowerOutput() const;
    bool HasAnalogInputCalibration() const;

    // ---- head configuration ----
    std::uint16_t GetHeadFlags() const;
    bool HasPressureSensor() const;
    bool HasCompass() const;
    bool HasTiltSensor() const;
    int GetSystem1() const;
    bool HasImuSensor() const;
    bool HasOffsetRegister() const; // head flags bit 10
    // kHz, with 200 read as 190.
    std::uint16_t GetHeadFrequency() const;
    std::uint16_t GetHeadType() const;
    std::string GetHeadSerialNumber() const; // up to 12 characters
    std::array<std::int16_t, 9> GetTransformationMatrix() const; // raw, scaled by 4096
    void SetTransformationMatrix(const std::array<std::int16_t, 9>& m);
    std::array<std::uint16_t, 4> GetPressureCalibration() const;
    std::uint16_t GetPressureMultiplier() const;
    std::uint16_t GetPressureScale() const;
    std::uint16_t GetPressureOffset() const;
    void SetPressureOffset(std::uint16_t counts);
    std::int16_t GetTemperatureOffset() const;
    void SetTemperatureOffset(std::int16_t v);
    std::array<std::int16_t, 9> GetMagnetometerMatrix() const; // raw, value = word / 32767
    void SetMagnetometerMatrix(const std::array<std::int16_t, 9>& m);
    std::array<std::int16_t, 3> GetHardIronOffsets() const; // 0.01 count
    void SetHardIronOffsets(const std::array<std::int16_t, 3>& v);
    std::uint16_t GetTemperatureGain() const;
    std::uint16_t GetSamplingVolumePosition() const;
    std::uint16_t GetHeadBeams() const;
    // The smaller of the user configuration's and the head's number of beams.
    std::uint16_t GetEffectiveBeams() const;

    // ---- user configuration ----
    // n = 1..5; other n read as 0 and are not written.
    std::uint16_t GetTimingWord(int n) const;
    void SetTimingWord(int n, std::uint16_t v);
    std::uint16_t GetPings() const;
    void SetPings(std::uint16_t v);
    std::uint16_t GetSamplePeriod() const;
    void SetSamplePeriod(std::uint16_t v);
    std::uint16_t GetBeams() const;
    void SetBeams(std::uint16_t v);
    std::uint16_t GetTimingControl() const;
    void SetTimingControl(std::uint16_t v);
    int GetPowerLevel() const; // 0 HIGH .. 3 LOW
    bool IsSyncOutputOwn() const;
    bool IsSampleOnSync() const;
    bool IsStartOnSync() const;
    std::uint16_t GetPowerControl() const;
    void SetPowerControl(std::uint16_t v);
    std::uint16_t GetImuDataTypeWord() const;
    void SetImuDataTypeWord(std::uint16_t v);
    std::uint8_t GetImuMagFilterSize() const;
    void SetImuMagFilterSize(std::uint8_t v);
    std::uint8_t GetImuGyroAccFilterSize() const;
    void SetImuGyroAccFilterSize(std::uint8_t v);
    std::uint16_t GetReserved13() const;
    std::uint16_t GetCompassUpdateRate() const;
    void SetCompassUpdateRate(std::uint16_t v);
    std::uint16_t GetCoordinateSystem() const;
    void SetCoordinateSystem(std::uint16_t v);
    std::uint16_t GetCells() const;
    void SetCells(std::uint16_t v);
    std::uint16_t GetSamplingVolumeWord() const;
    void SetSamplingVolumeWord(std::uint16_t v);
    std::uint16_t GetBurstInterval() const;
    void SetBurstInterval(std::uint16_t v);
    std::string GetDeploymentName() const; // up to 6 characters
    void SetDeploymentName(std::string_view name); // truncated to 6, zero-padded
    std::uint16_t GetWrapMode() const;
    void SetWrapMode(std::uint16_t v);
    std::array<std::uint8_t, 6> GetDeploymentStartTimeBytes() const;
    void SetDeploymentStartTimeBytes(const std::array<std::uint8_t, 6>& bcd);
    void SetDeploymentStartTime(const ConfClockFields& t);
    std::uint32_t GetDiagnosticsInterval() const;
    void SetDiagnosticsInterval(std::uint32_t v);
    std::uint16_t GetMode() const;
    void SetMode(std::uint16_t v);
    bool UsesFixedSoundSpeed() const;
    bool IsAnalogOutputEnabled() const;
    bool IsAlternativeOutputFormat() const;
    bool UsesTenthMmScaling() const;
    bool IsImuEnabled() const;
    bool IsAnalogInputPowerEnabled() const;
    std::uint16_t GetSoundSpeedWord() const;
    void SetSoundSpeedWord(std::uint16_t v);
    double GetSoundSpeed() const; // m/s, round(word * 1500 / 16384)
    void SetSoundSpeed(double metresPerSecond);
    std::uint16_t GetDiagnosticsSamples() const;
    std::uint16_t GetDiagnosticsBeamsCell() const;
    std::uint16_t GetDiagnosticsPings() const;
    std::uint16_t GetTestMode() const;
    void SetTestMode(std::uint16_t v);
    std::uint16_t GetAnalogInputSelect() const;
    void SetAnalogInputSelect(std::uint16_t word);
    AnalogInputModes GetAnalogInputModes() const;
    void SetAnalogInputModes(AnalogInputMode input1, AnalogInputMode input2);
    std::uint16_t GetConfigurationVersion() const;
    void SetConfigurationVersion(std::uint16_t v);
    std::uint16_t GetSalinityWord() const;
    double GetSalinity() const; // ppt
    // Stores salinity * 10 and recomputes the sound speed table.
    void SetSalinity(double ppt);
    // i = 0..89; other i read as 0.
    std::uint16_t GetSoundSpeedTableEntry(int i) const;
    std::string GetComment() const; // up to 80 characters
    void SetComment(std::string_view text); // truncated to 80, zero-padded
    std::uint16_t GetAssumedDuration() const;
    void SetAssumedDuration(std::uint16_t days);
    std::uint16_t GetCarriedProcessingWord() const; // offset 380
    void SetCarriedProcessingWord(std::uint16_t v);
    std::uint16_t GetVelocityScaleWord() const; // System32
    void SetVelocityScaleWord(std::uint16_t v);
    std::uint16_t GetSystem33() const;
    void SetSystem33(std::uint16_t v);
    std::uint16_t GetSystem34() const;
    void SetSystem34(std::uint16_t v);
    // which = 1..3 (System35..37); other values read as 0 and are not written.
    std::uint16_t GetLagRatioWord(int which) const;
    void SetLagRatioWord(int which, std::uint16_t v);
    std::uint16_t GetLag1() const;
    void SetLag1(std::uint16_t v);
    std::uint16_t GetLag2() const;
    void SetLag2(std::uint16_t v);
    std::uint16_t GetSamplesPerBurst() const;
    void SetSamplesPerBurst(std::uint16_t v);
    std::uint16_t GetPingCountWord() const; // System41
    void SetPingCountWord(std::uint16_t v);
    std::uint16_t GetAnalogOutputScale() const; // System42
    void SetAnalogOutputScale(std::uint16_t v);
    std::uint16_t GetSystem43() const;
    void SetSystem43(std::uint16_t v);
    std::uint16_t GetSystem44() const;
    std::uint16_t GetSystem45() const;
    void SetSystem45(std::uint16_t v);
    std::uint16_t GetStartCommand() const;
    void SetStartCommand(std::uint16_t v);
    std::uint16_t GetRetrievalFlags() const;
    void SetRetrievalFlags(std::uint16_t v);
    std::array<std::int16_t, 8> GetConstantBlock() const;

    // ---- derived values and calculator encoders over the user image ----
    double GetNominalVelocityRange() const; // m/s from lag1
    int GetNominalVelocityRangeIndex() const;
    int GetAnalogOutputFullRangeIndex() const; // from System42 and mode bit 4
    // System32 and System35..37 from lag1, lag2 and mode bit 4.
    void UpdateVelocityScaleWords();
    // System41 from sample period, timing word 4, beams and lag2.
    void UpdatePingCountWord();

private:
    int m_family = kFamilyKestra;
    bool m_verifyChecksums = true;
    int m_probeTypeFlag = 0;
    HardwareImage m_hardware{};
    HeadImage m_head{};
    ExtendedHeadImage m_extendedHead{};
    UserImage m_user{};
};

} // namespace kestra
