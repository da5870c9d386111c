/*
 * Checks the framing helpers shared by records: a sync byte, an id, a little-endian size word
 * counting 16-bit words at offset 2, and a checksum word at the end. The tests cover where the
 * checksum goes and GetRecordSize's per-id sizes. They also check that CheckRecord refuses
 * damaged, unknown, tiny or truncated records, plus the special rules for velocity and 0x35
 * records, StreamRecordLength, and the plain byte sum used by inertial packets.
 */
#include "formats/RecordFraming.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace kestra;

namespace {

// Builds a zero-filled record of the given byte length with size word bytes / 2 and a sealed
// checksum, so it passes CheckRecord for any id the check knows.
std::vector<std::uint8_t> MakeRecord(std::uint8_t id, std::size_t bytes)
{
    std::vector<std::uint8_t> r(bytes, 0);
    r[0] = kSyncByte;
    r[1] = id;
    PutU16(r, 2, static_cast<std::uint16_t>(bytes / 2));
    SetRecordChecksum(r);
    return r;
}

} // namespace

TEST(RecordFraming, ChecksumOfSmallestUserRecord)
{
    // Size word 4 declares 8 bytes; the checksum covers the first three words and is stored low
    // byte first in the fourth.
    std::array<std::uint8_t, 8> r{0xA5, 0x00, 0x04, 0x00, 0x00, 0x00, 0, 0};
    EXPECT_EQ(CalcChecksum(r, 3), 0xB635);
    SetRecordChecksum(r);
    EXPECT_EQ(r[6], 0x35);
    EXPECT_EQ(r[7], 0xB6);
    EXPECT_TRUE(CheckRecord(r));
}

TEST(RecordFraming, SizesByRule)
{
    struct Case {
        std::uint8_t id;
        int beams, cells;
        std::size_t bytes;
    };
    // Velocity (0x10) takes 12 bytes plus 4 per beam, capped at three beams; ids 0x90 and 0x77
    // have no size rule and give 0.
    const Case cases[] = {
        {0x10, 3, 1, 24}, {0x10, 2, 1, 20}, {0x10, 1, 1, 16}, {0x10, 4, 1, 24}, // capped at 3
        {0x07, 3, 5, 26}, {0x07, 1, 3, 14}, {0x00, 3, 1, 512}, {0x04, 3, 1, 224},
        {0x05, 3, 1, 48}, {0x11, 3, 1, 28},  {0x12, 3, 1, 42}, {0x01, 3, 1, 42},
        {0x23, 3, 5, 48}, {0x6A, 3, 2, 74},  {0x90, 3, 1, 0},  {0xFD, 3, 1, 48},
        {0x77, 3, 1, 0},  {0x51, 2, 4, 38},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetRecordSize(c.id, c.beams, c.cells), c.bytes) << "id " << int(c.id);
}

TEST(RecordFraming, ConfigurationHeadersPassTheCheck)
{
    struct Case {
        std::uint8_t id;
        std::size_t bytes;
        std::array<std::uint8_t, 4> head;
    };
    // The size word is written low byte first: 48 bytes is 0x18 words and 512 bytes is 0x0100.
    const Case cases[] = {
        {0x05, 48, {0xA5, 0x05, 0x18, 0x00}},
        {0x04, 224, {0xA5, 0x04, 0x70, 0x00}},
        {0x00, 512, {0xA5, 0x00, 0x00, 0x01}},
        {0x90, 96, {0xA5, 0x90, 0x30, 0x00}},
    };
    for (const auto& c : cases) {
        auto r = MakeRecord(c.id, c.bytes);
        EXPECT_TRUE(std::equal(c.head.begin(), c.head.end(), r.begin())) << int(c.id);
        // 0x90 is not among the ids the context-free check knows.
        EXPECT_EQ(CheckRecord(r), c.id != 0x90) << int(c.id);
    }
}

TEST(RecordFraming, CheckRefusesDamage)
{
    auto good = MakeRecord(0x11, 28);
    ASSERT_TRUE(CheckRecord(good));

    auto flipped = good;
    flipped[10] ^= 0x01;
    EXPECT_FALSE(CheckRecord(flipped));

    auto unknownId = good;
    unknownId[1] = 0x77;
    EXPECT_FALSE(CheckRecord(unknownId));

    auto tiny = MakeRecord(0x11, 6);
    EXPECT_FALSE(CheckRecord(tiny)); // length of 6 bytes or less

    // A size word that promises more than the buffer holds is refused, not read past.
    auto truncated = good;
    // The size word still promises 28 bytes, but only 20 remain.
    truncated.resize(20);
    EXPECT_FALSE(CheckRecord(truncated));
    EXPECT_FALSE(CheckRecord(ByteSpan{}));
    EXPECT_FALSE(CheckRecord(ByteSpan{good.data(), 3}));
}

TEST(RecordFraming, VelocityRecordIsAlwaysCheckedAsThreeBeams)
{
    // The size word is left as 0x1111. The velocity record passes on its fixed 24 bytes
    // regardless, and fails once cut to 20.
    std::vector<std::uint8_t> r(24, 0x11);
    r[0] = kSyncByte;
    r[1] = RecordId::VelocityData;
    SetRecordChecksum(r);
    EXPECT_TRUE(CheckRecord(r));
    r.resize(20);
    EXPECT_FALSE(CheckRecord(r));
}

TEST(RecordFraming, Record35KeepsItsChecksumOneWordLater)
{
    const std::size_t sizeBytes = 206;
    // The buffer is one word longer than the size word says: the checksum covers 102 words (204
    // bytes) and sits at offset 206, beyond the declared 206 bytes.
    std::vector<std::uint8_t> r(sizeBytes + 2, 0);
    r[0] = kSyncByte;
    r[1] = 0x35;
    PutU16(r, 2, sizeBytes / 2);
    PutU16(r, sizeBytes, CalcChecksum(r, sizeBytes / 2 - 1));
    EXPECT_TRUE(CheckRecord(r));
    EXPECT_FALSE(CheckRecord(ByteSpan{r.data(), sizeBytes})); // checksum word missing
}

TEST(RecordFraming, IdsWithoutRulePassOnTheirSizeWord)
{
    for (std::uint8_t id : {std::uint8_t{0x0F}, std::uint8_t{0xAE}}) {
        // These ids pass on their size word and checksum alone, while GetRecordSize gives 0 for
        // them.
        auto r = MakeRecord(id, 16);
        EXPECT_TRUE(CheckRecord(r)) << int(id);
        EXPECT_EQ(GetRecordSize(id, 3, 1), 0u);
    }
}

TEST(RecordFraming, StreamLengthUsesCurrentGeometry)
{
    std::array<std::uint8_t, 4> vel{0xA5, 0x10, 0xFF, 0xFF};
    // The velocity size word 0xFFFF is ignored: two beams give 20 bytes whatever the cell count.
    EXPECT_EQ(StreamRecordLength(vel, 2, 8), 20u);
    std::array<std::uint8_t, 4> sys{0xA5, 0x11, 0x0E, 0x00};
    // 0x0E words is 28 bytes.
    EXPECT_EQ(StreamRecordLength(sys, 3, 1), 28u);
    std::array<std::uint8_t, 4> user{0xA5, 0x00, 0x00, 0x01};
    EXPECT_EQ(StreamRecordLength(user, 3, 1), 0u); // configurations never come through the splitter
}

TEST(RecordFraming, ByteSumForInertialPackets)
{
    std::array<std::uint8_t, 4> b{0xFF, 0xFF, 0x01, 0x02};
    // Plain byte sum: 0xFF + 0xFF + 0x01 = 0x1FF; asking for 99 bytes sums only the four present,
    // adding 0x02.
    EXPECT_EQ(CalcByteSum(b, 3), 0x1FF);
    EXPECT_EQ(CalcByteSum(b, 99), 0x201); // bounded by the buffer
}
