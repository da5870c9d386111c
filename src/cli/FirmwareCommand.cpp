#include "cli/FirmwareCommand.h"

#include "app/AppTexts.h"
#include "cli/CliLink.h"
#include "cli/RecorderProgressBar.h"
#include "link/FirmwareUpgrade.h"
#include "link/RecorderTexts.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <iostream>
#include <memory>

namespace kestra::cli {

namespace {

constexpr long kHighestUpgradeBaud = 115200;
constexpr const char* kEraseWarning = "Please be aware that all data on the recorder\r";
constexpr const char* kUpgradeQuestion = "will be erased when upgrading firmware.\r\rPress Cancel to abort.";
constexpr const char* kHeadQuestion = "will be erased when loading new head configuration.\rPress Cancel to abort.";

bool Confirmed(const FirmwareOptions& o, const std::string& question, std::ostream& err, const std::string& command)
{
    if (o.yes) return true;
    CTerminalProgress ask(err);
    if (ask.Ask(question)) return true;
    err << "kestra " << command << ": cancelled (confirm with --yes)\n";
    return false;
}

} // namespace

namespace {

// Confirmed, connected through the session: `write` runs, and the tool says
// how it went.
int RunErasingWrite(const LinkOptions& options, const FirmwareOptions& o, const char* question, const std::string& command,
                    std::string_view success, std::ostream& out, std::ostream& err,
                    const std::function<bool(CZorvComm&, CFirmwareUpgrade&, CTerminalProgress&)>& write)
{
    if (!Confirmed(o, std::string(kEraseWarning) + question, err, command)) return kExitFailure;
    CZorvComm link;
    app::CInstrumentSession session(link);
    CTerminalProgress terminal(err);
    if (int rc = ConnectSession(session, options, terminal, err, command); rc != kExitOk) {
        err << "kestra " << command << ": " << app::text::UnableToConnect << '\n';
        return rc;
    }
    CFirmwareUpgrade upgrade(link);
    const bool ok = write(link, upgrade, terminal);
    session.Disconnect();
    if (!ok) {
        err << "kestra " << command << ": " << ForTerminal(upgrade.LastErrorText()) << '\n';
        return kExitFailure;
    }
    out << success << '\n';
    return kExitOk;
}

} // namespace

int RunFirmwareUpgrade(const LinkOptions& options, const FirmwareOptions& o, std::ostream& out, std::ostream& err)
{
    const auto upgradeBaud = static_cast<std::int32_t>(std::min(o.upgradeBaud, kHighestUpgradeBaud));
    return RunErasingWrite(options, o, kUpgradeQuestion, "firmware", FirmwareText::Success, out, err,
                           [&](CZorvComm& link, CFirmwareUpgrade& upgrade, CTerminalProgress& terminal) {
                               CProgressBar bar(terminal, err);
                               link.SetProgress(&bar);
                               const std::uint32_t normal = link.BaudRate();
                               const bool ok = upgrade.UpgradeFirmware(o.file, upgradeBaud);
                               bar.Close();
                               link.SetProgress(&terminal);
                               // Whatever happened, the port goes back to the normal rate.
                               const LineSettings line = link.GetLineSettings();
                               link.Configure(normal, line.byteSize, line.parity, line.stopBits, line.flow,
                                              link.GetReadTimeouts().constant, link.GetWriteTimeouts().constant);
                               return ok;
                           });
}

int RunHeadConfig(const LinkOptions& options, const FirmwareOptions& o, std::ostream& out, std::ostream& err)
{
    return RunErasingWrite(options, o, kHeadQuestion, "head-config", FirmwareText::HeadConfigSucceeded, out, err,
                           [&](CZorvComm&, CFirmwareUpgrade& upgrade, CTerminalProgress&) {
                               return upgrade.WriteHeadConfig(o.file, true);
                           });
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
