/*
 * Exercises the simulated recorder in two ways: through commands on a harness, and directly on a
 * SimRecorder. A short deployment leaves a file-table entry, and the 512-byte table ends in a
 * check word. Formatting empties the table only when given its guard argument. A file written with
 * wrapping keeps its bytes in logical order and eats older files, while one written without
 * wrapping stops at the end. A full table refuses a new start. The helpers compute the table's
 * check word, build reproducible byte patterns, and read a file back across a wrap.
 */
#include "support/SimHarness.h"

#include "sim/SimRecorder.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace kestra;
using namespace kestra::sim;
using kestra::test::IsAckedReply;
using kestra::test::SimHarness;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Sums bytes 0..509 as 255 little-endian 16-bit words in a 32-bit total, keeps the low 16 bits and
// XORs them with the constant. The tests compare the result with the word stored at offset 510.
std::uint16_t WordSumXor(const Bytes& fat)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < 510; i += 2) sum += fat[i] | (fat[i + 1] << 8);
    return static_cast<std::uint16_t>((sum & 0xFFFF) ^ 0x21B7);
}

// Byte i is seed + 7*i + i/256 cut to 8 bits, so neighbouring bytes differ and a block landing in
// the wrong place shows. For example, seed 1 gives 1, 8, 15, 22 and so on.
Bytes Pattern(std::size_t n, std::uint8_t seed)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
    return b;
}

Bytes ReadLogical(const SimRecorder& r, const FileEntry& e)
{
    Bytes out;
    auto piece = [&](std::uint64_t a, std::uint64_t b) {
        // Empty spans add nothing, so a wrap that ends exactly at the data start reads only the
        // first span.
        if (b <= a) return;
        Bytes p(b - a);
        r.Read(a, p);
        out.insert(out.end(), p.begin(), p.end());
    };
    if (e.end > e.start) {
        piece(e.start, e.end);
    } else {
        piece(e.start, r.Capacity());
        piece(protocol::kRecorderDataStart, e.end);
    }
    return out;
}

} // namespace

TEST(SimRecorder, DeploymentCreatesFileWithCheckedTable)
{
    SimHarness h;
    h.Command("SD");
    h.Collect(SimTime{5'000'000});
    h.SoftBreak();
    // The table is read only once MC has been acknowledged with no payload.
    ASSERT_TRUE(IsAckedReply(h.Command("MC"), 0));

    const Bytes rf = h.Command("RF");
    // The table reply is 512 bytes of table followed by the acknowledgement.
    ASSERT_TRUE(IsAckedReply(rf, 512));
    const Bytes fat(rf.begin(), rf.begin() + 512);
    EXPECT_EQ(GetU16(fat, 510), WordSumXor(fat));
    EXPECT_EQ(std::string(fat.begin(), fat.begin() + 6), "NONAME");
    EXPECT_EQ(fat[7] >> 2, 6);                 // a Kestra data file
    EXPECT_EQ(GetU32(fat, 8), 0x7000u);        // data start
    const std::uint32_t end = GetU32(fat, 12);
    // 8 * 24 * 4 is 768, so the file must end more than 768 bytes past 0x7000.
    EXPECT_GT(end, 0x7000u + 8 * 24 * 4);      // at least four seconds at 8 Hz
    // Table entries are 16 bytes apart: name at 0, flags byte at 7, start at 8, end at 12. A zero
    // end word in the second entry, at 16 + 12, leaves it unused.
    EXPECT_EQ(GetU32(fat, 16 + 12), 0u);       // one file only

    // FC with a two-byte zero argument fetches the 784 configuration bytes kept with file 0. They
    // start with a record header.
    const Bytes fc = h.Command("FC", Bytes{0, 0});
    ASSERT_TRUE(IsAckedReply(fc, 784));
    EXPECT_EQ((Bytes{fc[0], fc[1], fc[2], fc[3]}), (Bytes{0xA5, 0x05, 0x18, 0x00}));
    // Offset 272 (48 + 224) begins the 512-byte configuration block, and word 464 inside it holds
    // the start command.
    EXPECT_EQ(GetU16(fc, 272 + 464), 3); // kept as the start command

    // The file begins with the velocity header; the checked read agrees with the plain one.
    Bytes range(8);
    PutU32(range, 0, 0x7000);
    PutU32(range, 4, 0x7000 + 1000);
    // RD for 1000 bytes replies with two bytes, the 1000 data bytes and two more, 1004 in all, so
    // the data begin at rd[2].
    const Bytes rd = h.Command("RD", range, SimTime{2'000'000});
    ASSERT_EQ(rd.size(), 1004u);
    EXPECT_EQ((Bytes{rd[2], rd[3]}), (Bytes{0xA5, 0x12}));
    // DC has the same layout, then a CRC-16/XMODEM of the 1000 data bytes at offset 1002 and two
    // acknowledgement bytes: 1006 in all.
    const Bytes dc = h.Command("DC", range, SimTime{2'000'000});
    ASSERT_EQ(dc.size(), 1006u);
    EXPECT_TRUE(std::equal(rd.begin() + 2, rd.begin() + 1002, dc.begin() + 2));
    EXPECT_EQ(GetU16(dc, 1002), protocol::Crc16Xmodem(ByteSpan(dc).subspan(2, 1000)));
    EXPECT_EQ((Bytes{dc[1004], dc[1005]}), (Bytes{0x06, 0x06}));
}

// "123456789" is the well-known check string for CRC-16/XMODEM, and 0x31C3 is its check value.
TEST(SimRecorder, Crc16IsXmodem)
{
    const std::string check = "123456789";
    EXPECT_EQ(protocol::Crc16Xmodem(ByteSpan(reinterpret_cast<const std::uint8_t*>(check.data()), check.size())),
              0x31C3);
}

TEST(SimRecorder, FormatNeedsItsGuard)
{
    SimHarness h;
    h.Command("SD");
    h.Collect(SimTime{2'000'000});
    h.SoftBreak();
    h.Command("MC");
    // A zero argument is not the guard, so FO gets the two-byte refusal and the file stays in the
    // table.
    EXPECT_EQ(h.Command("FO", Bytes{0, 0, 0, 0}), (Bytes{0x15, 0x15}));
    EXPECT_TRUE(h.engine.Recorder().Entries()[0].Used());
    // With the guard the entry is cleared, and the rewritten table must still carry a valid check
    // word.
    EXPECT_TRUE(IsAckedReply(h.Command("FO", protocol::kGuardFormat), 0));
    EXPECT_FALSE(h.engine.Recorder().Entries()[0].Used());
    const Bytes rf = h.Command("RF");
    EXPECT_EQ(GetU16(rf, 510), WordSumXor(Bytes(rf.begin(), rf.begin() + 512)));
}

// With capacity 0x20000 the data area is 102400 bytes. File a takes 60000 of them. File b starts
// after it, fills the remaining 42400 and wraps, writing 57600 more from the data start.
TEST(SimRecorder, WrappedFileKeepsItsBytesInLogicalOrder)
{
    constexpr std::uint64_t capacity = 0x20000;
    constexpr std::uint64_t area = capacity - protocol::kRecorderDataStart; // 102400
    SimRecorder r(capacity);
    const Bytes name{'W', 'R', 'A', 'P', 0, 0};
    const Bytes configs(784, 0);
    // The last argument allows wrapping; NoWrapStopsAtTheEnd passes false.
    ASSERT_TRUE(r.CreateFile(name, 0, configs, true));
    const Bytes a = Pattern(60000, 1);
    ASSERT_TRUE(r.Write(a));
    r.CloseFile();
    ASSERT_TRUE(r.CreateFile(name, 0, configs, true));
    const Bytes b = Pattern(100000, 99);
    ASSERT_TRUE(r.Write(b));

    const FileEntry& fa = r.Entries()[0];
    const FileEntry& fb = r.Entries()[1];
    EXPECT_EQ(fb.start, protocol::kRecorderDataStart + 60000);
    EXPECT_EQ(fb.end, protocol::kRecorderDataStart + (100000 - (area - 60000)));
    EXPECT_TRUE(fb.flags & protocol::kFatWrapped);
    EXPECT_EQ(ReadLogical(r, fb), b);
    // The older file survives in part: its tail beyond the write position.
    ASSERT_TRUE(fa.Used());
    // fa.end - fb.end is 60000 - 57600 = 2400 bytes, which must be the last 2400 bytes of pattern
    // a.
    Bytes tail(fa.end - fb.end);
    r.Read(fb.end, tail);
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), a.end() - static_cast<std::ptrdiff_t>(tail.size())));

    // Writing on overwrites the rest of the older file: it leaves the table.
    ASSERT_TRUE(r.Write(Pattern(5000, 3)));
    // The 5000 bytes just written run past fa.end, so nothing of file a is left and its entry is
    // no longer used.
    EXPECT_FALSE(r.Entries()[0].Used());
    // Round the whole recorder once more: the file has overwritten its own start.
    ASSERT_TRUE(r.Write(Pattern(area, 5)));
    EXPECT_TRUE(r.Entries()[1].flags & protocol::kFatCutPoint);
    EXPECT_EQ(r.FreeSpace(), 0u);
}

// Without wrapping, 0x20000 bytes cannot fit in the smaller data area. Write fails, the file ends
// exactly at capacity and nothing is wrapped.
TEST(SimRecorder, NoWrapStopsAtTheEnd)
{
    SimRecorder r(0x20000);
    ASSERT_TRUE(r.CreateFile(Bytes{'F', 'U', 'L', 'L', 0, 0}, 0, Bytes(784, 0), false));
    EXPECT_FALSE(r.Write(Pattern(0x20000, 1)));
    EXPECT_EQ(r.Entries()[0].end, 0x20000u);
    EXPECT_FALSE(r.Entries()[0].flags & protocol::kFatWrapped);
    EXPECT_EQ(r.FreeSpace(), 0u);
}

// Each pass makes one short deployment, until all kFatEntries entries are used. Then SD is refused
// and GE answers 139, 0 and the acknowledgement.
TEST(SimRecorder, FullTableRefusesDeployment)
{
    SimHarness h;
    for (int i = 0; i < protocol::kFatEntries; ++i) {
        h.Command("SD");
        h.Collect(SimTime{300'000});
        h.SoftBreak();
        h.Command("MC");
    }
    EXPECT_TRUE(h.engine.Recorder().Entries().back().Used());
    EXPECT_EQ(h.Command("SD"), (Bytes{0x15, 0x15}));
    EXPECT_EQ(h.Command("GE"), (Bytes{139, 0, 0x06, 0x06}));
}
