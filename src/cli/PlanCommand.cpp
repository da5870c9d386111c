/*
 * Runs the plan command: it starts from the default configuration and optionally loads a
 * deployment file over it. It then applies each --set assignment in order, computes the derived
 * figures, may save the result, and prints it as text or as one JSON object. The exit code gathers
 * the load, validation and save outcomes, while the figures are printed even when it reports
 * failure.
 */
#include "cli/PlanCommand.h"

#include "cli/CliCommon.h"
#include "cli/PlanCommandKeys.h"
#include "cli/PlanCommandOutput.h"
#include "files/Utf8Path.h"
#include "planning/Config.h"
#include "planning/DeploymentFile.h"

#include <iostream>
#include <memory>

namespace kestra::cli {

namespace {

// Message texts use carriage returns as line breaks; a terminal wants line feeds.
std::string ForTerminal(const std::string& text)
{
    // Each CR becomes its own LF, so a CR LF pair turns into two line feeds.
    std::string out = text;
    for (char& c : out)
        if (c == '\r') c = '\n';
    return out;
}

} // namespace

int RunPlanCommand(const PlanOptions& options, std::ostream& out, std::ostream& err)
{
    CConfig plan;
    plan.SetDefaults();

    bool loadRejected = false;
    if (!options.load.empty()) {
        // The tool has no "x" switch to lose: a plan saved in hardware mode stays in it.
        DeploymentReadOptions readOptions;
        readOptions.extended = true;
        const DeploymentReadResult read = LoadDeploymentFile(PathFromUtf8(options.load), plan, readOptions);
        // A missing file is the one load outcome that stops before anything reaches out. Other
        // messages are printed as warnings with the file name.
        if (read.status == DeploymentReadStatus::NotFound) {
            err << "kestra plan: " << ForTerminal(read.message) << "\n";
            return kExitFailure;
        }
        if (!read.message.empty()) err << "kestra plan: " << options.load << ": " << ForTerminal(read.message) << "\n";
        // A rejected file still lets the settings, computation and output run so the figures can
        // be seen. It forces kExitFailure and blocks --save.
        loadRejected = read.status == DeploymentReadStatus::WrongFamily || read.status == DeploymentReadStatus::Invalid;
    }

    PlanSettings settings;
    std::string error;
    for (const std::string& assignment : options.sets) {
        // Assignments run in the order given, and the first bad one ends the run with kExitUsage,
        // leaving later ones unapplied. FinishPlanSettings then checks together what the
        // assignments gathered in settings.
        if (!ApplyPlanSetting(plan, assignment, settings, error)) {
            err << "kestra plan: " << error << "\n";
            return kExitUsage;
        }
    }
    if (!FinishPlanSettings(plan, settings, error)) {
        err << "kestra plan: " << error << "\n";
        return kExitUsage;
    }

    // An invalid configuration is reported but its figures are still printed. Any other Compute
    // result keeps kExitOk.
    const int result = plan.Compute();
    int exitCode = kExitOk;
    if (result == kConfigInvalid) {
        err << "kestra plan: the configuration is invalid: " << ForTerminal(plan.message) << "\n";
        exitCode = kExitFailure;
    }
    if (loadRejected) exitCode = kExitFailure;

    // Saving is tried only after a usable load with a valid configuration. Only a failed write
    // changes the exit code here, because the other two refusals have already set it.
    if (!options.save.empty()) {
        if (loadRejected) {
            err << "kestra plan: not saved: " << options.load << " could not be used\n";
        } else if (result == kConfigInvalid) {
            err << "kestra plan: not saved: the configuration is invalid\n";
        } else if (!SaveDeploymentFile(PathFromUtf8(options.save), plan, error)) {
            err << "kestra plan: " << options.save << ": not saved: " << error << "\n";
            exitCode = kExitFailure;
        }
    }

    out << (options.json ? PlanJson(plan, result) : PlanText(plan, result));
    return exitCode;
}

void RegisterPlanCommand(CLI::App& app, int& exitCode)
{
    auto options = std::make_shared<PlanOptions>();
    CLI::App* plan = app.add_subcommand("plan", "Plan a deployment: set inputs, save a deployment file, show every "
                                                "derived figure and the validation result");
    plan->add_option("--load", options->load, "Deployment file (.dep) to start from");
    // expected(1) with TakeAll makes each --set take one KEY=VALUE and keeps every occurrence in
    // order, so a repeated key is applied again in turn.
    plan->add_option("--set", options->sets,
                     "KEY=VALUE, repeatable; KEY is one of rate_hz, range_ms, burst, burst_interval, "
                     "samples_per_burst, coordinates, sound_speed_mode, sound_speed, salinity, geography, imu, "
                     "imu_type, battery, capacity_wh, duration_days, advanced, transmit_mm, volume_mm, power, "
                     "sync_out, start_on_sync, sample_on_sync, analog_out, analog_range, ain1, ain2, ain_power, "
                     "name, comment, hardware, and with hardware=1 the counts t1, t1_lag2, t2, t3, t4, t5, lag1, "
                     "lag2, sample_period, beams, pings, correlation_threshold, mag_filter, gyro_filter, "
                     "file_wrapping")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    plan->add_option("--save", options->save, "Deployment file (.dep) to write");
    plan->add_flag("--json", options->json, "Print one flat JSON object");
    plan->callback([options, &exitCode] { exitCode = RunPlanCommand(*options, std::cout, std::cerr); });
}

} // namespace kestra::cli
