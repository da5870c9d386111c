/*
 * Runs `kestra collect`. It builds a deployment document as the desktop program does, over an
 * in-memory settings store filled from the link options, then starts online collection and disk
 * recording. It prints a line of filtered values each second until Ctrl-C or the --seconds limit.
 * Link events reach the document through a queue that the loop drains on every poll, so document
 * updates happen on this thread. After the stop, the queue is drained once more before the last
 * line and before the checks for lost data and for a collection that did not stop.
 */
#include "cli/CollectCommand.h"
#include "cli/CliDurations.h"

#include "app/AppTexts.h"
#include "app/DeployDoc.h"
#include "app/LinkEventQueue.h"
#include "cli/CliLink.h"
#include "cli/DeployTerminalUi.h"
#include "files/Utf8Path.h"
#include "link/ProtocolConstants.h"
#include "online/DiskRecordingOptions.h"
#include "planning/DeploymentFile.h"
#include "sim/SimMemoryHost.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <thread>

namespace kestra::cli {

namespace {

// Polling every 100 ms bounds how late a Ctrl-C press or the --seconds limit is noticed.
constexpr auto kPoll = std::chrono::milliseconds(100);
constexpr auto kLineEvery = std::chrono::seconds(1);

std::string FilteredLine(app::CDeployDoc& doc, double elapsed)
{
    const DisplayFilter& f = doc.Dispatch().Filter();
    char buf[256];
    // Shows the display filter's means for the three velocity components and for pressure, with
    // the sample count so far.
    std::snprintf(buf, sizeof buf, "%8.1f s  samples %8lld  v1 %7.3f  v2 %7.3f  v3 %7.3f m/s  p %7.3f dbar", elapsed,
                  static_cast<long long>(doc.Dispatch().Samples()),
                  f.velocity[0].mean, f.velocity[1].mean, f.velocity[2].mean, f.pressure.mean);
    return buf;
}

} // namespace

int RunCollect(const LinkOptions& link, const CollectOptions& options, std::ostream& out, std::ostream& err)
{
    if (link.port.empty()) {
        err << "kestra collect: no port given: use --port NAME (a device path, or sim: for the simulated instrument)\n";
        return kExitUsage;
    }
    sim::InstallSimulatedPortFactoryUnlessSet();
    CTerminalUi ui(out, err, options.yes, "collect");
    app::CMemorySettingsStore store;
    store.SetText("Settings", "SerialPort", link.port);
    store.SetText("Settings", "BaudRate", std::to_string(link.baud > 0 ? link.baud : protocol::kDefaultBaud));
    store.SetInt("Settings", "BaudSearch", link.noBaudSearch ? 0 : 1);
    app::DocumentContext context(ui, store);
    context.checkPortAtStart = false;
    app::CDeployDoc doc(context);
    if (link.timeoutSeconds > 0)
        doc.Link().SetCommandTimeoutBase(TimeoutMs(link.timeoutSeconds));
    auto events = std::make_shared<app::CLinkEventQueue>();
    doc.Link().SetEventsSink(events);

    if (!options.plan.empty()) {
        const DeploymentReadResult read = LoadDeploymentFile(PathFromUtf8(options.plan), doc.Plan(), {});
        if (!read.message.empty()) err << "kestra collect: " << ForTerminal(read.message) << '\n';
        // A version warning still lets the plan be used once its message is printed; any status
        // other than Loaded or VersionWarning stops the command.
        if (read.status != DeploymentReadStatus::Loaded && read.status != DeploymentReadStatus::VersionWarning)
            return kExitFailure;
    }

    DiskRecordingOptions recording;
    recording.baseName = NormaliseBaseName(options.base);
    recording.asciiFormat = options.ascii;
    recording.append = false;
    // An earlier recording is replaced only when asked for, and only once
    // there is something to put in its place.
    if (NeedsReplaceQuestion(recording) && !options.overwrite) {
        const std::string question = ReplaceQuestion(recording);
        // Prints only the question's first line, up to its first CR, followed by the option that
        // allows the replacement.
        err << "kestra collect: " << question.substr(0, question.find('\r')) << "; use --overwrite to replace it\n";
        return kExitFailure;
    }
    if (!doc.StartCollection(app::kCollectionData)) {
        err << "kestra collect: collection did not start\n";
        return kExitFailure;
    }
    if (!doc.Online().Recorder().StartDiskRecording(recording)) {
        err << "kestra collect: " << RecordingText::StartFailed << ' ' << doc.Online().Recorder().LastErrorText()
            << '\n';
        // Stopping after a failed recording start must not wait for an answer, so every question
        // is taken as yes.
        ui.SetYes(true);
        doc.StopDataCollection();
        return kExitFailure;
    }
    doc.Flags().diskRecording = true;

    const auto start = std::chrono::steady_clock::now();
    auto nextLine = start + kLineEvery;
    for (;;) {
        std::this_thread::sleep_for(kPoll);
        events->DrainInto(doc);
        const auto now = std::chrono::steady_clock::now();
        const double elapsed = std::chrono::duration<double>(now - start).count();
        if (now >= nextLine) {
            out << FilteredLine(doc, elapsed) << '\n';
            out.flush();
            // Advancing from the previous deadline, not from now, keeps the lines on whole seconds
            // from the start even when a poll runs late.
            nextLine += kLineEvery;
        }
        if (ui.Progress().TakeCancelPress()) break;
        // With --seconds 2.5 the loop ends at the first poll with at least 2.5 s elapsed, which
        // can be up to one poll later.
        if (options.seconds > 0 && elapsed >= options.seconds) break;
    }

    // Stopping is what was asked for: no question.
    ui.SetYes(true);
    doc.StopDataCollection();
    events->DrainInto(doc);
    // The last line counts every sample shown before the stop.
    out << FilteredLine(doc, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count())
        << '\n';
    // A recording that lost data is a failure, whatever else went well.
    const std::string lost = doc.Online().Recorder().LastErrorText();
    if (!lost.empty()) {
        err << "kestra collect: " << ForTerminal(app::text::RecordingWriteError + lost) << '\n';
        return kExitFailure;
    }
    out << "Recorded to " << doc.Online().Recorder().BinaryPath() << '\n';
    // A collection still marked as running after the stop request counts as a failure, even though
    // the recording was written.
    return doc.Flags().collecting ? kExitFailure : kExitOk;
}

void RegisterCollectCommand(CLI::App& app, LinkOptions& link, int& exitCode)
{
    auto o = std::make_shared<CollectOptions>();
    CLI::App* c = app.add_subcommand("collect", "Collect data online, record them to disk and show filtered values");
    c->add_option("-o,--out", o->base, "Base name of the recording (BASE.kst, BASE.ksa)")->required();
    c->add_option("--plan", o->plan, "Deployment file to measure with (default: the standard plan)")
        ->check(CLI::ExistingFile);
    c->add_option("--seconds", o->seconds, "Stop after N seconds (default: at Ctrl-C)")->check(CLI::PositiveNumber);
    c->add_flag("--ascii", o->ascii, "Also write the text recording (BASE.ksa)");
    c->add_flag("--overwrite", o->overwrite, "Replace an existing recording of the same base name");
    c->add_flag("--yes", o->yes, "Answer every question with yes");
    c->callback([&link, &exitCode, o] { exitCode = RunCollect(link, *o, std::cout, std::cerr); });
}

} // namespace kestra::cli
