// The simulator's account of the records it put on the line and of those
// its faults destroyed: what a soak run of the program is checked against.

#include "sim/SimFaults.h"
#include "sim/SimLineTally.h"

#include "formats/RecordIds.h"
#include "support/OnlineTestSupport.h"
#include "support/SimHarness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace kestra;
using namespace kestra::sim;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The outcome of one Measure run, used to compare a clean run with a faulty one.
struct Measured {
    Bytes reply;  // the user configuration read before the start
    Bytes stream; // the measurement stream after the start's acknowledgement
    SimLineTally tally;
};

// Fixed rate, seed and clock start make two runs produce the same records, so only the fault plan
// differs between them.
Measured Measure(const FaultPlan& faults, double seconds)
{
    SimOptions o;
    o.baud = 115200;
    o.seed = 5;
    o.clockStart = 1'700'000'000'000; // both runs stamp the same times
    o.faults = faults;
    test::SimHarness h(o);
    Measured r;
    // GC gets one second to answer, ST none, and Collect then gathers the stream for the requested
    // seconds.
    r.reply = h.Command("GC", {}, SimTime{1'000'000});
    Bytes s = h.Command("ST", {}, SimTime{0});
    const Bytes rest = h.Collect(SimTime{static_cast<std::int64_t>(seconds * 1e6)});
    s.insert(s.end(), rest.begin(), rest.end());
    // Cuts the stream at the first kSyncByte so that the acknowledgement of ST is not taken as
    // record data; with no sync byte the stream is empty.
    r.stream.assign(std::find(s.begin(), s.end(), kSyncByte), s.end());
    r.tally = h.engine.LineTally();
    return r;
}

} // namespace

TEST(SimFaultParse, DataFaultsHitOnlyTheMeasurementRecords)
{
    FaultPlan f;
    std::string error;
    // A data. prefix sets only the measurement-record faults, and out.drop sets only its own
    // field.
    ASSERT_TRUE(ParseFaults("data.noise=0.01,out.drop=0.002", f, error)) << error;
    EXPECT_DOUBLE_EQ(f.data.noise, 0.01);
    EXPECT_DOUBLE_EQ(f.out.noise, 0.0);
    EXPECT_DOUBLE_EQ(f.in.noise, 0.0);
    EXPECT_DOUBLE_EQ(f.out.drop, 0.002);
    EXPECT_DOUBLE_EQ(f.data.drop, 0.0);

    // Command faults have no data form.
    EXPECT_FALSE(ParseFaults("data.nak=0.1", f, error));
    EXPECT_NE(error.find("data.nak"), std::string::npos);
}

TEST(SimFaultApply, OnlyNoiseInsideTheBytesDamagesThem)
{
    // Noise after every byte: the bytes are damaged unless there is one.
    FaultPlan f;
    f.out.noise = 1.0;
    // A noise rate of 1.0 adds a byte after every byte, so 1 byte becomes 2 and 2 become 4; only
    // noise between two real bytes counts as damage.
    FaultInjector inject(f, 3);
    bool damaged = true;
    const Bytes one = {0xA5};
    EXPECT_EQ(inject.ApplyOut(one, &damaged).size(), 2u);
    EXPECT_FALSE(damaged);
    const Bytes two = {0xA5, 0x10};
    EXPECT_EQ(inject.ApplyOut(two, &damaged).size(), 4u);
    EXPECT_TRUE(damaged);

    FaultPlan none;
    FaultInjector clean(none, 3);
    // With an empty plan, the bytes pass through unchanged and are not marked as damaged.
    EXPECT_EQ(clean.ApplyOut(two, &damaged), two);
    EXPECT_FALSE(damaged);
}

TEST(SimLineTally, CountsTheRecordsSentAndExactlyThoseTheNoiseDestroyed)
{
    const Measured clean = Measure({}, 10.0);
    FaultPlan noisy;
    noisy.data.noise = 0.01;
    const Measured run = Measure(noisy, 10.0);

    // Command answers stay clean with data faults.
    EXPECT_EQ(run.reply, clean.reply);

    // The clean run gives the reference records; byte 1 of each one is its id, and a record counts
    // as destroyed when it is not found intact in the noisy stream.
    const auto records = test::SplitCleanStream(clean.stream);
    std::array<std::int64_t, 256> sent{}, destroyed{};
    for (const auto& r : records) {
        ++sent[r[1]];
        if (!test::ContainsRecord(run.stream, r)) ++destroyed[r[1]];
    }
    // Makes the comparison meaningful: enough velocity records and at least one of them destroyed.
    ASSERT_GT(sent[RecordId::VelocityData], 60);
    ASSERT_GT(destroyed[RecordId::VelocityData], 0);
    for (std::uint8_t id : {RecordId::VelocityHeader, RecordId::SystemData, RecordId::VelocityData}) {
        SCOPED_TRACE(static_cast<int>(id));
        EXPECT_EQ(run.tally.Sent(id), sent[id]);
        EXPECT_EQ(run.tally.Destroyed(id), destroyed[id]);
        EXPECT_EQ(clean.tally.Sent(id), sent[id]);
        EXPECT_EQ(clean.tally.Destroyed(id), 0);
    }
    EXPECT_EQ(run.tally.TotalSent(), static_cast<std::int64_t>(records.size()));
}

TEST(SimLineTally, ReportHasALinePerIdAndATotal)
{
    SimLineTally t;
    t.Count(RecordId::VelocityData, false);
    t.Count(RecordId::VelocityData, true);
    t.Count(RecordId::SystemData, false);
    std::ostringstream text;
    t.Write(text);
    // One line per id in hex with sent and destroyed counts, in rising id order, then a total
    // line.
    EXPECT_EQ(text.str(), "# records put on the line by id: id sent destroyed\n"
                          "0x10 2 1\n"
                          "0x11 1 0\n"
                          "total 3 1\n");

    const test::ScratchDir dir("SimLineTallyReport");
    std::string error;
    ASSERT_TRUE(t.Save(dir.Path("report.txt"), error)) << error;
    std::ifstream in(dir.Path("report.txt"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text.str());
    // The report is written through a .part file, and none is left behind once it is saved.
    EXPECT_FALSE(std::filesystem::exists(dir.Path("report.txt.part")));

    // A path in a folder that does not exist fails, and the error names the report.
    EXPECT_FALSE(t.Save(dir.Path("no-such-folder/report.txt"), error));
    EXPECT_NE(error.find("cannot write the report"), std::string::npos);
}
