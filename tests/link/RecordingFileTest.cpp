/*
 * Tests the recording file, which writes raw bytes and time-tagged log lines to a file opened
 * either to append or to create. CDevComm passes its OpenRecording, WriteRecording and
 * WriteLogLine calls to that file, which Recording() exposes. A fake clock decides when buffered
 * bytes are flushed, which Length only counts after a flush, and supplies the time in each tag,
 * local or UTC. A failing write or flush closes the file and keeps the system's reason in
 * ErrorText. It is driven to fail with a missing directory, /dev/full and a child process with a
 * file-size limit.
 */
#include "link/DevComm.h"
#include "link/RecordingFile.h"
#include "support/LinkFakeClock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace kestra {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode; a file that cannot be opened gives an empty string.
std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class Recording : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The directory name carries the process id, so two runs at once do not share it. TearDown
        // removes it with everything inside.
        dir = fs::temp_directory_path() / ("kestra-link-rec-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    test::LinkFakeClock clock;
};

TEST_F(Recording, LogLineWithoutAFileWritesNothingAndFails)
{
    CDevComm link(clock);
    EXPECT_FALSE(link.WriteLogLine("hello"));
    // With no file open, WriteLogLine fails but WriteRecording returns true.
    EXPECT_TRUE(link.WriteRecording(std::vector<std::uint8_t>{1, 2})); // nothing open: nothing to do
}

TEST_F(Recording, LogLineCarriesDateAndTruncatedHundredths)
{
    CDevComm link(clock);
    // 129 ms appears as ".12": hundredths are truncated, not rounded.
    clock.SetNow({2026, 3, 4, 9, 5, 7, 129});
    const fs::path file = dir / "a.kst";
    ASSERT_TRUE(link.OpenRecording(file.string(), false));
    EXPECT_EQ(link.Recording().FlushIntervalMs(), CRecordingFile::kRecordingFlushIntervalMs);
    ASSERT_TRUE(link.WriteRecording(std::vector<std::uint8_t>{0xA5, 0x10}));
    ASSERT_TRUE(link.WriteLogLine("Start"));
    link.SetUseUtc(true);
    link.Recording().SetDateFormatter([](const WallTime& t) { return std::to_string(t.day) + "." + std::to_string(t.month); });
    ASSERT_TRUE(link.WriteLogLine("UTC"));
    // SetUseUtc makes the log line ask the clock for UTC time. The custom formatter then prints
    // day.month as "4.3".
    EXPECT_TRUE(clock.LastNowWasUtc());
    ASSERT_TRUE(link.CloseRecording());

    EXPECT_EQ(ReadAll(file), std::string("\xA5\x10", 2) + "<03/04/2026 09:05:07.12> Start\r\n" +
                                 "<4.3 09:05:07.12> UTC\r\n");
}

TEST_F(Recording, AppendKeepsWhatIsThereAndCreateEmptiesIt)
{
    const fs::path file = dir / "b.kst";
    std::ofstream(file) << "old";
    CRecordingFile rec(clock);
    ASSERT_TRUE(rec.Open(file.string(), true));
    // Appending starts with the length of what is already there: the 3 bytes of "old".
    EXPECT_EQ(rec.Length(), 3);
    ASSERT_TRUE(rec.Write(std::vector<std::uint8_t>{'+'}));
    ASSERT_TRUE(rec.Close());
    EXPECT_EQ(ReadAll(file), "old+");

    ASSERT_TRUE(rec.Open(file.string(), false));
    ASSERT_TRUE(rec.Close());
    EXPECT_EQ(ReadAll(file), "");
}

TEST_F(Recording, LengthFollowsTheFlushInterval)
{
    const fs::path file = dir / "c.kst";
    CRecordingFile rec(clock);
    ASSERT_TRUE(rec.Open(file.string(), false));
    const std::vector<std::uint8_t> chunk(100, 0x55);
    ASSERT_TRUE(rec.Write(chunk));
    // Length counts flushed bytes only. The first 100 bytes stay buffered until a write comes
    // after the flush interval, which brings the length to 200.
    EXPECT_EQ(rec.Length(), 0); // not flushed yet
    clock.Advance(CRecordingFile::kRecordingFlushIntervalMs + 1);
    ASSERT_TRUE(rec.Write(chunk));
    EXPECT_EQ(rec.Length(), 200);
}

TEST_F(Recording, UnopenableFileLeavesItClosedWithTheReason)
{
    CRecordingFile rec(clock);
    EXPECT_FALSE(rec.Open((dir / "no-such-dir" / "x.kst").string(), false));
    EXPECT_FALSE(rec.IsOpen());
    EXPECT_NE(rec.ErrorText().find(std::error_code(ENOENT, std::generic_category()).message()), std::string::npos);
}

TEST_F(Recording, DiskFullClosesTheFileAndReportsIt)
{
    CDevComm link(clock);
    ASSERT_TRUE(link.OpenRecording("/dev/full", false));
    const std::vector<std::uint8_t> chunk(64, 0xA5);
    // The first write may only fill the buffer, so its result is not checked.
    link.WriteRecording(chunk); // may sit in the buffer
    clock.Advance(CRecordingFile::kRecordingFlushIntervalMs + 1);
    // /dev/full rejects writes with ENOSPC, which reaches the caller once the interval forces a
    // flush.
    EXPECT_FALSE(link.WriteRecording(chunk)); // the flush meets the full disk
    EXPECT_FALSE(link.Recording().IsOpen());
    EXPECT_NE(link.Recording().ErrorText().find(std::error_code(ENOSPC, std::generic_category()).message()),
              std::string::npos)
        << link.Recording().ErrorText();
    // Later writes do nothing until the file is opened again.
    EXPECT_TRUE(link.WriteRecording(chunk));
    EXPECT_FALSE(link.WriteLogLine("after"));
}

// A file the process may not extend: the size limit in a child of its own.
TEST_F(Recording, AFileThatCannotGrowClosesOnTheFailingWrite)
{
    const fs::path file = dir / "limited.kst";
    // Forked so the file-size limit and the ignored signal apply only to the child, not to the
    // test process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
        // child.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        CRecordingFile rec(clock);
        if (!rec.Open(file.string(), false)) ::_exit(2);
        const std::vector<std::uint8_t> chunk(1000, 0x5A);
        bool failed = false;
        for (int i = 0; i < 20 && !failed; ++i) {
            // Each write follows a full interval, so every 1000-byte chunk is flushed at once. The
            // fifth would pass the 4096-byte limit, and 20 tries bound the loop.
            clock.Advance(CRecordingFile::kRecordingFlushIntervalMs + 1);
            failed = !rec.Write(chunk);
        }
        // _exit reports the outcome as the exit code and skips the test framework's teardown in
        // the child. The code is 0 only if a write failed, the file closed and the EFBIG text was
        // kept.
        const bool reported = rec.ErrorText().find(std::error_code(EFBIG, std::generic_category()).message()) !=
                              std::string::npos;
        ::_exit(failed && !rec.IsOpen() && reported ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_LE(fs::file_size(file), 4096u);
}

TEST(RecordingTimeTag, TableOfTimes)
{
    struct Case {
        WallTime t;
        const char* tag;
    } cases[] = {
        {{2026, 1, 2, 0, 0, 0, 0}, "<01/02/2026 00:00:00.00> "},
        {{2026, 12, 31, 23, 59, 59, 999}, "<12/31/2026 23:59:59.99> "},
        {{1999, 7, 9, 9, 5, 7, 9}, "<07/09/1999 09:05:07.00> "},
    };
    // The default date is month/day/year. Milliseconds are cut to hundredths: 999 becomes .99 and
    // 9 becomes .00.
    for (const Case& c : cases) EXPECT_EQ(CRecordingFile::FormatTimeTag(c.t, &CRecordingFile::DefaultDate), c.tag);
}

} // namespace
} // namespace kestra
