#include "cli/ClockCommand.h"

#include "cli/CliLink.h"
#include "formats/SystemTimeClock.h"

#include <cstdio>
#include <iostream>
#include <memory>

namespace kestra::cli {

namespace {

CSystemTime ComputerNow()
{
    const WallTime w = SystemClock().Now(false);
    return CSystemTime(w.year, w.month, w.day, w.hour, w.minute, w.second, w.millisecond);
}

} // namespace

int RunClockCommand(const LinkOptions& linkOptions, const ClockOptions& options, std::ostream& out,
                    std::ostream& err)
{
    CSystemTime wanted;
    if (!options.setTime.empty() && !ParseDateTime(options.setTime, wanted)) {
        err << "kestra clock: cannot read the time \"" << options.setTime << "\": use \"YYYY-MM-DD HH:MM:SS\"\n";
        return kExitUsage;
    }
    if (!options.setTime.empty() && !ClockHoldsYear(wanted.Year())) {
        err << "kestra clock: --set: the instrument clock holds the years " << kFirstClockYear << " to "
            << kLastClockYear << " only\n";
        return kExitUsage;
    }

    CZorvComm link;
    CTerminalProgress progress(err);
    if (int rc = ConnectInstrument(link, linkOptions, progress, err, "clock"); rc != kExitOk) return rc;

    CSystemTime instrument;
    if (!link.GetClock(instrument)) {
        err << "kestra clock: " << ForTerminal(link.LastErrorText()) << '\n';
        link.StopAcquisition();
        return kExitFailure;
    }

    if (!options.toComputer && options.setTime.empty()) {
        char diff[64];
        std::snprintf(diff, sizeof diff, "%.3f s", link.ClockDifference());
        out << "Instrument time: " << FormatDateTime(instrument) << '\n'
            << "Computer time:   " << FormatDateTime(link.ComputerTimeAtClockRead()) << '\n'
            << "Difference:      " << diff << " (computer minus instrument)\n";
        link.StopAcquisition();
        return kExitOk;
    }

    const CSystemTime target = options.toComputer ? ComputerNow() : wanted;
    const auto align = options.toComputer ? CZorvComm::ClockAlign::ComputerSecond : CZorvComm::ClockAlign::Exact;
    if (!link.SetClock(target, align) || !link.GetClock(instrument)) {
        err << "kestra clock: " << ForTerminal(link.LastErrorText()) << '\n';
        link.StopAcquisition();
        return kExitFailure;
    }
    char diff[64];
    std::snprintf(diff, sizeof diff, "%.3f s", link.ClockDifference());
    out << "Instrument clock set to " << FormatDateTime(instrument) << '\n'
        << "Computer time:   " << FormatDateTime(link.ComputerTimeAtClockRead()) << '\n'
        << "Difference:      " << diff << " (computer minus instrument)\n";
    link.StopAcquisition();
    return kExitOk;
}

void RegisterClockCommand(CLI::App& app, LinkOptions& link, int& exitCode)
{
    auto options = std::make_shared<ClockOptions>();
    CLI::App* cmd = app.add_subcommand("clock", "Show the instrument's clock against the computer's, or set it");
    auto* pc = cmd->add_flag("--pc", options->toComputer, "Set the instrument's clock to the computer's time");
    cmd->add_option("--set", options->setTime, "Set the instrument's clock to TIME (\"YYYY-MM-DD HH:MM:SS\")")
        ->excludes(pc);
    cmd->callback([&link, &exitCode, options] { exitCode = RunClockCommand(link, *options, std::cout, std::cerr); });
}

} // namespace kestra::cli
