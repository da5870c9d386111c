/*
 * Checks, loads and builds the hardware, head, extended head and user configuration images that
 * CZorvConf holds. Each load checks the span's sync byte, record id and word count, and, while
 * m_verifyChecksums is set, the checksum in its final word. Only then does it copy the image byte
 * for byte into the fixed-size member array. The family is recomputed from the serial number after
 * a full load, or after a hardware load once a head image is present. SetDefaults and
 * SetDefaultHeadConfig zero an image, write its header and fields, and recompute its checksum
 * last, so that the checksum covers every field written before it.
 */
#include "formats/ZorvConf.h"

#include "formats/RecordFraming.h"
#include "formats/RecordIds.h"
#include "formats/SoundSpeed.h"

#include <algorithm>
#include <ctime>

namespace kestra {

namespace {

// Serial prefix that DetermineFamily tests for.
constexpr std::string_view kKestraSerialPrefix = "KST";

// Kestra user configuration defaults.
constexpr std::array<std::uint16_t, kTimingWordCount> kDefaultTimingWords = {75, 35, 75, 1000, 512};
// Values that SetDefaults passes to the setters; element n-1 of kDefaultTimingWords becomes timing
// word n.
constexpr std::uint16_t kDefaultPings = 5;
constexpr std::uint16_t kDefaultSamplePeriod = 5;
constexpr std::uint16_t kDefaultBeams = 3;
constexpr std::uint16_t kDefaultCompassUpdateRate = 1;
// Coordinate system codes: SetDefaults picks ENU when the head reports a compass, XYZ otherwise.
constexpr std::uint16_t kCoordinateEnu = 0;
constexpr std::uint16_t kCoordinateXyz = 1;
constexpr std::uint16_t kDefaultCells = 1;
constexpr std::uint16_t kDefaultSamplingVolume = 1;
constexpr std::uint16_t kDefaultBurstInterval = 5;
constexpr std::string_view kDefaultDeploymentName = "NONAME";
constexpr std::uint16_t kDefaultWrapMode = 1;
constexpr std::uint32_t kDefaultDiagnosticsInterval = 10800;
constexpr std::uint16_t kDefaultMode = 0x0020;
constexpr std::uint16_t kDefaultSoundSpeedWord = 0x4000;
constexpr std::uint16_t kDefaultDiagnosticsSamples = 1;
constexpr std::uint16_t kDefaultDiagnosticsBeamsCell = 1;
constexpr std::uint16_t kDefaultDiagnosticsPings = 20;
constexpr double kDefaultSalinity = 0.0;
constexpr std::string_view kDefaultComment = "N/A";
constexpr std::uint16_t kDefaultAssumedDuration = 30;
constexpr std::uint16_t kDefaultVelocityScale = 3750;
// Elements 0 and 1 go to System33 and System34, and elements 2 to 4 go to lag ratio words 1 to 3
// (index w + 1).
constexpr std::array<std::uint16_t, 5> kDefaultSystem33To37 = {0x8000, 0x4000, 0x8000, 0x4000, 8192};
constexpr std::uint16_t kDefaultLag1 = 160;
constexpr std::uint16_t kDefaultAnalogOutputScale = 0x4000;
constexpr std::uint16_t kDefaultSystem45 = 2;
// Written by SetDefaults as signed 16-bit words at consecutive 2-byte offsets from
// UserOffset::ConstantBlock.
constexpr std::array<std::int16_t, kConstantBlockEntries> kDefaultConstantBlock = {
    -246, -51, 139, 229, 238, 11, -124, -195};

// The record id expected in byte 1 and the word count expected in the 16-bit value at offset 2.
struct Header {
    std::uint8_t id;
    std::uint16_t words;
};

// Needs at least 4 bytes before reading anything, so an empty or tiny span fails instead of being
// read past its end.
bool HeaderIs(ByteSpan b, Header h)
{
    return b.size() >= 4 && b[0] == kSyncByte && b[1] == h.id && GetU16(b, 2) == h.words;
}

// Header and size are known to fit; the checksum covers all words but the last.
bool ChecksumOk(ByteSpan b, std::size_t bytes)
{
    // For a 48-byte image, bytes / 2 - 1 = 23 words are summed and compared with the word at
    // offset 46.
    return CalcChecksum(b, bytes / 2 - 1) == GetU16(b, bytes - 2);
}

// The size test comes first, so ChecksumOk never reads past the span; trailing bytes beyond
// `bytes` are accepted and ignored.
bool Valid(ByteSpan b, Header h, std::size_t bytes, bool verify)
{
    if (b.size() < bytes || !HeaderIs(b, h)) return false;
    return !verify || ChecksumOk(b, bytes);
}

// Copies exactly N bytes and ignores any surplus; the caller must have checked first that `from`
// holds at least N bytes.
template <std::size_t N>
void CopyImage(std::array<std::uint8_t, N>& to, ByteSpan from)
{
    std::copy_n(from.begin(), N, to.begin());
}

// On a failed conversion every field is -1, the marker ConfClockFields uses for an unconvertible
// time; tm_year counts from 1900 and tm_mon from 0, hence the adjustments.
ConfClockFields LocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
#ifdef _WIN32
    if (localtime_s(&tm, &now) != 0) return {-1, -1, -1, -1, -1, -1};
#else
    if (localtime_r(&now, &tm) == nullptr) return {-1, -1, -1, -1, -1, -1};
#endif
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// The hardware record has two accepted ids with the same word count; the other records have one id
// each.
constexpr Header kHardwareHeader{RecordId::HardwareConfig, kHardwareConfigWords};
constexpr Header kHardwareAltHeader{RecordId::HardwareConfigAlt, kHardwareConfigWords};
constexpr Header kHeadHeader{RecordId::HeadConfig, kHeadConfigWords};
constexpr Header kExtendedHeadHeader{RecordId::ExtendedHeadConfig, kExtendedHeadConfigWords};
constexpr Header kUserHeader{RecordId::UserConfig, kUserConfigWords};

} // namespace

CZorvConf::CZorvConf() = default;

bool CZorvConf::IsValidHardwareConfig(ByteSpan b) const
{
    // Either hardware id passes here, unlike in the three-image LoadConfig.
    return Valid(b, kHardwareHeader, kHardwareConfigBytes, m_verifyChecksums) ||
           Valid(b, kHardwareAltHeader, kHardwareConfigBytes, m_verifyChecksums);
}

bool CZorvConf::IsValidHeadConfig(ByteSpan b) const
{
    return Valid(b, kHeadHeader, kHeadConfigBytes, m_verifyChecksums);
}

bool CZorvConf::IsValidExtendedHeadConfig(ByteSpan b) const
{
    return Valid(b, kExtendedHeadHeader, kExtendedHeadConfigBytes, m_verifyChecksums);
}

bool CZorvConf::IsValidUserConfig(ByteSpan b) const
{
    return Valid(b, kUserHeader, kUserConfigBytes, m_verifyChecksums);
}

bool CZorvConf::HasHeadConfig() const
{
    // Only the two header bytes are tested, with no size or checksum test, so the zeroed image of
    // a new holder reads as absent.
    return m_head[0] == kSyncByte && m_head[1] == RecordId::HeadConfig;
}

bool CZorvConf::HasUserConfig() const
{
    return m_user[0] == kSyncByte && m_user[1] == RecordId::UserConfig;
}

bool CZorvConf::LoadConfig(ByteSpan hardware, ByteSpan head, ByteSpan user)
{
    // The combined load takes only the primary hardware id.
    if (!Valid(hardware, kHardwareHeader, kHardwareConfigBytes, m_verifyChecksums)) return false;
    CopyImage(m_hardware, hardware);
    if (!IsValidHeadConfig(head)) return false;
    CopyImage(m_head, head);
    if (!IsValidUserConfig(user)) return false;
    CopyImage(m_user, user);
    // Runs only after all three images were copied, so a partial load leaves the family unchanged.
    UpdateFamily();
    return true;
}

bool CZorvConf::LoadConfig(ByteSpan contiguous)
{
    constexpr std::size_t kTotal = kHardwareConfigBytes + kHeadConfigBytes + kUserConfigBytes;
    // Example: a 300-byte span gives 48 hardware bytes, 224 head bytes and a 28-byte user span
    // that fails validation; the first two images are still copied if valid, and false is returned
    // either way.
    if (contiguous.size() < kTotal) {
        // Still load what is there, so that a short file keeps its leading images.
        const ByteSpan hw = contiguous.first(std::min(contiguous.size(), kHardwareConfigBytes));
        const ByteSpan rest = contiguous.subspan(hw.size());
        const ByteSpan head = rest.first(std::min(rest.size(), kHeadConfigBytes));
        LoadConfig(hw, head, rest.subspan(head.size()));
        return false;
    }
    // Each image gets exactly its own size; bytes past the 784th are ignored.
    return LoadConfig(contiguous.first(kHardwareConfigBytes),
                      contiguous.subspan(kHardwareConfigBytes, kHeadConfigBytes),
                      contiguous.subspan(kHardwareConfigBytes + kHeadConfigBytes, kUserConfigBytes));
}

bool CZorvConf::LoadHardwareConfig(ByteSpan hardware)
{
    if (!IsValidHardwareConfig(hardware)) return false;
    CopyImage(m_hardware, hardware);
    if (HasHeadConfig()) UpdateFamily();
    return true;
}

bool CZorvConf::LoadHeadConfig(ByteSpan head)
{
    // The head, extended head and user loads do not touch the family.
    if (!IsValidHeadConfig(head)) return false;
    CopyImage(m_head, head);
    return true;
}

bool CZorvConf::LoadExtendedHeadConfig(ByteSpan extendedHead)
{
    if (!IsValidExtendedHeadConfig(extendedHead)) return false;
    CopyImage(m_extendedHead, extendedHead);
    return true;
}

bool CZorvConf::LoadUserConfig(ByteSpan user)
{
    if (!IsValidUserConfig(user)) return false;
    CopyImage(m_user, user);
    return true;
}

int CZorvConf::DetermineFamily() const
{
    // Other families carry their own serial prefixes; this program knows only
    // the Kestra's, and anything it does not recognise is treated as a Kestra.
    const std::string serial = GetSerialNumber();
    if (serial.starts_with(kKestraSerialPrefix)) return kFamilyKestra;
    return kFamilyKestra;
}

void CZorvConf::SetDefaults(int family) { SetDefaults(family, LocalNow()); }

// The family argument is unused, and every field that no setter below writes stays zero from the
// fill.
void CZorvConf::SetDefaults(int /*family*/, const ConfClockFields& now)
{
    // Every family this program handles takes the Kestra's values.
    m_user.fill(0);
    // The header goes in first, and the setters then fill the fields in place.
    const MutableByteSpan u = m_user;
    PutU8(u, 0, kSyncByte);
    PutU8(u, 1, RecordId::UserConfig);
    PutU16(u, 2, kUserConfigWords);
    for (int n = 1; n <= kTimingWordCount; ++n)
        SetTimingWord(n, kDefaultTimingWords[static_cast<std::size_t>(n - 1)]);
    SetPings(kDefaultPings);
    SetSamplePeriod(kDefaultSamplePeriod);
    SetBeams(kDefaultBeams);
    SetCompassUpdateRate(kDefaultCompassUpdateRate);
    // The choice reads the head image already held, so a head should be loaded before defaults are
    // set.
    SetCoordinateSystem(HasCompass() ? kCoordinateEnu : kCoordinateXyz);
    SetCells(kDefaultCells);
    SetSamplingVolumeWord(kDefaultSamplingVolume);
    SetBurstInterval(kDefaultBurstInterval);
    SetDeploymentName(kDefaultDeploymentName);
    SetWrapMode(kDefaultWrapMode);
    SetDeploymentStartTime(now);
    SetDiagnosticsInterval(kDefaultDiagnosticsInterval);
    SetMode(kDefaultMode);
    SetSoundSpeedWord(kDefaultSoundSpeedWord);
    // These three diagnostics fields have no setters here and are written directly at their
    // offsets.
    PutU16(u, UserOffset::DiagnosticsSamples, kDefaultDiagnosticsSamples);
    PutU16(u, UserOffset::DiagnosticsBeamsCell, kDefaultDiagnosticsBeamsCell);
    PutU16(u, UserOffset::DiagnosticsPings, kDefaultDiagnosticsPings);
    SetSalinity(kDefaultSalinity);
    SetComment(kDefaultComment);
    SetAssumedDuration(kDefaultAssumedDuration);
    SetVelocityScaleWord(kDefaultVelocityScale);
    SetSystem33(kDefaultSystem33To37[0]);
    SetSystem34(kDefaultSystem33To37[1]);
    for (int w = 1; w <= 3; ++w)
        SetLagRatioWord(w, kDefaultSystem33To37[static_cast<std::size_t>(w + 1)]);
    SetLag1(kDefaultLag1);
    // Placed after the sample period, timing word and beams setters, because the word is derived
    // from those fields; lag2 is left at zero by the fill.
    UpdatePingCountWord();
    SetAnalogOutputScale(kDefaultAnalogOutputScale);
    SetSystem45(kDefaultSystem45);
    SetStartCommand(StartCommand::None);
    for (int i = 0; i < kConstantBlockEntries; ++i)
        PutI16(u, UserOffset::ConstantBlock + 2 * static_cast<std::size_t>(i),
               kDefaultConstantBlock[static_cast<std::size_t>(i)]);
    // Last, so that the checksum covers every field set above.
    UpdateUserChecksum();
}

// IsKestra reads m_family, not the serial number given here, so the family must be set before this
// call for the identity matrix to be written.
void CZorvConf::SetDefaultHeadConfig(std::uint16_t frequencyKHz, std::string_view serialNumber,
                                     std::uint16_t beams)
{
    m_head.fill(0);
    const MutableByteSpan h = m_head;
    PutU8(h, 0, kSyncByte);
    PutU8(h, 1, RecordId::HeadConfig);
    PutU16(h, 2, kHeadConfigWords);
    PutU16(h, HeadOffset::Frequency, frequencyKHz);
    // A serial longer than the field is cut to fit; a shorter one is followed by zeros from the
    // fill, and a full-length serial has no terminating zero.
    const std::size_t n = std::min(serialNumber.size(), HeadOffset::SerialNumberLength);
    std::copy_n(serialNumber.begin(), n, h.begin() + HeadOffset::SerialNumber);
    if (IsKestra()) {
        std::array<std::int16_t, 9> identity{};
        // Indices 0, 4 and 8 are the diagonal of a row-major 3x3 matrix, each set to the scale
        // that stands for 1.0.
        identity[0] = identity[4] = identity[8] = kTransformScale;
        SetTransformationMatrix(identity);
    }
    PutU16(h, HeadOffset::Beams, beams);
    UpdateHeadChecksum();
}

void CZorvConf::UpdateHardwareChecksum() { SetRecordChecksum(m_hardware); }
void CZorvConf::UpdateHeadChecksum() { SetRecordChecksum(m_head); }
void CZorvConf::UpdateExtendedHeadChecksum() { SetRecordChecksum(m_extendedHead); }
void CZorvConf::UpdateUserChecksum() { SetRecordChecksum(m_user); }

// Recomputes all four checksums, including those of images that were never loaded.
void CZorvConf::UpdateChecksums()
{
    UpdateHardwareChecksum();
    UpdateHeadChecksum();
    UpdateExtendedHeadChecksum();
    UpdateUserChecksum();
}

} // namespace kestra
