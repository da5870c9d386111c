// Golden tests of the conversion: small files built record by record, every
// output compared line by line with the line formats printed by printf.

#include "ConversionTestSupport.h"

#include "formats/ProbeCheckBoundary.h"

using namespace kestra;
using namespace kestra::test;

namespace {

// The three values printed after the burst and sample counts in the burst file; every expected
// velocity line takes them.
const std::array<int, 3> kNoise{40, 41, 42};

// A burst header with the sample count, then the samples between two system records one second
// apart, so the first and last measurement times are 12:30:00 and 12:30:01.
Bytes IntactFile(const FixtureSetup& setup, int beams, const std::vector<VelocitySample>& samples)
{
    Bytes f = ConfigHeader(MakeFixtureConf(setup));
    Append(f, VelocityHeader({2024, 6, 15, 12, 30, 0}, static_cast<std::uint16_t>(samples.size())));
    Append(f, SystemData({2024, 6, 15, 12, 30, 0}));
    for (const auto& s : samples) Append(f, Velocity(s, beams));
    Append(f, SystemData({2024, 6, 15, 12, 30, 1}));
    return f;
}

// A default sample and one at the limits: velocities at the int16 extremes, amplitudes at 0 and
// 255, and a small pressure.
std::vector<VelocitySample> TwoSamples()
{
    VelocitySample a;
    VelocitySample b;
    b.counter = 1;
    b.velocity = {32767, -32768, 7};
    b.amplitude = {0, 255, 45};
    b.pressureHigh = 0;
    b.pressureLow = 5;
    return {a, b};
}

} // namespace

TEST_F(ConversionTest, IntactFileGivesEveryOutputWithoutErrors)
{
    const auto samples = TwoSamples();
    const ConversionResult r = Convert(IntactFile({}, 3, samples));
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.counters.velocityRecords, 2);
    EXPECT_EQ(r.counters.velocityChecksumErrors, 0);
    EXPECT_EQ(r.counters.sensorChecksumErrors, 0);
    EXPECT_EQ(r.counters.dataGaps, 0);
    EXPECT_TRUE(r.warning.empty());

    // Ensembles are numbered from 1, so counters 0 and 1 become ensembles 1 and 2. 0.001 is the
    // default millimetre scaling.
    EXPECT_EQ(Lines("out.dat"), (std::vector<std::string>{
                                    ExpectedVelocityLine(1, 1, samples[0], 3, 0.001, kNoise, 0),
                                    ExpectedVelocityLine(1, 2, samples[1], 3, 0.001, kNoise, 0)}));
    const std::vector<std::string> sen = Lines("out.sen");
    ASSERT_EQ(sen.size(), 2u);
    EXPECT_EQ(sen[0], ExpectedSensorLine({2024, 6, 15, 12, 30, 0}, "00000000", "00110000", 120, 15000, 900, -15, 5,
                                         2050, 7, 0));
    EXPECT_EQ(sen[1].substr(0, 19), "06 15 2024 12 30 01");
    // One burst-file line: time, burst 1, 2 samples, 40 41 42, 1 2 3, and then ten values of 0.0
    // printed as %8.1f.
    EXPECT_EQ(Lines("out.khd"),
              (std::vector<std::string>{"06 15 2024 12 30 00     1     2    40    41    42     1     2     3 " +
                                        Printf("%8.1f %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f", 0.0,
                                               0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0)}));
    // This file has no probe check and no IMU, so neither of their outputs is written.
    EXPECT_FALSE(Exists("out.pck"));
    EXPECT_FALSE(Exists("out_ENU.dat"));

    const std::vector<std::string> ssl = Lines("out.ssl");
    ASSERT_EQ(ssl.size(), 3u);
    // The event log: a header, then the first and last measurements, both with status 30 at level
    // Info.
    EXPECT_EQ(ssl[0], "Date and Time              Ecode Scode Level      Description");
    EXPECT_EQ(ssl[1], "06/15/2024 12:30:00.000    00    30    Info       First measurement");
    EXPECT_EQ(ssl[2], "06/15/2024 12:30:01.000    00    30    Info       Last measurement");

    const std::vector<std::string> hdr = Lines("out.hdr");
    ASSERT_GT(hdr.size(), 10u);
    EXPECT_EQ(hdr[0], "[" + Path("in.kst") + "]");
    EXPECT_EQ(hdr[2], "Number of measurements                2");
    EXPECT_EQ(hdr[3], "Number of velocity checksum errors    0");
    EXPECT_EQ(hdr[5], "Number of data gaps                   0");
    EXPECT_EQ(hdr[6], "Time of first measurement             06/15/2024 12:30:00");
    EXPECT_EQ(hdr[7], "Time of last measurement              06/15/2024 12:30:01");
    auto has = [&](const std::string& line) { return std::find(hdr.begin(), hdr.end(), line) != hdr.end(); };
    EXPECT_TRUE(has("Comments                              first line"));
    EXPECT_TRUE(has("                                      second line"));
    EXPECT_TRUE(has("Velocity scaling                      1 mm"));
    EXPECT_TRUE(has("Serial number                         KST 1234"));
    EXPECT_TRUE(has("Hardware revision                     2 (C)"));
    EXPECT_TRUE(has("[out.khd]"));
    EXPECT_TRUE(has("[out.dat]"));
    EXPECT_TRUE(has("[out.sen]"));
    EXPECT_FALSE(has("[out.pck]"));
    EXPECT_TRUE(has(" 2   Ensemble counter                 (1-65536)"));
    EXPECT_TRUE(has(" 3   Year"));
}

TEST_F(ConversionTest, DataGapsFollowTheScanOfTheRecordStream)
{
    const auto samples = TwoSamples();
    const Bytes first = Velocity(samples[0]);
    const Bytes second = Velocity(samples[1]);
    // The first 10 bytes of the second record: a record cut short by the end of the file.
    const Bytes cut(second.begin(), second.begin() + 10);
    VelocitySample after = samples[1];
    after.counter = 2;
    const Bytes third = Velocity(after);
    // No sync byte anywhere, so this is a plain run of garbage.
    const Bytes runOfGarbage{0x00, 0x07, 0x55, 0x11, 0x22};
    // A sync byte before an unknown id, and one before a header whose size word is 0.
    const Bytes unknownIds{0x01, 0x02, 0xA5, 0xFF, 0x03, 0xA5, 0x12, 0x00, 0x00, 0x04};
    // A sync byte before a header whose size word promises 8 KiB, more than the file has left.
    const Bytes falseLongHeader{0xA5, 0x12, 0x00, 0x10};
    struct Case {
        const char* name;
        std::vector<Bytes> parts;
        bool checksum;
        long long gaps;
        long long checksumErrors;
        std::vector<std::string> lines;
    };
    // An expected out.dat line for burst 1, three beams, millimetre scaling and kNoise.
    const auto line = [&](int ensemble, const VelocitySample& s, int flag) {
        return ExpectedVelocityLine(1, ensemble, s, 3, 0.001, kNoise, flag);
    };
    // A bad record right after a good one is written as that good one repeated with flag 1 and
    // costs one gap. Garbage followed by a bad record also counts once. A cut last record gives no
    // line, no gap and no error, whether checksum control is on or off.
    const std::vector<Case> cases{
        {"intact", {first, second}, true, 0, 0, {line(1, samples[0], 0), line(2, samples[1], 0)}},
        {"garbage after the header", {runOfGarbage, first, second}, true, 1, 0,
         {line(1, samples[0], 0), line(2, samples[1], 0)}},
        {"garbage between records", {first, runOfGarbage, second, runOfGarbage}, true, 2, 0,
         {line(1, samples[0], 0), line(2, samples[1], 0)}},
        {"unknown ids inside garbage", {first, unknownIds, second}, true, 3, 0,
         {line(1, samples[0], 0), line(2, samples[1], 0)}},
        {"bad record after a good one", {first, Corrupt(second, 10), third}, true, 1, 1,
         {line(1, samples[0], 0), line(2, samples[0], 1), line(3, after, 0)}},
        {"bad record inside garbage", {first, runOfGarbage, Corrupt(second, 10), third}, true, 1, 1,
         {line(1, samples[0], 0), line(2, samples[0], 1), line(3, after, 0)}},
        {"false sync promising more than is left", {first, falseLongHeader, second}, true, 1, 0,
         {line(1, samples[0], 0), line(2, samples[1], 0)}},
        {"cut last record", {first, cut}, true, 0, 0, {line(1, samples[0], 0)}},
        {"cut last record, no checksum control", {first, cut}, false, 0, 0, {line(1, samples[0], 0)}},
    };
    for (const Case& c : cases) {
        Bytes f = ConfigHeader(MakeFixtureConf({}));
        Append(f, VelocityHeader({2024, 6, 15, 12, 30, 0}, 2));
        // The header announces two samples in every case, whatever the parts hold.
        for (const Bytes& part : c.parts) Append(f, part);
        ConversionOptions options;
        options.checksumControl = c.checksum;
        const ConversionResult r = Convert(f, options);
        ASSERT_TRUE(r.ok) << c.name << ": " << r.message;
        EXPECT_EQ(r.counters.dataGaps, c.gaps) << c.name;
        EXPECT_EQ(r.counters.velocityChecksumErrors, c.checksumErrors) << c.name;
        EXPECT_EQ(r.counters.velocityRecords, static_cast<long long>(c.lines.size())) << c.name;
        EXPECT_EQ(Lines("out.dat"), c.lines) << c.name;
        const auto hdr = Lines("out.hdr");
        ASSERT_GT(hdr.size(), 5u);
        // The header's gap line must carry the same count as the result.
        EXPECT_EQ(hdr[5], Printf("%-38s%lld", "Number of data gaps", c.gaps)) << c.name;
    }
}

TEST_F(ConversionTest, BadChecksumsAreReplacedByTheLastGoodRecordWithFlag1)
{
    const auto samples = TwoSamples();
    Bytes f = ConfigHeader(MakeFixtureConf({}));
    Append(f, VelocityHeader({2024, 6, 15, 12, 30, 0}, 3));
    // Error code 0x01 and status 0x30, stamped 12:30:59.
    Append(f, SystemData({2024, 6, 15, 12, 30, 59}, 120, 15000, 900, -15, 5, 2050, 0x01, 0x30));
    Append(f, Velocity(samples[0]));
    Append(f, Corrupt(Velocity(samples[1]), 10));
    // The system record is corrupted at byte 12, so its line repeats the last good one with flag
    // 1.
    Append(f, Corrupt(SystemData({2024, 6, 15, 12, 31, 0}), 12));
    VelocitySample last = samples[1];
    last.counter = 2;
    Append(f, Velocity(last));
    const ConversionResult r = Convert(f);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.counters.velocityChecksumErrors, 1);
    EXPECT_EQ(r.counters.sensorChecksumErrors, 1);
    // The damaged velocity record follows a good one; the damaged system
    // record follows it with no good record between.
    EXPECT_EQ(r.counters.dataGaps, 1);
    EXPECT_EQ(Lines("out.dat"), (std::vector<std::string>{
                                    ExpectedVelocityLine(1, 1, samples[0], 3, 0.001, kNoise, 0),
                                    ExpectedVelocityLine(1, 2, samples[0], 3, 0.001, kNoise, 1),
                                    ExpectedVelocityLine(1, 3, last, 3, 0.001, kNoise, 0)}));
    const std::vector<std::string> sen = Lines("out.sen");
    ASSERT_EQ(sen.size(), 2u);
    // One second after the last good record, across the minute.
    EXPECT_EQ(sen[1], ExpectedSensorLine({2024, 6, 15, 12, 31, 0}, "00000001", "00110000", 120, 15000, 900, -15,
                                         5, 2050, 7, 1));
    const std::vector<std::string> ssl = Lines("out.ssl");
    ASSERT_EQ(ssl.size(), 5u);
    // The repeated error code 01 shows up as an Error event at 12:31:00, and the run ends with the
    // suspicious events warning.
    EXPECT_EQ(ssl[3], "06/15/2024 12:31:00.000    01    30    Error      Compass failure");
    EXPECT_EQ(r.warning, ConversionText::SuspiciousEvents);
}

TEST_F(ConversionTest, TrailingDamagedRecordIsNotCountedTwice)
{
    Bytes f = ConfigHeader(MakeFixtureConf({}));
    Append(f, VelocityHeader({2024, 6, 15, 12, 30, 0}, 1));
    Append(f, Velocity(TwoSamples()[0]));
    // A burst header damaged at byte 20 ends the file, and it adds no velocity checksum error.
    Append(f, Corrupt(VelocityHeader({2024, 6, 15, 12, 31, 0}), 20));
    const ConversionResult r = Convert(f);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.counters.velocityChecksumErrors, 0);
}

TEST_F(ConversionTest, BurstFilesGiveOneVelocityFilePerBurst)
{
    Bytes f = ConfigHeader(MakeFixtureConf({}));
    VelocitySample s;
    for (int burst = 0; burst < 3; ++burst) {
        Append(f, VelocityHeader({2024, 6, 15, 12, 30 + burst, 0}, 2));
        Append(f, SystemData({2024, 6, 15, 12, 30 + burst, 0}));
        for (std::uint8_t c = 0; c < 2; ++c) {
            s.counter = c;
            Append(f, Velocity(s));
        }
    }
    ConversionOptions options;
    // burstFiles writes one numbered velocity file per burst and no out.dat.
    options.burstFiles = true;
    const ConversionResult r = Convert(f, options);
    ASSERT_TRUE(r.ok) << r.message;
    for (const char* name : {"out001.dat", "out002.dat", "out003.dat"}) {
        const auto lines = Lines(name);
        ASSERT_EQ(lines.size(), 2u) << name;
        // The burst number is the digit at index 5, so out002.dat gives 2.
        const int burst = name[5] - '0';
        // The second line of each file is ensemble 2, which comes from counter 1.
        s.counter = 1;
        EXPECT_EQ(lines[1], ExpectedVelocityLine(burst, 2, s, 3, 0.001, kNoise, 0));
    }
    EXPECT_FALSE(Exists("out.dat"));
    EXPECT_FALSE(Exists("out004.dat"));
    // The burst and sensor text files still hold all three bursts, one file each.
    EXPECT_EQ(Lines("out.khd").size(), 3u);
    EXPECT_EQ(Lines("out.sen").size(), 3u);
    EXPECT_EQ(r.counters.dataGaps, 0);
}

TEST_F(ConversionTest, TimeSpanBoundsAreInclusiveAndTheFirstLaterRecordEnds)
{
    Bytes f = ConfigHeader(MakeFixtureConf({}));
    for (int sec = 0; sec < 5; ++sec) {
        // One system record per second from 12:00:00 to 12:00:04, each followed by one sample.
        // Only the first has status 0x30; the rest have 0x20.
        Append(f, SystemData({2024, 6, 15, 12, 0, sec}, 120, 15000, 900, -15, 5, 2050, 0, sec == 0 ? 0x30 : 0x20));
        Append(f, Velocity(TwoSamples()[0]));
    }
    ConversionOptions options;
    // Both bounds are inclusive, so the records at 12:00:01 and 12:00:02 stay, each with its
    // sample.
    options.from = RecordTime{2024, 6, 15, 12, 0, 1};
    options.to = RecordTime{2024, 6, 15, 12, 0, 2};
    const ConversionResult r = Convert(f, options);
    ASSERT_TRUE(r.ok) << r.message;
    const auto sen = Lines("out.sen");
    ASSERT_EQ(sen.size(), 2u);
    EXPECT_EQ(sen[0].substr(0, 19), "06 15 2024 12 00 01");
    EXPECT_EQ(sen[1].substr(0, 19), "06 15 2024 12 00 02");
    EXPECT_EQ(r.counters.velocityRecords, 2);
    EXPECT_EQ(r.counters.firstTime->Text(), "06/15/2024 12:00:01");
    EXPECT_EQ(r.counters.lastTime->Text(), "06/15/2024 12:00:02");
    // The record after "To" was logged before it ended the run.
    const auto ssl = Lines("out.ssl");
    ASSERT_EQ(ssl.size(), 3u);
    // The first measurement shows status 20, because the 0x30 record at 12:00:00 lies before From.
    EXPECT_EQ(ssl[1], "06/15/2024 12:00:01.000    00    20    Info       First measurement");
    EXPECT_EQ(ssl[2], "06/15/2024 12:00:03.000    00    20    Info       Last measurement");
}

TEST_F(ConversionTest, ScalingAndBeamCountShapeTheVelocityColumns)
{
    struct Case {
        bool tenthMm;
        int beams;
        double scale;
    };
    // tenthMm selects the scale 0.0001 instead of 0.001, and the beam count sets how many velocity
    // columns a line has. The file is built with the same beam count as the setup.
    for (const Case c : {Case{false, 3, 0.001}, Case{true, 3, 0.0001}, Case{false, 2, 0.001}, Case{true, 1, 0.0001}}) {
        FixtureSetup setup;
        setup.tenthMm = c.tenthMm;
        setup.beams = c.beams;
        const auto samples = TwoSamples();
        const ConversionResult r = Convert(IntactFile(setup, c.beams, samples));
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.counters.dataGaps, 0) << c.beams;
        EXPECT_EQ(Lines("out.dat"), (std::vector<std::string>{
                                        ExpectedVelocityLine(1, 1, samples[0], c.beams, c.scale, kNoise, 0),
                                        ExpectedVelocityLine(1, 2, samples[1], c.beams, c.scale, kNoise, 0)}))
            << c.beams << " beams, " << c.scale;
    }
}
