/*
 * Runs `kestra convert`. It turns the command-line options into ConversionOptions and a repair
 * source, refuses clashing output names, and then converts the files as one batch on several
 * workers. The batch calls back through three hooks: open makes each input (possibly a repaired
 * copy), progress updates a shared terminal line, and fileDone fills that file's report. Each
 * report is filled only by its own worker, and all reports are printed in input order after the
 * batch, so output from parallel workers never interleaves. The exit code is a failure when any
 * file failed.
 */
#include "cli/ConvertCommand.h"

#include "app/AnalogInputs.h"
#include "app/ConversionBatch.h"
#include "app/ConversionJob.h"
#include "app/InstanceRules.h"
#include "app/UserSettings.h"
#include "cli/CliCommon.h"
#include "conversion/RepairConfiguration.h"
#include "files/Utf8Path.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <iostream>
#include <mutex>
#include <sstream>
#include <vector>

#if defined(_WIN32)
#include <io.h>
// The terminal check and the stdio file-number call are spelled differently on Windows; these
// names pick the matching pair.
#define KESTRA_ISATTY _isatty
#define KESTRA_FILENO _fileno
#else
#include <unistd.h>
#define KESTRA_ISATTY isatty
#define KESTRA_FILENO fileno
#endif

namespace kestra::cli {

namespace {

// Filled by CLI11 while parsing. The initial values here are what RunConvert sees for options that
// were not given.
struct ConvertArgs {
    std::vector<std::string> files;
    std::string outDir, prefix, postfix, from, to, plan, format = "text";
    std::vector<std::string> outputs;
    bool burstFiles = false, noChecksum = false, analogScaling = false, extended = false, repair = false;
    bool qc = false;
    double minCorrelation = kDefaultMinCorrelation, minSnr = kDefaultMinSnr;
    std::string despike = "gn", replace = "none";
    unsigned jobs = 0;
};

// The program's messages break lines with CR; a terminal wants LF.
std::string ForTerminal(std::string text)
{
    // Swaps each CR for an LF. The text is taken by value, so the copy is changed and returned.
    std::replace(text.begin(), text.end(), '\r', '\n');
    return text;
}

std::optional<RecordTime> ParseTime(const std::string& text, const char* option, std::string& error)
{
    // An empty text means no limit and leaves error untouched. A bad text also returns nullopt but
    // sets error, which is how the caller tells the two cases apart.
    if (text.empty()) return std::nullopt;
    RecordTime t;
    char tail = 0;
    // The trailing %c makes the count 7 when anything follows the seconds, so such text is
    // refused. The field values are then checked by RecordTime::IsValid.
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d%c", &t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second,
                    &tail) != 6 ||
        !t.IsValid()) {
        error = std::string(option) + ": expected \"YYYY-MM-DD HH:MM:SS\", got \"" + text + "\"";
        return std::nullopt;
    }
    return t;
}

// The window's naming: folder, prefix, the input's name up to its last '.', postfix.
app::ConversionChoices Naming(const ConvertArgs& a)
{
    app::ConversionChoices names;
    names.folder = a.outDir;
    names.prefix = a.prefix;
    names.postfix = a.postfix;
    return names;
}

// Shows one progress line per run on a terminal.
class ProgressLine {
public:
    // Every slot starts at -1, meaning not started. The whole line is disabled when stderr is not
    // a terminal.
    explicit ProgressLine(std::size_t files) : m_percent(files, -1), m_enabled(KESTRA_ISATTY(KESTRA_FILENO(stderr)) != 0) {}
    void Set(std::size_t index, int percent)
    {
        if (!m_enabled) return;
        // Workers report from their own threads, so the slot update and the printed line are made
        // under one lock.
        std::lock_guard lock(m_mutex);
        m_percent[index] = percent;
        std::string line = "\rconverting:";
        for (std::size_t i = 0; i < m_percent.size(); ++i)
            if (m_percent[i] >= 0 && m_percent[i] < 100) line += " [" + std::to_string(i + 1) + "] " + std::to_string(m_percent[i]) + "%";
        // Erases whatever remains of a longer previous line after the new text.
        line += "\x1b[K";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
    }
    void Clear()
    {
        if (!m_enabled) return;
        // Wipes the progress line so the reports start on a clean line.
        std::fputs("\r\x1b[K", stderr);
        std::fflush(stderr);
    }

private:
    std::mutex m_mutex;
    std::vector<int> m_percent;
    bool m_enabled;
};

// One file's lines for standard output and standard error, printed in the
// inputs' order when the batch has ended.
struct FileReport {
    bool ok = false;
    std::string out;
    std::string err;
};

app::OpenedInput OpenInput(const std::string& path, const ConvertArgs& a, const app::RepairSource& repair,
                           std::string& err)
{
    // The callback receives the repair report, adds it to this file's errors, and answers the
    // repair question with the --repair flag.
    app::OpenedInput in = app::OpenConversionInput(path, !a.noChecksum, repair, [&](const std::string& report) {
        err += ForTerminal(report) + '\n';
        return a.repair;
    });
    // A file that cannot be opened is reported with the batch's outcome.
    if (!in.file) return in;
    if (in.repaired) {
        err += "repaired copy: " + in.path + '\n';
        if (in.repairedWithDefaults) err += ForTerminal(in.path + ConversionText::RepairedWithDefaults) + '\n';
    }
    // A family mismatch is only reported here; the input is still returned for conversion.
    if (in.familyMismatch) err += ForTerminal(path + ConversionText::InvalidFileTypeAfterReport) + '\n';
    return in;
}

void Report(const std::string& path, const std::string& base, const app::ConversionFileOutcome& o, FileReport& r)
{
    r.ok = o.ok;
    if (!o.ok) {
        // A failure without a message adds no text, but ok stays false, so the exit code still
        // fails.
        if (!o.message.empty()) r.err += ForTerminal(o.message) + '\n';
    } else {
        std::ostringstream out;
        out << path << " -> " << base << ".*: ";
        const ConversionCounters& n = o.result.counters;
        // A header-only result prints no counters.
        if (o.result.headerOnly) out << "header only";
        else
            out << n.velocityRecords << " measurements, " << n.velocityChecksumErrors << " velocity checksum errors, "
                << n.sensorChecksumErrors << " sensor checksum errors, " << n.dataGaps << " data gaps";
        r.out = out.str() + '\n';
    }
    // Warnings are reported for failed and successful files alike.
    if (!o.result.warning.empty()) r.err += path + ": " + ForTerminal(o.result.warning) + '\n';
}

int RunConvert(const ConvertArgs& a)
{
    ConversionOptions options;
    std::string error;
    options.from = ParseTime(a.from, "--from", error);
    // --to is parsed only when --from was good, so error always names the first bad option.
    if (error.empty()) options.to = ParseTime(a.to, "--to", error);
    if (!error.empty()) {
        std::cerr << error << '\n';
        return kExitUsage;
    }
    // When both limits are given, the end must come strictly after the start by Key, so an equal
    // span is refused as well.
    if (options.from && options.to && options.to->Key() <= options.from->Key()) {
        std::cerr << ForTerminal(ConversionText::InvalidTimeSpan) << '\n';
        return kExitUsage;
    }
    // The state log is always written. Without --outputs the header, velocity and sensor outputs
    // are added; naming any --outputs item replaces that default.
    std::uint32_t flags = OutputFlag::StateLog;
    if (a.outputs.empty()) flags |= OutputFlag::Header | OutputFlag::Velocity | OutputFlag::Sensors;
    for (const std::string& o : a.outputs) {
        if (o == "header") flags |= OutputFlag::Header;
        else if (o == "velocity") flags |= OutputFlag::Velocity;
        else if (o == "sensors") flags |= OutputFlag::Sensors;
        else {
            std::cerr << "--outputs: unknown output \"" << o << "\" (header, velocity, sensors)\n";
            return kExitUsage;
        }
    }
    if (a.extended) flags |= OutputFlag::Extended;
    options.flags = flags;
    // "text" leaves the format at the ConversionOptions default.
    if (a.format == "csv") options.format = OutputFormat::Csv;
    else if (a.format == "netcdf") options.format = OutputFormat::NetCdf;
    if (a.qc) {
        QcSettings qc;
        qc.thresholds.minCorrelation = a.minCorrelation;
        qc.thresholds.minSnr = a.minSnr;
        // CLI11 admits only gn, acc or none, so anything other than acc or none is gn, the
        // phase-space method.
        qc.despike.method = a.despike == "acc"    ? DespikeMethod::Acceleration
                            : a.despike == "none" ? DespikeMethod::None
                                                  : DespikeMethod::PhaseSpace;
        qc.replacement = a.replace == "last"     ? Replacement::LastValid
                         : a.replace == "linear" ? Replacement::Linear
                                                 : Replacement::None;
        options.qc = qc;
    }
    options.burstFiles = a.burstFiles;
    options.checksumControl = !a.noChecksum;
    options.analogScaling = a.analogScaling;
    if (a.analogScaling) {
        // The desktop program's stored scaling; without stored settings the
        // defaults give the raw counts in the scaled format.
        app::CMemorySettingsStore store;
        std::string error;
        // Failing to read the stored settings ends the command before any file is touched.
        if (!app::LoadUserSettings(store, error)) {
            std::cerr << "kestra convert: " << error << '\n';
            return kExitFailure;
        }
        const auto inputs = app::MakeAnalogInputs(app::LoadSettings(store, app::SettingsSectionName(0), {}));
        // The inputs come from settings section 0 and are copied into the options' analogInputs.
        std::copy(inputs.begin(), inputs.end(), options.analogInputs);
    }

    app::RepairSource repair;
    if (!a.plan.empty()) {
        std::string message;
        if (!LoadRepairConfiguration(a.plan, repair.conf, message)) {
            std::cerr << "kestra convert: --plan: " << ForTerminal(message) << '\n';
            return kExitFailure;
        }
        // A repair taken from a deployment file uses that file's configuration rather than
        // defaults. With --repair alone the default repair configuration is used, and with neither
        // option the repair source is left as constructed.
        repair.defaults = false;
    } else if (a.repair) {
        repair.conf = DefaultRepairConfiguration();
    }

    // Checked before any conversion, so no file is written when two inputs would share output
    // names.
    if (const std::optional<std::string> clash = app::ConversionOutputClash(a.files, Naming(a))) {
        std::cerr << "kestra convert: " << ForTerminal(*clash) << '\n';
        return kExitUsage;
    }

    const std::size_t n = a.files.size();
    std::vector<app::ConversionBatchFile> files;
    // Output bases come from the same Naming as the clash check, so they are exactly the names
    // that passed it.
    for (const std::string& path : a.files) files.push_back({path, app::ConversionOutputBase(path, Naming(a))});
    std::vector<FileReport> reports(n);
    ProgressLine progress(n);
    app::ConversionBatchHooks hooks;
    // Each file's report is touched by the one worker that converts it.
    hooks.open = [&](std::size_t i) { return OpenInput(files[i].path, a, repair, reports[i].err); };
    hooks.progress = [&progress](std::size_t i, int percent) { progress.Set(i, percent); };
    hooks.fileDone = [&](std::size_t i, const app::ConversionFileOutcome& o) {
        Report(files[i].path, files[i].base, o, reports[i]);
    };
    // The worker count comes from --jobs and the number of files. The reports are read as soon as
    // this call returns.
    app::RunConversionBatch(files, options, app::ConversionWorkers(a.jobs, n), std::move(hooks));
    progress.Clear();

    bool allOk = true;
    // Reports are printed in input order, whatever order the workers finished in. Each file's
    // stdout lines come before its stderr lines.
    for (const FileReport& r : reports) {
        std::cout << r.out;
        std::cerr << r.err;
        allOk = allOk && r.ok;
    }
    return allOk ? kExitOk : kExitFailure;
}

} // namespace

void RegisterConvertCommand(CLI::App& app, int& exitCode)
{
    // Shared so the callback owns the arguments after registration returns. exitCode is captured
    // by reference and must outlive parsing.
    auto args = std::make_shared<ConvertArgs>();
    CLI::App* cmd = app.add_subcommand("convert", "Convert binary data files (.kst) to text files");
    cmd->add_option("FILE", args->files, "Binary data files")->required();
    cmd->add_option("-o,--out-dir", args->outDir, "Output folder (default: each input file's own folder)");
    cmd->add_option("--prefix", args->prefix, "Text put before the input file's name");
    cmd->add_option("--postfix", args->postfix, "Text put after the input file's name");
    cmd->add_option("--from", args->from, "Start of the time span, \"YYYY-MM-DD HH:MM:SS\"");
    cmd->add_option("--to", args->to, "End of the time span, \"YYYY-MM-DD HH:MM:SS\"");
    cmd->add_option("--outputs", args->outputs, "Any of header,velocity,sensors (default: all three)")->delimiter(',');
    cmd->add_option("--format", args->format,
                    "Data files as text (the instrument's text files), csv (one file per record kind) or netcdf "
                    "(one CF-1.8 NetCDF-4 file); the header and state log are text always")
        ->check(CLI::IsMember({"text", "csv", "netcdf"}));
    cmd->add_flag("--burst-files", args->burstFiles, "One velocity file per burst (text only)");
    cmd->add_flag("--no-checksum", args->noChecksum, "Checksum control off");
    cmd->add_flag("--analog-scaling", args->analogScaling, "Scale the analog inputs with the desktop program's stored scaling settings");
    cmd->add_flag("--extended", args->extended, "Extended (service) output");
    CLI::Option* repair =
        cmd->add_flag("--repair", args->repair, "Make a repaired copy when configuration is missing or misplaced");
    // needs(repair) makes the parser refuse --plan unless --repair is also given.
    cmd->add_option("--plan", args->plan,
                    "Deployment file (.dep) that recorded the files: the repaired copy takes its configuration "
                    "(default: default settings)")
        ->needs(repair);
    CLI::Option* qc = cmd->add_flag("--qc", args->qc,
                                    "Quality control: flags and cleaned velocities in a file beside the data "
                                    "(_QC.dat, or _qc.csv with --format csv)");
    // The quality-control tuning options (--corr, --snr, --despike, --replace) are refused by the
    // parser without --qc.
    cmd->add_option("--corr", args->minCorrelation, "Lowest good correlation in percent (default 70)")
        ->check(CLI::Range(0.0, 100.0))
        ->needs(qc);
    cmd->add_option("--snr", args->minSnr, "Lowest good signal-to-noise ratio in dB (default 5)")->needs(qc);
    cmd->add_option("--despike", args->despike,
                    "Spike detection: gn (phase-space thresholding, the default), acc (acceleration "
                    "thresholding) or none")
        ->check(CLI::IsMember({"gn", "acc", "none"}))
        ->needs(qc);
    cmd->add_option("--replace", args->replace,
                    "Flagged samples: none (flag only, the default), last (last good value) or linear "
                    "(interpolated)")
        ->check(CLI::IsMember({"none", "last", "linear"}))
        ->needs(qc);
    cmd->add_option("-j,--jobs", args->jobs, "Files converted at once (default: the number of cores)")
        ->check(CLI::PositiveNumber);
    cmd->callback([args, &exitCode]() { exitCode = RunConvert(*args); });
}

} // namespace kestra::cli
