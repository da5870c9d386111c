// kestra-sim: the simulated instrument on a pseudo-terminal, and a maker of
// realistic binary data files.
#include "formats/BuildVersion.h"
#include "sim/PtyHost.h"
#include "sim/SimDataFile.h"
#include "sim/SimEngine.h"
#include "sim/SimStateFile.h"

#include <CLI/CLI.hpp>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace {

// Set by the signal handler and passed to host.Run to end its loop; it is atomic so that the store
// made in the handler is seen by the loop.
std::atomic<bool> g_stop{false};

void OnSignal(int) { g_stop.store(true); }

} // namespace

int main(int argc, char** argv)
{
    using namespace kestra::sim;
    CLI::App app{"Simulated Kestra instrument on a pseudo-terminal.\nPresets:\n" + PresetHelp()};
    app.set_version_flag("--version", std::string("kestra-sim ") + kestra::BuildVersion());

    SimOptions opt;
    // pace is set again from --no-pace after parsing, and the idle sleep of 600 seconds holds
    // unless --idle-sleep is given.
    opt.pace = true;
    opt.idleSleepSeconds = 600;
    std::string link, stateFile, faults, logFile, reportFile;
    bool noPace = false;
    app.add_option("--link", link, "make PATH a symbolic link to the terminal");
    app.add_option("--baud", opt.baud, "rate the instrument listens at")->check(CLI::PositiveNumber);
    // Only names from the preset table pass this check.
    app.add_option("--preset", opt.preset, "identity of the instrument")->check(CLI::IsMember(PresetNames()));
    app.add_option("--state", stateFile, "keep recorder and configuration in FILE across runs");
    app.add_option("--faults", faults, FaultHelp());
    app.add_option("--seed", opt.seed, "seed of physics and faults");
    app.add_flag("--no-pace", noPace, "send bytes as fast as the terminal takes them");
    app.add_option("--clock-rate", opt.clockRate, "instrument clock seconds per real second")->check(CLI::PositiveNumber);
    app.add_option("--battery", opt.batteryVolts, "battery voltage at the start, volts")->check(CLI::Range(9.0, 20.0));
    app.add_flag("--clock-stopped", opt.clockStopped, "a dead clock battery: the clock reads zero");
    app.add_option("--idle-sleep", opt.idleSleepSeconds, "seconds in command mode before sleeping (0: never)");
    app.add_option("--log", logFile, "log of both directions with time stamps");
    app.add_option("--report", reportFile,
                   "write the data records put on the line and those the faults destroyed, by id, to FILE "
                   "(each second and at exit)");

    // When this subcommand is given, the program writes the file and exits before any fault, state
    // or terminal handling.
    auto* make = app.add_subcommand("make-file", "write a binary data file as a recorder download gives");
    DataFileRequest wanted;
    std::string outPath;
    make->add_option("-o,--output", outPath, "file to write (.kst)")->required();
    make->add_option("--preset", wanted.preset)->check(CLI::IsMember(PresetNames()));
    make->add_option("--rate", wanted.rateHz, "sampling rate in Hz (1..64, a power of two)");
    make->add_option("--minutes", wanted.minutes, "length of the recording");
    make->add_option("--burst", wanted.samplesPerBurst, "samples per burst (0: continuous)");
    make->add_option("--burst-interval", wanted.burstIntervalS, "seconds between bursts");
    make->add_option("--lag1", wanted.lag1, "lag word selecting the velocity range");
    make->add_flag("--imu", wanted.imu, "with inertial records (preset imu)");
    make->add_option("--seed", wanted.seed);
    make->add_option("--name", wanted.name, "deployment name (6 characters)");

    CLI11_PARSE(app, argc, argv);

    if (make->parsed()) {
        std::vector<std::uint8_t> bytes;
        std::string error;
        if (!MakeDataFile(wanted, bytes, error)) {
            std::cerr << "kestra-sim: " << error << '\n';
            return 1;
        }
        // Written in binary and truncated. The stream state checked after the write reports a
        // failed open as well as a failed write.
        std::ofstream f(outPath, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!f) {
            std::cerr << "kestra-sim: cannot write " << outPath << '\n';
            return 1;
        }
        std::cout << outPath << ": " << bytes.size() << " bytes\n";
        return 0;
    }

    opt.pace = !noPace;
    std::string error;
    // Faults are parsed only when given. A bad fault list exits with 2, while other start-up
    // failures exit with 1.
    if (!faults.empty() && !ParseFaults(faults, opt.faults, error)) {
        std::cerr << "kestra-sim: " << error << '\n';
        return 2;
    }
    std::ofstream logStream;
    if (!logFile.empty()) {
        // The log is opened for appending, so successive runs add to one file.
        logStream.open(logFile, std::ios::app);
        if (!logStream) {
            std::cerr << "kestra-sim: cannot open the log " << logFile << '\n';
            return 1;
        }
    }
    SimEngine engine(opt);
    // A state file that does not exist yet is not an error: the engine starts from its options,
    // and save() writes the file later.
    if (!stateFile.empty() && std::filesystem::exists(stateFile) && !LoadState(engine, stateFile, error)) {
        std::cerr << "kestra-sim: " << error << '\n';
        return 1;
    }
    // The host gets the log stream only when --log was given.
    PtyHost host(engine, logFile.empty() ? nullptr : &logStream);
    if (!host.Open(link, error)) {
        std::cerr << "kestra-sim: " << error << '\n';
        return 1;
    }
    // Handlers are installed after the terminal opens. Each one only sets g_stop, so the loop ends
    // normally and the final save and report still run.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGHUP, OnSignal);
    std::cout << "Kestra simulator (" << opt.preset << ", " << engine.Baud() << " bps) on " << host.TerminalPath();
    if (!link.empty()) std::cout << " linked at " << link;
    std::cout << std::endl;

    int ticks = 0;
    // A failed save is printed, and the simulator keeps running.
    auto save = [&] {
        if (stateFile.empty()) return;
        std::string e;
        if (!SaveState(engine, stateFile, e)) std::cerr << "kestra-sim: " << e << '\n';
    };
    auto report = [&] {
        if (reportFile.empty()) return true;
        std::string e;
        if (engine.LineTally().Save(reportFile, e)) return true;
        std::cerr << "kestra-sim: " << e << '\n';
        return false;
    };
    // The callback saves state on every tenth call and flushes the log and writes the report on
    // every call; a report failure here is only printed.
    host.Run(g_stop, [&] {
        if (++ticks % 10 == 0) save();
        if (logStream.is_open()) logStream.flush();
        report();
    });
    // After the loop stops, state is saved once more, and the exit code is 1 only if the final
    // report fails.
    save();
    return report() ? 0 : 1;
}
