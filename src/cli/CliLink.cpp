/*
 * Shared steps for the command-line tool's instrument commands: a terminal progress port, opening
 * a port and making contact through an instrument session, and text and time conversions.
 * CTerminalProgress installs a SIGINT handler that only sets an atomic flag; TakeCancelPress reads
 * that flag and clears it, and the destructor restores the earlier handler. OpenSessionPort
 * connects the session's link to that progress port and applies the options. ConnectSession and
 * EnterCommandMode both call it first and return its code unchanged when it is not kExitOk. Every
 * failure is printed as "kestra COMMAND: reason" through Refuse.
 */
#include "cli/CliLink.h"
#include "cli/CliDurations.h"

#include "app/AppTexts.h"
#include "formats/SystemTimeClock.h"

#include "link/ZorvCommErrors.h"
#include "sim/SimMemoryHost.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace kestra::cli {

namespace {

// Set from the signal handler and read on the main path, so it is atomic. One flag serves every
// CTerminalProgress in the process.
std::atomic<bool> g_interrupted{false};

// A deployment is ended by its own command, which says what it stops.
constexpr const char* kNotStoppedHint = "Stop the deployment first (kestra deploy-stop).";

// Does nothing but set the flag. The press is noticed only when TakeCancelPress is next polled.
extern "C" void OnInterrupt(int) { g_interrupted = true; }

} // namespace

CTerminalProgress::CTerminalProgress(std::ostream& err) : err_(err), terminal_(isatty(STDERR_FILENO) != 0)
{
    // Clears a press left over from an earlier progress object before this one starts listening.
    g_interrupted = false;
    previousHandler_ = std::signal(SIGINT, OnInterrupt);
}

CTerminalProgress::~CTerminalProgress()
{
    Close();
    // Puts back the handler that was in place before. If installing ours failed (SIG_ERR), the
    // default action is restored instead.
    std::signal(SIGINT, previousHandler_ == SIG_ERR ? SIG_DFL : previousHandler_);
}

void CTerminalProgress::Close()
{
    // A status line from SetStatus has no line feed of its own, so ending it here keeps later
    // output off that line.
    if (lineOpen_) err_ << '\n';
    lineOpen_ = false;
    shown_ = false;
}

void CTerminalProgress::SetStatus(const std::string& text)
{
    if (!terminal_) return;
    std::string line = ForTerminal(text);
    for (char& c : line)
        if (c == '\n') c = ' ';
    // The carriage return plus erase-to-end-of-line redraws the single status line in place.
    // ForTerminal has already turned CRs into LFs, so every line break in the text ends up as a
    // space.
    err_ << "\r\033[K" << line << std::flush;
    lineOpen_ = true;
}

// Reports a press at most once: exchange returns whether Ctrl-C came since the last call and
// resets the flag in the same step.
bool CTerminalProgress::TakeCancelPress() { return g_interrupted.exchange(false); }

void CTerminalProgress::Message(const std::string& text)
{
    Close();
    err_ << ForTerminal(text) << '\n';
}

bool CTerminalProgress::Ask(const std::string& question)
{
    // Ctrl-C is the user's answer to the cancel question.
    if (question == CommText::CancelQuestion) return true;
    // Without an interactive stdin and stderr nobody can answer, so the question is answered No.
    Close();
    if (!terminal_ || isatty(STDIN_FILENO) == 0) return false;
    err_ << ForTerminal(question) << " [y/N] " << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) return false;
    // Only an answer starting with y or Y counts as yes. An empty line, end of input or anything
    // else is No.
    return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

app::SessionOptions SessionOptionsFor(const LinkOptions& options)
{
    app::SessionOptions o;
    o.port = options.port;
    // Zero means the option was not given. In that case the protocol's default rate and the
    // default command timeout are used, and the read timeout always equals the command timeout.
    o.baud = options.baud > 0 ? static_cast<std::int32_t>(options.baud) : protocol::kDefaultBaud;
    o.commandTimeoutMs = options.timeoutSeconds > 0 ? TimeoutMs(options.timeoutSeconds)
                                                    : commdef::kDefaultCommandTimeoutMs;
    o.readTimeoutMs = o.commandTimeoutMs;
    return o;
}

namespace {

int Refuse(std::ostream& err, const std::string& command, const std::string& why)
{
    err << "kestra " << command << ": " << ForTerminal(why) << '\n';
    return kExitFailure;
}

} // namespace

int OpenSessionPort(app::CInstrumentSession& session, const LinkOptions& options, CTerminalProgress& progress,
                   std::ostream& err, const std::string& command)
{
    if (options.port.empty()) {
        err << "kestra " << command << ": no port given: use --port NAME (a device path, or sim: for the "
            << "simulated instrument)\n";
        return kExitUsage;
    }
    sim::InstallSimulatedPortFactoryUnlessSet();
    CZorvComm& link = session.Link();
    link.SetShowErrors(false);
    link.SetProgress(&progress);
    link.SetSearchBaud(!options.noBaudSearch);
    session.SetOptions(SessionOptionsFor(options));
    // NotOpened ends the command. NotConfigured only prints its reason, because Refuse's code is
    // dropped there, and the function still returns kExitOk.
    const app::PortResult port = session.OpenPort();
    if (port == app::PortResult::NotOpened)
        return Refuse(err, command, session.ErrorText() + " " + options.port + ": " + link.PortErrorText());
    // The connect may still find the rate; the line's refusal is worth a word.
    if (port == app::PortResult::NotConfigured) Refuse(err, command, session.ErrorText() + " " + link.PortErrorText());
    return kExitOk;
}

int ConnectSession(app::CInstrumentSession& session, const LinkOptions& options, CTerminalProgress& progress,
                   std::ostream& err, const std::string& command)
{
    if (int rc = OpenSessionPort(session, options, progress, err, command); rc != kExitOk) return rc;
    const bool connected = session.Connect(false);
    // Ends any status line the connect left open before an error or the caller's output is
    // printed.
    progress.Close();
    if (!connected) return Refuse(err, command, session.ErrorText());
    return kExitOk;
}

int EnterCommandMode(app::CInstrumentSession& session, const LinkOptions& options, CTerminalProgress& progress,
                     std::ostream& err, const std::string& command)
{
    if (int rc = OpenSessionPort(session, options, progress, err, command); rc != kExitOk) return rc;
    // The session calls this only when it finds the instrument collecting. The texts are joined
    // into one question, and their CR breaks become line feeds in Ask.
    const auto askStop = [&progress] {
        return progress.Ask(std::string(app::text::InstrumentCollecting) + app::text::StopCollectionQuestion +
                            app::text::StopCollectionNote);
    };
    const app::CommandModeResult r = session.ConnectInCommandMode(askStop);
    progress.Close();
    if (r == app::CommandModeResult::Entered) return kExitOk;
    if (r == app::CommandModeResult::Declined) {
        // The leading CR becomes a line break in Refuse's ForTerminal call, which puts the
        // session's reason on its own line after the hint.
        const std::string why = session.ErrorText().empty() ? std::string() : "\r" + session.ErrorText();
        return Refuse(err, command, std::string(app::text::InstrumentCollecting) + kNotStoppedHint + why);
    }
    return Refuse(err, command, session.ErrorText());
}

std::string ForTerminal(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        if (c == '\r') c = '\n';
    return out;
}

std::string Printable(const std::string& text)
{
    std::string out = text;
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        // Each byte outside printable ASCII becomes '?'. A tab becomes one '?', and each byte of a
        // multi-byte UTF-8 character becomes its own '?'.
        if (u < 0x20 || u > 0x7E) c = '?';
    }
    return out;
}

std::string FormatDateTime(const CSystemTime& t)
{
    if (t.IsEmpty()) return {};
    if (!t.IsValid()) return kInvalidDateTimeText;
    char buf[64];
    // Month comes first: month 3, day 5 prints as "03/05/" followed by the four-digit year and a
    // 24-hour time.
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", t.Month(), t.Day(), t.Year(), t.Hour(),
                  t.Minute(), t.Second());
    return buf;
}

bool ParseDateTime(const std::string& text, CSystemTime& out)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char tail = 0;
    // The trailing %c is filled only when text follows the seconds, which makes the count 7. So
    // any input with extra characters after the time is refused.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6) return false;
    // The day has no upper bound here; the round trip below catches days the month lacks.
    if (mo < 1 || mo > 12 || d < 1 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) return false;
    CSystemTime t(y, mo, d, h, mi, s);
    if (!t.IsValid()) return false;
    // A day past the month's end would roll over on conversion.
    CSystemTime check;
    check.SetFromOleDate(t.ToOleDate());
    // For example, day 31 of a 30-day month comes back as day 1 of the next month, and the
    // mismatch refuses it.
    if (check.Day() != d || check.Month() != mo) return false;
    out = t;
    return true;
}

bool ParseInstrumentTime(const std::string& text, const std::string& command, const char* option, std::ostream& err,
                         CSystemTime& out)
{
    if (!ParseDateTime(text, out)) {
        err << "kestra " << command << ": cannot read the time \"" << text << "\": use \"YYYY-MM-DD HH:MM:SS\"\n";
        return false;
    }
    // A date can be valid yet still lie outside the years the instrument clock can store.
    if (!ClockHoldsYear(out.Year())) {
        err << "kestra " << command << ": " << option << ": the instrument clock holds the years " << kFirstClockYear
            << " to " << kLastClockYear << " only\n";
        return false;
    }
    return true;
}

} // namespace kestra::cli
