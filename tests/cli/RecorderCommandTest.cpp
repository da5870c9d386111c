// The recorder commands of the command-line tool against a simulated
// instrument whose recorder holds a known file: downloads through a table of
// line faults end byte-exact or fail clearly, --resume finishes them, an
// adapter pulled out mid-download leaves a resumable file, a memory dump holds
// the recorder's bytes, and the firmware and head configuration writes say
// what happened.
#include "cli/FirmwareCommand.h"
#include "cli/RecorderCommand.h"
#include "formats/RecordFraming.h"
#include "link/ProtocolConstants.h"
#include "link/RecorderFat.h"
#include "link/RecorderTexts.h"
#include "link/RetrievalResume.h"
#include "support/AppSimInstrument.h"
#include "support/RecorderSimHost.h"
#include "support/RecorderTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace kestra::cli {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kKst = protocol::kFatTypeKestraData << protocol::kFatTypeShift;
constexpr std::size_t kHeaderBytes = 784;
constexpr std::uint32_t kFileStart = 0x7000;

struct CommandRun {
    int code = 0;
    std::string out, err;
};

test::RecorderFileSetup FileOf(std::size_t bytes)
{
    return {0, "FAULTS", 0, kKst, kFileStart, static_cast<std::uint32_t>(kFileStart + bytes),
            test::RecorderPattern(bytes, 3), ""};
}

const test::RecorderFileSetup kFile = FileOf(6 * 4096 + 100);

std::unique_ptr<test::AppSimInstrument> Instrument(const test::RecorderFileSetup& file, const std::string& faults = "",
                                                   std::uint64_t seed = 1)
{
    sim::SimOptions options;
    options.seed = seed;
    std::string error;
    EXPECT_TRUE(faults.empty() || sim::ParseFaults(faults, options.faults, error)) << error;
    auto instrument = std::make_unique<test::AppSimInstrument>(options);
    instrument->WithEngine([&](sim::SimEngine& e) { test::PutRecorderFile(e, file); });
    return instrument;
}

LinkOptions Sim()
{
    LinkOptions link;
    link.port = "sim:";
    return link;
}

CommandRun Download(const std::string& path, bool resume = false)
{
    RecorderOptions o;
    o.index = 0;
    o.out = path;
    o.crc = true;
    o.yes = true;
    o.resume = resume;
    CommandRun r;
    std::ostringstream out, err;
    r.code = RunRecorderDownload(Sim(), o, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

bool Exists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

// What a download of `file` from a clean line saves.
Bytes CleanDownload(const test::RecorderFileSetup& file, const test::RecorderTempDir& dir)
{
    auto instrument = Instrument(file);
    const std::string path = dir.Path("clean.kst");
    const CommandRun r = Download(path);
    EXPECT_EQ(r.code, 0) << r.err;
    return test::ReadRecorderTestFile(path);
}

bool IsPrefixOf(const Bytes& part, const Bytes& whole)
{
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

TEST(RecorderCommand, CleanDownloadIsTheHeaderAndTheRecorderBytes)
{
    test::RecorderTempDir dir;
    const Bytes clean = CleanDownload(kFile, dir);
    ASSERT_EQ(clean.size(), kHeaderBytes + kFile.data.size());
    EXPECT_TRUE(std::equal(clean.begin() + kHeaderBytes, clean.end(), kFile.data.begin()));
    // Twice the same: the table below compares whole files.
    EXPECT_EQ(CleanDownload(kFile, dir), clean);
}

// Every mix of line faults, each with its own seed: a download that exits 0 holds
// exactly the clean bytes; one that fails says so and keeps no more than a
// verified beginning. Moderate mixes then finish with --resume.
TEST(RecorderCommand, FaultMixesEndExactOrWithAClearFailure)
{
    test::RecorderTempDir dir;
    const Bytes clean = CleanDownload(kFile, dir);
    ASSERT_FALSE(clean.empty());
    struct Mix {
        const char* faults;
        bool moderate;
    } const mixes[] = {
        // Per byte, about one fault in every eight 4096-byte blocks.
        {"out.noise=0.00003", true},
        {"out.drop=0.00003", true},
        {"out.flip=0.00003", true},
        {"in.noise=0.003,in.drop=0.003,in.flip=0.003", true},
        {"crc=0.3", true},
        {"nak=0.2", true},
        {"silence=0.05", true},
        {"noise=0.00002,drop=0.00001,flip=0.00001,crc=0.1,nak=0.05", true},
        // A block in two is hit: retries run out.
        {"out.noise=0.0002", false},
        {"noise=0.02,drop=0.02,flip=0.02", false},
    };
    int failures = 0, reread = 0;
    std::uint64_t seed = 0;
    for (const Mix& mix : mixes) {
        ++seed;
        {
            SCOPED_TRACE(std::string(mix.faults) + " seed " + std::to_string(seed));
            auto instrument = Instrument(kFile, mix.faults, seed);
            const std::string path = dir.Path("mix.kst");
            fs::remove(path);
            fs::remove(ResumeNotePath(path));
            CommandRun r = Download(path);
            if (r.code == 0) {
                EXPECT_EQ(test::ReadRecorderTestFile(path), clean);
                if (r.out.find("Data re-read") != std::string::npos) ++reread;
                continue;
            }
            ++failures;
            EXPECT_EQ(r.code, kExitFailure);
            EXPECT_NE(r.err.find("kestra recorder download: "), std::string::npos) << r.err;
            EXPECT_TRUE(r.out.empty()) << r.out;
            if (Exists(path)) {
                EXPECT_TRUE(IsPrefixOf(test::ReadRecorderTestFile(path), clean));
            }
            if (!mix.moderate) continue;
            for (int attempt = 0; attempt < 8 && r.code != 0; ++attempt) r = Download(path, Exists(ResumeNotePath(path)));
            ASSERT_EQ(r.code, 0) << r.err;
            EXPECT_EQ(test::ReadRecorderTestFile(path), clean);
            EXPECT_FALSE(Exists(ResumeNotePath(path)));
        }
    }
    // The table reaches both ends: downloads that had to re-read, and failures.
    EXPECT_GT(reread, 0);
    EXPECT_GT(failures, 0);
}

TEST(RecorderCommand, AdapterPulledOutMidDownloadLeavesAResumableFile)
{
    const test::RecorderFileSetup file = FileOf(12 * 4096);
    test::RecorderTempDir dir;
    const Bytes clean = CleanDownload(file, dir);
    auto instrument = Instrument(file);
    const std::string path = dir.Path("pulled.kst");
    // Out after about a third of the file.
    instrument->UnplugNextPortAfterReading(4 * 4096);
    const CommandRun cut = Download(path);
    ASSERT_NE(cut.code, 0) << cut.out;
    EXPECT_NE(cut.err.find("disconnected"), std::string::npos) << cut.err;
    EXPECT_NE(cut.err.find("--resume"), std::string::npos) << cut.err;
    const Bytes kept = test::ReadRecorderTestFile(path);
    EXPECT_LT(kept.size(), clean.size());
    EXPECT_TRUE(IsPrefixOf(kept, clean));

    // Plugged in again: the download continues to the same bytes.
    const CommandRun resumed = Download(path, true);
    ASSERT_EQ(resumed.code, 0) << resumed.err;
    EXPECT_EQ(test::ReadRecorderTestFile(path), clean);
}

// Before a download only the file table goes at the normal rate: the file's
// first block (its time stamp names it for a resume) waits for the download
// rate, and is read once.
TEST(RecorderCommand, ADownloadReadsRecorderDataOnlyAtTheDownloadRate)
{
    auto instrument = Instrument(kFile);
    test::RecorderTempDir dir;
    const std::string path = dir.Path("rate.kst");
    const CommandRun r = Download(path);
    ASSERT_EQ(r.code, 0) << r.err;
    std::map<std::int32_t, std::uint64_t> reads;
    instrument->WithEngine([&](sim::SimEngine& e) { reads = e.RecorderReadBytes(); });
    const std::int32_t fast = static_cast<std::int32_t>(RecorderOptions{}.downloadBaud);
    for (const auto& [baud, bytes] : reads) {
        if (baud == fast) continue;
        EXPECT_EQ(bytes, 0u) << "recorder bytes read at " << baud << " baud";
    }
    // The file, its first block once more for the time stamp, and the
    // checked-read probe: nothing read twice besides.
    EXPECT_GE(reads[fast], kFile.data.size() + 4096);
    EXPECT_LT(reads[fast], kFile.data.size() + 2 * 4096);
}

// A resume refused because the recorder file is another one does not end
// by suggesting the same resume again.
TEST(RecorderCommand, ARefusedResumeDoesNotSuggestItAgain)
{
    auto instrument = Instrument(kFile);
    test::RecorderTempDir dir;
    const std::string path = dir.Path("other.kst");
    {
        std::ofstream(path, std::ios::binary) << std::string(kHeaderBytes + 100, '\0');
    }
    RetrievalIdentity other;
    other.start = kFileStart + 0x1000;
    other.end = kFileStart + 0x2000;
    ASSERT_TRUE(WriteResumeNote(path, other));
    const CommandRun r = Download(path, true);
    EXPECT_EQ(r.code, kExitFailure);
    EXPECT_NE(r.err.find("The recorder file is not the one the interrupted download came from."), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("--resume"), std::string::npos) << r.err;
}

TEST(RecorderCommand, UsageErrorsTouchNoInstrument)
{
    auto instrument = Instrument(kFile);
    test::RecorderTempDir dir;
    struct Case {
        int index;
        std::string out, folder;
        double splitMb;
        bool resume;
    } const cases[] = {
        {31, dir.Path("a.kst"), "", 0, false},
        {-1, dir.Path("a.kst"), "", 0, false},
        {0, "", "", 0, false},
        {0, dir.Path("a.kst"), dir.Path(""), 0, false},
        {0, dir.Path("a.kst"), "", 1, true},
    };
    for (const Case& c : cases) {
        RecorderOptions o;
        o.index = c.index;
        o.out = c.out;
        o.dir = c.folder;
        o.splitMb = c.splitMb;
        o.resume = c.resume;
        std::ostringstream out, err;
        EXPECT_EQ(RunRecorderDownload(Sim(), o, out, err), kExitUsage) << c.index;
        EXPECT_FALSE(err.str().empty());
    }
    EXPECT_EQ(instrument->Opens(), 0);
}

TEST(RecorderCommand, EmptyIndexAndSavingUnderTheInstrumentsNameInAFolder)
{
    test::RecorderFileSetup hostile = kFile;
    hostile.name = "../X";
    auto instrument = Instrument(hostile);
    test::RecorderTempDir dir;
    std::ostringstream out, err;
    RecorderOptions o;
    o.index = 5;
    o.out = dir.Path("none.kst");
    o.yes = true;
    EXPECT_EQ(RunRecorderDownload(Sim(), o, out, err), kExitFailure);
    EXPECT_NE(err.str().find("No file at index 5."), std::string::npos) << err.str();

    const fs::path folder = dir.Path("into");
    fs::create_directories(folder);
    o.index = 0;
    o.out.clear();
    o.dir = folder.string();
    std::ostringstream out2, err2;
    ASSERT_EQ(RunRecorderDownload(Sim(), o, out2, err2), kExitOk) << err2.str();
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    ASSERT_EQ(names.size(), 1u);
    // The instrument's name with its number, the path turned into plain characters.
    EXPECT_EQ(names[0], "___X01.kst");
}

TEST(RecorderCommand, DumpHoldsTheRecordersBytesAtTheOffset)
{
    auto instrument = Instrument(kFile);
    test::RecorderTempDir dir;
    RecorderOptions o;
    o.out = dir.Path("dump.bin");
    o.crc = true;
    // The offset counts from the start of the dump area; the file starts
    // there plus this many kilobytes.
    o.offsetKb = (kFileStart - protocol::kRecorderDumpBase) / 1024.0;
    o.amountKb = 8;
    std::ostringstream out, err;
    ASSERT_EQ(RunRecorderDump(Sim(), o, out, err), kExitOk) << err.str();
    EXPECT_NE(out.str().find("Data saved in file:"), std::string::npos);
    const Bytes dump = test::ReadRecorderTestFile(o.out);
    ASSERT_EQ(dump.size(), 8u * 1024);
    EXPECT_TRUE(std::equal(dump.begin(), dump.end(), kFile.data.begin()));

    // Beyond the recorder's end nothing is read, and the tool says so.
    o.offsetKb = 1e9;
    o.amountKb = 1;
    std::ostringstream out2, err2;
    EXPECT_EQ(RunRecorderDump(Sim(), o, out2, err2), kExitFailure);
    EXPECT_NE(err2.str().find("Unable to read data"), std::string::npos) << err2.str();
}

TEST(RecorderCommand, FirmwareAndHeadConfigurationSayWhatHappened)
{
    auto instrument = Instrument(FileOf(4096));
    test::RecorderTempDir dir;
    auto recorderFiles = [] {
        std::ostringstream out, err;
        EXPECT_EQ(RunRecorderList(Sim(), out, err), kExitOk) << err.str();
        return out.str().find("No files on recorder!") == std::string::npos;
    };

    // Without --yes nothing is asked of a script: it is refused and the
    // recorder keeps its data.
    Bytes image = test::RecorderPattern(4096 + 1024, 99);
    const std::uint16_t crc = protocol::Crc16Xmodem(ByteSpan(image).first(image.size() / 1024 * 1024));
    image.push_back(static_cast<std::uint8_t>(crc));
    image.push_back(static_cast<std::uint8_t>(crc >> 8));
    FirmwareOptions fw;
    fw.file = dir.Path("kestra_341.bin");
    test::WriteRecorderTestFile(fw.file, image);
    {
        std::ostringstream out, err;
        EXPECT_EQ(RunFirmwareUpgrade(Sim(), fw, out, err), kExitFailure);
        EXPECT_NE(err.str().find("confirm with --yes"), std::string::npos) << err.str();
        EXPECT_EQ(instrument->Opens(), 0);
    }
    fw.yes = true;
    {
        Bytes damaged = image;
        damaged[100] ^= 1;
        FirmwareOptions bad = fw;
        bad.file = dir.Path("kestra_342.bin");
        test::WriteRecorderTestFile(bad.file, damaged);
        std::ostringstream out, err;
        EXPECT_EQ(RunFirmwareUpgrade(Sim(), bad, out, err), kExitFailure);
        EXPECT_NE(err.str().find("CRC checksum differs!"), std::string::npos) << err.str();
        EXPECT_TRUE(out.str().empty());
        EXPECT_TRUE(recorderFiles());
    }
    {
        std::ostringstream out, err;
        ASSERT_EQ(RunFirmwareUpgrade(Sim(), fw, out, err), kExitOk) << err.str();
        EXPECT_EQ(out.str(), std::string(FirmwareText::Success) + "\n");
        EXPECT_FALSE(recorderFiles()); // an upgrade erases the recorder
    }

    instrument->WithEngine([](sim::SimEngine& e) { test::PutRecorderFile(e, FileOf(4096)); });
    FirmwareOptions head;
    head.yes = true;
    head.file = dir.Path("short-head.bin");
    test::WriteRecorderTestFile(head.file, Bytes(200, 0xA5));
    {
        std::ostringstream out, err;
        EXPECT_EQ(RunHeadConfig(Sim(), head, out, err), kExitFailure);
        EXPECT_NE(err.str().find("Invalid or corrupted file."), std::string::npos) << err.str();
        EXPECT_TRUE(recorderFiles());
    }
    head.file = dir.Path("missing.bin");
    {
        std::ostringstream out, err;
        EXPECT_EQ(RunHeadConfig(Sim(), head, out, err), kExitFailure);
        EXPECT_FALSE(err.str().empty());
        EXPECT_TRUE(out.str().empty());
    }
}

} // namespace
} // namespace kestra::cli
