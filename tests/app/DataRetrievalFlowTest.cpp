// The retrieval window's flow without the window, against the simulated
// instrument: its reports after a clean download, after re-read blocks, for
// a split that gives one part, after a failed transfer (kept part, resume),
// and the listing when the recorder is empty.
#include "app/DataRetrieval.h"
#include "support/CommScriptedProgress.h"
#include "support/RecorderSimHost.h"
#include "support/RecorderTestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

namespace kestra::app {
namespace {

using Bytes = std::vector<std::uint8_t>;
// The file-type value shifted into its field, as the recorder's directory stores it, so that the
// test files are listed as data files.
constexpr std::uint8_t kKst = protocol::kFatTypeKestraData << protocol::kFatTypeShift;
constexpr std::uint32_t kStart = protocol::kRecorderDataStart;

class DataRetrievalFlow : public ::testing::Test {
protected:
    void Start(std::vector<test::RecorderFileSetup> setups)
    {
        files = std::move(setups);
        for (const auto& f : files) test::PutRecorderFile(host.Engine(), f);
        // Only replies of at least 64 bytes are counted as data blocks. Those whose count falls in
        // [spoilFrom, spoilUntil) get a bit flipped at byte 10, so they arrive corrupt; with both
        // bounds at 1 << 30 no reply is touched.
        host.onOutput = [this](Bytes& out) {
            if (out.size() < 64) return;
            const int n = ++dataReplies;
            if (n >= spoilFrom && n < spoilUntil) out[10] ^= 0x40;
        };
        ASSERT_TRUE(host.Attach(link));
        link.SetProgress(&progress);
        ASSERT_TRUE(link.Connect(false)) << link.LastErrorText();
        RetrievalSettings s;
        s.baudRate = static_cast<int>(link.BaudRate());
        s.switchBaud = false; // the memory line keeps one rate
        flow = std::make_unique<CDataRetrieval>(link, s);
    }

    test::RecorderSimHost host;
    test::CommScriptedProgress progress;
    CZorvComm link;
    std::unique_ptr<CDataRetrieval> flow;
    std::vector<test::RecorderFileSetup> files;
    test::RecorderTempDir dir;
    // These counters are atomic because the output hook changes or reads them as well as the test
    // body.
    std::atomic<int> dataReplies{0};
    std::atomic<int> spoilFrom{1 << 30}, spoilUntil{1 << 30};
};

TEST_F(DataRetrievalFlow, ListsNewestFirstAndRetrievesWithAWarningAfterRereads)
{
    // Each setup gives the directory index, name, type, start and end address, and the data; OLD
    // takes 0x3000 bytes and NEW the next 0x1000.
    Start({{0, "OLD", 0, kKst, kStart, kStart + 0x3000, test::RecorderPattern(0x3000, 1), "old"},
           {1, "NEW", 0, kKst, kStart + 0x3000, kStart + 0x4000, test::RecorderPattern(0x1000, 2), "new"}});
    const RetrievalListing listing = flow->ReadDirectory();
    ASSERT_EQ(listing.rows.size(), 2u) << listing.message;
    EXPECT_EQ(listing.message, "");
    // The listing puts the newest entry, index 1, first and shows each name with 01 added.
    EXPECT_EQ(listing.rows[0].index, 1);
    EXPECT_EQ(listing.rows[0].name, "NEW01");
    EXPECT_EQ(listing.rows[1].name, "OLD01");
    EXPECT_EQ(listing.rows[1].size, 0x3000u);
    ASSERT_TRUE(listing.usage.has_value());
    // Used space is 0x3000 + 0x1000 = 0x4000, the sum of both files.
    EXPECT_EQ(listing.usage->used, 0x4000u);
    EXPECT_EQ(listing.usage->used + listing.usage->free, listing.usage->capacity);
    // 1572864 bytes / 1048576 = 1.5 MB, shown with two decimals.
    EXPECT_EQ(UsageMbText(1572864), "1.50");

    // Only the second data reply from now on is spoiled, once; the re-read succeeds, so the report
    // gains a warning with one CRC error.
    spoilFrom = dataReplies + 2, spoilUntil = dataReplies + 3; // one block arrives damaged once
    RetrievalRequest r;
    r.index = 0;
    r.path = dir.Path("old.kst");
    const RetrievalOutcome out = flow->Retrieve(r);
    EXPECT_EQ(out.result, RetrievalOutcome::Result::Saved);
    EXPECT_EQ(out.report, "Data saved in file:\r" + r.path +
                              "\r\rWarning: Data re-read from instrument.\rRead retries: 0, CRC errors: 1");
    const Bytes got = test::ReadRecorderTestFile(r.path);
    // The saved file is a 784-byte header followed by the 0x3000 data bytes, unchanged.
    ASSERT_EQ(got.size(), 784u + 0x3000u);
    EXPECT_TRUE(std::equal(got.begin() + 784, got.end(), files[0].data.begin()));
}

TEST_F(DataRetrievalFlow, SplitThatGivesOnePartReportsOneFile)
{
    Start({{0, "RUN", 0, kKst, kStart, kStart + 0x800, test::RecorderPattern(0x800, 3), ""}});
    ASSERT_EQ(flow->ReadDirectory().rows.size(), 1u);
    RetrievalRequest r;
    r.index = 0;
    r.path = dir.Path("run.kst");
    r.split = true;
    // The 0x800-byte file is far below the 1 MB part size, so only one part is written under the
    // requested name and there is no _1 file.
    r.maxSizeMb = 1;
    const RetrievalOutcome out = flow->Retrieve(r);
    EXPECT_EQ(out.report, "Data saved in file:\r" + r.path);
    EXPECT_TRUE(std::filesystem::exists(r.path));
    EXPECT_FALSE(std::filesystem::exists(dir.Path("run_1.kst")));
}

// A transfer that keeps failing: the report names the counters, the hint and
// the kept part; the download resumes to the same bytes once the line is good.
TEST_F(DataRetrievalFlow, FailedTransferKeepsItsPartAndResumes)
{
    Start({{0, "RUN", 0, kKst, kStart, kStart + 0x6000, test::RecorderPattern(0x6000, 4), ""}});
    ASSERT_EQ(flow->ReadDirectory().rows.size(), 1u);
    // spoilUntil stays at 1 << 30, so every data reply from the third on is corrupt and the
    // transfer gives up.
    spoilFrom = dataReplies + 3; // every block from the third on
    RetrievalRequest r;
    r.index = 0;
    r.path = dir.Path("run.kst");
    const RetrievalOutcome failed = flow->Retrieve(r);
    EXPECT_EQ(failed.result, RetrievalOutcome::Result::Failed);
    EXPECT_EQ(failed.report.rfind(r.path + "\rRead data failed.\rRead retries: 0, CRC errors: 3"
                                           "\r\rPlease check the serial port connection.",
                                  0),
              0u)
        << failed.report;
    EXPECT_NE(failed.report.find("The data read so far are kept in " + r.path + " (" +
                                 std::to_string(failed.keptBytes) + " bytes)."),
              std::string::npos);
    // The kept part has more than the header but less than the full data, and resuming can go on
    // from it.
    EXPECT_TRUE(failed.resumable);
    EXPECT_GT(failed.keptBytes, 784u);
    EXPECT_LT(failed.keptBytes, 784u + 0x6000u);

    spoilFrom = 1 << 30;
    // With the line good again, Resume continues from the kept part and ends with the same bytes
    // as a clean download.
    const RetrievalOutcome resumed = flow->Resume(0, r.path, true);
    EXPECT_EQ(resumed.result, RetrievalOutcome::Result::Saved);
    EXPECT_EQ(resumed.report, "Data saved in file:\r" + r.path);
    const Bytes got = test::ReadRecorderTestFile(r.path);
    ASSERT_EQ(got.size(), 784u + 0x6000u);
    EXPECT_TRUE(std::equal(got.begin() + 784, got.end(), files[0].data.begin()));
}

TEST_F(DataRetrievalFlow, EmptyRecorderAndEmptyDumpRange)
{
    Start({});
    const RetrievalListing listing = flow->ReadDirectory();
    EXPECT_TRUE(listing.rows.empty());
    // An empty recorder still reports its usage, with zero bytes used.
    EXPECT_EQ(listing.message, "No files on recorder!");
    ASSERT_TRUE(listing.usage.has_value());
    EXPECT_EQ(listing.usage->used, 0u);
    // An offset past the recorder's end reads nothing, and says so.
    DumpRequest d;
    d.path = dir.Path("dump.kst");
    // 1e6 KB is past the recorder's end, so nothing is read and the dump fails with the not-read
    // text.
    d.offsetKb = 1e6;
    const RetrievalOutcome out = flow->Dump(d);
    EXPECT_EQ(out.result, RetrievalOutcome::Result::Failed);
    EXPECT_EQ(out.report.rfind("Unable to read data or\rcancelled by user.", 0), 0u);
}

} // namespace
} // namespace kestra::app
