/*
 * Runs the terminal subcommand. It opens the instrument link and starts a CTerminalSession whose
 * reader thread shows received bytes through CScreen, then loops polling standard input in steps
 * of at most kPollMs. From a terminal, keys are sent raw: Ctrl-B sends a break, and Ctrl-] or
 * Ctrl-C quits. Piped input is split into lines and sent with gaps, after any command file steps.
 * The loop ends on quit, a caught signal, port loss, or silence after the piped input ends. The
 * session is then stopped, the link closed and the terminal settings restored before the exit code
 * is chosen.
 */
#include "cli/TerminalCommand.h"
#include "cli/CliDurations.h"

#include "cli/CliLink.h"
#include "link/ZorvComm.h"
#include "service/CommandFile.h"
#include "service/TerminalSession.h"
#include "service/TerminalText.h"
#include "service/TerminalTexts.h"
#include "sim/SimMemoryHost.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace kestra::cli {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kBreakKey = 0x02;     // Ctrl-B
constexpr std::uint8_t kInterruptKey = 0x03; // Ctrl-C
constexpr std::uint8_t kQuitKey = 0x1D;      // Ctrl-]
// Bounds every wait, so the loop checks signals, port loss and paced steps at least this often.
constexpr int kPollMs = 50;
constexpr const char* kSentColour = "\033[34m";
constexpr const char* kPlainColour = "\033[0m";
constexpr const char* kCommand = "kestra terminal: ";

// Written only by the signal handler and read by the main loop.
std::atomic<int> g_signal{0};
extern "C" void OnTerminalSignal(int signo) { g_signal = signo; }

// Raw keys while the session runs; the saved settings come back on every way out.
class RawInput
{
public:
    explicit RawInput(int fd) : fd_(fd)
    {
        // If the input is not a terminal or its settings cannot be read, active_ stays false and
        // Restore does nothing.
        if (::isatty(fd) == 0 || ::tcgetattr(fd, &saved_) != 0) return;
        termios raw = saved_;
        raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP | BRKINT);
        // With ISIG and IXON cleared, Ctrl-C and the other control keys reach read as plain bytes
        // instead of raising signals or pausing output.
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
        // Each read returns as soon as one byte is available, with no timer.
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        active_ = ::tcsetattr(fd, TCSANOW, &raw) == 0;
    }
    ~RawInput() { Restore(); }
    RawInput(const RawInput&) = delete;
    RawInput& operator=(const RawInput&) = delete;

    void Restore()
    {
        if (active_) ::tcsetattr(fd_, TCSANOW, &saved_);
        // Clearing the flag makes the destructor's call harmless after the explicit Restore at the
        // end of the session.
        active_ = false;
    }

private:
    int fd_;
    termios saved_{};
    bool active_ = false;
};

// Ctrl-C from outside, a hang-up or a termination end the session in order.
class SignalGuard
{
public:
    SignalGuard()
    {
        g_signal = 0;
        // Because sa_flags stays zero, an interrupted read returns EINTR; the loop retries it and
        // then sees g_signal on its next check.
        struct sigaction sa{};
        sa.sa_handler = OnTerminalSignal;
        sigemptyset(&sa.sa_mask);
        // Each previous handler is saved by index so the destructor can put it back.
        for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &sa, &previous_[i]);
    }
    ~SignalGuard()
    {
        for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &previous_[i], nullptr);
    }
    SignalGuard(const SignalGuard&) = delete;
    SignalGuard& operator=(const SignalGuard&) = delete;

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction previous_[std::size(kSignals)]{};
};

void WriteAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        // Partial writes are continued and EINTR is retried. EAGAIN waits up to kPollMs for the
        // descriptor to become writable. Any other result stops writing.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, kPollMs);
        } else {
            return; // the screen is gone; the session still ends in order
        }
    }
}

// The screen: the reader thread and the keys both write to it.
class CScreen
{
public:
    // Colour is used only on a terminal and only when NO_COLOR is unset.
    CScreen(int fd, bool hex) : fd_(fd), tty_(::isatty(fd) != 0), colour_(tty_ && std::getenv("NO_COLOR") == nullptr)
    {
        renderer_.SetBinaryMode(hex);
    }

    void Show(ByteSpan bytes, TerminalColour colour)
    {
        // The lock keeps the renderer state and openLine_ consistent between the reader thread and
        // the key path.
        std::lock_guard lock(mutex_);
        const TerminalUpdate u = renderer_.Render(bytes, colour);
        std::string out;
        // A dump line is rewritten from its start; a text character is rubbed out.
        if (u.erase > 0 && renderer_.BinaryMode()) out += '\r';
        else
            for (std::size_t i = 0; i < u.erase; ++i) out += "\b \b";
        for (const TerminalPiece& p : u.pieces) {
            std::string text;
            for (char c : p.text) {
                // On a terminal, each newline is written as "\r\n".
                if (c == '\n' && tty_) text += '\r';
                text += c;
            }
            if (colour_ && p.colour == TerminalColour::Sent) out += kSentColour + text + kPlainColour;
            else out += text;
        }
        // Remembers whether the cursor is mid-line so EndLine adds a newline only when one is
        // needed. Empty output leaves this flag as it was.
        if (!out.empty()) openLine_ = out.back() != '\n';
        WriteAll(fd_, out);
    }

    // Leaves the cursor on a fresh line.
    void EndLine()
    {
        std::lock_guard lock(mutex_);
        if (openLine_) WriteAll(fd_, tty_ ? "\r\n" : "\n");
        openLine_ = false;
    }

private:
    std::mutex mutex_;
    int fd_;
    bool tty_;
    bool colour_;
    bool openLine_ = false;
    CTerminalRenderer renderer_;
};

} // namespace

int RunTerminal(const LinkOptions& linkOptions, const TerminalOptions& options, int inFd, int outFd,
                std::ostream& err)
{
    CZorvComm link;
    app::CInstrumentSession instrument(link);
    CTerminalProgress progress(err);
    // With no port named, OpenSessionPort's result is returned before any command file is opened.
    if (linkOptions.port.empty()) return OpenSessionPort(instrument, linkOptions, progress, err, "terminal");
    CCommandFilePlayer player;
    // The command file is checked before the port is opened, so a missing file fails without
    // touching the line.
    if (!options.commands.empty() && !player.Open(options.commands, options.hex)) {
        err << kCommand << ForTerminal(options.commands + "\r" + terminal::FileNotFound) << '\n';
        return kExitFailure;
    }
    // As in the window: a line that refuses its settings keeps its former ones.
    if (int rc = OpenSessionPort(instrument, linkOptions, progress, err, "terminal"); rc != kExitOk) return rc;
    const std::uint32_t readMs = instrument.Options().readTimeoutMs;

    CScreen screen(outFd, options.hex);
    CTerminalSession session(link);
    std::atomic<bool> lost{false};
    std::atomic<bool> logFailed{false};
    // Stored as the clock's tick count so it fits in an atomic. The reader callback updates it,
    // and the loop rebuilds a time point from it.
    std::atomic<Clock::rep> lastReceived{Clock::now().time_since_epoch().count()};
    CTerminalSession::Events events;
    // These callbacks run on the session's reader thread, which is why the flags are atomics and
    // CScreen locks.
    events.received = [&](ByteSpan bytes) {
        lastReceived = Clock::now().time_since_epoch().count();
        screen.Show(bytes, TerminalColour::Received);
    };
    events.logFailed = [&logFailed](const std::string&) { logFailed = true; };
    events.portLost = [&lost] { lost = true; };
    session.Start(std::move(events));
    // A session asked to keep a log does not run without one.
    if (!options.log.empty() && !session.StartLog(options.log)) {
        err << kCommand << terminal::FailedToOpenFile << ' ' << options.log << '\n';
        session.Stop(terminal::StopWaitMs);
        link.Close();
        return kExitFailure;
    }

    const bool interactive = ::isatty(inFd) != 0;
    RawInput raw(inFd);
    SignalGuard signals;
    if (interactive)
        err << "Terminal on " << linkOptions.port << " at " << link.BaudRate()
            << " bps: keys go to the instrument; Ctrl-B sends a break, Ctrl-] or Ctrl-C quits.\r\n"
            << std::flush;

    auto sendText = [&](const std::string& text) {
        const std::vector<std::uint8_t> bytes = CommandTextBytes(text, options.hexCommands);
        session.Send(bytes);
        if (options.echo) screen.Show(bytes, TerminalColour::Sent);
    };

    const auto linger = std::chrono::milliseconds(readMs);
    Clock::time_point nextStep = Clock::now();
    std::deque<std::string> lines; // from a standard input that is not a terminal
    std::string partial;
    bool inputEnded = false;
    bool quit = false;
    bool logReported = false;
    while (!quit && g_signal == 0 && !lost) {
        if (logFailed && !logReported) {
            logReported = true;
            err << kCommand << ForTerminal(terminal::LogWriteFailed + options.log) << "\r\n" << std::flush;
        }
        const Clock::time_point now = Clock::now();
        if (now >= nextStep) {
            CommandStep step;
            // Command file steps come before piped lines. Each step sets its own wait, and a wait
            // of zero sends the next step on the next pass without reading input.
            if (player.Playing() && player.Next(step)) {
                if (step.commandText) sendText(step.text);
                else session.Send(step.raw);
                nextStep = now + std::chrono::milliseconds(step.waitAfterMs);
                continue;
            }
            if (!lines.empty()) {
                sendText(lines.front() + "\r\n");
                lines.pop_front();
                // Piped lines go out one per LineFileGapMs, each with "\r\n" appended.
                nextStep = now + std::chrono::milliseconds(terminal::LineFileGapMs);
                continue;
            }
            // Piped commands all sent: end once the instrument has been quiet a while.
            const Clock::time_point heard{Clock::duration(lastReceived.load())};
            // For example, with readMs at 1000, a last reply at 5.0 s and the last gap ending at
            // 4.2 s, the loop ends once the time reaches 6.0 s.
            if (!interactive && inputEnded && now - std::max(heard, nextStep) >= linger) break;
        }

        pollfd p{inFd, POLLIN, 0};
        // Once input has ended, polling no descriptors only sleeps, so pacing and the quiet check
        // go on without reading again.
        const int ready = inputEnded ? ::poll(nullptr, 0, kPollMs) : ::poll(&p, 1, kPollMs);
        if (ready <= 0 || inputEnded) continue;
        std::uint8_t buf[256];
        const ssize_t n = ::read(inFd, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // End of input or a read error: a terminal quits, while piped input keeps any unfinished
        // last line and lets the queued lines drain.
        if (n <= 0) {
            inputEnded = true;
            if (interactive) quit = true; // the terminal hung up
            if (!partial.empty()) lines.push_back(partial);
            partial.clear();
            continue;
        }
        if (!interactive) {
            for (ssize_t i = 0; i < n; ++i) {
                if (buf[i] != '\n') {
                    partial += static_cast<char>(buf[i]);
                    continue;
                }
                // Lines ending in "\r\n" lose the "\r", so every line is sent with exactly one
                // "\r\n".
                if (!partial.empty() && partial.back() == '\r') partial.pop_back();
                lines.push_back(partial);
                partial.clear();
            }
            continue;
        }
        std::vector<std::uint8_t> keys;
        for (ssize_t i = 0; i < n && !quit; ++i) {
            const std::uint8_t k = buf[i];
            if (k == kQuitKey || k == kInterruptKey) {
                quit = true;
            } else if (k == kBreakKey) {
                // Keys typed before the break are sent first, so the instrument sees them in the
                // order typed.
                session.Send(keys);
                keys.clear();
                if (!session.SendBreak()) err << kCommand << ForTerminal(terminal::PortError) << "\r\n" << std::flush;
            } else {
                keys.push_back(k);
            }
        }
        // A quit key stops the scan, but keys read before it in the same buffer are still sent.
        session.Send(keys);
        if (options.echo && !keys.empty()) screen.Show(keys, TerminalColour::Sent);
    }

    const int signo = g_signal;
    // After a lost port the session is ended with EndAfterLoss rather than Stop.
    if (lost) session.EndAfterLoss();
    else session.Stop(terminal::StopWaitMs);
    link.Close();
    raw.Restore();
    screen.EndLine();
    if (lost) {
        err << kCommand << ForTerminal(terminal::PortError) << '\n';
        return kExitFailure;
    }
    // Even a completed session fails if the log could not be written in full. The message is
    // printed here only if the loop did not already report it.
    if (logFailed) { // the log is short: the session did not do all it was asked
        if (!logReported) err << kCommand << ForTerminal(terminal::LogWriteFailed + options.log) << '\n';
        return kExitFailure;
    }
    // A caught signal gives 128 plus its number, for example 130 for SIGINT and 143 for SIGTERM.
    return signo != 0 ? 128 + signo : kExitOk;
}

void RegisterTerminalCommand(CLI::App& app, LinkOptions& link, int& exitCode)
{
    // The options live in a shared pointer owned by the callback. The link options are captured by
    // reference, so they must outlive parsing.
    auto options = std::make_shared<TerminalOptions>();
    CLI::App* cmd = app.add_subcommand(
        "terminal", "Talk to the instrument directly: keys go to it, its replies are shown (Ctrl-B break, "
                    "Ctrl-] or Ctrl-C quits); without a terminal, standard input's lines are sent as commands");
    cmd->add_flag("--hex", options->hex, "Show the replies as a hex dump (a command file that is not .txt is sent raw)");
    cmd->add_flag("--echo", options->echo, "Show what is sent");
    cmd->add_flag("--hex-commands", options->hexCommands, "Read command lines as hex byte values (\"4d 43\")");
    cmd->add_option("--log", options->log, "Write every received byte to FILE");
    cmd->add_option("--commands", options->commands,
                    "Send FILE first: a .txt file line by line, else its first line");
    cmd->callback([&link, &exitCode, options] {
        exitCode = RunTerminal(link, *options, STDIN_FILENO, STDOUT_FILENO, std::cerr);
    });
}

} // namespace kestra::cli
