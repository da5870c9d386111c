/*
 * Writes and reads a binary snapshot of a simulated instrument so its state survives a restart.
 * The file holds a fixed-size header followed by the recorder pages. The header carries the magic,
 * version, preset name, the four configuration images, stored baud, pressure register, recorder
 * capacity, every file-table entry with its written and overwritten counts, and a page count. Each
 * page then follows as an 8-byte little-endian index and the page bytes. SaveState builds the
 * header in memory, streams header and pages to a ".tmp" sibling, and renames that over the target
 * only if the stream stayed good. LoadState reads exactly kHeaderBytes, checks it, restores the
 * engine, then the entries, the pages and the entries again.
 */
#include "sim/SimStateFile.h"

#include "files/Utf8Path.h"

#include <array>
#include <cstring>
#include <fstream>

namespace kestra::sim {

namespace {
constexpr std::array<std::uint8_t, 8> kMagic{'K', 'S', 'I', 'M', 'S', 'T', 'A', 'T'};
constexpr std::uint16_t kVersion = 1;
constexpr std::size_t kPresetBytes = 16;
// Each stored table entry is the encoded entry followed by two 8-byte counters, written and
// overwritten.
constexpr std::size_t kEntryBytes = protocol::kFatEntryBytes + 16;
// Never trust a page count from the file beyond this (1 GB of written recorder).
constexpr std::uint32_t kMaxPages = 16384;
// Must equal, field by field, what SaveState writes before the pages: magic 8, version 2, reserved
// 2, preset, the four images, baud 4, pressure 2, padding 2, capacity 8, all entries and the
// 4-byte page count. LoadState's offsets depend on this sum.
constexpr std::size_t kHeaderBytes = 8 + 2 + 2 + kPresetBytes + kHardwareConfigBytes + kHeadConfigBytes +
                                     kExtendedHeadConfigBytes + kUserConfigBytes + 4 + 2 + 2 + 8 +
                                     protocol::kFatEntries * kEntryBytes + 4;

void Put(std::vector<std::uint8_t>& out, ByteSpan a) { out.insert(out.end(), a.begin(), a.end()); }

// Appends the low `bytes` bytes of v, least significant first; for v = 0x1234 and bytes 2 it
// pushes 0x34 then 0x12, and higher bytes are dropped.
void PutLE(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Reads `bytes` bytes from off as a little-endian value; there is no bounds check, so off + bytes
// must lie inside b.
std::uint64_t GetLE(ByteSpan b, std::size_t off, int bytes)
{
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(b[off + i]) << (8 * i);
    return v;
}
} // namespace

bool SaveState(SimEngine& engine, const std::string& path, std::string& error)
{
    const auto p = engine.Save();
    std::vector<std::uint8_t> out;
    Put(out, kMagic);
    PutLE(out, kVersion, 2);
    // Two reserved zero bytes after the version; LoadState skips them by starting its field offset
    // at 12.
    PutLE(out, 0, 2);
    std::array<std::uint8_t, kPresetBytes> preset{};
    // The preset name is cut to 16 bytes or zero-padded; a 16-byte name has no terminator, and
    // LoadState's find('\0') then yields npos so all 16 bytes are kept.
    std::memcpy(preset.data(), p.identity.preset.data(), std::min(preset.size(), p.identity.preset.size()));
    Put(out, preset);
    Put(out, p.identity.conf.Hardware());
    Put(out, p.identity.conf.Head());
    Put(out, p.identity.conf.ExtendedHead());
    Put(out, p.user);
    PutLE(out, static_cast<std::uint32_t>(p.storedBaud), 4);
    PutLE(out, static_cast<std::uint16_t>(p.pressureRegister), 2);
    // Padding after the 2-byte pressure register; LoadState steps over baud, register and padding
    // together with off += 8.
    PutLE(out, 0, 2);
    SimRecorder& rec = engine.Recorder();
    PutLE(out, rec.Capacity(), 8);
    // kHeaderBytes counts exactly kFatEntries entries, and LoadState restores them by index 0 to
    // kFatEntries - 1 in this order.
    for (const auto& e : rec.Entries()) {
        std::array<std::uint8_t, protocol::kFatEntryBytes> raw{};
        EncodeFatEntry(e, raw);
        Put(out, raw);
        PutLE(out, e.written, 8);
        PutLE(out, e.overwritten, 8);
    }
    // Only the low 4 bytes of the page count are stored; LoadState refuses counts above kMaxPages.
    PutLE(out, rec.Pages().size(), 4);
    // Everything goes to a temporary file first, so a write that fails leaves any existing state
    // file at path untouched.
    std::ofstream f(PathFromUtf8(path + ".tmp"), std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    for (const auto& [index, page] : rec.Pages()) {
        std::vector<std::uint8_t> idx;
        PutLE(idx, index, 8);
        f.write(reinterpret_cast<const char*>(idx.data()), 8);
        // LoadState reads kPageBytes after each index, so every stored page must be that long.
        f.write(reinterpret_cast<const char*>(page.data()), static_cast<std::streamsize>(page.size()));
    }
    f.close();
    // The filesystem rename replaces an older state file on Windows too.
    std::error_code ec;
    // close() flushes first, so write errors show in the stream state; the rename runs only on a
    // good stream and reports its own failure through ec. On failure the ".tmp" file stays behind.
    if (f) std::filesystem::rename(PathFromUtf8(path + ".tmp"), PathFromUtf8(path), ec);
    if (!f || ec) {
        error = "cannot write the state file " + path;
        return false;
    }
    return true;
}

bool LoadState(SimEngine& engine, const std::string& path, std::string& error)
{
    std::ifstream f(PathFromUtf8(path), std::ios::binary);
    if (!f) {
        error = "cannot open the state file " + path;
        return false;
    }
    // A file shorter than the full header fails this read, whatever the page data would hold.
    std::vector<std::uint8_t> head(kHeaderBytes);
    if (!f.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()))) {
        error = path + ": too short for a state file";
        return false;
    }
    const ByteSpan h(head);
    if (!std::equal(kMagic.begin(), kMagic.end(), h.begin()) || GetLE(h, 8, 2) != kVersion) {
        error = path + ": not a state file of this version";
        return false;
    }
    // Fields start after the 8 magic bytes, the 2-byte version and the 2 reserved bytes.
    std::size_t off = 12;
    std::string preset(reinterpret_cast<const char*>(&head[off]), kPresetBytes);
    preset = preset.substr(0, preset.find('\0'));
    off += kPresetBytes;
    // The name must be a preset MakePreset knows and must equal the engine's current preset; a
    // file saved for another preset is refused before the engine is touched.
    auto identity = MakePreset(preset);
    if (!identity || preset != engine.Identity().preset) {
        error = path + ": saved for preset \"" + preset + "\", not \"" + engine.Identity().preset + "\"";
        return false;
    }
    SimEngine::Persistent p;
    p.identity = *identity;
    // Copies image.size() bytes from the header at off into one configuration image and advances
    // off, so the calls below must keep SaveState's order.
    auto take = [&](MutableByteSpan image) {
        std::copy_n(head.begin() + static_cast<std::ptrdiff_t>(off), image.size(), image.begin());
        off += image.size();
    };
    take(p.identity.conf.MutableHardware());
    take(p.identity.conf.MutableHead());
    take(p.identity.conf.MutableExtendedHead());
    take(p.user);
    p.storedBaud = static_cast<std::int32_t>(GetLE(h, off, 4));
    p.pressureRegister = static_cast<std::int16_t>(GetLE(h, off + 4, 2));
    off += 8;
    const std::uint64_t capacity = GetLE(h, off, 8);
    off += 8;
    // Capacity is checked against the hardware image just read and the baud must be positive.
    // Every check up to here returns before Restore; the checks after Restore return false with
    // the engine already restored.
    if (capacity != p.identity.conf.GetRecorderSize() || p.storedBaud <= 0) {
        error = path + ": recorder size or rate does not match the instrument";
        return false;
    }
    engine.Restore(p);
    SimRecorder& rec = engine.Recorder();
    for (int i = 0; i < protocol::kFatEntries; ++i) {
        FileEntry e = DecodeFatEntry(h.subspan(off, protocol::kFatEntryBytes));
        e.written = GetLE(h, off + 16, 8);
        e.overwritten = GetLE(h, off + 24, 8);
        off += kEntryBytes;
        rec.RestoreEntry(i, e);
    }
    const std::uint64_t pages = GetLE(h, off, 4);
    // The count is capped both absolutely and by the recorder size: capacity of 2.5 pages gives 2
    // + 1 = 3 pages at most.
    if (pages > kMaxPages || pages > capacity / kPageBytes + 1) {
        error = path + ": implausible number of recorder pages";
        return false;
    }
    std::vector<std::uint8_t> page(kPageBytes);
    std::array<std::uint8_t, 8> idx{};
    for (std::uint64_t i = 0; i < pages; ++i) {
        if (!f.read(reinterpret_cast<char*>(idx.data()), 8) ||
            !f.read(reinterpret_cast<char*>(page.data()), static_cast<std::streamsize>(page.size()))) {
            error = path + ": recorder contents cut short";
            return false;
        }
        const std::uint64_t index = GetLE(idx, 0, 8);
        // A page must start inside the recorder; with capacity 3 * kPageBytes only indices 0 to 2
        // pass.
        if (index * kPageBytes >= capacity) {
            error = path + ": recorder page outside the recorder";
            return false;
        }
        rec.RestorePage(index, page);
    }
    // Pages restored under the table: publish the table again over page 0.
    for (int i = 0; i < protocol::kFatEntries; ++i) rec.RestoreEntry(i, rec.Entries()[static_cast<std::size_t>(i)]);
    return true;
}

} // namespace kestra::sim
