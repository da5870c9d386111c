/*
 * Runs `kestra calibrate` on the terminal. RunCalibrate checks the arguments and fills a memory
 * settings store with the port and baud rate. It builds the deploy document and sets the terminal
 * UI's calibration hook, then asks the document for the chosen calibration. The document calls
 * that hook with its link, and the hook runs one flow, which polls every 100 ms for a set time and
 * prints progress at most once a second. The exit code tells whether the hook was called and
 * whether its flow succeeded.
 */
#include "cli/CalibrateCommand.h"
#include "cli/CliDurations.h"

#include "app/DeployDoc.h"
#include "app/MagneticCalibrationFlow.h"
#include "app/SensorCalibrationFlows.h"
#include "app/SettingsStore.h"
#include "cli/CliLink.h"
#include "cli/DeployTerminalUi.h"
#include "link/ProtocolConstants.h"
#include "sim/SimMemoryHost.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <thread>

namespace kestra::cli {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPollInterval = std::chrono::milliseconds(100);
// Collection times used when --seconds is not given (it is 0 then).
constexpr double kDefaultMagneticSeconds = 30;
constexpr double kDefaultTemperatureSeconds = 60;
constexpr double kDefaultPressureSeconds = 180;

// Maps the WHICH argument to the dialog that the document is asked to open; names are matched
// exactly.
const std::map<std::string, app::CalibrationDialog> kWhich{
    {"compass", app::CalibrationDialog::Compass},
    {"magnetometer", app::CalibrationDialog::Magnetometer},
    {"pressure-offset", app::CalibrationDialog::PressureOffset},
    {"temperature", app::CalibrationDialog::Temperature},
};

// Always passes five doubles, so `format` may hold only floating-point conversions, at most five.
// Output longer than 159 characters is cut off.
std::string Format(const char* format, double a, double b = 0, double c = 0, double d = 0, double e = 0)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, format, a, b, c, d, e);
    return buf;
}

// Calls `poll` about every 100 ms until the deadline passes or `poll` returns false. A time of 0
// or less sets the deadline to now, so `poll` is never called.
template <typename Poll>
void CollectFor(double seconds, Poll poll)
{
    const auto end = DeadlineAfter(Clock::now(), seconds);
    while (Clock::now() < end) {
        if (!poll()) return;
        std::this_thread::sleep_for(kPollInterval);
    }
}

bool RunMagnetic(CTerminalUi& ui, CZorvComm& link, const CalibrateOptions& o, bool compass,
                 std::ostream& out)
{
    app::CMagneticCalibrationFlow flow(ui, link, compass);
    // Waits for the user to turn the instrument over, through the UI's Pause.
    flow.SetTurnOverWait([&ui](const std::string& text) { return ui.Pause(text); });
    out << flow.Title() << '\n';
    if (compass && !o.log.empty()) flow.SetLogFile(o.log);
    const double seconds = o.seconds > 0 ? o.seconds : kDefaultMagneticSeconds;
    app::StopOutcome outcome = app::StopOutcome::NoResult;
    // A magnetometer run takes steps 1 and 2; a compass run leaves after one pass.
    while (flow.Step() <= 2) {
        const int step = flow.Step();
        if (!flow.AwaitTurnOver()) return false;
        out << flow.StepInstruction() << '\n';
        if (!flow.Start(o.tilt, o.axisScaling)) return false;
        auto last = Clock::now();
        CollectFor(seconds, [&] {
            const auto readings = flow.Poll();
            // Prints only the newest reading, and at most once per second.
            if (!readings.empty() && Clock::now() - last >= std::chrono::seconds(1)) {
                last = Clock::now();
                const app::CompassReading& r = readings.back();
                out << "Samples " << r.samples
                    << Format("  Heading %.1f  Pitch %.1f  Roll %.1f", r.heading, r.pitch, r.roll)
                    << Format("  Mx %.2f  My %.2f  Mz %.2f", r.field[0], r.field[1], r.field[2]) << '\n';
            }
            // Collection also ends early once the flow stops running.
            return flow.Running();
        });
        // A compass shows its two offsets, two diagonal terms and error estimate; a magnetometer
        // shows the full 3x3 matrix and three offsets.
        outcome = flow.Stop([&](const CompassCalibResults& r) {
            if (compass) {
                out << Format("dX %.2f  dY %.2f  K[1,1] %.4f  K[2,2] %.4f  Estimated max error %.1f deg\n",
                              r.offsets[0], r.offsets[1], r.matrix[0][0], r.matrix[1][1], r.estimatedError);
                return;
            }
            for (const auto& row : r.matrix) out << Format("%9.4f %9.4f %9.4f\n", row[0], row[1], row[2]);
            out << Format("Offsets %.2f %.2f %.2f\n", r.offsets[0], r.offsets[1], r.offsets[2]);
        });
        // With no result, the flow's reason is printed and the command fails.
        if (outcome == app::StopOutcome::NoResult) {
            out << flow.NoResultReason() << '\n';
            return false;
        }
        if (compass) break;
        if (flow.Step() == step) break; // an orientation error or not written: the step stays
    }
    // The samples are saved whatever the outcome was.
    if (!o.save.empty()) flow.SaveData(o.save);
    // Success needs the last outcome to be Written.
    return outcome == app::StopOutcome::Written;
}

bool RunPressure(app::IUserInterface& ui, CZorvComm& link, const CalibrateOptions& o, std::ostream& out)
{
    app::CPressureOffsetFlow flow(ui, link, false);
    out << flow.Title() << '\n';
    // Button with the sensor's depth starts the measurement; false there ends the run as a
    // failure.
    if (!flow.Button(o.depth)) return false;
    std::string shown;
    CollectFor(o.seconds > 0 ? o.seconds : kDefaultPressureSeconds, [&] {
        // Readings are drained and dropped; only the status line is printed.
        for (const auto& p : flow.Poll()) (void)p;
        const PressureStatus st = flow.Status();
        const std::string line = st.title + Format("  Pressure: %.3f dbar  steps %.0f", flow.Measured(),
                                                   flow.State().stepCount);
        // A line is printed only when its text changes.
        if (line != shown) out << (shown = line) << '\n';
        // Offset OK (or failed): the run is over.
        return !flow.State().offsetOk;
    });
    if (flow.Running()) flow.Button(o.depth);
    flow.Done();
    out << flow.Status().title << '\n';
    // offsetOk alone is not success, since a failed offset also ends the run.
    return flow.State().offsetOk && !flow.State().offsetFailed;
}

bool RunTemperature(app::IUserInterface& ui, CZorvComm& link, const CalibrateOptions& o, std::ostream& out)
{
    app::CTemperatureCalibrationFlow flow(ui, link);
    // RunCalibrate refuses a temperature run without --known, so the 0 fallback is not reached
    // from there.
    const double known = o.known.value_or(0.0);
    out << flow.Title() << '\n' << "Known temperature: " << Format("%.2f", known) << " deg C\n";
    if (!flow.Start()) return false;
    auto last = Clock::now();
    // Always collects for the full time.
    CollectFor(o.seconds > 0 ? o.seconds : kDefaultTemperatureSeconds, [&] {
        if (!flow.Poll().empty() && Clock::now() - last >= std::chrono::seconds(1)) {
            last = Clock::now();
            out << app::CTemperatureCalibrationFlow::ChartTitle(flow.Latest()) << '\n';
        }
        return true;
    });
    // Stop takes the known temperature and decides the result.
    return flow.Stop(known);
}

} // namespace

int RunCalibrate(const LinkOptions& link, const CalibrateOptions& o, std::ostream& out, std::ostream& err)
{
    const auto which = kWhich.find(o.which);
    if (which == kWhich.end()) {
        err << "kestra calibrate: unknown calibration \"" << o.which
            << "\": use compass, magnetometer, pressure-offset or temperature\n";
        return kExitUsage;
    }
    if (link.port.empty()) {
        err << "kestra calibrate: no port given: use --port NAME (a device path, or sim: for the simulated "
               "instrument)\n";
        return kExitUsage;
    }
    if (which->second == app::CalibrationDialog::Temperature && !o.known) {
        // A guess here would be written into the instrument as its correction.
        err << "kestra calibrate temperature: give the known water temperature with --known C\n";
        return kExitUsage;
    }
    sim::InstallSimulatedPortFactoryUnlessSet();
    CTerminalUi ui(out, err, o.yes, "calibrate");
    ui.SetNoPause(o.noPause);
    app::CMemorySettingsStore store;
    const std::string section = "Settings";
    store.SetText(section, "SerialPort", link.port);
    // A baud of 0 takes the protocol's default rate.
    store.SetText(section, "BaudRate", std::to_string(link.baud > 0 ? link.baud : protocol::kDefaultBaud));
    // Baud search is on unless --no-baud-search was given.
    store.SetInt(section, "BaudSearch", link.noBaudSearch ? 0 : 1);
    app::DocumentContext context(ui, store);
    // The port is not checked when the document is made; the calibration opens the link itself.
    context.checkPortAtStart = false;
    // The magnetometer and temperature commands are service switches of the desktop program.
    context.cmdLine.mag = true;
    context.cmdLine.prod = true;
    app::CDeployDoc doc(context);
    if (link.timeoutSeconds > 0)
        doc.Link().SetCommandTimeoutBase(TimeoutMs(link.timeoutSeconds));
    bool ran = false, ok = false;
    // The document calls this with its link instead of opening a dialog; `ran` records that the
    // call happened.
    ui.calibrationDialog = [&](app::CalibrationDialog kind, CZorvComm& l) {
        ran = true;
        switch (kind) {
        case app::CalibrationDialog::Compass: ok = RunMagnetic(ui, l, o, true, out); break;
        case app::CalibrationDialog::Magnetometer: ok = RunMagnetic(ui, l, o, false, out); break;
        case app::CalibrationDialog::PressureOffset: ok = RunPressure(ui, l, o, out); break;
        case app::CalibrationDialog::Temperature: ok = RunTemperature(ui, l, o, out); break;
        }
    };
    doc.OnCalibration(which->second);
    // The document can return without calling the hook, and the command then fails.
    if (!ran) {
        err << "kestra calibrate: the calibration did not run\n";
        return kExitFailure;
    }
    return ok ? kExitOk : kExitFailure;
}

void RegisterCalibrateCommand(CLI::App& app, LinkOptions& link, int& exitCode)
{
    // Shared so that the options outlive this function for the callback; `link` and `exitCode` are
    // taken by reference and must outlive the parse.
    auto o = std::make_shared<CalibrateOptions>();
    CLI::App* c = app.add_subcommand("calibrate", "Calibrate the compass, magnetometer, pressure offset or temperature");
    c->add_option("WHICH", o->which, "compass, magnetometer, pressure-offset or temperature")->required();
    c->add_option("--seconds", o->seconds, "Collection time of each run or step (default 30; pressure 180, "
                                           "temperature 60)")
        ->check(CLI::PositiveNumber);
    c->add_flag("--tilt", o->tilt, "Compass: transformation with pitch and roll");
    c->add_flag("--reset-axis-scaling", o->axisScaling, "Compass: compute the axis ratio");
    c->add_option("--depth", o->depth, "Pressure offset: depth of the pressure sensor, metres (0 in air)")
        ->check(CLI::Range(0.0, 30000.0));
    c->add_option("--known", o->known, "Temperature (required): the known water temperature, deg C");
    c->add_option("--log", o->log, "Compass: a line per record into this file");
    c->add_option("--save", o->save, "Compass, magnetometer: save the collected samples (binary)");
    c->add_flag("--yes", o->yes, "Answer Yes to \"Update instrument?\"");
    c->add_flag("--no-pause", o->noPause,
                "Magnetometer: start step 2 without waiting for Enter (the instrument is turned by other means)");
    c->callback([&link, &exitCode, o] { exitCode = RunCalibrate(link, *o, std::cout, std::cerr); });
}

} // namespace kestra::cli
