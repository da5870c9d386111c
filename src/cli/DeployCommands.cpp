/*
 * Runs the two recorder-deployment commands on a terminal by driving CDeployDoc, the document used
 * by the desktop program, with a CTerminalUi in place of its windows. CliDocument writes the link
 * options into an in-memory settings store and builds the document on it. Each run checks the
 * port, builds one CliDocument, calls the document's start or stop action and turns the outcome
 * into an exit code. RegisterDeployCommands ties both runs to CLI11 subcommands whose callbacks
 * write into the shared exit code.
 */
#include "cli/DeployCommands.h"
#include "cli/CliDurations.h"

#include "app/DeployDoc.h"
#include "app/SettingsStore.h"
#include "cli/CliLink.h"
#include "cli/DeployTerminalUi.h"
#include "files/Utf8Path.h"
#include "formats/SystemTimeClock.h"
#include "link/ProtocolConstants.h"
#include "planning/DeploymentFile.h"
#include "sim/SimMemoryHost.h"

#include <iostream>
#include <memory>

namespace kestra::cli {

namespace {

// The document on an in-memory settings store that holds the link options.
struct CliDocument {
    app::CMemorySettingsStore store;
    std::unique_ptr<app::CDeployDoc> doc;

    // The store must hold port, baud and search settings before the document is built from the
    // context that refers to it. The command timeout is set afterwards through the document's
    // link, and only for a positive value, so zero keeps the link's default.
    CliDocument(const LinkOptions& link, app::IUserInterface& ui)
    {
        sim::InstallSimulatedPortFactoryUnlessSet();
        const std::string section = "Settings";
        store.SetText(section, "SerialPort", link.port);
        // A baud of zero or less means none was given, so the protocol default is stored instead,
        // as text like the port name.
        const long baud = link.baud > 0 ? link.baud : protocol::kDefaultBaud;
        store.SetText(section, "BaudRate", std::to_string(baud));
        store.SetInt(section, "BaudSearch", link.noBaudSearch ? 0 : 1);
        app::DocumentContext context(ui, store);
        context.checkPortAtStart = false;
        doc = std::make_unique<app::CDeployDoc>(context);
        if (link.timeoutSeconds > 0)
            doc->Link().SetCommandTimeoutBase(TimeoutMs(link.timeoutSeconds));
    }
};

// Only emptiness is checked: any non-empty name passes. An empty one prints the hint and returns
// false, so the caller exits with kExitUsage before a document is built.
bool CheckPort(const LinkOptions& link, std::ostream& err, const char* command)
{
    if (!link.port.empty()) return true;
    err << "kestra " << command << ": no port given: use --port NAME (a device path, or sim: for the simulated "
        << "instrument)\n";
    return false;
}

} // namespace

int RunDeployStart(const LinkOptions& link, const DeployStartOptions& options, std::ostream& out, std::ostream& err)
{
    if (!CheckPort(link, err, "deploy-start")) return kExitUsage;
    CSystemTime at;
    // --at is parsed before anything touches the instrument, so a malformed time is a usage error.
    // Without --at, the callback leaves the dialog's start time alone.
    if (!options.at.empty() && !ParseInstrumentTime(options.at, "deploy-start", "--at", err, at)) return kExitUsage;

    CTerminalUi ui(out, err, options.yes, "deploy-start");
    CliDocument cli(link, ui);
    app::CDeployDoc& doc = *cli.doc;
    const DeploymentReadResult read = LoadDeploymentFile(PathFromUtf8(options.plan), doc.Plan(), {});
    if (!read.message.empty()) err << "kestra deploy-start: " << ForTerminal(read.message) << '\n';
    // Only these three statuses stop the command. Any other status with a message is printed as a
    // warning and the loaded plan is used.
    if (read.status == DeploymentReadStatus::NotFound || read.status == DeploymentReadStatus::WrongFamily ||
        read.status == DeploymentReadStatus::Invalid)
        return kExitFailure;
    // The log goes beside the deployment file.
    doc.SetPath(PathFromUtf8(options.plan));

    bool refused = false;
    // Answers the deployment dialog in place of a window by copying the options over the dialog's
    // defaults; returning false acts as Cancel. refused separates a rejected option, which is a
    // usage error, from a deployment the document did not start.
    ui.deploymentDialog = [&](app::DeploymentDialogData& d) {
        d.startNow = options.now;
        if (!options.at.empty()) d.startTime = at;
        if (!options.name.empty()) d.name = options.name;
        if (options.commentGiven) d.comment = options.comment;
        // As the dialog's clicks would: each telemetry option takes the serial output with it.
        if (options.wickmark && d.wickmarkEnabled && !d.wickmark) app::ApplyTelemetryClick(d, true);
        if (options.acousticModem && d.acousticModemEnabled && !d.acousticModem) app::ApplyTelemetryClick(d, false);
        if (options.serialOutput && d.serialOutputEnabled) d.serialOutput = true;
        // A requested output still off after the clicks was disabled in the dialog data. For
        // example, --wickmark with wickmarkEnabled false leaves wickmark false and refuses.
        if ((options.wickmark && !d.wickmark) || (options.acousticModem && !d.acousticModem) ||
            (options.serialOutput && !d.serialOutput)) {
            err << "kestra deploy-start: the plan has a serial CT sensor: the output options are not available\n";
            refused = true;
            return false;
        }
        std::string why;
        // Only the first six characters are validated, the limit the help states: a longer name
        // such as "ABCDEFGH" is checked as "ABCDEF".
        if (!app::ValidateDeploymentName(d.name.substr(0, 6), why)) {
            err << "kestra deploy-start: " << ForTerminal(why) << " (--name)\n";
            refused = true;
            return false;
        }
        return true;
    };
    doc.StartDeployment();
    if (refused) return kExitUsage;
    if (!doc.DeploymentStarted()) {
        err << "kestra deploy-start: the deployment was not started\n";
        return kExitFailure;
    }
    return kExitOk;
}

int RunDeployStop(const LinkOptions& link, bool yes, std::ostream& out, std::ostream& err)
{
    if (!CheckPort(link, err, "deploy-stop")) return kExitUsage;
    CTerminalUi ui(out, err, yes, "deploy-stop");
    CliDocument cli(link, ui);
    cli.doc->StopDeployment();
    if (!cli.doc->DeploymentStopped()) {
        err << "kestra deploy-stop: no deployment was stopped\n";
        return kExitFailure;
    }
    return kExitOk;
}

// Options live in shared_ptrs owned by the callbacks, so they outlive this function. link and
// exitCode are captured by reference and must outlive the parse that runs the callbacks.
void RegisterDeployCommands(CLI::App& app, LinkOptions& link, int& exitCode)
{
    // commentGiven is set by the --comment option's each() hook, so an explicitly empty comment
    // still replaces the plan's, which an empty-string test could not tell apart.
    auto start = std::make_shared<DeployStartOptions>();
    CLI::App* s = app.add_subcommand("deploy-start", "Configure the instrument with a plan and start a recorder deployment");
    s->add_option("--plan", start->plan, "Deployment file (.dep)")->required()->check(CLI::ExistingFile);
    auto* now = s->add_flag("--now", start->now, "Start recording at once");
    s->add_option("--at", start->at, "Start recording at TIME (\"YYYY-MM-DD HH:MM:SS\")")->excludes(now);
    s->add_option("--name", start->name, "Deployment name (at most 6 characters)");
    s->add_option("--comment", start->comment, "Comment (at most 80 characters)")
        ->each([start](const std::string&) { start->commentGiven = true; });
    auto* wickmark = s->add_flag("--wickmark", start->wickmark, "Output to Wickmark (serial output included)");
    s->add_flag("--acoustic-modem", start->acousticModem, "Output to an acoustic modem (serial output included)")
        ->excludes(wickmark);
    s->add_flag("--serial-output", start->serialOutput, "Enable the instrument's serial output");
    s->add_flag("--yes", start->yes, "Answer every question with yes");
    s->callback([&link, &exitCode, start] { exitCode = RunDeployStart(link, *start, std::cout, std::cerr); });

    auto yes = std::make_shared<bool>(false);
    CLI::App* t = app.add_subcommand("deploy-stop", "Stop a recorder deployment and compare the clocks");
    t->add_flag("--yes", *yes, "Answer every question with yes");
    t->callback([&link, &exitCode, yes] { exitCode = RunDeployStop(link, *yes, std::cout, std::cerr); });
}

} // namespace kestra::cli
