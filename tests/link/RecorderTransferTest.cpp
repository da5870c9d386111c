// Recorder operations against the simulated instrument: the directory, file
// retrieval (wrapped, split, retried, failing, cancelled), plain reads, the
// dump and the erase.
#include "formats/RecordFraming.h"
#include "formats/ZorvConfLayout.h"
#include "link/RecorderLink.h"
#include "sim/SimFaults.h"
#include "support/CommScaledClock.h"
#include "support/CommScriptedProgress.h"
#include "support/RecorderSimHost.h"
#include "support/RecorderTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

namespace kestra {
namespace {

using Bytes = std::vector<std::uint8_t>;
// The type byte of each Kestra data entry: the data type moved into the type field. The wrapped
// entry adds kFatWrapped to it, and the text entry uses kFatTypeText shifted the same way.
constexpr std::uint8_t kKst = protocol::kFatTypeKestraData << protocol::kFatTypeShift;
// 64 * 65536 = 4,194,304 bytes. The wrapped file starts 0x3000 below this end, and after the erase
// the free space is this less 0x7000.
constexpr std::uint64_t kCapacity = 64 * 65536; // the "kestra" preset's recorder

// Compares the first two bytes with two characters. A span shorter than two bytes never matches,
// so short inputs are not counted as "FC" commands.
bool StartsWith(ByteSpan bytes, char a, char b) { return bytes.size() >= 2 && bytes[0] == a && bytes[1] == b; }

// Data with a velocity header (and its time stamp) near the start.
Bytes DataWithStamp(std::size_t n, std::uint32_t seed)
{
    // Every 0xA5 in the pattern becomes 0x5A, so the header planted at offset 100 is the only 0xA5
    // sync byte in the data.
    Bytes d = test::RecorderPattern(n, seed);
    std::replace(d.begin(), d.end(), std::uint8_t{0xA5}, std::uint8_t{0x5A});
    // The last six bytes are the stamp in BCD, ordered minute, second, day, hour, year, month, the
    // order the SetClock test expects. The directory test reads them back as year 2026 and hour
    // 12.
    const std::uint8_t header[] = {0xA5, RecordId::VelocityHeader, 21, 0, 0x34, 0x56, 0x07, 0x12, 0x26, 0x03};
    std::copy(std::begin(header), std::end(header), d.begin() + 100);
    return d;
}

// Sets up a simulated recorder holding `files`. Each "FC" command the host sees is counted, and
// data replies are counted in order so that a chosen window of them can be corrupted.
class RecorderTransfer : public ::testing::Test {
protected:
    // Call only after `files` is set, because the files are copied into the new host's engine
    // here. The hooks are installed before Attach and Connect, so every command and reply the link
    // makes is seen.
    void Start(sim::SimOptions options = {})
    {
        host = std::make_unique<test::RecorderSimHost>(options);
        for (const auto& f : files) test::PutRecorderFile(host->Engine(), f);
        host->onInput = [this](ByteSpan in) {
            // The text-file test expects 1 here for two entries, so only the data file's
            // configuration is asked for.
            if (StartsWith(in, 'F', 'C')) ++fileConfigReads;
        };
        host->onOutput = [this](Bytes& out) {
            // A data reply: spoil it when asked to.
            if (out.size() < 64) return;
            // Replies shorter than 64 bytes are not counted, and numbering starts at 1. For
            // example, spoilFrom 2 and spoilUntil 4 flip bit 0x40 of byte 10 in the 2nd and 3rd
            // counted replies only.
            const int n = ++dataReplies;
            if (n >= spoilFrom && n < spoilUntil) out[10] ^= 0x40;
        };
        ASSERT_TRUE(host->Attach(link));
        link.SetProgress(&progress);
        ASSERT_TRUE(link.Connect(false)) << link.LastErrorText();
        rec.SetShowMessages(false);
    }

    // Returns the data set up for the entry with this index, or an empty vector when no entry has
    // it.
    Bytes LogicalData(int index) const
    {
        for (const auto& f : files)
            if (f.index == index) return f.data;
        return {};
    }

    test::CommScaledClock clock{4.0};
    test::CommScriptedProgress progress;
    std::vector<test::RecorderFileSetup> files;
    std::unique_ptr<test::RecorderSimHost> host;
    // The link and `rec` share one clock. `rec` holds `link`, so `link` must be declared first to
    // be built before it. Members are destroyed in reverse order, so `rec` goes before `link`, and
    // `link` before `host`.
    CZorvComm link{clock};
    CRecorderLink rec{link, clock};
    test::RecorderTempDir dir;
    std::atomic<int> fileConfigReads{0};
    std::atomic<int> dataReplies{0};
    // 1 << 30 is never reached by the reply count, so no reply is spoiled until a test lowers
    // these.
    std::atomic<int> spoilFrom{1 << 30}, spoilUntil{1 << 30};
};

TEST_F(RecorderTransfer, WrappedFileAndEntriesBelowTheCutPoint)
{
    // newStart = 4,194,304 - 0x3000 = 4,182,016. The wrapped file runs from there to the capacity
    // end and continues from the data start up to newEnd.
    const std::uint32_t newStart = kCapacity - 0x3000, newEnd = protocol::kRecorderDataStart + 0x12000;
    files = {{0, "OLD", 0, kKst, 0x7000, 0x10000, Bytes(0x9000, 1), ""},
             {1, "MID", 0, kKst, 0x10000, newStart, {}, "middle file"},
             {2, "NEW", 0, kKst | protocol::kFatWrapped, newStart, newEnd, DataWithStamp(0x15000, 7), " wrapped  "}};
    Start();

    // Three entries are set up, but only 2 are counted, and entry 0 below comes back with an empty
    // name.
    ASSERT_EQ(rec.ReadDirectory(), 2) << rec.LastErrorText();
    RecorderFileInfo info;
    ASSERT_TRUE(rec.GetFileInfo(0, info));
    EXPECT_EQ(info.name, ""); // overwritten: gone from the directory
    ASSERT_TRUE(rec.GetFileInfo(1, info));
    EXPECT_EQ(info.name, "MID01");
    // Only the span from newEnd up to MID's end at newStart remains of it.
    EXPECT_EQ(info.size, newStart - newEnd); // what survived of it
    EXPECT_EQ(info.comment, "middle file");
    ASSERT_TRUE(rec.GetFileInfo(2, info));
    EXPECT_EQ(info.name, "NEW01");
    // 0x3000 bytes before the capacity end plus 0x12000 after the data start.
    EXPECT_EQ(info.size, 0x15000u);
    EXPECT_EQ(info.comment, "wrapped");
    ASSERT_FALSE(info.startTime.IsEmpty());
    EXPECT_EQ(info.startTime.Year(), 2026);
    EXPECT_EQ(info.startTime.Hour(), 12);
    // Index 31 is one past the last index the full-table test lists (File(30)).
    EXPECT_FALSE(rec.GetFileInfo(31, info));
    EXPECT_EQ(rec.LastErrorText(), "Invalid FAT index.");

    const std::string path = dir.Path("new.kst");
    ASSERT_EQ(rec.RetrieveFile(2, false, true, 0, path, true), 1) << rec.LastErrorText();
    const Bytes got = test::ReadRecorderTestFile(path);
    // The 784-byte header is the 272 bytes of the file's configuration followed by a 512-byte user
    // configuration.
    ASSERT_EQ(got.size(), 784u + 0x15000u);
    EXPECT_TRUE(std::equal(got.begin() + 784, got.end(), LogicalData(2).begin()));
    // The header is the file's configuration with the retrieval mark.
    const Bytes configs = test::RecorderFileConfig(host->Engine(), files[2]);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 272, configs.begin()));
    const ByteSpan user = ByteSpan(got).subspan(272, 512);
    // The retrieval mark sets both low bits. CheckRecord passing shows the record's checksum still
    // holds after the mark was set.
    EXPECT_EQ(GetU16(user, UserOffset::RetrievalFlags) & 3, 3);
    EXPECT_TRUE(CheckRecord(user));
}

TEST_F(RecorderTransfer, TextFileIsListedWithoutItsConfiguration)
{
    files = {{0, "SYSLOG", 1, protocol::kFatTypeText << protocol::kFatTypeShift, 0x7000, 0x7400, Bytes(0x400, 'x'), ""},
             {1, "TEST", 0, kKst, 0x7400, 0x8000, DataWithStamp(0xC00, 3), ""}};
    Start();
    ASSERT_EQ(rec.ReadDirectory(), 2);
    // One "FC" for two entries: the text entry's configuration is never read.
    EXPECT_EQ(fileConfigReads.load(), 1);
    EXPECT_EQ(rec.File(0).displayName, "SYSLOG01.TXT");
    // A card's system log is copied as it is, without a header.
    const std::string path = dir.Path("log.txt");
    ASSERT_EQ(rec.RetrieveFile(0, false, true, 0, path, true), 1);
    EXPECT_EQ(test::ReadRecorderTestFile(path), Bytes(0x400, 'x'));
}

TEST_F(RecorderTransfer, SplitPartsOfExactlyThreePartSizes)
{
    files = {{0, "TEST", 0, kKst, 0x7000, 0x7000 + 3 * 1024, DataWithStamp(3 * 1024, 5), ""}};
    Start();
    ASSERT_EQ(rec.ReadDirectory(), 1);
    const std::string path = dir.Path("part.kst");
    // Three parts come back. Only the numbered files part_1 to part_3 are written, and nothing is
    // written at `path` itself.
    ASSERT_EQ(rec.RetrieveFile(0, true, false, 0, path, false), 3) << rec.LastErrorText();
    const Bytes data = LogicalData(0);
    for (int n = 1; n <= 3; ++n) {
        const Bytes part = test::ReadRecorderTestFile(dir.Path("part_" + std::to_string(n) + ".kst"));
        // Each part holds 1024 data bytes. The first part also carries the 784-byte header ahead
        // of them.
        const std::size_t header = n == 1 ? 784 : 0; // only the first part carries it
        ASSERT_EQ(part.size(), header + 1024) << n;
        EXPECT_TRUE(std::equal(part.begin() + static_cast<std::ptrdiff_t>(header), part.end(),
                               data.begin() + (n - 1) * 1024))
            << n;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.Path("part_4.kst")));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(RecorderTransfer, BlockFailingItsCrcTwiceThenArrivingCostsTwoRetries)
{
    files = {{0, "TEST", 0, kKst, 0x7000, 0x7000 + 3 * 4096, DataWithStamp(3 * 4096, 9), ""}};
    Start();
    ASSERT_EQ(rec.ReadDirectory(), 1);
    // The directory read also produces long replies, so the count is reset to make reply 1 the
    // first retrieval block.
    dataReplies = 0;
    // Reply 1 is block one. Replies 2 and 3 are block two and its first retry, both spoiled. Reply
    // 4 is block two's second retry and is clean.
    spoilFrom = 2, spoilUntil = 4; // the second block, twice
    const std::string path = dir.Path("retried.kst");
    ASSERT_EQ(rec.RetrieveFile(0, false, false, 0, path, true), 1) << rec.LastErrorText();
    // CRC failures are counted apart from read retries, which stay 0.
    EXPECT_EQ(rec.CrcErrors(), 2);
    EXPECT_EQ(rec.ReadRetries(), 0);
    EXPECT_EQ(std::count(progress.statuses.begin(), progress.statuses.end(), "Reading data... (0)"), 1);
    EXPECT_EQ(std::count(progress.statuses.begin(), progress.statuses.end(), "Reading data... (1)"), 1);
    EXPECT_EQ(std::count(progress.statuses.begin(), progress.statuses.end(), "Reading data... (2)"), 0);
    const Bytes got = test::ReadRecorderTestFile(path);
    ASSERT_EQ(got.size(), 784u + 3 * 4096);
    EXPECT_TRUE(std::equal(got.begin() + 784, got.end(), LogicalData(0).begin()));
}

TEST_F(RecorderTransfer, TransferThatKeepsFailingKeepsAndNamesThePartialFile)
{
    files = {{0, "TEST", 0, kKst, 0x7000, 0x7000 + 5 * 4096, DataWithStamp(5 * 4096, 11), ""}};
    Start();
    ASSERT_EQ(rec.ReadDirectory(), 1);
    dataReplies = 0;
    // spoilUntil stays 1 << 30, so replies 1 and 2 (blocks one and two) arrive intact and every
    // later reply is spoiled. Block three fails 3 times before the transfer gives up.
    spoilFrom = 3; // every block from the third on
    const std::string path = dir.Path("broken.kst");
    EXPECT_EQ(rec.RetrieveFile(0, false, true, 0, path, true), CRecorderLink::kRetrieveFailed);
    EXPECT_EQ(rec.LastErrorText(), "Recorder data read failed!");
    EXPECT_EQ(rec.TransferError(), "CRC checksum differs!");
    EXPECT_EQ(rec.CrcErrors(), 3);
    EXPECT_EQ(rec.LastPartPath(), path);
    const Bytes got = test::ReadRecorderTestFile(path);
    // The partial file keeps the header and the two good blocks: 784 + 8192 bytes.
    ASSERT_EQ(got.size(), 784u + 2 * 4096);
    EXPECT_TRUE(std::equal(got.begin() + 784, got.end(), LogicalData(0).begin()));
}

TEST_F(RecorderTransfer, CancelEndsTheTransfer)
{
    files = {{0, "TEST", 0, kKst, 0x7000, 0x7000 + 8 * 4096, DataWithStamp(8 * 4096, 13), ""}};
    Start();
    ASSERT_EQ(rec.ReadDirectory(), 1);
    // Cancels three progress pumps after the current count.
    progress.cancelAtPump = progress.pumps + 3;
    const std::string path = dir.Path("cancelled.kst");
    EXPECT_EQ(rec.RetrieveFile(0, false, true, 0, path, true), CRecorderLink::kRetrieveFailed);
    EXPECT_TRUE(rec.Cancelled());
    EXPECT_EQ(rec.ErrorId(), 2187);
    EXPECT_EQ(rec.LastErrorText(), "Data retrieval cancelled by user.");
    EXPECT_FALSE(progress.shown);
    // Only part of the 8 blocks is written before the cancel.
    EXPECT_LT(test::ReadRecorderTestFile(path).size(), 784u + 8 * 4096);
}

TEST_F(RecorderTransfer, FullTableLeavesNoFreeSpace)
{
    // kFatEntries files of 0x100 bytes each, laid end to end from 0x7000.
    for (int i = 0; i < protocol::kFatEntries; ++i)
        files.push_back({i, "FULL", 0, kKst, 0x7000u + i * 0x100u, 0x7100u + i * 0x100u, Bytes(0x100, 2), ""});
    Start();
    EXPECT_EQ(rec.ReadDirectory(), 31);
    EXPECT_EQ(rec.File(30).displayName, "FULL31");
    // A full table reports no free space, whatever capacity is left.
    EXPECT_EQ(rec.GetFreeSpace(), 0u);
}

TEST_F(RecorderTransfer, PlainReadFromAnUnalignedStartAcrossCommands)
{
    files = {{0, "TEST", 0, kKst, 0x7000, 0x7000 + 120000, test::RecorderPattern(120000, 17), ""}};
    Start();
    CMemorySink sink;
    // Starts 100 bytes into the file and reads 70000 of its 120000 bytes. The sink must receive
    // exactly that span, with no alignment padding before or after it.
    ASSERT_TRUE(rec.ReadDataPlain(0x7000 + 100, 0x7000 + 100 + 70000, sink)) << rec.LastErrorText();
    const Bytes data = LogicalData(0);
    ASSERT_EQ(sink.bytes.size(), 70000u);
    EXPECT_TRUE(std::equal(sink.bytes.begin(), sink.bytes.end(), data.begin() + 100));
}

TEST_F(RecorderTransfer, DumpWithTheFileTableAndErase)
{
    files = {{0, "TEST", 0, kKst, 0x7000, 0x9000, DataWithStamp(0x2000, 19), ""}};
    Start();
    const std::string path = dir.Path("dump.kst");
    // These arguments give a dump of 40 * 1024 = 0xA000 bytes, which covers the file at
    // 0x7000..0x9000.
    const AddressRange range = DumpRange(true, 0, 40, rec.Geometry().capacity);
    ASSERT_TRUE(rec.DumpMemory(range, path, true)) << rec.LastErrorText();
    const Bytes dump = test::ReadRecorderTestFile(path);
    ASSERT_EQ(dump.size(), 40u * 1024);
    EXPECT_TRUE(FatChecksumOk(dump));
    EXPECT_TRUE(std::equal(dump.begin() + 0x7000, dump.begin() + 0x9000, LogicalData(0).begin()));
    // A range starting at 1e9, beyond the capacity, makes the dump fail.
    EXPECT_FALSE(rec.DumpMemory(DumpRange(true, 1e9, 1, rec.Geometry().capacity), path, true));

    ASSERT_TRUE(rec.Format(true)) << rec.LastErrorText();
    EXPECT_EQ(rec.ReadDirectory(), 0);
    // After the erase, everything from 0x7000 to the capacity end is free again.
    EXPECT_EQ(rec.GetFreeSpace(), kCapacity - 0x7000);
}

TEST_F(RecorderTransfer, OperationsNeedCommandOrRetrievalMode)
{
    Start();
    ASSERT_TRUE(link.StartMeasurement(protocol::kind::SerialOutput)) << link.LastErrorText();
    // While measuring with serial output, the directory read is refused. After the stop it
    // succeeds and finds 0 entries, since no files were set up.
    EXPECT_EQ(rec.ReadFAT(), CRecorderLink::kFailed);
    EXPECT_EQ(rec.LastErrorText(), "Command failed! (ReadFAT)\rInstrument not in command mode.");
    ASSERT_TRUE(link.StopMeasurement(false));
    EXPECT_EQ(rec.ReadFAT(), 0);
}

// The download of a noisy line equals the recorder, byte for byte.
TEST(RecorderNoisyLine, DownloadEqualsTheRecorderBytes)
{
    sim::SimOptions options;
    std::string error;
    // Line noise plus corrupted CRCs, with a fixed simulator seed.
    ASSERT_TRUE(sim::ParseFaults("noise=0.00004,crc=0.05", options.faults, error)) << error;
    options.seed = 4;
    test::RecorderSimHost host(options);
    const test::RecorderFileSetup file{0, "NOISY", 0, kKst, 0x7000, 0x7000 + 60000, DataWithStamp(60000, 23), ""};
    test::PutRecorderFile(host.Engine(), file);
    test::CommScaledClock clock{1.0};
    CZorvComm link{clock};
    ASSERT_TRUE(host.Attach(link));
    ASSERT_TRUE(link.Connect(false)) << link.LastErrorText();
    // Retries the production-configuration read at most three times while the recorder size is
    // still unknown, since the noisy line can spoil a read.
    for (int i = 0; i < 3 && link.Conf().GetRecorderSize() == 0; ++i) link.ReadProdConfig();
    ASSERT_TRUE(link.SetInstrumentBaudRate(115200, false)) << link.LastErrorText();
    CRecorderLink rec(link, clock);
    rec.SetShowMessages(false);
    std::uint16_t count = CRecorderLink::kFailed;
    // Up to three tries of the directory read, for the same reason.
    for (int i = 0; i < 3 && count == CRecorderLink::kFailed; ++i) count = rec.ReadDirectory();
    ASSERT_EQ(count, 1) << rec.LastErrorText();
    test::RecorderTempDir dir;
    const std::string path = dir.Path("noisy.kst");
    ASSERT_EQ(rec.RetrieveFile(0, false, true, 0, path, false), 1)
        << rec.LastErrorText() << ' ' << rec.TransferError();
    const Bytes got = test::ReadRecorderTestFile(path);
    ASSERT_EQ(got.size(), 784u + file.data.size());
    EXPECT_TRUE(std::equal(got.begin() + 784, got.end(), file.data.begin()));
    EXPECT_TRUE(link.Conf().IsValidUserConfig(ByteSpan(got).subspan(272, 512)));
    // Proves the noise struck at least once, so the byte-for-byte match above was earned through
    // retries.
    EXPECT_GT(rec.ReadRetries() + rec.CrcErrors(), 0); // the line was noisy indeed
}

} // namespace
} // namespace kestra
