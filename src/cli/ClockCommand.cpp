/*
 * Runs `kestra clock`. It connects a session, reads the instrument's clock, and then either prints
 * it against the computer's time or writes a new time: the computer's local time for --pc, or the
 * parsed --set text. The --set time is parsed before any port is opened, so a bad time fails as a
 * usage error without contacting the instrument.
 */
#include "cli/ClockCommand.h"

#include "app/AppClock.h"
#include "app/InstrumentClock.h"
#include "cli/CliLink.h"
#include "formats/SystemTimeClock.h"

#include <cstdio>
#include <iostream>
#include <memory>

namespace kestra::cli {

int RunClockCommand(const LinkOptions& linkOptions, const ClockOptions& options, std::ostream& out,
                    std::ostream& err)
{
    CSystemTime wanted;
    if (!options.setTime.empty() && !ParseInstrumentTime(options.setTime, "clock", "--set", err, wanted))
        return kExitUsage;

    CZorvComm link;
    app::CInstrumentSession session(link);
    CTerminalProgress progress(err);
    if (int rc = ConnectSession(session, linkOptions, progress, err, "clock"); rc != kExitOk) return rc;

    app::ClockReading reading = app::ReadInstrumentClock(link);
    // The clock is only shown when neither --pc nor --set was given, and a write is tried only
    // after a successful read.
    const bool show = !options.toComputer && options.setTime.empty();
    bool ok = reading.read;
    if (ok && !show) {
        const CSystemTime target = options.toComputer ? app::LocalNow(SystemClock()) : wanted;
        ok = app::WriteInstrumentClock(link, target, options.toComputer, reading);
    }
    if (!ok) {
        err << "kestra clock: " << ForTerminal(link.LastErrorText()) << '\n';
        session.Disconnect();
        return kExitFailure;
    }
    out << (show ? "Instrument time: " : "Instrument clock set to ") << FormatDateTime(reading.instrument) << '\n';
    // A set clock that would not read back has no difference to show.
    if (reading.read) {
        char diff[64];
        // Three decimals, so a difference of 1.25 s prints as "1.250 s".
        std::snprintf(diff, sizeof diff, "%.3f s", reading.differenceS);
        out << "Computer time:   " << FormatDateTime(reading.computer) << '\n'
            << "Difference:      " << diff << " (computer minus instrument)\n";
    }
    session.Disconnect();
    return kExitOk;
}

void RegisterClockCommand(CLI::App& app, LinkOptions& link, int& exitCode)
{
    // Held by shared_ptr so the callback keeps the options alive after registration returns. link
    // and exitCode are captured by reference and must outlive parsing.
    auto options = std::make_shared<ClockOptions>();
    CLI::App* cmd = app.add_subcommand("clock", "Show the instrument's clock against the computer's, or set it");
    auto* pc = cmd->add_flag("--pc", options->toComputer, "Set the instrument's clock to the computer's time");
    cmd->add_option("--set", options->setTime, "Set the instrument's clock to TIME (\"YYYY-MM-DD HH:MM:SS\")")
        ->excludes(pc);
    cmd->callback([&link, &exitCode, options] { exitCode = RunClockCommand(link, *options, std::cout, std::cerr); });
}

} // namespace kestra::cli
