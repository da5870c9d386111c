// The header file's configuration lines, the number of beams, the stop-time
// scan and files that are not data files.

#include "ConversionTestSupport.h"

#include <algorithm>

using namespace kestra;
using namespace kestra::test;

namespace {

// True only when some line equals the given text exactly, padding and spacing included, so a
// column label that is off by one space fails the check.
bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Builds a configuration header, one velocity header stamped 12:30:00, a system data record and
// two velocity records written with recordBeams beams each, so callers can make the records agree
// with the beam count they expect the converter to use.
Bytes OneBurst(const FixtureSetup& setup, int recordBeams)
{
    Bytes f = ConfigHeader(MakeFixtureConf(setup));
    Append(f, VelocityHeader({2024, 6, 15, 12, 30, 0}, 2));
    Append(f, SystemData({2024, 6, 15, 12, 30, 0}));
    VelocitySample s;
    Append(f, Velocity(s, recordBeams));
    // Counters 0 and 1 make the two records consecutive; the beam test relies on this when it
    // expects no data gaps.
    s.counter = 1;
    Append(f, Velocity(s, recordBeams));
    return f;
}

} // namespace

TEST_F(ConversionTest, ImuTypeIsTheLowByteOfTheTypeWord)
{
    struct Case {
        std::uint16_t word;
        const char* name;
        const char* firstColumn;
        bool headingColumn;
    };
    // The high bytes differ (0x2A, 0x49, 0x4E) while each expected name follows only the low byte:
    // 0xD2, 0xD3, 0xC3 and 0xCC. Only the 0xC3 case expects heading as column 36.
    for (const Case& c : {Case{0x2AD2, "AHRSD2", "21   Stabilized Acceleration X        (m/s^2)", false},
                          Case{0x2AD3, "AHRSD3", "21   DeltaAngle X                     (deg)", false},
                          Case{0x49C3, "AHRSC3", "21   DeltaAngle X                     (deg)", true},
                          Case{0x4ECC, "AHRSCC", "21   Acceleration X                   (m/s^2)", false}}) {
        FixtureSetup setup;
        setup.imu = true;
        setup.imuType = c.word;
        const ConversionResult r = Convert(OneBurst(setup, 3));
        ASSERT_TRUE(r.ok) << r.message;
        const auto hdr = Lines("out.hdr");
        EXPECT_TRUE(Has(hdr, Printf("%-38s%s", "IMU data type", c.name))) << c.name;
        EXPECT_TRUE(Has(hdr, c.firstColumn)) << c.name;
        // Heading column 36 must appear exactly when the case says so, and must be absent for the
        // other three types.
        EXPECT_EQ(Has(hdr, "36   Heading                          (deg)"), c.headingColumn) << c.name;
        // The east-north-up output leaves heading, pitch and roll out of the sensor file.
        EXPECT_EQ(Has(hdr, "11   Heading                          (degrees)"), !c.headingColumn) << c.name;
    }
}

TEST_F(ConversionTest, LoggerLinesNeedTheLoggerModuleAndItsFirmware)
{
    // Bit 4 of the board flags.
    constexpr std::uint16_t kLoggerModule = 1u << 4;
    struct Case {
        const char* firmware;
        std::uint16_t boardFlags;
        bool loggerLines;
    };
    // Firmware 3.42 with the module gives the lines. Firmware 3.10 or 2.50 with the module, and
    // firmware 3.42 without it, give none. Both conditions are therefore needed.
    for (const Case& c : {Case{"3.42", kLoggerModule, true}, Case{"3.10", kLoggerModule, false},
                          Case{"2.50", kLoggerModule, false}, Case{"3.42", 0, false}}) {
        FixtureSetup setup;
        setup.firmware = c.firmware;
        setup.boardFlags = c.boardFlags;
        const ConversionResult r = Convert(OneBurst(setup, 3));
        ASSERT_TRUE(r.ok) << r.message;
        const auto hdr = Lines("out.hdr");
        // rfind with position 0 can only match at the start, so this is a prefix test.
        const bool ferrul = std::any_of(hdr.begin(), hdr.end(), [](const std::string& l) { return l.rfind("Ferrul ID", 0) == 0; });
        const bool card = std::any_of(hdr.begin(), hdr.end(), [](const std::string& l) { return l.rfind("SD Card", 0) == 0; });
        EXPECT_EQ(ferrul, c.loggerLines) << c.firmware << " " << c.boardFlags;
        EXPECT_EQ(card, c.loggerLines) << c.firmware << " " << c.boardFlags;
    }
}

TEST_F(ConversionTest, BeamsAreTheFewerOfTheUserAndHeadConfigurations)
{
    // Per-beam values that ExpectedVelocityLine places in each expected line.
    const std::array<int, 3> noise{40, 41, 42};
    struct Case {
        int userBeams, headBeams, used;
    };
    // The used count is the smaller of the two counts in every case: 3/2 gives 2, 2/3 gives 2, 3/3
    // gives 3 and 1/3 gives 1.
    for (const Case& c : {Case{3, 2, 2}, Case{2, 3, 2}, Case{3, 3, 3}, Case{1, 3, 1}}) {
        FixtureSetup setup;
        setup.beams = c.userBeams;
        setup.headBeams = c.headBeams;
        // The records are built with the expected count, so the output lines match only if the
        // converter reads that many beams.
        const ConversionResult r = Convert(OneBurst(setup, c.used));
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.counters.dataGaps, 0) << c.userBeams << "/" << c.headBeams;
        VelocitySample s;
        const auto first = ExpectedVelocityLine(1, 1, s, c.used, 0.001, noise, 0);
        s.counter = 1;
        EXPECT_EQ(Lines("out.dat"), (std::vector<std::string>{first, ExpectedVelocityLine(1, 2, s, c.used, 0.001, noise, 0)}))
            << c.userBeams << "/" << c.headBeams;
        const auto hdr = Lines("out.hdr");
        EXPECT_TRUE(Has(hdr, Printf("%-38s%d", "Number of beams", c.used)));
    }
}

TEST_F(ConversionTest, StopTimeIsFoundBehindALongDamagedTail)
{
    Bytes f = OneBurst({}, 3);
    // A later system data stamp, 12:45:07, is the one that must be reported as the stop time.
    Append(f, SystemData({2024, 6, 15, 12, 45, 7}));
    // More than two scan blocks of a damaged tail, sync bytes among them.
    Bytes tail(130000, 0x5A);
    // Places 130 bytes of 0xA5, at 0, 1000, … 129000. The stop-time scan must pass over all of
    // them. The 130000-byte tail is more than two of the 51200-byte stretches used in the seam
    // case.
    for (std::size_t i = 0; i < tail.size(); i += 1000) tail[i] = 0xA5;
    Append(f, tail);
    WriteFile(Path("in.kst"), f);
    CZorvFile file;
    ASSERT_TRUE(file.Open(Path("in.kst"), true)) << file.Message();
    EXPECT_EQ(file.StartTimeText(), "06/15/2024 12:30:00");
    EXPECT_EQ(file.StopTimeText(), "06/15/2024 12:45:07");

    // A time stamp cut by the seam between two blocks is still found.
    Bytes g = OneBurst({}, 3);
    // 60000 zero bytes keep the stamp well away from the start of the file.
    Append(g, Bytes(60000, 0x00));
    Append(g, SystemData({2024, 6, 15, 12, 50, 0}));
    const std::size_t stampEnd = g.size();
    // 51190 trailing bytes put the start of the final 51200-byte stretch 10 bytes before the stamp
    // record ends. The assertion below checks that this start lies before stampEnd.
    Append(g, Bytes(51200 - 10, 0x00));
    WriteFile(Path("seam.kst"), g);
    CZorvFile seam;
    ASSERT_TRUE(seam.Open(Path("seam.kst"), true));
    ASSERT_LT(g.size() - 51200, stampEnd);
    EXPECT_EQ(seam.StopTimeText(), "06/15/2024 12:50:00");
}

TEST_F(ConversionTest, AFileWithNeitherConfigurationNorRecordsIsNotADataFile)
{
    const std::string text = "This is a text file, not a recording.\r\n";
    Bytes words(text.begin(), text.end());
    Bytes noise(4096);
    // Deterministic bytes, (i*131+7) mod 256: index 0 gives 7, index 1 gives 138 and index 2 gives
    // 269 mod 256 = 13.
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 131 + 7);
    for (const auto& [name, bytes] : {std::pair<std::string, Bytes>{"text.kst", words}, {"noise.kst", noise}}) {
        WriteFile(Path(name), bytes);
        CZorvFile file;
        EXPECT_FALSE(file.Open(Path(name), true)) << name;
        // The message is the full path followed by the NotDataFile text.
        EXPECT_EQ(file.Message(), Path(name) + ConversionText::NotDataFile);
    }
    // Records without any configuration are data.
    Bytes bare;
    // A default sample with no configuration header in front of it.
    Append(bare, Velocity({}));
    WriteFile(Path("bare.kst"), bare);
    CZorvFile file;
    EXPECT_TRUE(file.Open(Path("bare.kst"), true)) << file.Message();
}
