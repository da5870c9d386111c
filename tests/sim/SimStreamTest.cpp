/*
 * Checks what the simulated instrument sends on its serial line. Streams are cut into records by
 * sync byte and length, each checksum is verified, and record counts, counters and contents are
 * compared with the configured rate and the simulation's physics. Further tests cover pacing at
 * the line's byte rate, mismatched baud rates on either side, fault plans that replay for a given
 * seed and their text parser, a forced block CRC error, and the layout of a made data file.
 */
#include "support/SimHarness.h"

#include "formats/ProbeCheckBoundary.h"
#include "formats/RecordFraming.h"
#include "sim/SimDataFile.h"
#include "sim/SimFaults.h"
#include "sim/SimPhysics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace kestra;
using namespace kestra::sim;
using kestra::test::SimHarness;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Splits a clean stream into records, failing on anything that does not frame.
std::vector<Bytes> Split(const Bytes& s, int beams, std::size_t from = 0)
{
    std::vector<Bytes> out;
    std::size_t i = from;
    // A length needs the first four bytes of a record, so a shorter leftover at the end is
    // dropped.
    while (i + 4 <= s.size()) {
        if (s[i] != kSyncByte) {
            ADD_FAILURE() << "no sync at " << i;
            break;
        }
        // A zero length, or a record that runs past the end of the stream, stops the split, so a
        // cut-off final record is silently left out.
        const std::size_t n = StreamRecordLength(ByteSpan(s).subspan(i, 4), beams, 1);
        if (n == 0 || i + n > s.size()) break;
        Bytes r(s.begin() + static_cast<std::ptrdiff_t>(i), s.begin() + static_cast<std::ptrdiff_t>(i + n));
        // Velocity records sum n/2 - 1 words against the final word. A 24-byte record, for
        // example, sums 11 words and compares them with bytes 22..23. Other ids go through
        // CheckRecord.
        if (r[1] == RecordId::VelocityData) {
            EXPECT_EQ(CalcChecksum(r, n / 2 - 1), GetU16(r, n - 2));
        } else {
            EXPECT_TRUE(CheckRecord(r)) << "id " << int(r[1]);
        }
        out.push_back(std::move(r));
        i += n;
    }
    return out;
}

// Records are keyed by their id byte r[1].
std::map<int, int> CountIds(const std::vector<Bytes>& records)
{
    std::map<int, int> n;
    for (const auto& r : records) ++n[r[1]];
    return n;
}

} // namespace

// Split starts at offset 2, past the two bytes that come before the first record.
TEST(SimStream, SerialOutputAtTheConfiguredRate)
{
    SimHarness h; // factory configuration: 8 Hz, continuous
    Bytes stream = h.Command("ST", {}, SimTime{0});
    // Stopping one microsecond short of ten seconds lets exactly 80 samples at 8 Hz and 10 system
    // records in.
    const Bytes rest = h.Collect(SimTime{10'000'000 - 1});
    stream.insert(stream.end(), rest.begin(), rest.end());
    const auto records = Split(stream, 3, 2);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front()[1], RecordId::VelocityHeader);
    const auto n = CountIds(records);
    EXPECT_EQ(n.at(RecordId::VelocityData), 80);
    EXPECT_EQ(n.at(RecordId::SystemData), 10);
    EXPECT_EQ(n.at(RecordId::VelocityHeader), 1);
    // The sample counter counts up by one.
    std::uint8_t expected = 0;
    for (const auto& r : records) {
        if (r[1] == RecordId::VelocityData) {
            EXPECT_EQ(r[3], expected++);
        }
    }
}

// Pacing limits output to what 9600 bps can carry. A 64 Hz configuration is accepted by CC, but ST
// is then refused, and GE reports 147.
TEST(SimStream, PacedLineCannotCarryMoreThanItsRate)
{
    SimOptions o;
    o.pace = true;
    SimHarness h(o);
    Bytes user = h.Command("GC", {}, SimTime{1'000'000});
    // The GC reply is cut to its 512-byte block and word 16, the sample period, is set. A period
    // of 64 gives 8 Hz, so 8 gives 64 Hz. The checksum is redone so that CC accepts the block.
    user.resize(512);
    PutU16(user, 16, 8); // 64 Hz: more than 9600 bps carries
    SetRecordChecksum(user);
    ASSERT_EQ(h.Command("CC", user, SimTime{2'000'000}), (Bytes{0x06, 0x06}));
    EXPECT_EQ(h.Command("ST", {}, SimTime{200'000}), (Bytes{0x15, 0x15}));
    EXPECT_EQ(h.Command("GE", {}, SimTime{200'000}), (Bytes{147, 0, 0x06, 0x06}));
    // A second of 9600 bps holds at most 960 bytes.
    h.Command("DD", {}, SimTime{0});
    // DD starts output anyway. At ten bits a byte, 9600 bps is 960 bytes a second.
    EXPECT_LE(h.Collect(SimTime{1'000'000}).size(), 960u);
}

// With the echo placed at sample 230, each probe-check record holds a 300-sample profile per beam
// after an 8-byte start. The combined boundary estimate must fall within 3 of 224.
TEST(SimStream, ProbeCheckShowsTheBoundary)
{
    SimOptions o;
    o.boundarySample = 230;
    SimHarness h(o);
    Bytes stream = h.Command("AA", {}, SimTime{0});
    const Bytes rest = h.Collect(SimTime{2'000'000});
    stream.insert(stream.end(), rest.begin(), rest.end());
    const auto records = Split(stream, 3, 2);
    int probes = 0;
    for (const auto& r : records) {
        if (r[1] != RecordId::ProbeCheck) continue;
        ++probes;
        // The per-beam profile length is the word at offset 4, and profile b starts at 8 + b * n.
        const std::size_t n = GetU16(r, 4);
        ASSERT_EQ(n, 300u);
        std::vector<float> beams;
        for (std::size_t b = 0; b < 3; ++b)
            beams.push_back(EstimateBoundary(ByteSpan(r).subspan(8 + b * n, n)));
        const float combined = CombineBoundaryEstimates(beams);
        // The estimate sits a few samples before the echo peak.
        EXPECT_NEAR(combined, 230 - 6, 3.0);
    }
    // Two simulated seconds must hold at least three probe-check records.
    EXPECT_GE(probes, 3);
}

// The X and Y extremes of the magnetometer readings over 40 simulated seconds give the centre of
// the trace and the ratio of its spans.
TEST(SimStream, MagnetometerTracesCircleAroundHardIron)
{
    SimHarness h;
    Bytes stream = h.Command("SS", {}, SimTime{0}); // no acknowledge for this start
    const Bytes rest = h.Collect(SimTime{40'000'000});
    stream.insert(stream.end(), rest.begin(), rest.end());
    const auto records = Split(stream, 3, 0);
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    int n = 0;
    for (const auto& r : records) {
        if (r[1] != RecordId::CompassSensor) continue;
        ++n;
        // X is the signed word at offset 18 and Y the one at offset 20.
        minX = std::min<double>(minX, GetI16(r, 18));
        maxX = std::max<double>(maxX, GetI16(r, 18));
        minY = std::min<double>(minY, GetI16(r, 20));
        maxY = std::max<double>(maxY, GetI16(r, 20));
    }
    EXPECT_GE(n, 150);
    // Upright (Z up): the vertical field leaks into X, Y reads the field larger.
    EXPECT_NEAR((minX + maxX) / 2, SimPhysics::kHardIron[0] - SimPhysics::kZIntoX * SimPhysics::kVerticalField, 5);
    EXPECT_NEAR((minY + maxY) / 2, SimPhysics::kHardIron[1], 5);
    // Soft iron scales Y by kSoftIronY, so the X span over the Y span should be its inverse,
    // within 0.02.
    EXPECT_NEAR((maxX - minX) / (maxY - minY), 1.0 / SimPhysics::kSoftIronY, 0.02);
}

// At 19200 the command arrives mangled and the clean answer does not come back. Once 1.1 simulated
// seconds have passed, II at 9600 is answered normally.
TEST(SimStream, RateMismatchGivesGarbageBothWays)
{
    SimHarness h;
    h.programBaud = 19200;
    const Bytes reply = h.Command("II");
    EXPECT_NE(reply, (Bytes{0x02, 0x00, 0x06, 0x06}));
    h.programBaud = 9600;
    h.Collect(SimTime{1'100'000}); // the garbage's half command expires
    EXPECT_EQ(h.Command("II"), (Bytes{0x02, 0x00, 0x06, 0x06}));
    // Instrument at 9600, program listening at 38400: the state answer is mangled.
    h.engine.Receive(Bytes{'I', 'I'}, 9600);
    // Receive and TakeOutput each take their side's rate, so reading at 38400 output sent at 9600
    // garbles it without emptying it.
    h.engine.Advance(SimTime{50'000});
    const Bytes heard = h.engine.TakeOutput(38400);
    EXPECT_FALSE(heard.empty());
    EXPECT_NE(heard, (Bytes{0x02, 0x00, 0x06, 0x06}));
}

// Two runs with seed 7 and the same fault plan must give identical bytes, while seed 8 must give
// different ones.
TEST(SimStream, FaultsReplayForASeed)
{
    FaultPlan wanted;
    std::string error;
    ASSERT_TRUE(ParseFaults("out.noise=0.01,out.drop=0.01,flip=0.005,nak=0.2", wanted, error)) << error;
    auto run = [&](std::uint64_t seed) {
        SimOptions o;
        o.seed = seed;
        o.faults = wanted;
        o.clockStart = 1718452800000LL; // not the wall clock, which moves between runs
        SimHarness h(o);
        Bytes all;
        for (int i = 0; i < 20; ++i) {
            const Bytes r = h.Command("GA");
            all.insert(all.end(), r.begin(), r.end());
        }
        h.Command("ST", {}, SimTime{0});
        const Bytes s = h.Collect(SimTime{5'000'000});
        all.insert(all.end(), s.begin(), s.end());
        return all;
    };
    const Bytes a = run(7), b = run(7), c = run(8);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST(SimStream, FaultTextsAreChecked)
{
    FaultPlan wanted;
    std::string error;
    // These must each fail with an error text: a key with no value, a probability above 1, an
    // unknown key, nak on the input side, and a value that is not a number.
    for (const char* bad : {"noise", "noise=2", "bogus=0.1", "in.nak=0.1", "drop=x"}) {
        EXPECT_FALSE(ParseFaults(bad, wanted, error)) << bad;
        EXPECT_FALSE(error.empty());
    }
    // in.drop sets only the input side, so out.drop stays 0, and crc is read as 1.0.
    ASSERT_TRUE(ParseFaults("in.drop=0.5,crc=1", wanted, error));
    EXPECT_EQ(wanted.in.drop, 0.5);
    EXPECT_EQ(wanted.out.drop, 0.0);
    EXPECT_EQ(wanted.crc, 1.0);
}

// With crc at 1, the DC reply for 64 bytes keeps its size, 2 + 64 + 2 + 2. Only the CRC word at
// offset 66 stops matching the data.
TEST(SimStream, CorruptedBlockCrc)
{
    SimOptions o;
    ASSERT_TRUE([&] {
        std::string e;
        return ParseFaults("crc=1", o.faults, e);
    }());
    SimHarness h(o);
    Bytes range(8);
    PutU32(range, 0, 0x7000);
    PutU32(range, 4, 0x7000 + 64);
    const Bytes dc = h.Command("DC", range);
    ASSERT_EQ(dc.size(), 2u + 64 + 2 + 2);
    EXPECT_NE(GetU16(dc, 66), protocol::Crc16Xmodem(ByteSpan(dc).subspan(2, 64)));
}

// One minute at 16 Hz gives 784 configuration bytes in three records of 48, 224 and 512 bytes,
// then 960 velocity and 60 system records.
TEST(SimStream, MadeFileIsConfigurationThenRecords)
{
    DataFileRequest wanted;
    wanted.rateHz = 16;
    wanted.minutes = 1;
    Bytes file;
    std::string error;
    ASSERT_TRUE(MakeDataFile(wanted, file, error)) << error;
    ASSERT_GT(file.size(), 784u);
    EXPECT_TRUE(CheckRecord(ByteSpan(file).first(48)));
    EXPECT_TRUE(CheckRecord(ByteSpan(file).subspan(48, 224)));
    EXPECT_TRUE(CheckRecord(ByteSpan(file).subspan(272, 512)));
    const auto n = CountIds(Split(file, 3, 784));
    EXPECT_EQ(n.at(RecordId::VelocityData), 16 * 60);
    EXPECT_EQ(n.at(RecordId::SystemData), 60);

    // 3 Hz is not an accepted rate, so MakeDataFile refuses it.
    wanted.rateHz = 3;
    EXPECT_FALSE(MakeDataFile(wanted, file, error));
}
