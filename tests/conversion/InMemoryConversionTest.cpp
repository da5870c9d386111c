// Conversion from and to memory (what the fuzz target runs): the same results
// as from and to files, and no file made.

#include "ConversionTestSupport.h"
#include "conversion/InputReader.h"
#include "conversion/OutputFile.h"

#include <filesystem>
#include <random>

using namespace kestra;
using namespace kestra::test;

namespace {

// Two bursts with IMU records, a damaged velocity record, noise between
// records and a probe check: every writer of the engine has work.
Bytes MixedFile()
{
    // imu = true makes the configuration expect inertial records, which follow each velocity
    // record.
    FixtureSetup setup;
    setup.imu = true;
    Bytes f = ConfigHeader(MakeFixtureConf(setup));
    Append(f, ProbeCheck(3, 40, 20));
    for (int burst = 0; burst < 2; ++burst) {
        // Each burst gets its own minute (30 and 31) and four samples.
        Append(f, VelocityHeader({2024, 6, 15, 12, 30 + burst, 0}, 4));
        Append(f, SystemData({2024, 6, 15, 12, 30 + burst, 0}));
        for (std::uint8_t c = 0; c < 4; ++c) {
            VelocitySample s;
            s.counter = c;
            Bytes v = Velocity(s);
            // The third sample (counter 2) is damaged via Corrupt with argument 8, giving the
            // engine a checksum error to count.
            Append(f, c == 2 ? Corrupt(v, 8) : v);
            Append(f, Inertial(0xC3, c, 1000u * c));
        }
        // Stray bytes after each burst make the reader skip noise between records.
        Append(f, Bytes{0x00, 0x17, 0xA5, 0x42});
    }
    return f;
}

// Counts only regular files in the folder itself, so the "memory" subfolder made later never
// counts.
std::size_t FilesIn(const std::filesystem::path& dir)
{
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) n += e.is_regular_file() ? 1 : 0;
    return n;
}

// Runs once for each combination of output format and per-burst files.
class InMemoryConversion : public ConversionTest, public ::testing::WithParamInterface<std::tuple<OutputFormat, bool>> {};

TEST_P(InMemoryConversion, GivesTheFileRunsResultsAndWritesNothing)
{
    const auto [format, burstFiles] = GetParam();
    ConversionOptions options;
    options.flags = OutputFlag::DefaultSet | OutputFlag::Extended;
    options.format = format;
    options.burstFiles = burstFiles;
    const Bytes bytes = MixedFile();
    const ConversionResult onDisk = Convert(bytes, options);
    ASSERT_TRUE(onDisk.ok) << onDisk.message;
    const std::size_t written = FilesIn(m_dir);
    // in.kst accounts for one file, so more than two means at least two outputs were written.
    ASSERT_GT(written, 2u); // in.kst and the outputs

    // The in-memory run gets its own subfolder, so any file it wrongly creates shows up as a
    // nonzero count there.
    std::filesystem::path memoryDir = m_dir / "memory";
    std::filesystem::create_directories(memoryDir);
    CZorvFile file;
    // The path serves only as a name: the bytes come from memory, and no input file is written.
    ASSERT_TRUE(file.OpenMemory((memoryDir / "in.kst").string(), bytes, true)) << file.Message();
    options.inMemory = true;
    CConversionEngine engine;
    const ConversionResult inMemory = engine.Convert(file, (memoryDir / "out").string(), options);

    EXPECT_TRUE(inMemory.ok) << inMemory.message;
    // The in-memory run must give the same warning, header-only result and record, checksum and
    // gap counters as the file run.
    EXPECT_EQ(inMemory.warning, onDisk.warning);
    EXPECT_EQ(inMemory.headerOnly, onDisk.headerOnly);
    EXPECT_EQ(inMemory.counters.velocityRecords, onDisk.counters.velocityRecords);
    EXPECT_EQ(inMemory.counters.velocityChecksumErrors, onDisk.counters.velocityChecksumErrors);
    EXPECT_EQ(inMemory.counters.sensorChecksumErrors, onDisk.counters.sensorChecksumErrors);
    EXPECT_EQ(inMemory.counters.dataGaps, onDisk.counters.dataGaps);
    EXPECT_GT(inMemory.counters.velocityRecords, 0);
    EXPECT_EQ(FilesIn(memoryDir), 0u);
}

#ifdef KESTRA_HAVE_NETCDF
// NetCDF joins the formats only in builds that have it.
#define KESTRA_IN_MEMORY_FORMATS OutputFormat::Text, OutputFormat::Csv, OutputFormat::NetCdf
#else
#define KESTRA_IN_MEMORY_FORMATS OutputFormat::Text, OutputFormat::Csv
#endif
INSTANTIATE_TEST_SUITE_P(Formats, InMemoryConversion,
                         ::testing::Combine(::testing::Values(KESTRA_IN_MEMORY_FORMATS), ::testing::Bool()));

TEST(InMemoryInput, RefusesWhatAFileWithTheSameBytesIsRefusedFor)
{
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // Each input is expected to be refused: no bytes, a bare configuration header under a .txt
    // name, and 3000 identical noise bytes. The message must name the input.
    const Case cases[] = {
        {"empty.kst", {}},
        {"notes.txt", ConfigHeader(MakeFixtureConf({}))},
        {"noise.kst", Bytes(3000, 0x17)},
    };
    for (const Case& c : cases) {
        CZorvFile file;
        EXPECT_FALSE(file.OpenMemory(c.name, c.bytes, true)) << c.name;
        EXPECT_NE(file.Message().find(c.name), std::string::npos) << file.Message();
    }
}

// The reader's window over memory holds what it holds over a file of the
// same bytes, at every step of a random walk across buffer boundaries.
TEST(InMemoryInput, WindowMatchesTheFileReaderStepByStep)
{
    // Two buffers plus 777 bytes make the walk cross buffer boundaries and a short tail. The fixed
    // seed makes each run repeat the same bytes and steps.
    const std::size_t size = CInputReader::kBufferBytes * 2 + 777;
    std::vector<std::uint8_t> bytes(size);
    std::mt19937 rng(7);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    const auto path = std::filesystem::temp_directory_path() / ("kestra-inmemory-" + std::to_string(::getpid()));
    WriteFile(path.string(), bytes);

    CInputReader file, memory;
    ASSERT_EQ(file.Open(path.string()), InputOpenStatus::Ok);
    memory.OpenMemory(bytes);
    ASSERT_EQ(memory.Size(), file.Size());
    for (int step = 0; step < 400; ++step) {
        switch (rng() % 4) {
        case 0: {
            // Targets up to 9 bytes past the end test seeking beyond the data.
            const std::uint64_t to = rng() % (size + 10);
            file.Seek(to);
            memory.Seek(to);
            break;
        }
        case 1: {
            const std::size_t n = rng() % 60000;
            // Ensure must report the same result for both readers, including when n exceeds what
            // remains.
            ASSERT_EQ(memory.Ensure(n), file.Ensure(n)) << "step " << step;
            break;
        }
        case 2: {
            const std::size_t n = rng() % 50000;
            file.Advance(n);
            memory.Advance(n);
            break;
        }
        default: {
            // Reads up to 4999 bytes, starting possibly past the end. Both the returned count and
            // the buffer contents must match.
            std::vector<std::uint8_t> a(rng() % 5000), b(a.size());
            const std::uint64_t at = rng() % (size + 10);
            ASSERT_EQ(memory.ReadAt(at, b), file.ReadAt(at, a)) << "step " << step;
            ASSERT_EQ(a, b) << "step " << step;
        }
        }
        // After every step, position and window must match, whatever operation ran.
        ASSERT_EQ(memory.Position(), file.Position()) << "step " << step;
        const ByteSpan fw = file.Window(), mw = memory.Window();
        ASSERT_TRUE(std::equal(fw.begin(), fw.end(), mw.begin(), mw.end())) << "step " << step;
    }
    file.Close();
    std::filesystem::remove(path);
}

TEST(InMemoryOutput, CountsTheBytesAFileWouldGetAndCreatesNone)
{
    const auto dir = std::filesystem::temp_directory_path() / ("kestra-inmemory-out-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Indexed by the bool: [0] holds the file run and [1] the in-memory run.
    std::uint64_t sizes[2] = {};
    for (const bool inMemory : {false, true}) {
        COutputFile out;
        const std::string path = (dir / (inMemory ? "memory.txt" : "file.txt")).string();
        ASSERT_TRUE(out.Open(path, inMemory));
        EXPECT_TRUE(out.IsOpen());
        for (int line = 0; line < 20000; ++line) {
            out.Text().AppendInt(line, 8);
            out.Text().AppendNewline();
            // Commit after each line hands that line's text to the output, where it is written or
            // only counted.
            out.Commit();
        }
        EXPECT_TRUE(out.Close());
        // WasCreated is true in memory too, though no file exists.
        EXPECT_TRUE(out.WasCreated());
        EXPECT_FALSE(out.IsOpen());
        sizes[inMemory] = out.BytesWritten();
        EXPECT_EQ(std::filesystem::exists(path), !inMemory);
    }
    // The in-memory count must equal both the file run's count and the file's real size on disk.
    EXPECT_EQ(sizes[1], sizes[0]);
    EXPECT_EQ(sizes[0], std::filesystem::file_size(dir / "file.txt"));
    std::filesystem::remove_all(dir);
}

} // namespace
