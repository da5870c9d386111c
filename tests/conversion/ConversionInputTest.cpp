// Opening input files: configuration search, raw dumps and the repaired copy,
// header-only runs, and every kind of bad input.

#include "ConversionTestSupport.h"

#include <fstream>
#include <random>

using namespace kestra;
using namespace kestra::test;

namespace {

// Builds records with no configuration header: start 12:30:00, one velocity record, and a last
// stamp of 12:30:05.
Bytes SmallData()
{
    Bytes d;
    Append(d, VelocityHeader({2024, 6, 15, 12, 30, 0}, 1));
    Append(d, SystemData({2024, 6, 15, 12, 30, 0}));
    Append(d, Velocity({}));
    Append(d, SystemData({2024, 6, 15, 12, 30, 5}));
    return d;
}

} // namespace

TEST_F(ConversionTest, IntactFileIsFoundWhereItBelongs)
{
    Bytes f = ConfigHeader(MakeFixtureConf({}));
    Append(f, SmallData());
    WriteFile(Path("in.kst"), f);
    CZorvFile file;
    ASSERT_TRUE(file.Open(Path("in.kst"), true));
    EXPECT_FALSE(file.NeedsRepair());
    EXPECT_FALSE(file.FamilyMismatch());
    // Data is expected to start at byte 784, right after the configuration header.
    EXPECT_EQ(file.DataOffset(), 784u);
    EXPECT_EQ(file.StartTimeText(), "06/15/2024 12:30:00");
    EXPECT_EQ(file.StopTimeText(), "06/15/2024 12:30:05");
    // With nothing missing, the report is the bare path.
    EXPECT_EQ(file.Report(), Path("in.kst"));
}

TEST_F(ConversionTest, RawDumpWithConfigurationElsewhereIsRepairedIntoACopy)
{
    const CZorvConf conf = MakeFixtureConf({});
    Bytes f = SmallData();
    // Six zero bytes separate the leading records from the embedded header.
    Append(f, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    Append(f, ConfigHeader(conf));
    Append(f, SmallData());
    WriteFile(Path("dump.kst"), f);

    CZorvFile file;
    ASSERT_TRUE(file.Open(Path("dump.kst"), true));
    // All three configuration parts are found even though they come after the data.
    EXPECT_TRUE(file.HasHardware() && file.HasHead() && file.HasUser());
    EXPECT_TRUE(file.IsRawDump());
    EXPECT_TRUE(file.NeedsRepair());
    EXPECT_EQ(file.Report(), Path("dump.kst") + ConversionText::RawDump);

    std::string repaired, message;
    CZorvConf deployment;
    deployment.SetDefaults(kFamilyKestra);
    // The copy uses the header found in the file, not the deployment defaults passed here.
    ASSERT_TRUE(CreateRepairedCopy(file, deployment, repaired, message)) << message;
    // The copy name is the stem plus "_rep" with the same extension.
    EXPECT_EQ(repaired, Path("dump_rep.kst"));
    // The damaged file is unchanged, the copy is the found header plus it.
    std::ifstream in(repaired, std::ios::binary);
    const Bytes copy((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Bytes expected = ConfigHeader(conf);
    Append(expected, f);
    EXPECT_EQ(copy, expected);
    std::ifstream orig(Path("dump.kst"), std::ios::binary);
    EXPECT_EQ(Bytes((std::istreambuf_iterator<char>(orig)), std::istreambuf_iterator<char>()), f);

    CZorvFile fixed;
    ASSERT_TRUE(fixed.Open(repaired, true));
    EXPECT_FALSE(fixed.NeedsRepair());
    CConversionEngine engine;
    const ConversionResult r = engine.Convert(fixed, Path("out"), {});
    ASSERT_TRUE(r.ok) << r.message;
    // One velocity record from each SmallData block.
    EXPECT_EQ(r.counters.velocityRecords, 2);
    EXPECT_EQ(r.counters.dataGaps, 1); // the six zero bytes before the embedded header
}

TEST_F(ConversionTest, MissingConfigurationIsReportedAndReplacedByDefaults)
{
    WriteFile(Path("bare.kst"), SmallData());
    CZorvFile file;
    ASSERT_TRUE(file.Open(Path("bare.kst"), true));
    // Missing parts are appended in the order hardware, head, user.
    EXPECT_EQ(file.Report(), Path("bare.kst") + ConversionText::MissingHardware + ConversionText::MissingHead +
                                 ConversionText::MissingUser);
    // With no header, data starts at byte 0.
    EXPECT_EQ(file.DataOffset(), 0u);
    std::string repaired, message;
    const CZorvConf deployment = MakeFixtureConf({});
    ASSERT_TRUE(CreateRepairedCopy(file, deployment, repaired, message)) << message;
    CZorvFile fixed;
    ASSERT_TRUE(fixed.Open(repaired, true));
    EXPECT_TRUE(fixed.HasHardware() && fixed.HasHead() && fixed.HasUser());
    EXPECT_EQ(fixed.Conf().GetSerialNumber(), "KST 0000");
    EXPECT_EQ(fixed.Conf().GetBoardFlags(), 7);
    EXPECT_EQ(fixed.Conf().GetHeadSerialNumber(), "KST 0000");
    // The filled copy carries the deployment configuration's comment.
    EXPECT_EQ(fixed.Conf().GetComment(), deployment.GetComment());
}

TEST_F(ConversionTest, HeaderOnlyRunWritesOnlyTheHeaderAndTheLog)
{
    Bytes f = ConfigHeader(MakeFixtureConf({}));
    Append(f, SmallData());
    ConversionOptions options;
    // Only the header and state log are requested, so no data pass is run.
    options.flags = OutputFlag::Header | OutputFlag::StateLog;
    const ConversionResult r = Convert(f, options);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(r.headerOnly);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(m_dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    // Only the input, header and state log (.ssl) exist afterwards.
    EXPECT_EQ(names, (std::vector<std::string>{"in.kst", "out.hdr", "out.ssl"}));
    const auto hdr = Lines("out.hdr");
    // The counts are unknown without a data pass, so they read N/A. The times still come from the
    // open scan.
    EXPECT_EQ(hdr[2], "Number of measurements                N/A");
    EXPECT_EQ(hdr[3], "Number of checksum errors             N/A");
    EXPECT_EQ(hdr[4], "Time of first measurement             06/15/2024 12:30:00");
    EXPECT_EQ(hdr[5], "Time of last measurement              06/15/2024 12:30:05");
    EXPECT_EQ(hdr.back(), "Data file format");
}

TEST_F(ConversionTest, BadInputFilesGiveTheirMessages)
{
    // A folder whose name passes the extension test.
    std::filesystem::create_directories(m_dir / "folder.kst");
    WriteFile(Path("empty.kst"), {});
    WriteFile(Path("data.bin"), SmallData());
    struct Case {
        std::string path;
        const char* text;
    };
    // A missing path gives FileNotFound. A folder, an empty file and a wrong extension all give
    // InvalidFileType.
    for (const Case& c : {Case{Path("missing.kst"), ConversionText::FileNotFound},
                          Case{Path("folder.kst"), ConversionText::InvalidFileType},
                          Case{Path("empty.kst"), ConversionText::InvalidFileType},
                          Case{Path("data.bin"), ConversionText::InvalidFileType}}) {
        CZorvFile file;
        EXPECT_FALSE(file.Open(c.path, true));
        EXPECT_EQ(file.Message(), c.path + c.text);
    }
}

TEST_F(ConversionTest, RandomAndTruncatedFilesConvertWhatTheyCan)
{
    // A fixed seed makes every run see the same 50 inputs.
    std::mt19937 rng(3);
    Bytes good = ConfigHeader(MakeFixtureConf({}));
    Append(good, SmallData());
    for (int round = 0; round < 50; ++round) {
        Bytes f;
        // Even rounds use random bytes. Odd rounds use a prefix of a good file.
        if (round % 2 == 0) {
            f.resize(1 + rng() % 5000);
            for (auto& b : f) b = static_cast<std::uint8_t>(rng());
            // Plenty of sync bytes and huge length fields.
            for (std::size_t i = 0; i + 4 < f.size(); i += 97) f[i] = 0xA5, f[i + 2] = 0xFF, f[i + 3] = 0xFF;
        } else {
            // The prefix length ranges from 1 to the whole file.
            f.assign(good.begin(), good.begin() + static_cast<long>(rng() % good.size()) + 1);
        }
        for (bool checksum : {true, false}) {
            ConversionOptions options;
            options.checksumControl = checksum;
            WriteFile(Path("in.kst"), f);
            CZorvFile file;
            // Opening uses the same checksum setting as the conversion.
            if (!file.Open(Path("in.kst"), checksum)) {
                // Random bytes, or a file cut before its first configuration, hold nothing to convert.
                EXPECT_TRUE(round % 2 == 0 || f.size() < kHardwareConfigBytes) << f.size();
                EXPECT_EQ(file.Message(), Path("in.kst") + ConversionText::NotDataFile);
                continue;
            }
            CConversionEngine engine;
            const ConversionResult r = engine.Convert(file, Path("out"), options);
            EXPECT_TRUE(r.ok) << r.message;
            // Whenever the engine runs, the state log must exist.
            EXPECT_TRUE(Exists("out.ssl"));
        }
    }
}

TEST_F(ConversionTest, AnOutputThatCannotBeCreatedStopsTheFileWithItsPath)
{
    Bytes f = ConfigHeader(MakeFixtureConf({}));
    Append(f, SmallData());
    // A folder occupies the path of the data output, so that file cannot be opened.
    std::filesystem::create_directories(m_dir / "out.dat"); // a folder where the file should go
    const ConversionResult r = Convert(f);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, Path("out.dat") + ConversionText::UnableToOpen);
    // The header file is either absent or empty.
    EXPECT_FALSE(Exists("out.hdr") && !Lines("out.hdr").empty());

    // Reopens the in.kst that the Convert helper wrote above.
    const ConversionResult noFolder = [&] {
        CZorvFile file;
        EXPECT_TRUE(file.Open(Path("in.kst"), true));
        return CConversionEngine().Convert(file, Path("no/such/folder/out"), {});
    }();
    EXPECT_FALSE(noFolder.ok);
    // With the folder missing, the reported path is the .ssl output.
    EXPECT_EQ(noFolder.message, Path("no/such/folder/out") + ".ssl" + ConversionText::UnableToOpen);
}

TEST_F(ConversionTest, ProgressGrowsToOneHundred)
{
    Bytes f = ConfigHeader(MakeFixtureConf({}));
    Append(f, SmallData());
    std::vector<int> seen;
    ConversionOptions options;
    // Collects every reported percentage.
    options.progress = [&seen](int percent) { seen.push_back(percent); };
    ASSERT_TRUE(Convert(f, options).ok);
    ASSERT_FALSE(seen.empty());
    // Percentages never go down, and the last one must be 100.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 100);
}

TEST_F(ConversionTest, ACancelledConversionStopsWithItsMessage)
{
    Bytes f = ConfigHeader(MakeFixtureConf({}));
    Append(f, SmallData());
    // A file still waiting when Cancel came keeps the outputs of its earlier run.
    WriteFile(Path("out.hdr"), Bytes{'e', 'a', 'r', 'l', 'i', 'e', 'r', '\r', '\n'});
    // Cancel is set before the run starts.
    std::atomic<bool> cancel{true};
    ConversionOptions options;
    options.cancel = &cancel;
    const ConversionResult r = Convert(f, options);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, Path("in.kst") + ConversionText::Cancelled);
    EXPECT_FALSE(Exists("out.dat"));
    EXPECT_FALSE(Exists("out.ssl"));
    // The earlier header is kept unchanged.
    EXPECT_EQ(Lines("out.hdr"), std::vector<std::string>{"earlier"});
}

// An input whose name is one of its own outputs ("run.kst.dat"), or that
// lies in a folder whose name passes the extension test, is refused before
// that output is written: the recording stays as it was.
TEST_F(ConversionTest, AnOutputThatWouldOverwriteItsInputIsRefused)
{
    Bytes f = ConfigHeader(MakeFixtureConf({}));
    Append(f, SmallData());
    struct Case {
        const char* input;
        const char* base;
        const char* clash;
        OutputFormat format;
    };
    // A name that equals an output name, and folders named like inputs holding text and CSV
    // outputs.
    for (const Case& c : {Case{"run.kst.dat", "run.kst", "run.kst.dat", OutputFormat::Text},
                          Case{"x.kst/run.sen", "x.kst/run", "x.kst/run.sen", OutputFormat::Text},
                          Case{"x.kst/run.ssl", "x.kst/run", "x.kst/run.ssl", OutputFormat::Text},
                          Case{"y.kst/run_velocity.csv", "y.kst/run", "y.kst/run_velocity.csv", OutputFormat::Csv}}) {
        SCOPED_TRACE(c.input);
        // Creates parent folders such as x.kst first.
        std::filesystem::create_directories(std::filesystem::path(Path(c.input)).parent_path());
        WriteFile(Path(c.input), f);
        CZorvFile file;
        ASSERT_TRUE(file.Open(Path(c.input), true)) << file.Message();
        ConversionOptions options;
        options.format = c.format;
        const ConversionResult r = CConversionEngine().Convert(file, Path(c.base), options);
        EXPECT_FALSE(r.ok);
        // The message names the output that equals the input.
        EXPECT_EQ(r.message, Path(c.clash) + ConversionText::OutputIsInput);
        std::ifstream in(Path(c.input), std::ios::binary);
        // The input bytes are unchanged.
        EXPECT_EQ(Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), f);
    }
}

// A file that ends early while its repaired copy is made gives no copy.
TEST_F(ConversionTest, ARepairedCopyOfAFileThatShrankIsRefused)
{
    // 2001 copies of SmallData with no header, so repair is needed.
    Bytes f = SmallData();
    for (int i = 0; i < 2000; ++i) Append(f, SmallData());
    WriteFile(Path("bare.kst"), f);
    CZorvFile file;
    ASSERT_TRUE(file.Open(Path("bare.kst"), true));
    ASSERT_TRUE(file.NeedsRepair());
    // Shrunk to half its size after Open has scanned it.
    std::filesystem::resize_file(Path("bare.kst"), f.size() / 2);
    std::string repaired, message;
    EXPECT_FALSE(CreateRepairedCopy(file, MakeFixtureConf({}), repaired, message));
    EXPECT_EQ(message, Path("bare.kst") + ConversionText::UnableToRead);
    // No partial copy is left behind.
    EXPECT_FALSE(Exists("bare_rep.kst"));
}
