#pragma once
// An input file of the conversion: opened, its configuration records found,
// its first and last time stamps read, and positioned after the header.

#include "conversion/ConversionTypes.h"
#include "conversion/InputReader.h"
#include "formats/ZorvConf.h"

#include <optional>
#include <string>

namespace kestra {

// Scans and repairs look at this many bytes at each end of a file.
inline constexpr std::size_t kScanBlockBytes = 51200;
// Where each configuration record stands in an intact file.
inline constexpr std::uint64_t kHardwareConfigOffset = 0;
inline constexpr std::uint64_t kHeadConfigOffset = 48;
inline constexpr std::uint64_t kUserConfigOffset = 272;
inline constexpr std::size_t kConfigHeaderBytes = 784;
inline constexpr const char* kKestraExtension = ".kst";

// The IMU data type: the low byte of the user configuration's type word.
inline std::uint8_t ImuDataType(const CZorvConf& conf)
{
    return static_cast<std::uint8_t>(conf.GetImuDataTypeWord() & 0xFF);
}

class CZorvFile {
public:
    // Opens and checks the file. False with Message() when it cannot be
    // converted at all (missing, unreadable, not a Kestra file name, empty,
    // neither configuration nor records in it).
    bool Open(const std::string& path, bool checksumControl);
    // The same checks on bytes in memory (kept by the caller while the file
    // is in use); `name` stands for the path in texts and checks.
    bool OpenMemory(const std::string& name, ByteSpan bytes, bool checksumControl);

    const std::string& Path() const { return m_path; }
    const std::string& Message() const { return m_message; }

    // The path, the missing configurations and the raw dump note.
    std::string Report() const;
    // A configuration is missing or the file looks like a raw dump.
    bool NeedsRepair() const { return !m_hasHardware || !m_hasHead || !m_hasUser || m_rawDump; }
    // The configuration names another family than the file name does.
    bool FamilyMismatch() const { return m_conf.GetFamily() != kFamilyKestra; }

    bool HasHardware() const { return m_hasHardware; }
    bool HasHead() const { return m_hasHead; }
    bool HasUser() const { return m_hasUser; }
    bool IsRawDump() const { return m_rawDump; }
    const CZorvConf& Conf() const { return m_conf; }

    const std::optional<RecordTime>& StartTime() const { return m_start; }
    const std::optional<RecordTime>& StopTime() const { return m_stop; }
    // "not found" / start + 365 days + " (not found)" texts for lists.
    std::string StartTimeText() const;
    std::string StopTimeText() const;

    // Velocity counts are 10^-digits m/s.
    int VelocityScaleDigits() const { return m_scaleDigits; }
    // The file's number of beams, 1..3.
    int Beams() const { return m_beams; }
    // Where the data records begin.
    std::uint64_t DataOffset() const { return m_dataOffset; }
    bool ChecksumControl() const { return m_checksumControl; }

    CInputReader& Reader() { return m_reader; }
    std::uint64_t Size() const { return m_reader.Size(); }

private:
    void Begin(const std::string& path, bool checksumControl);
    // Everything after the reader is open: name, configuration, times.
    bool Inspect();
    void SearchConfiguration();
    void ScanTimes();
    // Any framed record with a right checksum in the first block.
    bool HasRecordNearStart();

    std::string m_path;
    std::string m_message;
    bool m_checksumControl = true;
    CInputReader m_reader;
    CZorvConf m_conf;
    bool m_hasHardware = false, m_hasHead = false, m_hasUser = false, m_rawDump = false;
    std::optional<RecordTime> m_start, m_stop;
    int m_scaleDigits = 3;
    int m_beams = 3;
    std::uint64_t m_dataOffset = 0;
};

// The repaired copy's name: folder + name + "_rep" + extension.
std::string RepairedCopyPath(const std::string& path);

// Writes the repaired copy of `damaged`: a fresh configuration header (what
// was found, else defaults; the user configuration of `deployment` when the
// file has none and its checksum is valid) followed by the whole damaged file.
// The damaged file is not changed. False with `message` on failure.
bool CreateRepairedCopy(CZorvFile& damaged, const CZorvConf& deployment,
                        std::string& repairedPath, std::string& message);

} // namespace kestra
