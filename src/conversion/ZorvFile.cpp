/*
 * Opens a recording from disk or memory and works out how to read it. Begin resets every piece of
 * per-file state, so the object can be reused. Inspect checks the name and size, then finds up to
 * one of each configuration record in the first scan block and the first and last valid time
 * stamps. From these it derives the beam count, scale digits and data offset, and leaves the
 * reader at the data start. CreateRepairedCopy writes a new file with a full configuration header,
 * taking each part from the damaged file, from a deployment configuration or from defaults,
 * followed by the whole damaged file.
 */
#include "conversion/ZorvFile.h"

#include "conversion/RecordTime.h"
#include "files/Utf8Path.h"
#include "formats/RecordFraming.h"
#include "formats/RecordIds.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace kestra {

namespace {

constexpr std::uint16_t kSystemDataWords = 14;
constexpr std::uint16_t kVelocityHeaderWords = 21;
// The longest time-stamped record in bytes, 2 × 21 = 42; it is the overlap between the backward
// scan blocks.
constexpr std::size_t kLongestTimeStampRecord = 2u * kVelocityHeaderWords;
// When no last time stamp is found, the stop time is guessed as the start plus this many days.
constexpr int kStopGuessDays = 365;

// A system data or velocity header record at `at` with its size word and
// checksum right; returns its time.
std::optional<RecordTime> TimeStampAt(ByteSpan block, std::size_t at)
{
    // The id and size word need four bytes.
    if (at + 4 > block.size() || block[at] != kSyncByte) return std::nullopt;
    const std::uint8_t id = block[at + 1];
    const std::uint16_t words = GetU16(block, at + 2);
    if (!((id == RecordId::SystemData && words == kSystemDataWords) ||
          (id == RecordId::VelocityHeader && words == kVelocityHeaderWords)))
        return std::nullopt;
    // The size word counts 16-bit words, so a system data record is 28 bytes; its last word is the
    // checksum over the preceding words−1 words.
    const std::size_t length = 2u * words;
    if (at + length > block.size()) return std::nullopt;
    const ByteSpan rec = block.subspan(at, length);
    if (CalcChecksum(rec, length / 2 - 1) != GetU16(rec, length - 2)) return std::nullopt;
    return DecodeRecordClock(rec);
}

} // namespace

void CZorvFile::Begin(const std::string& path, bool checksumControl)
{
    m_path = path;
    m_checksumControl = checksumControl;
    m_message.clear();
    m_conf = CZorvConf();
    m_conf.SetVerifyChecksums(checksumControl);
    m_hasHardware = m_hasHead = m_hasUser = m_rawDump = false;
    m_start.reset();
    m_stop.reset();
}

bool CZorvFile::Open(const std::string& path, bool checksumControl)
{
    Begin(path, checksumControl);
    // Only an Ok status goes on to inspect the contents.
    switch (m_reader.Open(path)) {
    case InputOpenStatus::NotFound: m_message = path + ConversionText::FileNotFound; return false;
    case InputOpenStatus::Invalid: m_message = path + ConversionText::InvalidFileType; return false;
    case InputOpenStatus::Ok: break;
    }
    return Inspect();
}

bool CZorvFile::OpenMemory(const std::string& name, ByteSpan bytes, bool checksumControl)
{
    Begin(name, checksumControl);
    m_reader.OpenMemory(bytes);
    return Inspect();
}

bool CZorvFile::Inspect()
{
    const std::string& path = m_path;
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The lowercased path must contain the extension anywhere, not only at its end, and the file
    // must not be empty.
    if (lower.find(kKestraExtension) == std::string::npos || m_reader.Size() == 0) {
        m_message = path + ConversionText::InvalidFileType;
        m_reader.Close();
        return false;
    }

    SearchConfiguration();
    ScanTimes();
    // A file is rejected only when nothing at all is recognised: no configuration, no time stamp,
    // and no checked record in the first block.
    if (!m_hasHardware && !m_hasHead && !m_hasUser && !m_start && !m_stop && !HasRecordNearStart()) {
        m_message = path + ConversionText::NotDataFile;
        m_reader.Close();
        return false;
    }

    // Four scale digits when the user configuration asks for tenth-millimetre scaling, otherwise
    // three.
    m_scaleDigits = m_hasUser && m_conf.UsesTenthMmScaling() ? 4 : 3;
    // The instrument measures with no more beams than its head has.
    int beams = m_hasUser ? m_conf.GetBeams() : kMaxBeams;
    if (m_hasHead && m_conf.GetHeadBeams() >= 1) beams = std::min<int>(beams, m_conf.GetHeadBeams());
    // For example, user 4 beams with a 3-beam head gives 3, while a user count of 0 is out of
    // range and falls back to kMaxBeams.
    if (beams < 1 || beams > kMaxBeams) beams = kMaxBeams;
    m_beams = beams;
    // The data start is taken as the summed sizes of the configuration records found.
    m_dataOffset = (m_hasHardware ? kHardwareConfigBytes : 0) + (m_hasHead ? kHeadConfigBytes : 0) +
                   (m_hasUser ? kUserConfigBytes : 0);
    m_reader.Seek(m_dataOffset);
    return true;
}

void CZorvFile::SearchConfiguration()
{
    std::vector<std::uint8_t> block(static_cast<std::size_t>(std::min<std::uint64_t>(m_reader.Size(), kScanBlockBytes)));
    const std::size_t n = m_reader.ReadAt(0, block);
    const ByteSpan b(block.data(), n);
    // The scan stops once all three are found, and the first valid record of each kind wins. The
    // hardware branch does not test the size word; it relies on LoadHardwareConfig to accept the
    // record.
    for (std::size_t i = 0; i + 4 <= n && !(m_hasHardware && m_hasHead && m_hasUser); ++i) {
        if (b[i] != kSyncByte) continue;
        const std::uint8_t id = b[i + 1];
        const std::uint16_t words = GetU16(b, i + 2);
        if (!m_hasUser && id == RecordId::UserConfig && words == kUserConfigWords &&
            i + kUserConfigBytes <= n && m_conf.LoadUserConfig(b.subspan(i, kUserConfigBytes))) {
            m_hasUser = true;
            // A record found away from its usual offset marks the file as a raw dump.
            m_rawDump |= i != kUserConfigOffset;
        } else if (!m_hasHead && id == RecordId::HeadConfig && words == kHeadConfigWords &&
                   i + kHeadConfigBytes <= n && m_conf.LoadHeadConfig(b.subspan(i, kHeadConfigBytes))) {
            m_hasHead = true;
            m_rawDump |= i != kHeadConfigOffset;
        } else if (!m_hasHardware && id == RecordId::HardwareConfig &&
                   i + kHardwareConfigBytes <= n &&
                   m_conf.LoadHardwareConfig(b.subspan(i, kHardwareConfigBytes))) {
            m_hasHardware = true;
            m_rawDump |= i != kHardwareConfigOffset;
        }
    }
    // UpdateFamily runs only when a hardware configuration was loaded.
    if (m_hasHardware) m_conf.UpdateFamily();
}

bool CZorvFile::HasRecordNearStart()
{
    std::vector<std::uint8_t> block(static_cast<std::size_t>(std::min<std::uint64_t>(m_reader.Size(), kScanBlockBytes)));
    const std::size_t n = m_reader.ReadAt(0, block);
    for (std::size_t i = 0; i < n; ++i)
        if (block[i] == kSyncByte && CheckRecord(ByteSpan(block.data() + i, n - i))) return true;
    return false;
}

void CZorvFile::ScanTimes()
{
    const std::uint64_t size = m_reader.Size();
    std::vector<std::uint8_t> block(static_cast<std::size_t>(std::min<std::uint64_t>(size, kScanBlockBytes)));
    std::size_t n = m_reader.ReadAt(0, block);
    // Forward through the first block only; the earliest valid stamp becomes the start.
    for (std::size_t i = 0; i < n && !m_start; ++i) m_start = TimeStampAt(ByteSpan(block.data(), n), i);

    // Backwards block by block until a time stamp is found, so that a long
    // damaged tail does not hide the last good one. Each block reaches a
    // record's length into the next so that no record is cut at the seam.
    std::vector<std::uint8_t> window(block.size() + kLongestTimeStampRecord);
    // Each pass covers up to one block ending at `end`, plus up to 42 bytes past it, and scans
    // start positions downward from end−from−1. The newest stamp is therefore found first, and a
    // record starting just before the seam is still read whole. The loop stops at the first stamp
    // or at the file start.
    for (std::uint64_t end = size; end > 0 && !m_stop;) {
        const std::uint64_t from = end > block.size() ? end - block.size() : 0;
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size - from, window.size()));
        n = m_reader.ReadAt(from, MutableByteSpan(window.data(), want));
        const ByteSpan got(window.data(), n);
        for (std::size_t i = static_cast<std::size_t>(std::min<std::uint64_t>(end - from, n)); i-- > 0 && !m_stop;)
            m_stop = TimeStampAt(got, i);
        end = from;
    }
}

std::string CZorvFile::Report() const
{
    std::string text = m_path;
    if (!m_hasHardware) text += ConversionText::MissingHardware;
    if (!m_hasHead) text += ConversionText::MissingHead;
    if (!m_hasUser) text += ConversionText::MissingUser;
    if (m_rawDump) text += ConversionText::RawDump;
    return text;
}

std::string CZorvFile::StartTimeText() const
{
    return m_start ? m_start->Text() : ConversionText::NotFound;
}

std::string CZorvFile::StopTimeText() const
{
    if (m_stop) return m_stop->Text();
    if (m_start) return m_start->AddDays(kStopGuessDays).Text() + ConversionText::StopNotFoundSuffix;
    return ConversionText::NotFound;
}

std::string RepairedCopyPath(const std::string& path)
{
    const std::filesystem::path p = PathFromUtf8(path);
    // For example, "a/b.x" becomes "a/b_rep.x", next to the original.
    const std::filesystem::path out =
        p.parent_path() / PathFromUtf8(Utf8FromPath(p.stem()) + "_rep" + Utf8FromPath(p.extension()));
    return Utf8FromPath(out);
}

bool CreateRepairedCopy(CZorvFile& damaged, const CZorvConf& deployment, std::string& repairedPath,
                        std::string& message)
{
    constexpr const char* kDefaultSerial = "KST 0000";
    constexpr std::uint16_t kDefaultBoardFlags = 7;

    // The header is zero-filled, and the three spans split it into consecutive hardware, head and
    // user parts.
    std::array<std::uint8_t, kConfigHeaderBytes> header{};
    const MutableByteSpan hw(header.data(), kHardwareConfigBytes);
    const MutableByteSpan head(header.data() + kHardwareConfigBytes, kHeadConfigBytes);
    const MutableByteSpan user(header.data() + kHardwareConfigBytes + kHeadConfigBytes, kUserConfigBytes);
    const CZorvConf& found = damaged.Conf();

    if (damaged.HasHardware()) {
        std::copy(found.Hardware().begin(), found.Hardware().end(), hw.begin());
    } else {
        PutU8(hw, 0, kSyncByte);
        PutU8(hw, 1, RecordId::HardwareConfig);
        PutU16(hw, 2, kHardwareConfigWords);
        for (std::size_t i = 0; i < HwOffset::SerialNumberLength; ++i)
            hw[HwOffset::SerialNumber + i] = static_cast<std::uint8_t>(kDefaultSerial[i]);
        PutU16(hw, HwOffset::BoardFlags, kDefaultBoardFlags);
        SetRecordChecksum(hw);
    }
    if (damaged.HasHead()) {
        std::copy(found.Head().begin(), found.Head().end(), head.begin());
    } else {
        CZorvConf made;
        // The deployment's beam count is used when it lies in 1..kMaxBeams, otherwise kMaxBeams.
        const std::uint16_t beams = deployment.GetBeams() >= 1 && deployment.GetBeams() <= kMaxBeams
                                        ? deployment.GetBeams()
                                        : static_cast<std::uint16_t>(kMaxBeams);
        made.SetDefaultHeadConfig(deployment.GetHeadFrequency(), kDefaultSerial, beams);
        std::copy(made.Head().begin(), made.Head().end(), head.begin());
    }
    if (damaged.HasUser()) {
        std::copy(found.User().begin(), found.User().end(), user.begin());
    } else {
        const ByteSpan plan = deployment.User();
        // The deployment user configuration is copied only when its checksum matches; otherwise
        // the user part stays all zeros.
        if (CalcChecksum(plan, kUserConfigBytes / 2 - 1) == GetU16(plan, UserOffset::Checksum))
            std::copy(plan.begin(), plan.end(), user.begin());
    }

    repairedPath = RepairedCopyPath(damaged.Path());
    std::FILE* out = OpenFileUtf8(repairedPath, "wb");
    if (out == nullptr) {
        message = repairedPath + ConversionText::UnableToOpen;
        return false;
    }
    // The new header goes first, then the whole damaged file is copied in chunks, its own
    // configuration records included.
    bool good = std::fwrite(header.data(), 1, header.size(), out) == header.size();
    bool whole = true;
    std::vector<std::uint8_t> chunk(CInputReader::kBufferBytes);
    CInputReader& in = damaged.Reader();
    for (std::uint64_t at = 0; good && at < in.Size();) {
        const std::size_t got = in.ReadAt(at, chunk);
        if (got == 0) {
            // The file shrank or its medium failed: a copy without its end is no repair.
            whole = false;
            break;
        }
        good = std::fwrite(chunk.data(), 1, got, out) == got;
        at += got;
    }
    // Buffered data are written at close, so a close failure also counts as a write failure.
    if (std::fclose(out) != 0) good = false;
    if (!good || !whole) {
        // A copy that ended early blames reading the damaged file; otherwise the message blames
        // writing the copy.
        message = whole ? repairedPath + ConversionText::UnableToWrite : damaged.Path() + ConversionText::UnableToRead;
        // An incomplete copy would later open as a good file.
        std::error_code ignored;
        std::filesystem::remove(PathFromUtf8(repairedPath), ignored);
        return false;
    }
    return true;
}

} // namespace kestra
