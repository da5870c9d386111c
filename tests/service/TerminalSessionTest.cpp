// The terminal session on a port: a command file played against the
// simulated instrument with the log compared, a log that stops taking bytes,
// and a port that goes away under the reader.
#include "service/CommandFile.h"
#include "service/TerminalSession.h"
#include "service/TerminalText.h"
#include "service/TerminalTexts.h"

#include "link/ZorvComm.h"
#include "sim/SimEngine.h"
#include "sim/SimMemoryHost.h"
#include "support/PtyPair.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace kestra {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The reader callback and the test thread both reach bytes, so every access takes the mutex.
struct Received {
    std::mutex mutex;
    std::vector<std::uint8_t> bytes;

    std::size_t Size()
    {
        std::lock_guard lock(mutex);
        return bytes.size();
    }
    // Polls every 10 ms until n bytes arrive or the limit passes, then reports whether n was
    // reached. A silent port fails the test instead of hanging it.
    bool WaitFor(std::size_t n, std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (Size() < n && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
        return Size() >= n;
    }
};

std::vector<std::uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// The process id keeps parallel runs apart. Anything left from an earlier run is removed before
// the directory is made.
fs::path TempDir(const char* name)
{
    const fs::path dir = fs::temp_directory_path() / (std::string(name) + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::vector<std::uint8_t> ReadFile(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A name containing ".txt" gives Lines in either mode, even when more follows, as in "a.txt.bak".
// Other names give Raw when the flag is true and FirstLine when it is false. A bare ".txt" also
// gives FirstLine.
TEST(CommandFileKind, ByNameAndMode)
{
    using K = CCommandFilePlayer::Kind;
    EXPECT_EQ(CCommandFilePlayer::KindOf("/x/setup.txt", false), K::Lines);
    EXPECT_EQ(CCommandFilePlayer::KindOf("/x/setup.txt", true), K::Lines);
    EXPECT_EQ(CCommandFilePlayer::KindOf("/x/a.txt.bak", true), K::Lines);
    EXPECT_EQ(CCommandFilePlayer::KindOf(".txt", false), K::FirstLine); // only at the start
    EXPECT_EQ(CCommandFilePlayer::KindOf("/x/setup.pdc", true), K::Raw);
    EXPECT_EQ(CCommandFilePlayer::KindOf("/x/setup.pdc", false), K::FirstLine);
}

TEST(TerminalSession, CommandFilePlayedAgainstTheSimulatedInstrumentIsLogged)
{
    // Lets the "sim:" name at 348 open the simulated instrument instead of a device.
    sim::InstallSimulatedPortFactory();
    const fs::path dir = TempDir("kestra-terminal-session-");
    {
        std::ofstream f(dir / "commands.txt", std::ios::binary);
        // The second line ends in a bare LF, but the player still sends it as "ID\r\n".
        f << "II\r\nID\n";
    }
    CZorvComm link;
    ASSERT_TRUE(link.Open("sim:"));
    CTerminalSession session(link);
    Received got;
    // Start takes three callbacks: received bytes, a log failure with its path, and a lost port.
    // Empty ones are left unset.
    ASSERT_TRUE(session.Start({[&got](ByteSpan b) {
                                   std::lock_guard lock(got.mutex);
                                   got.bytes.insert(got.bytes.end(), b.begin(), b.end());
                               },
                               {}, {}}));
    ASSERT_TRUE(session.StartLog((dir / "session.log").string()));
    EXPECT_TRUE(session.Logging());

    CCommandFilePlayer player;
    ASSERT_TRUE(player.Open((dir / "commands.txt").string(), false));
    std::vector<std::string> sent;
    for (CommandStep step; player.Next(step);) {
        ASSERT_TRUE(step.commandText);
        EXPECT_EQ(step.waitAfterMs, terminal::LineFileGapMs);
        sent.push_back(step.text);
        // The flag is false here, so the text is not parsed as hex the way "4d 43" is at 401.
        EXPECT_TRUE(session.Send(CommandTextBytes(step.text, false)));
        std::this_thread::sleep_for(std::chrono::milliseconds(step.waitAfterMs));
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"II\r\n", "ID\r\n"}));

    // Command mode (2) and its acknowledge, then the identification.
    std::vector<std::uint8_t> expected = {0x02, 0x00, 0x06, 0x06};
    // A fresh engine with default options supplies the identification, so the expected bytes
    // follow the simulator instead of a copied string.
    const std::string id = sim::SimEngine(sim::SimOptions{}).Identity().Identification();
    expected.insert(expected.end(), id.begin(), id.end());
    expected.insert(expected.end(), {0x06, 0x06});
    EXPECT_TRUE(got.WaitFor(expected.size(), 5s));
    EXPECT_TRUE(session.Stop(terminal::StopWaitMs));
    EXPECT_FALSE(session.Logging()); // the reader closes the log when it ends
    {
        std::lock_guard lock(got.mutex);
        EXPECT_EQ(got.bytes, expected);
    }
    // The log must hold exactly what the callback saw, byte for byte.
    EXPECT_EQ(ReadFile(dir / "session.log"), expected);
    link.Close();
    fs::remove_all(dir);
}

TEST(TerminalSession, FirstLineOrRawBytesByTheFileAndMode)
{
    const fs::path dir = TempDir("kestra-terminal-cmdfile-");
    {
        std::ofstream f(dir / "commands.pdc", std::ios::binary);
        f << "4d 43\r\nID\r\n";
    }
    CCommandFilePlayer player;
    CommandStep step;
    // With the flag false, a .pdc file yields one step: its first line without the CRLF, as
    // command text.
    ASSERT_TRUE(player.Open((dir / "commands.pdc").string(), false));
    ASSERT_TRUE(player.Next(step));
    EXPECT_TRUE(step.commandText);
    EXPECT_EQ(step.text, "4d 43");
    EXPECT_EQ(CommandTextBytes(step.text, true), (std::vector<std::uint8_t>{0x4D, 0x43}));
    EXPECT_FALSE(player.Next(step));

    // With the flag true, the raw chunks joined together must rebuild the whole file, line ends
    // included.
    ASSERT_TRUE(player.Open((dir / "commands.pdc").string(), true));
    std::vector<std::uint8_t> raw;
    while (player.Next(step)) {
        EXPECT_FALSE(step.commandText);
        raw.insert(raw.end(), step.raw.begin(), step.raw.end());
    }
    EXPECT_EQ(raw, ReadFile(dir / "commands.pdc"));
    EXPECT_FALSE(player.Open((dir / "missing.txt").string(), false));
    fs::remove_all(dir);
}

// Every write to /dev/full fails. The test skips where that device is absent.
TEST(TerminalSession, ALogThatStopsTakingBytesEndsLoggingNotTheSession)
{
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    test::PtyPair line;
    ASSERT_TRUE(line.Valid());
    CZorvComm link;
    ASSERT_TRUE(link.Open(line.SlavePath()));
    CTerminalSession session(link);
    Received got;
    std::atomic<int> failures{0};
    std::string failedPath;
    ASSERT_TRUE(session.Start({[&got](ByteSpan b) {
                                   std::lock_guard lock(got.mutex);
                                   got.bytes.insert(got.bytes.end(), b.begin(), b.end());
                               },
                               [&](const std::string& path) {
                                   failedPath = path;
                                   ++failures;
                               },
                               {}}));
    ASSERT_TRUE(session.StartLog("/dev/full"));
    line.Write(Bytes("one"));
    ASSERT_TRUE(got.WaitFor(3, 5s));
    line.Write(Bytes("two"));
    EXPECT_TRUE(got.WaitFor(6, 5s)); // still reading
    // The log failure is reported once with its path and logging stops, yet "two" still arrives.
    EXPECT_EQ(failures.load(), 1);
    EXPECT_EQ(failedPath, "/dev/full");
    EXPECT_FALSE(session.Logging());
    EXPECT_TRUE(session.Stop(terminal::StopWaitMs));
}

// A line that stays quiet and refuses every write. The reader's first
// time-out is held inside the port's failure handling until the test has
// made a write fail: the shared error slot then holds the write's error
// when the reader judges its read.
class QuietLineRefusingWrites final : public ISerialTransport
{
public:
    // Shared by the reader thread and the test thread. changed wakes either side when a flag
    // moves.
    std::mutex mutex;
    std::condition_variable changed;
    bool readerFailed = false, writeFailed = false;
    // Recorded by WaitReadable, so that ClearLineErrors holds only the reader and not the test's
    // sending thread.
    std::thread::id reader;

    SerialStatus Configure(const LineSettings&) override { return {}; }
    SerialStatus Read(MutableByteSpan, const ReadTimeouts&, std::size_t& got) override
    {
        got = 0;
        return {};
    }
    SerialStatus Write(ByteSpan, const WriteTimeouts&, std::size_t& written) override
    {
        written = 0;
        return SerialStatus::Failure(SerialErrorCode::IoError, "write failed");
    }
    // Always reports "not readable" after 5 ms, so every reader round ends in a time-out.
    SerialStatus WaitReadable(std::uint32_t, bool& ready) override
    {
        {
            std::lock_guard lock(mutex);
            reader = std::this_thread::get_id();
        }
        std::this_thread::sleep_for(5ms);
        ready = false;
        return {};
    }
    SerialStatus QueuedInput(std::size_t& count) override
    {
        count = 0;
        return {};
    }
    SerialStatus LineBreak(std::uint32_t) override { return {}; }
    SerialStatus PurgeRx() override { return {}; }
    SerialStatus PurgeTx() override { return {}; }
    SerialStatus SetDtr(bool) override { return {}; }
    // Only the reader's first call blocks. It announces readerFailed, then waits up to 5 s for
    // writeFailed. Later calls, and calls from any other thread, return at once.
    std::uint32_t ClearLineErrors() override
    {
        std::unique_lock lock(mutex);
        if (std::this_thread::get_id() != reader || readerFailed) return 0;
        readerFailed = true;
        changed.notify_all();
        changed.wait_for(lock, 5s, [this] { return writeFailed; });
        return 0;
    }
    SerialStatus Close() override { return {}; }
};

TEST(TerminalSession, AFailedWriteIsNotALostPort)
{
    auto owned = std::make_unique<QuietLineRefusingWrites>();
    // The reference is taken before the move, because owned is empty once the transport owns the
    // object.
    QuietLineRefusingWrites& line = *owned;
    CZorvComm link;
    ASSERT_TRUE(link.OpenTransport("quiet", std::move(owned)));
    CTerminalSession session(link);
    std::atomic<bool> lost{false};
    ASSERT_TRUE(session.Start({{}, {}, [&lost] { lost = true; }}));
    {
        std::unique_lock lock(line.mutex);
        // Waits until the reader sits inside its failure handling. Only then does the test make a
        // write fail.
        ASSERT_TRUE(line.changed.wait_for(lock, 5s, [&] { return line.readerFailed; }));
    }
    EXPECT_FALSE(session.Send(Bytes("MC")));
    {
        std::lock_guard lock(line.mutex);
        line.writeFailed = true;
    }
    line.changed.notify_all();
    // After release, the reader judges its time-out while the error slot holds the write's
    // failure. None of that may count as a lost port.
    std::this_thread::sleep_for(200ms); // the reader's next rounds
    EXPECT_FALSE(lost.load());
    EXPECT_FALSE(session.Lost());
    EXPECT_TRUE(session.Running());
    EXPECT_TRUE(session.Stop(terminal::StopWaitMs));
}

TEST(TerminalSession, ALostPortEndsTheReaderAndSaysSo)
{
    test::PtyPair line;
    ASSERT_TRUE(line.Valid());
    CZorvComm link;
    ASSERT_TRUE(link.Open(line.SlavePath()));
    CTerminalSession session(link);
    std::atomic<bool> lost{false};
    ASSERT_TRUE(session.Start({{}, {}, [&lost] { lost = true; }}));
    // Closing the master end makes the slave port vanish under the reader.
    line.CloseMaster();
    // The loss callback comes from the reader thread, so the test polls it for up to 5 s.
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (!lost && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(lost);
    EXPECT_TRUE(session.Lost());
    // Closes the link after a loss. Sending is refused afterwards.
    session.EndAfterLoss();
    EXPECT_FALSE(link.IsOpen());
    EXPECT_FALSE(session.Send(Bytes("MC")));
}

} // namespace
} // namespace kestra
