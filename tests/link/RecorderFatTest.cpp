// The file table and address arithmetic, without an instrument.
#include "link/RecorderFat.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestra {
namespace {

using Bytes = std::vector<std::uint8_t>;
// Recorder capacity used by every test here. In the expected values below, the data area runs from
// 0x7000 to this end.
constexpr std::uint64_t kCapacity = 0x100000;
// The type bits of an ordinary data file, moved to their place in the flags byte.
constexpr std::uint8_t kKst = protocol::kFatTypeKestraData << protocol::kFatTypeShift;

struct Entry {
    int index;
    const char* name;
    std::uint8_t number;
    std::uint8_t flags;
    std::uint32_t start, end;
};

// Builds a file table with the given entries and a valid checksum. Each entry has up to six name
// bytes, then number, flags and the start and end addresses. The checksum is written last so it
// covers the finished table.
Bytes Fat(std::initializer_list<Entry> entries)
{
    Bytes fat(protocol::kFatBytes);
    for (const Entry& e : entries) {
        const std::size_t at = static_cast<std::size_t>(e.index) * protocol::kFatEntryBytes;
        // Names shorter than six characters stop at their terminator and leave the rest of the
        // field zero.
        for (int i = 0; i < 6 && e.name[i]; ++i) fat[at + i] = static_cast<std::uint8_t>(e.name[i]);
        fat[at + 6] = e.number;
        fat[at + 7] = e.flags;
        PutU32(fat, at + 8, e.start);
        PutU32(fat, at + 12, e.end);
    }
    PutU16(fat, protocol::kFatChecksumOffset, protocol::FatChecksum(fat));
    return fat;
}

TEST(RecorderFat, ChecksumOffByOneIsRefused)
{
    Bytes fat = Fat({{0, "TEST", 0, kKst, 0x7000, 0x8000}});
    EXPECT_TRUE(FatChecksumOk(fat));
    // Flipping the lowest bit of the stored checksum must be enough to fail the check.
    fat[protocol::kFatChecksumOffset] ^= 1;
    EXPECT_FALSE(FatChecksumOk(fat));
    EXPECT_FALSE(FatChecksumOk(Bytes(100))); // short
}

TEST(RecorderFat, OneEntryGivesHighestOneAndCountOne)
{
    const ResolvedFat r = ResolveFat(Fat({{0, "TEST", 0, kKst, 0x7000, 0x8000}}), kCapacity);
    // highest is 1 for a single entry at index 0, one more than the last used slot.
    EXPECT_EQ(r.highest, 1);
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.entries[0].end, 0x8000u);
}

TEST(RecorderFat, WrapCutPointMovesTheOldestSurvivorAndDropsTheOverwritten)
{
    // File 2 wrapped round the end and wrote up to 0x60000: file 0 is gone,
    // file 1 lost its first part.
    const ResolvedFat r = ResolveFat(Fat({{0, "A", 0, kKst, 0x7000, 0x50000},
                                          {1, "B", 0, kKst, 0x50000, 0xA0000},
                                          {2, "C", 0, kKst | protocol::kFatWrapped, 0xA0000, 0x60000}}),
                                     kCapacity);
    // Only B and C survive. highest stays 3 because C in slot 2 is still used.
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(r.highest, 3);
    EXPECT_FALSE(r.entries[0].Used());
    // B now begins where C's wrapped write stopped: 0x60000, not 0x50000.
    EXPECT_EQ(r.entries[1].start, 0x60000u);
    EXPECT_EQ(r.entries[1].end, 0xA0000u);
    EXPECT_EQ(r.entries[2].start, 0xA0000u);
}

TEST(RecorderFat, MarkedCutPointAtTheRecorderEndStartsAtTheDataStart)
{
    // The newest file ends exactly at the recorder end; the cut mark on it
    // makes it the oldest survivor, beginning at the data start.
    const ResolvedFat r = ResolveFat(
        Fat({{0, "A", 0, kKst, 0x7000, 0x9000},
             {1, "B", 0, kKst | protocol::kFatWrapped | protocol::kFatCutPoint, 0x9000, kCapacity}}),
        kCapacity);
    EXPECT_EQ(r.count, 1);
    EXPECT_FALSE(r.entries[0].Used());
    // A marked cut point whose end equals the capacity makes this entry the oldest survivor, so it
    // starts at the data start. A is dropped.
    EXPECT_EQ(r.entries[1].start, protocol::kRecorderDataStart);
}

TEST(RecorderFat, FileSizes)
{
    struct Case {
        std::uint8_t flags;
        std::uint32_t start, end;
        std::uint64_t size;
    } cases[] = {
        {kKst, 0x7000, 0x8000, 0x1000},
        {kKst | protocol::kFatWrapped, 0xF0000, 0x9000, kCapacity - 0x7000 + 0x9000 - 0xF0000},
        {kKst | protocol::kFatWrapped, 0x9000, 0x9000, kCapacity - 0x7000}, // the whole data area
        {kKst, 0x9000, 0x8000, 0},                                         // not wrapped: nothing
    };
    for (const Case& c : cases) {
        FatEntry e;
        e.flags = c.flags, e.start = c.start, e.end = c.end;
        EXPECT_EQ(FileSize(e, kCapacity), c.size) << std::hex << c.start << ' ' << c.end;
    }
}

TEST(RecorderFat, DisplayNames)
{
    const ResolvedFat r =
        ResolveFat(Fat({{0, "TEST", 0, kKst, 0x7000, 0x8000},
                        {1, "other", 0, kKst, 0x8000, 0x9000},
                        {2, "test", 0, kKst, 0x9000, 0xA000},
                        {3, "TEST", 5, kKst, 0xA000, 0xB000},
                        {4, "TEST", 0, kKst, 0xB000, 0xC000},
                        {5, "SYSLOG", 2, protocol::kFatTypeText << protocol::kFatTypeShift, 0xC000, 0xD000}}),
                   kCapacity);
    const auto names = DisplayNames(r);
    EXPECT_EQ(names[0], "TEST01");
    EXPECT_EQ(names[1], "other01");
    EXPECT_EQ(names[2], "test02");
    EXPECT_EQ(names[3], "TEST05.KST");
    EXPECT_EQ(names[4], "TEST03");
    EXPECT_EQ(names[5], "SYSLOG02.TXT");
    EXPECT_EQ(names[6], ""); // unused entries get no name
}

TEST(RecorderFat, LogicalRangesFollowTheWrap)
{
    FatEntry e;
    e.flags = kKst | protocol::kFatWrapped;
    e.start = kCapacity - 0x800;
    e.end = 0x7000 + 0x400;
    // File of 0xC00 bytes: 0x800 before the recorder end, then 0x400 from 0x7000. The whole file
    // splits into those two address passes.
    const auto whole = LogicalRangePasses(e, 0, FileSize(e, kCapacity), kCapacity);
    ASSERT_EQ(whole.size(), 2u);
    EXPECT_EQ(whole[0].start, kCapacity - 0x800);
    EXPECT_EQ(whole[0].end, kCapacity);
    EXPECT_EQ(whole[1].start, 0x7000u);
    EXPECT_EQ(whole[1].end, 0x7400u);
    // Offsets 0x700 to 0x900 cross the wrap. They map to the last 0x100 bytes before the end, then
    // 0x7000 to 0x7100.
    const auto across = LogicalRangePasses(e, 0x700, 0x900, kCapacity);
    ASSERT_EQ(across.size(), 2u);
    EXPECT_EQ(across[0].start, kCapacity - 0x100);
    EXPECT_EQ(across[1].end, 0x7100u);
    // Offsets 0x800 to 0xC00 lie wholly after the wrap and give one pass at 0x7000.
    const auto after = LogicalRangePasses(e, 0x800, 0xC00, kCapacity);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].start, 0x7000u);
}

TEST(RecorderFat, FreeSpace)
{
    EXPECT_EQ(FreeSpace(ResolveFat(Fat({}), kCapacity), kCapacity), kCapacity - 0x7000);
    EXPECT_EQ(FreeSpace(ResolveFat(Fat({{0, "A", 0, kKst, 0x7000, 0x9000}}), kCapacity), kCapacity),
              kCapacity - 0x9000);
    // A wrapped file ending below its start has used the whole ring, so no space is left.
    EXPECT_EQ(FreeSpace(ResolveFat(Fat({{0, "A", 0, kKst | protocol::kFatWrapped, 0x9000, 0x8000}}), kCapacity),
                        kCapacity),
              0u);
    std::vector<Entry> all;
    Bytes full(protocol::kFatBytes);
    // Every slot holds a small range, and a table with all slots used reports no free space,
    // though the addresses fill only a small part of the recorder.
    for (int i = 0; i < protocol::kFatEntries; ++i) {
        PutU32(full, static_cast<std::size_t>(i) * 16 + 8, 0x7000 + i * 0x100);
        PutU32(full, static_cast<std::size_t>(i) * 16 + 12, 0x7100 + i * 0x100);
    }
    EXPECT_EQ(FreeSpace(ResolveFat(full, kCapacity), kCapacity), 0u);
}

TEST(RecorderFat, FirstTimeStampIsTheFirstTimeStampedRecord)
{
    Bytes data(200, 0);
    // A sync byte with the right id but a wrong size word is no record.
    data[10] = 0xA5, data[11] = 0x12, data[12] = 0x16, data[13] = 0;
    const std::uint8_t stamp[6] = {0x34, 0x56, 0x07, 0x12, 0x26, 0x03};
    // First accepted record: size 21, with its six stamp bytes at offset 54.
    data[50] = 0xA5, data[51] = 0x12, data[52] = 21, data[53] = 0;
    std::copy(std::begin(stamp), std::end(stamp), data.begin() + 54);
    // A later record with another id must not be picked over the first stamped one.
    data[120] = 0xA5, data[121] = 0x11, data[122] = 14, data[123] = 0;
    const auto found = FindFirstTimeStamp(data, 3, 1);
    ASSERT_TRUE(found);
    EXPECT_TRUE(std::equal(found->begin(), found->end(), std::begin(stamp)));
    // A record whose stamp would run past the bytes read is not taken.
    EXPECT_FALSE(FindFirstTimeStamp(ByteSpan(data).first(58), 3, 1));
}

TEST(RecorderFat, FirstTimeStampRange)
{
    RecorderGeometry g{kCapacity, false};
    FatEntry e;
    e.flags = kKst, e.start = 0x7000, e.end = 0x7100;
    // A short file is scanned to its end.
    EXPECT_EQ(FirstTimeStampRange(e, g)->end, 0x7100u);
    e.end = 0x20000;
    // A long file is scanned only to 0x8000, the first 0x1000 bytes after its start.
    EXPECT_EQ(FirstTimeStampRange(e, g)->end, 0x8000u);
    e.number = 1; // the first file of a deployment is not scanned
    EXPECT_FALSE(FirstTimeStampRange(e, g));
    e.number = 0;
    e.start = kCapacity - 0x100, e.end = 0x7100; // wrapped: up to the recorder end
    // For a wrapped file the scan stops at the recorder end and does not follow the wrap.
    EXPECT_EQ(FirstTimeStampRange(e, g)->end, kCapacity);
}

TEST(RecorderFat, DumpRange)
{
    // Without a table the range starts at the dump base. Its end is the base plus 100 KiB, rounded
    // down to whole kilobytes.
    const AddressRange noFat = DumpRange(false, 0, 100, kCapacity);
    EXPECT_EQ(noFat.start, protocol::kRecorderDumpBase);
    EXPECT_EQ(noFat.end, (protocol::kRecorderDumpBase + 100 * 1024u) / 1024 * 1024); // whole kilobytes
    // A start of 1000 KiB is kept, while the huge size is clipped to the capacity given, again
    // rounded down to whole kilobytes.
    const AddressRange beyond = DumpRange(true, 1000, 1e9, kCapacity - 300);
    EXPECT_EQ(beyond.start, 1000 * 1024u);
    EXPECT_EQ(beyond.end, (kCapacity - 300) / 1024 * 1024);
    // A start past the capacity, or negative start and size, give an empty range instead of
    // failing.
    const AddressRange past = DumpRange(true, 1e12, 10, kCapacity);
    EXPECT_EQ(past.Size(), 0u);
    EXPECT_EQ(DumpRange(true, -5, -1, kCapacity).Size(), 0u);
}

TEST(RecorderFat, PartPaths)
{
    // The part number goes before the file's last extension. Dots in folder names and a leading
    // dot do not count as an extension.
    EXPECT_EQ(PartPath("out/data.kst", 2), "out/data_2.kst");
    EXPECT_EQ(PartPath("out.v1/data", 1), "out.v1/data_1");
    EXPECT_EQ(PartPath(".hidden", 3), ".hidden_3");
    EXPECT_EQ(PartPath("a.b.kst", 1), "a.b_1.kst");
}

} // namespace
} // namespace kestra
