/*
 * Reads the recorder's file table and turns its entries into sizes, address ranges, display names
 * and output file names. ResolveFat walks the table from the newest entry down and moves the start
 * of the oldest file that wrapped data overwrote; FileSize, FreeSpace and DisplayNames work on its
 * result. A file whose end is not past its start wraps: it runs to the address limit and goes on
 * at the data start, which TransferPasses and LogicalRangePasses turn into address ranges. The
 * other helpers find a first time stamp and shape dumps and output files.
 */
#include "link/RecorderFat.h"

#include "formats/RecordFraming.h"
#include "formats/RecordIds.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace kestra {

using namespace protocol;

namespace {

// Family codes for which the card recorder test is made (the Kestra is 1).
constexpr int kLastCardFamily = 3;
// Strictly above: firmware 3.1 itself gives no card recorder in GeometryOf.
constexpr double kCardFirmwareAbove = 3.1;
// Display names are shown in a 16-character field.
constexpr std::size_t kDisplayNameMax = 15;
// The first time stamp is looked for in the first bytes of a file.
constexpr std::uint64_t kTimeStampScanBytes = 4096;
// Time-stamped records of the Kestra: system data and velocity data header.
constexpr std::array<std::uint8_t, 2> kTimeStampedIds{RecordId::SystemData, RecordId::VelocityHeader};
// The clock bytes follow the sync byte, the id byte and the two-byte size word.
constexpr std::size_t kTimeStampOffset = 4;
constexpr int kMaxScanBeams = 4;
constexpr std::uint64_t kKb = 1024;

// Bytes are cast to unsigned char because toupper needs a value in that range or EOF.
bool SameNameIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

} // namespace

std::string FatEntry::NameText() const
{
    const auto stop = std::find(name.begin(), name.end(), std::uint8_t{0});
    return std::string(name.begin(), stop);
}

FatEntry DecodeFatEntry(ByteSpan in)
{
    FatEntry e;
    std::copy_n(in.begin() + kFatNameOffset, kFatNameBytes, e.name.begin());
    e.number = GetU8(in, kFatNumberOffset);
    e.flags = GetU8(in, kFatFlagsOffset);
    e.start = GetU32(in, kFatStartOffset);
    e.end = GetU32(in, kFatEndOffset);
    return e;
}

// FAT addresses are 32-bit, so larger capacities are cut to 0xFFFFFFFF.
std::uint64_t RecorderGeometry::AddressLimit() const
{
    return std::min<std::uint64_t>(capacity, 0xFFFFFFFFu);
}

std::uint64_t RecorderGeometry::Usable() const { return capacity > kRecorderDataStart ? capacity - kRecorderDataStart : 0; }

// Example: family 1, firmware 3.2 and a logger module give a card recorder; firmware 3.1 does not.
RecorderGeometry GeometryOf(const CZorvConf& conf)
{
    RecorderGeometry g;
    g.capacity = conf.GetRecorderSize();
    const int family = conf.GetFamily();
    g.cardRecorder = family >= 0 && family <= kLastCardFamily && conf.GetFirmwareVersion() > kCardFirmwareAbove &&
                     conf.HasLoggerModule();
    return g;
}

bool FatChecksumOk(ByteSpan fat)
{
    return fat.size() >= static_cast<std::size_t>(kFatBytes) && FatChecksum(fat) == GetU16(fat, kFatChecksumOffset);
}

// The first used entry from the top is the newest: its index plus one is `highest` and its end the
// write position. Example: entry 2 ends at 0xA000; entry 1 wraps from 0x50000, above it, so a wrap
// is seen; entry 0 starts unwrapped at 0x7000, at or below 0xA000, so it now starts at 0xA000 and
// the walk stops.
ResolvedFat ResolveFat(ByteSpan fat, std::uint64_t capacity)
{
    ResolvedFat r;
    if (fat.size() < static_cast<std::size_t>(kFatBytes)) return r;
    bool wrapSeen = false;
    std::uint64_t w = 0; // the write position: end of the newest file
    for (int index = kFatEntries - 1; index >= 0; --index) {
        FatEntry e = DecodeFatEntry(fat.subspan(static_cast<std::size_t>(index) * kFatEntryBytes, kFatEntryBytes));
        if (!e.Used()) continue;
        if (r.highest == 0) r.highest = index + 1;
        if (w == 0) w = e.end;
        bool cut = false;
        if (e.Wrapped()) {
            // A wrapped file is cut when it is marked as the cut point or starts at or below the
            // write position; otherwise it records a wrap above the older files.
            if (e.CutPoint() || e.start <= w) cut = true;
            else wrapSeen = true;
        } else if (wrapSeen && e.start <= w) {
            cut = true;
        }
        if (cut) {
            // Older data were overwritten up to the write position: this
            // file now begins there, and the entries below it are gone.
            if (w >= capacity) w = kRecorderDataStart;
            e.start = static_cast<std::uint32_t>(w);
            r.entries[static_cast<std::size_t>(index)] = e;
            ++r.count;
            // Entries below the cut keep their defaults and are not counted.
            break;
        }
        r.entries[static_cast<std::size_t>(index)] = e;
        ++r.count;
    }
    return r;
}

// Example: capacity 0x10000, start 0xE000, end 0x9000 gives 0x2000 up to the capacity plus 0x2000
// from 0x7000, 0x4000 in all; an unwrapped file whose end is not past its start gives 0.
std::uint64_t FileSize(const FatEntry& e, std::uint64_t capacity)
{
    if (e.end > e.start) return e.end - e.start;
    if (!e.Wrapped() && !e.CutPoint()) return 0;
    const std::int64_t size = static_cast<std::int64_t>(capacity) - static_cast<std::int64_t>(kRecorderDataStart) +
                              static_cast<std::int64_t>(e.end) - static_cast<std::int64_t>(e.start);
    return size > 0 ? static_cast<std::uint64_t>(size) : 0;
}

// When end is not past start: start to the limit, then the data start to end, empty ranges
// dropped; the FileSize example gives {0xE000,0x10000} and {0x7000,0x9000}.
std::vector<AddressRange> TransferPasses(std::uint64_t start, std::uint64_t end, std::uint64_t limit)
{
    std::vector<AddressRange> passes;
    auto add = [&](std::uint64_t a, std::uint64_t b) {
        if (b > a) passes.push_back({a, b});
    };
    if (end > start) {
        add(start, end);
    } else {
        add(start, limit);
        add(kRecorderDataStart, std::min<std::uint64_t>(end, limit));
    }
    return passes;
}

// Maps file offsets [from, to) onto addresses: with those two passes, offsets 0x1000 to 0x3000
// give {0xF000,0x10000} and {0x7000,0x8000}.
std::vector<AddressRange> LogicalRangePasses(const FatEntry& e, std::uint64_t from, std::uint64_t to,
                                             std::uint64_t limit)
{
    std::vector<AddressRange> passes;
    if (to <= from) return passes;
    // The file's own passes, walked in logical order.
    std::uint64_t logical = 0;
    for (const AddressRange& p : TransferPasses(e.start, e.end, limit)) {
        const std::uint64_t a = std::max(from, logical), b = std::min(to, logical + p.Size());
        if (b > a) passes.push_back({p.start + (a - logical), p.start + (b - logical)});
        logical += p.Size();
    }
    return passes;
}

// No space when the last slot is used or the newest file wraps; the whole data area when there are
// no files; otherwise the capacity minus the largest end among the entries up to the newest.
std::uint64_t FreeSpace(const ResolvedFat& fat, std::uint64_t capacity)
{
    if (fat.highest >= kFatEntries) return 0;
    if (fat.highest == 0) return capacity > kRecorderDataStart ? capacity - kRecorderDataStart : 0;
    if (fat.entries[static_cast<std::size_t>(fat.highest - 1)].Wrapped()) return 0;
    std::uint64_t largest = 0;
    for (int i = 0; i < fat.highest; ++i) largest = std::max<std::uint64_t>(largest, fat.entries[static_cast<std::size_t>(i)].end);
    return largest > capacity ? 0 : capacity - largest;
}

// Type 0 has no extension, 1 the text one, 6 and above the Kestra one, and other codes the
// other-instrument one.
std::string_view TypeExtension(int typeCode)
{
    if (typeCode == 0) return {};
    if (typeCode == kFatTypeText) return RecorderText::TextExtension;
    if (typeCode >= kFatTypeKestraData) return RecorderText::KestraExtension;
    return RecorderText::OtherInstrumentExtension;
}

// Same-named entries, ignoring case, are named in the pass of the first of them and marked so
// later passes skip them. A file number gives stem, two digits and extension; without one a count
// per group is used, so two unnumbered "DEPLOY" entries give DEPLOY01 and DEPLOY02.
std::array<std::string, kFatEntries> DisplayNames(const ResolvedFat& fat)
{
    std::array<std::string, kFatEntries> names;
    std::array<bool, kFatEntries> named{};
    for (int i = 0; i < kFatEntries; ++i) {
        const FatEntry& e = fat.entries[static_cast<std::size_t>(i)];
        if (!e.Used() || named[static_cast<std::size_t>(i)]) continue;
        const std::string stem = e.NameText();
        int counter = 0;
        for (int j = i; j < kFatEntries; ++j) {
            const FatEntry& other = fat.entries[static_cast<std::size_t>(j)];
            // Unused entries have no name to share.
            if (!other.Used() || !SameNameIgnoringCase(other.NameText(), stem)) continue;
            named[static_cast<std::size_t>(j)] = true;
            char buf[48];
            const std::string otherStem = other.NameText();
            if (other.FileNumber() != 0)
                std::snprintf(buf, sizeof buf, "%s%2.2d%s", otherStem.c_str(), other.FileNumber(),
                              std::string(TypeExtension(other.TypeCode())).c_str());
            else
                std::snprintf(buf, sizeof buf, "%s%2.2d", otherStem.c_str(), ++counter);
            std::string name = buf;
            if (name.size() > kDisplayNameMax) name.resize(kDisplayNameMax);
            names[static_cast<std::size_t>(j)] = name;
        }
    }
    return names;
}

// Takes up to 4096 bytes from the start, ending at the file's end. A non-card file whose end is
// not past its start reads 4096 bytes up to the limit instead; on a card recorder such a file
// gives nothing, as does file number 1.
std::optional<AddressRange> FirstTimeStampRange(const FatEntry& e, const RecorderGeometry& g)
{
    const std::uint64_t s = e.start;
    std::uint64_t end = e.end;
    const std::uint64_t limit = g.AddressLimit();
    if (!g.cardRecorder && s >= end) {
        end = s + kTimeStampScanBytes < limit ? s + kTimeStampScanBytes : limit;
    } else {
        end = std::min(s + kTimeStampScanBytes, end);
    }
    if (e.FileNumber() == 1 || s >= end) return std::nullopt;
    return AddressRange{s, end};
}

// Returns the clock bytes of the first sync byte followed by a time-stamped id and that record's
// size in 16-bit words, computed for the capped beams and `cells`.
std::optional<ClockBytes> FindFirstTimeStamp(ByteSpan data, int beams, int cells)
{
    constexpr std::size_t kNeeded = kTimeStampOffset + kestra::kClockBytes;
    beams = std::min(beams, kMaxScanBeams);
    std::array<std::uint16_t, kTimeStampedIds.size()> sizeWords{};
    for (std::size_t i = 0; i < kTimeStampedIds.size(); ++i)
        sizeWords[i] = static_cast<std::uint16_t>(GetRecordSize(kTimeStampedIds[i], beams, cells) / 2);
    // The bound keeps every index read below inside `data`; data that is too short finds nothing.
    for (std::size_t k = 0; k + kNeeded <= data.size(); ++k) {
        if (data[k] != kSyncByte) continue;
        for (std::size_t i = 0; i < kTimeStampedIds.size(); ++i) {
            if (data[k + 1] != kTimeStampedIds[i] || GetU16(data, k + 2) != sizeWords[i]) continue;
            ClockBytes t{};
            std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(k + kTimeStampOffset), kestra::kClockBytes, t.begin());
            return t;
        }
    }
    return std::nullopt;
}

// Without the FAT the range starts at 0x2A00; the start is made even and the end rounded down to
// whole kilobytes. Example with a 1 MB capacity, no FAT, offset 1.5 and amount 10: start 0x2A00 +
// 1536 = 0x3000, end 0x3000 + 10240 = 0x5800.
AddressRange DumpRange(bool includeFat, double offsetKb, double amountKb, std::uint64_t capacity)
{
    // Negative, absurd or not-a-number amounts count as nothing.
    auto bytesOf = [capacity](double kb) -> std::uint64_t {
        if (!(kb > 0)) return 0;
        const double bytes = std::floor(kb * kKb);
        return bytes >= static_cast<double>(capacity) ? capacity : static_cast<std::uint64_t>(bytes);
    };
    const std::uint64_t base = includeFat ? 0 : kRecorderDumpBase;
    std::uint64_t start = base + bytesOf(offsetKb);
    if (start >= capacity) start = capacity;
    start &= ~std::uint64_t{1};
    std::uint64_t end = start + bytesOf(amountKb);
    if (end >= capacity) end = capacity;
    end -= end % kKb;
    return {start, end};
}

namespace {

// Works on a copy: "com1 " trims and upper-cases to COM1 and matches; COM10 does not.
bool IsWindowsDeviceName(std::string stem)
{
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
           std::isdigit(static_cast<unsigned char>(stem[3]));
}

} // namespace

// Replaces control, DEL, path and wildcard characters with '_', trims blanks, falls back to
// RECORDER when empty and adds .kst when no extension is left. Example: " nul.txt " gives
// _nul.txt, and "x." gives x_.kst.
std::string RetrievalFileName(const std::string& displayName)
{
    constexpr std::string_view kReplaced = "/\\:*?\"<>|";
    constexpr std::string_view kFallback = "RECORDER";
    std::string name;
    for (const char c : displayName) {
        const auto u = static_cast<unsigned char>(c);
        name += (u < 0x20 || u == 0x7F || kReplaced.find(c) != std::string_view::npos) ? '_' : c;
    }
    const auto blank = [](char c) { return c == ' '; };
    while (!name.empty() && blank(name.back())) name.pop_back();
    while (!name.empty() && blank(name.front())) name.erase(name.begin());
    // "." and ".." and hidden names: a leading dot is no part of a stem.
    for (char& c : name) {
        if (c != '.') break;
        c = '_';
    }
    if (name.empty()) name = kFallback;
    // Windows drops trailing dots and blanks: the name would not be the one asked for.
    for (auto c = name.rbegin(); c != name.rend() && (*c == '.' || *c == ' '); ++c) *c = '_';
    // Windows devices: "NUL.kst" is the null device whatever its extension.
    if (IsWindowsDeviceName(name.substr(0, name.find('.')))) name.insert(name.begin(), '_');
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) name += ".kst";
    return name;
}

// Rounds down to whole kilobytes, with 1024 as the least: 2500 gives 2048, and 500 or 0 gives
// 1024.
std::uint64_t PartSize(std::uint64_t maxPart) { return std::max(kKb, maxPart - maxPart % kKb); }

// Ceiling division: 5000 bytes in 2048-byte parts take 3 parts; an empty file takes 0.
std::uint64_t PartCount(std::uint64_t size, std::uint64_t maxPart)
{
    const std::uint64_t part = PartSize(maxPart);
    return size / part + (size % part != 0 ? 1 : 0);
}

// Puts "_n" before the extension of the last path element: with 2, "out/data.kst" gives
// out/data_2.kst, "a.dir/file" gives a.dir/file_2 and ".hidden" gives .hidden_2.
std::string PartPath(const std::string& path, std::uint64_t n)
{
    const std::string suffix = "_" + std::to_string(n);
    const std::size_t nameStart = path.find_last_of("/\\:");
    const std::size_t first = nameStart == std::string::npos ? 0 : nameStart + 1;
    const std::size_t dot = path.rfind('.');
    // A dot in a folder name, or one that starts the file name, is no extension.
    if (dot == std::string::npos || dot <= first) return path + suffix;
    return path.substr(0, dot) + suffix + path.substr(dot);
}

} // namespace kestra
