/*
 * Simulates a recorder whose memory is a map of 64 KB pages keyed by page index, with an image of
 * the file table at address 0 that is re-encoded and checksummed after every table change.
 * CreateFile or AppendFile chooses the open entry and the physical write position; Write then
 * copies data there, wrapping back to the data start when the file allows it. Each older entry
 * counts the bytes written over its extent and is cleared once all of it is gone. Read returns
 * zeros for absent pages and for addresses past capacity, and the Restore calls rebuild pages and
 * entries from saved state.
 */
#include "sim/SimRecorder.h"

#include <algorithm>
#include <cstring>

namespace kestra::sim {

using namespace protocol;

// The bookkeeping fields written and overwritten are not encoded, so they come back as zero from
// DecodeFatEntry.
void EncodeFatEntry(const FileEntry& e, MutableByteSpan out)
{
    for (int i = 0; i < kFatNameBytes; ++i) out[kFatNameOffset + i] = e.name[i];
    PutU8(out, kFatNumberOffset, e.number);
    PutU8(out, kFatFlagsOffset, e.flags);
    PutU32(out, kFatStartOffset, e.start);
    PutU32(out, kFatEndOffset, e.end);
}

FileEntry DecodeFatEntry(ByteSpan in)
{
    FileEntry e;
    for (int i = 0; i < kFatNameBytes; ++i) e.name[i] = in[kFatNameOffset + i];
    e.number = GetU8(in, kFatNumberOffset);
    e.flags = GetU8(in, kFatFlagsOffset);
    e.start = GetU32(in, kFatStartOffset);
    e.end = GetU32(in, kFatEndOffset);
    return e;
}

// The capacity is raised to at least one page past the data start, so the data area is never
// empty; publishing here places a checksummed empty table at address 0 from the start.
SimRecorder::SimRecorder(std::uint64_t capacity)
    : capacity_(std::max<std::uint64_t>(capacity, kRecorderDataStart + kPageBytes))
{
    PublishTable();
}

void SimRecorder::Read(std::uint64_t address, MutableByteSpan out) const
{
    std::size_t done = 0;
    while (done < out.size()) {
        // Each pass stops at a page end: reading 10 bytes at 65530 takes 6 bytes from page 0, then
        // 4 from page 1 at offset 0.
        const std::uint64_t a = address + done;
        const std::uint64_t page = a / kPageBytes;
        const std::size_t inPage = static_cast<std::size_t>(a % kPageBytes);
        const std::size_t n = std::min<std::size_t>(out.size() - done, kPageBytes - inPage);
        const auto it = pages_.find(page);
        // A page that straddles the capacity still reads zero for its bytes at or past it.
        if (it == pages_.end() || a >= capacity_)
            std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(done), n, std::uint8_t{0});
        else
            std::copy_n(it->second.begin() + static_cast<std::ptrdiff_t>(inPage), n,
                        out.begin() + static_cast<std::ptrdiff_t>(done));
        done += n;
    }
}

void SimRecorder::WriteRaw(std::uint64_t address, ByteSpan data)
{
    std::size_t done = 0;
    // Bytes at or past capacity are dropped without any error.
    while (done < data.size() && address + done < capacity_) {
        const std::uint64_t a = address + done;
        auto& page = pages_[a / kPageBytes];
        // A new page is zero-filled, so the parts a partial write leaves untouched read the same
        // as an absent page.
        if (page.empty()) page.assign(kPageBytes, 0);
        const std::size_t inPage = static_cast<std::size_t>(a % kPageBytes);
        const std::size_t n = std::min<std::size_t>(data.size() - done, kPageBytes - inPage);
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(done), n,
                    page.begin() + static_cast<std::ptrdiff_t>(inPage));
        done += n;
    }
}

void SimRecorder::PublishTable()
{
    // Each entry lands at i * kFatEntryBytes, the checksum is stored over the filled image, and
    // WriteRaw puts it at 0, where ReadFat finds it.
    std::array<std::uint8_t, kFatBytes> fat{};
    for (int i = 0; i < kFatEntries; ++i)
        EncodeFatEntry(entries_[i], MutableByteSpan(fat).subspan(static_cast<std::size_t>(i) * kFatEntryBytes, kFatEntryBytes));
    PutU16(fat, kFatChecksumOffset, FatChecksum(fat));
    WriteRaw(0, fat);
}

std::uint64_t SimRecorder::WritePosition() const
{
    // The highest used entry is the newest file; with none, writing starts at the data area.
    for (int i = kFatEntries - 1; i >= 0; --i)
        if (entries_[i].Used()) return entries_[i].end;
    return kRecorderDataStart;
}

std::optional<int> SimRecorder::CreateFile(ByteSpan name6, std::uint8_t number, ByteSpan configs, bool wrap)
{
    // The new slot follows the highest used one rather than the first free one, so slots cleared
    // by overwrites below it are not reused.
    int highest = -1;
    for (int i = 0; i < kFatEntries; ++i)
        if (entries_[i].Used()) highest = i;
    const int index = highest + 1;
    if (index >= kFatEntries) return std::nullopt;

    FileEntry e;
    for (int i = 0; i < kFatNameBytes && i < static_cast<int>(name6.size()); ++i) e.name[i] = name6[i];
    e.number = static_cast<std::uint8_t>(number & kFatNumberMask);
    e.flags = static_cast<std::uint8_t>(kFatTypeKestraData << kFatTypeShift);
    // A file that begins where the last one reached the recorder end starts
    // "at the end" and is marked as wrapped, so that the table tells which
    // older files it overwrites.
    const std::uint64_t w = WritePosition();
    // Start and end both sit at the write position, so the new file holds no data yet.
    e.start = static_cast<std::uint32_t>(w);
    e.end = e.start;
    entries_[index] = e;
    // Configurations shorter than kFileConfigBytes are not stored; the slot keeps whatever its
    // config area held.
    if (configs.size() >= kFileConfigBytes)
        WriteRaw(kFileConfigBase + static_cast<std::uint64_t>(index) * kFileConfigBytes, configs.first(kFileConfigBytes));
    open_ = index;
    openWrap_ = wrap;
    pos_ = w;
    PublishTable();
    return index;
}

std::optional<int> SimRecorder::AppendFile(ByteSpan name6, ByteSpan configs, bool wrap)
{
    // The newest file is reopened at its end with the new wrap setting; the name and
    // configurations are ignored in that case.
    for (int i = kFatEntries - 1; i >= 0; --i) {
        if (!entries_[i].Used()) continue;
        open_ = i;
        openWrap_ = wrap;
        pos_ = entries_[i].end;
        return i;
    }
    return CreateFile(name6, 0, configs, wrap);
}

void SimRecorder::NoteOverwrite(std::uint64_t from, std::uint64_t to)
{
    for (int i = 0; i < kFatEntries; ++i) {
        FileEntry& e = entries_[i];
        if (i == open_ || !e.Used()) continue;
        std::uint64_t size = 0, hit = 0;
        // Adds a stretch to the entry's size and its overlap with [from, to) to the hits; a
        // wrapped entry (end <= start) counts as two stretches, start to capacity and data start
        // to end.
        auto extent = [&](std::uint64_t s, std::uint64_t t) {
            if (t <= s) return;
            size += t - s;
            const std::uint64_t a = std::max(s, from), b = std::min(t, to);
            if (b > a) hit += b - a;
        };
        if (e.end > e.start) {
            extent(e.start, e.end);
        } else {
            extent(e.start, capacity_);
            extent(kRecorderDataStart, e.end);
        }
        e.overwritten += hit;
        // E.g. an entry over 1000–5000 hit by a write over 4000–6000 gains 1000 overwritten of
        // 4000; once the total reaches 4000 it is reset, its end becomes 0 and it is no longer
        // Used.
        if (size == 0 || e.overwritten >= size) e = FileEntry{};
    }
}

bool SimRecorder::Write(ByteSpan data)
{
    if (open_ < 0) return false;
    FileEntry& e = entries_[open_];
    std::size_t done = 0;
    bool ok = true;
    while (done < data.size()) {
        // At capacity a file that may not wrap stops and the rest of the data is lost; a wrapping
        // one restarts at the data start and is flagged wrapped.
        if (pos_ >= capacity_) {
            if (!openWrap_) {
                ok = false;
                break;
            }
            pos_ = kRecorderDataStart;
            e.flags |= kFatWrapped;
        }
        // Each chunk ends at capacity at most, so the wrap check runs before the next chunk.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(data.size() - done, capacity_ - pos_));
        // Older entries are charged before the bytes land over them.
        NoteOverwrite(pos_, pos_ + n);
        WriteRaw(pos_, data.subspan(done, n));
        pos_ += n;
        done += n;
        e.written += n;
        e.end = static_cast<std::uint32_t>(pos_);
        // Flags the file once its total written reaches the size of the data area.
        if (e.written >= capacity_ - kRecorderDataStart) e.flags |= kFatCutPoint;
    }
    // The table is published even when data were dropped, so the part that was written is
    // recorded.
    PublishTable();
    return ok;
}

std::uint64_t SimRecorder::FreeSpace() const
{
    int highest = -1;
    std::uint64_t maxEnd = 0;
    for (int i = 0; i < kFatEntries; ++i)
        if (entries_[i].Used()) {
            highest = i;
            maxEnd = std::max<std::uint64_t>(maxEnd, entries_[i].end);
        }
    if (highest < 0) return capacity_ - kRecorderDataStart;
    // A full table or a wrapped newest file leaves no space; otherwise the space is what lies past
    // the furthest end of any entry.
    if (highest >= kFatEntries - 1 || (entries_[highest].flags & kFatWrapped)) return 0;
    return maxEnd > capacity_ ? 0 : capacity_ - maxEnd;
}

void SimRecorder::Erase()
{
    // Dropping every page frees the memory; PublishTable then recreates only page 0.
    pages_.clear();
    entries_ = {};
    open_ = -1;
    PublishTable();
}

void SimRecorder::RestorePage(std::uint64_t index, ByteSpan bytes)
{
    // Pages wholly past capacity or of the wrong size are ignored; a restored page 0 holds the
    // saved table image until RestoreEntry or another table change republishes it.
    if (index * kPageBytes >= capacity_ || bytes.size() != kPageBytes) return;
    pages_[index].assign(bytes.begin(), bytes.end());
}

void SimRecorder::RestoreEntry(int index, const FileEntry& e)
{
    if (index < 0 || index >= kFatEntries) return;
    entries_[index] = e;
    PublishTable();
}

} // namespace kestra::sim
