/*
 * Loads a firmware image or a sensor head configuration into the instrument from the command line.
 * Both commands share RunLoad, which asks for confirmation unless --yes is given and connects a
 * session. It then hands the load to the application's firmware service with a progress bar on the
 * link. Finally it disconnects and prints the outcome text, to out on success or to err on
 * failure.
 */
#include "cli/FirmwareCommand.h"

#include "app/AppTexts.h"
#include "app/FirmwareService.h"
#include "cli/CliLink.h"
#include "cli/RecorderProgressBar.h"

#include <algorithm>
#include <iostream>
#include <memory>

namespace kestra::cli {

namespace {

// Without --yes, the question goes through a CTerminalProgress on err. A No prints how to skip the
// question and returns false, which RunLoad turns into kExitFailure.
bool Confirmed(const FirmwareOptions& o, app::FirmwareLoad load, std::ostream& err, const std::string& command)
{
    if (o.yes) return true;
    CTerminalProgress ask(err);
    if (ask.Ask(app::FirmwareLoadQuestion(load))) return true;
    err << "kestra " << command << ": cancelled (confirm with --yes)\n";
    return false;
}

// Asks, connects, loads and reports; the load itself is the application's.
int RunLoad(const LinkOptions& options, const FirmwareOptions& o, app::FirmwareLoad load, std::ostream& out,
            std::ostream& err)
{
    const std::string command = load == app::FirmwareLoad::Firmware ? "firmware" : "head-config";
    if (!Confirmed(o, load, err, command)) return kExitFailure;
    CZorvComm link;
    app::CInstrumentSession session(link);
    CTerminalProgress terminal(err);
    // A failed connection returns the connect step's own exit code rather than kExitFailure.
    if (int rc = ConnectSession(session, options, terminal, err, command); rc != kExitOk) {
        err << "kestra " << command << ": " << app::text::UnableToConnect << '\n';
        return rc;
    }
    CProgressBar bar(terminal, err);
    // The bar replaces the terminal progress only during the load. The link is pointed back at the
    // terminal afterwards, so it no longer refers to the bar at Disconnect or when the bar,
    // declared after the link, is destroyed first.
    link.SetProgress(&bar);
    // The requested rate is capped at app::kHighestUpgradeRate before the int cast, so any higher
    // rate is sent as that rate; CLI11's PositiveNumber check keeps it above zero.
    const app::FirmwareOutcome outcome =
        load == app::FirmwareLoad::Firmware
            ? app::LoadFirmware(link, SystemClock(), o.file, static_cast<int>(std::min<long>(o.upgradeBaud, app::kHighestUpgradeRate)))
            : app::LoadHeadConfiguration(link, SystemClock(), o.file);
    bar.Close();
    link.SetProgress(&terminal);
    // Disconnect runs whether or not the load succeeded.
    session.Disconnect();
    if (!outcome.ok) {
        err << "kestra " << command << ": " << ForTerminal(outcome.text) << '\n';
        return kExitFailure;
    }
    out << outcome.text << '\n';
    return kExitOk;
}

} // namespace

int RunFirmwareUpgrade(const LinkOptions& options, const FirmwareOptions& o, std::ostream& out, std::ostream& err)
{
    return RunLoad(options, o, app::FirmwareLoad::Firmware, out, err);
}

int RunHeadConfig(const LinkOptions& options, const FirmwareOptions& o, std::ostream& out, std::ostream& err)
{
    return RunLoad(options, o, app::FirmwareLoad::HeadConfiguration, out, err);
}

void RegisterFirmwareCommands(CLI::App& app, LinkOptions& link, int& exitCode)
{
    auto fw = std::make_shared<FirmwareOptions>();
    CLI::App* upgrade = app.add_subcommand("firmware", "Load a new firmware image into the instrument (erases the recorder)");
    upgrade->add_option("FILE", fw->file, "Firmware file (.bin)")->required();
    upgrade->add_flag("--yes", fw->yes, "Do not ask for confirmation");
    upgrade->add_option("--upgrade-baud", fw->upgradeBaud, "Baud rate for the image, at most 115200")
        ->check(CLI::PositiveNumber);
    upgrade->callback([&link, &exitCode, fw] { exitCode = RunFirmwareUpgrade(link, *fw, std::cout, std::cerr); });

    auto head = std::make_shared<FirmwareOptions>();
    CLI::App* hc = app.add_subcommand("head-config", "Write a sensor head configuration file (erases the recorder)");
    hc->add_option("FILE", head->file, "Head configuration file")->required();
    hc->add_flag("--yes", head->yes, "Do not ask for confirmation");
    hc->callback([&link, &exitCode, head] { exitCode = RunHeadConfig(link, *head, std::cout, std::cerr); });
}

} // namespace kestra::cli
