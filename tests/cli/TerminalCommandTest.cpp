// `kestra terminal` on a pseudo-terminal as the user's screen and keyboard:
// a command file played against the simulated instrument and logged, raw
// keys with the dump, the quit keys, garbage from the instrument, a lost
// port, and commands piped in. The terminal's settings always come back.
#include "cli/TerminalCommand.h"
#include "sim/SimEngine.h"
#include "support/PtyPair.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace kestra::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Turns text into the byte vector that PtyPair::Write takes.
std::vector<std::uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// The identification a simulated instrument with default options gives, used to build the replies
// expected from the sim: port.
std::string Identification() { return sim::SimEngine(sim::SimOptions{}).Identity().Identification(); }

// A fresh folder for each process: the process id keeps parallel runs apart, and the wipe removes
// anything an earlier failed run left.
fs::path TempDir(const char* name)
{
    const fs::path dir = fs::temp_directory_path() / (std::string(name) + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string ReadFile(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The user's terminal: a pseudo-terminal in its usual cooked state; the test
// types on the master side and reads the screen there.
class UserTerminal
{
public:
    // Opens the slave without making it the controlling terminal and switches on the usual cooked
    // flags. It then stores what the driver actually accepted as cooked, so Restored compares
    // against the real settings and not the requested ones.
    UserTerminal()
    {
        fd = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY);
        termios t{};
        ::tcgetattr(fd, &t);
        t.c_iflag |= ICRNL | IXON;
        t.c_oflag |= OPOST | ONLCR;
        t.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
        ::tcsetattr(fd, TCSANOW, &t);
        ::tcgetattr(fd, &cooked);
    }
    ~UserTerminal() { ::close(fd); }

    // Reads the screen until it holds `text` or the time is up.
    bool WaitFor(const std::string& text, std::chrono::milliseconds limit = 10s)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (screen.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
            const auto got = pty.Read(4096, 50ms);
            screen.append(got.begin(), got.end());
        }
        return screen.find(text) != std::string::npos;
    }

    // The session runs once the keyboard is raw.
    bool WaitRaw()
    {
        // Polls every 10 ms until the settings differ from cooked. A false result after 10 s means
        // the session never changed the terminal.
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (Restored() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
        return !Restored();
    }

    bool Restored() const
    {
        // Only the input, output and local flags and the control characters are compared; c_cflag
        // and the line speeds are not.
        termios now{};
        ::tcgetattr(fd, &now);
        return now.c_iflag == cooked.c_iflag && now.c_oflag == cooked.c_oflag && now.c_lflag == cooked.c_lflag &&
               std::memcmp(now.c_cc, cooked.c_cc, sizeof now.c_cc) == 0;
    }

    test::PtyPair pty;
    int fd = -1;
    termios cooked{};
    std::string screen;
};

// Runs RunTerminal on a worker thread with the user terminal as both keyboard and screen. rc and
// err are written by that thread and may be read only after Join.
struct Session {
    explicit Session(UserTerminal& user) : user(user) {}
    UserTerminal& user;
    std::ostringstream err;
    int rc = -1;
    std::thread thread;

    void Start(const LinkOptions& link, const TerminalOptions& options, int in, int out)
    {
        // link and options are copied into the thread, so the caller's objects may go out of scope
        // first.
        thread = std::thread([this, link, options, in, out] { rc = RunTerminal(link, options, in, out, err); });
    }
    void Join()
    {
        if (thread.joinable()) thread.join();
    }
    // Destroying a joinable std::thread calls std::terminate, and joining a session that never
    // ends would hang, so Ctrl-] is sent before the join.
    ~Session()
    {
        // A failed check must not leave the session running.
        if (thread.joinable()) user.pty.Write(Bytes("\x1d"));
        Join();
    }
};

TEST(TerminalCommand, CommandFileIsPlayedAndLoggedThenCtrlBracketQuits)
{
    const fs::path dir = TempDir("kestra-terminal-cli-");
    {
        std::ofstream f(dir / "setup.txt", std::ios::binary);
        // Two commands, each ending in CR LF.
        f << "II\r\nID\r\n";
    }
    UserTerminal user;
    ASSERT_TRUE(user.pty.Valid());
    LinkOptions link;
    link.port = "sim:";
    TerminalOptions options;
    options.commands = (dir / "setup.txt").string();
    options.log = (dir / "session.log").string();
    Session run(user);
    run.Start(link, options, user.fd, user.fd);

    // The screen shows the reply bytes 0x02 and 0x00 as dots and each 0x06 as a pilcrow, as the
    // raw log below makes plain.
    const std::string reply = "..\u00b6\u00b6" + Identification() + "\u00b6\u00b6";
    EXPECT_TRUE(user.WaitFor(reply)) << user.screen;
    EXPECT_FALSE(user.Restored()); // raw while the session runs
    // 0x1d is Ctrl-].
    user.pty.Write(Bytes("\x1d"));
    run.Join();
    EXPECT_EQ(run.rc, kExitOk) << run.err.str();
    EXPECT_TRUE(user.Restored());
    EXPECT_NE(run.err.str().find("Ctrl-] or Ctrl-C quits"), std::string::npos);
    // The log holds only the instrument's raw bytes: the reply to both commands, with nothing of
    // the commands typed.
    const std::string expectedLog = std::string("\x02\x00\x06\x06", 4) + Identification() + "\x06\x06";
    EXPECT_EQ(ReadFile(dir / "session.log"), expectedLog);
    fs::remove_all(dir);
}

TEST(TerminalCommand, RawKeysWithTheDumpThenCtrlCQuits)
{
    UserTerminal user;
    LinkOptions link;
    link.port = "sim:";
    TerminalOptions options;
    options.hex = true;
    Session run(user);
    run.Start(link, options, user.fd, user.fd);
    // Keys must go in only after raw mode is on, because the cooked line discipline would hold
    // them until a newline.
    ASSERT_TRUE(user.WaitRaw());
    user.pty.Write(Bytes("II"));
    // With hex on, the same four bytes appear as a hex column padded by 39 spaces, then a
    // character column where each of them shows as a dot.
    EXPECT_TRUE(user.WaitFor(" 02 00 06 06" + std::string(39, ' ') + "....")) << user.screen;
    // 0x03 is Ctrl-C. It reaches the session as a key and ends it with kExitOk.
    user.pty.Write(Bytes("\x03"));
    run.Join();
    EXPECT_EQ(run.rc, kExitOk) << run.err.str();
    EXPECT_TRUE(user.Restored());
}

TEST(TerminalCommand, GarbageStaysOffTheTerminalAndALostPortEndsTheSession)
{
    UserTerminal user;
    test::PtyPair instrument;
    ASSERT_TRUE(instrument.Valid());
    LinkOptions link;
    // The port is the slave of a second pseudo-terminal; the test writes as the instrument on its
    // master side.
    link.port = instrument.SlavePath();
    Session run(user);
    run.Start(link, TerminalOptions{}, user.fd, user.fd);
    ASSERT_TRUE(user.WaitRaw());
    // Everything on the screen so far is banner, so only the bytes after this point are checked.
    const std::size_t bannerEnd = user.screen.size();
    std::vector<std::uint8_t> garbage;
    // Every byte value from 0 to 255, then 'Z' as an end marker to wait for.
    for (int i = 0; i < 256; ++i) garbage.push_back(static_cast<std::uint8_t>(i));
    garbage.push_back('Z');
    instrument.Write(garbage);
    ASSERT_TRUE(user.WaitFor("\u00ffZ")) << user.screen; // the last byte of the code page, then the marker
    // Only printable bytes and the listed layout controls may reach the screen. Every other
    // control byte from the instrument must be kept off it.
    for (std::size_t i = bannerEnd; i < user.screen.size(); ++i) {
        const auto c = static_cast<unsigned char>(user.screen[i]);
        EXPECT_TRUE(c >= 0x20 || c == '\r' || c == '\n' || c == '\t' || c == '\v' || c == '\f' || c == '\b')
            << "byte " << int(c) << " at " << i;
    }

    // Closing the master takes the port away from the running session. The session must then stop
    // with kExitFailure, report the port error and still give back the cooked settings.
    instrument.CloseMaster();
    run.Join();
    EXPECT_EQ(run.rc, kExitFailure);
    EXPECT_NE(run.err.str().find("Serial port communication error!\nCheck port number and baud rate."),
              std::string::npos)
        << run.err.str();
    EXPECT_TRUE(user.Restored());
}

TEST(TerminalCommand, PipedLinesAreCommandsAndAnUnwritableLogIsReported)
{
    // /dev/full opens but fails every write for lack of space, so the log opens and then fails on
    // its first write.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const fs::path dir = TempDir("kestra-terminal-pipe-");
    int in[2];
    ASSERT_EQ(::pipe(in), 0);
    // The write end is closed so that the session reads end of input after the two lines and stops
    // without a quit key.
    ASSERT_EQ(::write(in[1], "II\nID\n", 6), 6);
    ::close(in[1]);
    const int out = ::open((dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    LinkOptions link;
    link.port = "sim:";
    TerminalOptions options;
    options.log = "/dev/full";
    std::ostringstream err;
    // The session goes on without its log, and the exit says the log is short.
    EXPECT_EQ(RunTerminal(link, options, in[0], out, err), kExitFailure) << err.str();
    ::close(in[0]);
    ::close(out);
    // Plain-file output: the reply to II and ID is written as the screen would show it.
    EXPECT_EQ(ReadFile(dir / "out.txt"), "..\u00b6\u00b6" + Identification() + "\u00b6\u00b6\n");
    EXPECT_NE(err.str().find("Could not write the log file; logging has stopped:\n/dev/full"), std::string::npos)
        << err.str();
    fs::remove_all(dir);
}

TEST(TerminalCommand, MissingPortOrCommandFile)
{
    std::ostringstream err;
    // With no port the options are refused before the descriptors are used, so -1 is passed for
    // both.
    EXPECT_EQ(RunTerminal(LinkOptions{}, TerminalOptions{}, -1, -1, err), kExitUsage);
    EXPECT_NE(err.str().find("--port"), std::string::npos);
    LinkOptions link;
    link.port = "sim:";
    TerminalOptions options;
    options.commands = "/nonexistent/commands.txt";
    std::ostringstream err2;
    // A missing command file ends the run with kExitFailure, and the message names the path.
    EXPECT_EQ(RunTerminal(link, options, -1, -1, err2), kExitFailure);
    EXPECT_NE(err2.str().find("/nonexistent/commands.txt\nFile not found."), std::string::npos);
    // A log that cannot be opened: no session without it.
    TerminalOptions logged;
    logged.log = "/nonexistent/session.log";
    std::ostringstream err3;
    EXPECT_EQ(RunTerminal(link, logged, -1, -1, err3), kExitFailure);
    EXPECT_NE(err3.str().find("/nonexistent/session.log"), std::string::npos) << err3.str();
}

} // namespace
} // namespace kestra::cli
