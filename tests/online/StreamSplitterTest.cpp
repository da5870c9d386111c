/*
 * Checks how records are framed from a byte stream. ScanStream looks at pending bytes and returns
 * a SplitStep: the action to take, the offset of the sync byte it acted on, and the length when
 * the action is Record. CStreamSplitter keeps pending bytes across reads. Append adds a chunk,
 * Next scans, and RecordBytes views the framed record. The caller then drops the record with
 * Consume or, to refuse it, drops only its sync byte with SkipSync. The tests cover garbage,
 * unknown ids, implausible size words, records split over chunks, resynchronisation and overflow.
 */
#include "online/StreamSplitter.h"

#include "formats/RecordFraming.h"
#include "sim/SimRecords.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kestra;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes Velocity(std::uint8_t counter, int beams = 3)
{
    sim::VelocitySample s;
    s.counter = counter;
    s.velocity = {100, -200, 300};
    return sim::BuildVelocity(s, beams);
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace

struct ScanCase {
    const char* name;
    Bytes pending;
    SplitAction action;
    std::size_t offset;
    std::size_t length;
};

TEST(ScanStream, AnswersEachSituation)
{
    const Bytes v = Velocity(1);
    // Three garbage bytes, none of them a sync byte, put the record at offset 3.
    const Bytes cases_garbage = Concat({{0x00, 0x13, 0xFF}, v});
    // The offset is where the acted-on sync byte sits. The length is nonzero only for Record: 24
    // for the three-beam velocity.
    const std::vector<ScanCase> cases = {
        {"a whole record", v, SplitAction::Record, 0, 24},
        {"garbage before the record", cases_garbage, SplitAction::Record, 3, 24},
        {"no sync byte at all", {0x01, 0x02, 0x03, 0x04, 0x05}, SplitAction::Discard, 0, 0},
        {"an id the splitter does not take", {0x00, 0xA5, 0x00, 0x10, 0x00}, SplitAction::SkipByte, 1, 0},
        {"configuration ids never come through", {0xA5, 0x05, 0x18, 0x00}, SplitAction::SkipByte, 0, 0},
        {"half a record", Bytes(v.begin(), v.begin() + 10), SplitAction::NeedMore, 0, 0},
        {"only the sync byte", {0x00, 0xA5}, SplitAction::NeedMore, 1, 0},
        {"a size word too small for a frame", {0xA5, 0x11, 0x02, 0x00, 0, 0}, SplitAction::SkipByte, 0, 0},
        // Waiting for 130 kB would hold back everything behind it.
        {"a size word beyond any record", {0xA5, 0x11, 0xFF, 0xFF}, SplitAction::SkipByte, 0, 0},
    };
    for (const auto& c : cases) {
        // The second argument is the beam count, as the next test shows.
        const SplitStep s = ScanStream(c.pending, 3, 1);
        EXPECT_EQ(s.action, c.action) << c.name;
        EXPECT_EQ(s.offset, c.offset) << c.name;
        EXPECT_EQ(s.length, c.length) << c.name;
    }
}

TEST(ScanStream, VelocityLengthFollowsTheBeams)
{
    for (int beams : {1, 2, 3}) {
        const Bytes v = Velocity(7, beams);
        const SplitStep s = ScanStream(v, beams, 1);
        EXPECT_EQ(s.action, SplitAction::Record);
        // Four bytes per beam plus twelve: 16, 20 and 24 bytes for one to three beams.
        EXPECT_EQ(s.length, static_cast<std::size_t>(4 * beams + 12));
    }
}

// A noise byte in the size word of a record of fixed length must not hold
// back the records behind it: the next one is framed as soon as it is whole.
TEST(StreamSplitter, ADamagedSizeWordOfAFixedRecordHoldsNothingBack)
{
    struct Case {
        const char* name;
        std::uint8_t id;
        std::size_t length;
        std::uint16_t damagedSizeWord;
    };
    const Case cases[] = {
        {"system data", 0x11, 28, 0x0F0E},
        {"velocity header", 0x12, 42, 0x0115},
        {"sensor record", 0x02, 32, 0x0011},
        {"inertial record", 0x71, 86, 0x0800},
    };
    for (const Case& c : cases) {
        // A frame of the record's fixed length whose size word disagrees with that length.
        Bytes damaged(c.length, 0x00);
        damaged[0] = 0xA5;
        damaged[1] = c.id;
        damaged[2] = static_cast<std::uint8_t>(c.damagedSizeWord & 0xFF);
        damaged[3] = static_cast<std::uint8_t>(c.damagedSizeWord >> 8);
        const Bytes v = Velocity(4);
        CStreamSplitter sp(8192);
        ASSERT_TRUE(sp.Append(Concat({damaged, v})));
        SplitStep step;
        // SkipByte steps are taken one at a time until something is framed. The damaged frame must
        // not make the splitter wait for the size it states.
        do step = sp.Next(3, 1);
        while (step.action == SplitAction::SkipByte);
        ASSERT_EQ(step.action, SplitAction::Record) << c.name;
        const ByteSpan r = sp.RecordBytes(step);
        EXPECT_EQ(Bytes(r.begin(), r.end()), v) << c.name;
    }
    // The records themselves, intact, are framed at their own length.
    for (const Case& c : cases) {
        Bytes whole(c.length, 0x00);
        whole[0] = 0xA5;
        whole[1] = c.id;
        // The size word counts 16-bit words, so 28 bytes give 14. Every length here is under 512,
        // so the high byte stays 0.
        whole[2] = static_cast<std::uint8_t>(c.length / 2);
        const SplitStep s = ScanStream(whole, 3, 1);
        EXPECT_EQ(s.action, SplitAction::Record) << c.name;
        EXPECT_EQ(s.length, c.length) << c.name;
    }
}

TEST(StreamSplitter, ARecordSplitAcrossChunksComesWhole)
{
    CStreamSplitter sp(64);
    const Bytes v = Velocity(9);
    // Five bytes are not yet a record; the splitter asks for more and keeps them.
    ASSERT_TRUE(sp.Append(ByteSpan(v).first(5)));
    EXPECT_EQ(sp.Next(3, 1).action, SplitAction::NeedMore);
    ASSERT_TRUE(sp.Append(ByteSpan(v).subspan(5)));
    const SplitStep s = sp.Next(3, 1);
    ASSERT_EQ(s.action, SplitAction::Record);
    const ByteSpan r = sp.RecordBytes(s);
    EXPECT_EQ(Bytes(r.begin(), r.end()), v);
    sp.Consume(s);
    // Consume removes exactly the framed bytes, leaving nothing pending.
    EXPECT_EQ(sp.Pending(), 0u);
}

TEST(StreamSplitter, ARefusedRecordResynchronisesOnTheNextSyncByte)
{
    CStreamSplitter sp(128);
    // A sync byte inside a record makes a false candidate once the real one is refused.
    const Bytes a = Velocity(1), b = Velocity(2);
    const Bytes s = Concat({a, b});
    ASSERT_TRUE(sp.Append(s));
    SplitStep step = sp.Next(3, 1);
    ASSERT_EQ(step.action, SplitAction::Record);
    // SkipSync drops only the first sync byte. Scanning then resumes inside record a, where stray
    // 0xA5 bytes can form false candidates.
    sp.SkipSync(step); // pretend the first one failed its checksum
    int records = 0;
    for (;;) {
        step = sp.Next(3, 1);
        if (step.action == SplitAction::NeedMore || step.action == SplitAction::Discard) break;
        if (step.action == SplitAction::Record) {
            const ByteSpan r = sp.RecordBytes(step);
            // Only a candidate equal to b is taken; any other is refused the same way until the
            // scan reaches b.
            if (Bytes(r.begin(), r.end()) == b) {
                ++records;
                sp.Consume(step);
            } else {
                sp.SkipSync(step);
            }
        }
    }
    // b is framed exactly once despite the false candidates before it.
    EXPECT_EQ(records, 1);
}

TEST(StreamSplitter, OverflowDropsWhatIsHeldAndKeepsTheNewChunk)
{
    CStreamSplitter sp(16); // holds 32 bytes
    const Bytes partial{0xA5, 0x20, 0x40, 0x00}; // waits for 128 bytes
    ASSERT_TRUE(sp.Append(partial));
    EXPECT_EQ(sp.Next(3, 1).action, SplitAction::NeedMore);
    ASSERT_TRUE(sp.Append(Bytes(16, 0x00)));
    EXPECT_EQ(sp.Next(3, 1).action, SplitAction::NeedMore);
    // The append fails when held plus new bytes exceed twice the capacity. The 20 held bytes are
    // dropped and the 16 new ones kept.
    EXPECT_FALSE(sp.Append(Bytes(16, 0x01))); // 20 held + 16 > 32
    EXPECT_EQ(sp.Pending(), 16u);
}

TEST(StreamSplitter, AFullReadAlwaysFitsBehindAnIncompleteRecord)
{
    CStreamSplitter sp(8192);
    const Bytes v = Velocity(3);
    ASSERT_TRUE(sp.Append(ByteSpan(v).first(20)));
    EXPECT_EQ(sp.Next(3, 1).action, SplitAction::NeedMore);
    Bytes full(8192, 0x00);
    std::copy(v.begin() + 20, v.end(), full.begin());
    // 20 held bytes plus a full 8192-byte read still fit, so an incomplete record never blocks a
    // full read.
    EXPECT_TRUE(sp.Append(full));
    const SplitStep s = sp.Next(3, 1);
    ASSERT_EQ(s.action, SplitAction::Record);
    const ByteSpan r = sp.RecordBytes(s);
    EXPECT_EQ(Bytes(r.begin(), r.end()), v);
}
