#pragma once
// The conversion of several files at once, shared by the conversion window
// and `kestra convert`: opening an input (with the repaired copy a file
// without its configuration may take), a pool of workers that converts one
// file each into its own output base, progress per file, and Cancel. The
// front ends only present what it reports.

#include "conversion/ConversionTypes.h"
#include "formats/ZorvConf.h"
#include "conversion/ZorvFile.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kestra::app {

// What a file without its configuration is repaired with.
struct RepairSource {
    CZorvConf conf;
    bool defaults = true; // the default settings, not the deployment that recorded the file
};

// An input opened for conversion, or why it could not be.
struct OpenedInput {
    std::unique_ptr<CZorvFile> file; // null: `error` says why
    std::string path;                // the repaired copy's when one was made
    std::string error;
    bool repaired = false;
    bool repairedWithDefaults = false; // configuration was missing and the defaults filled it
    bool familyMismatch = false;
};

// Opens `path`; a file that needs repair gets a repaired copy (opened in its
// place) when `acceptRepair`, given the file's report, says so.
OpenedInput OpenConversionInput(const std::string& path, bool checksumControl, const RepairSource& repair,
                                const std::function<bool(const std::string& report)>& acceptRepair);

struct ConversionBatchFile {
    std::string path;
    std::string base; // output base name
};

struct ConversionFileOutcome {
    bool ok = false;
    std::string message; // why it failed (open or conversion)
    ConversionResult result;
};

struct ConversionBatchHooks {
    // Opens an input on the worker; default: OpenConversionInput without repair.
    std::function<OpenedInput(std::size_t index)> open;
    // Each is called on a worker thread.
    std::function<void(std::size_t index, int percent)> progress;
    std::function<void(std::size_t index, const ConversionFileOutcome& outcome)> fileDone;
    // Once, by the last worker to end (after Cancel some files are never taken).
    std::function<void()> ended;
};

// The number of workers: `requested` (0: one per core), at most one per file.
unsigned ConversionWorkers(unsigned requested, std::size_t files);

class CConversionBatch
{
public:
    CConversionBatch() = default;
    // Cancels and waits: nothing is left running.
    ~CConversionBatch();
    CConversionBatch(const CConversionBatch&) = delete;
    CConversionBatch& operator=(const CConversionBatch&) = delete;

    // Starts converting `files` with `options` on `workers` threads and returns.
    // A batch still running is waited for first.
    void Start(std::vector<ConversionBatchFile> files, const ConversionOptions& options, unsigned workers,
               ConversionBatchHooks hooks);
    // No further file is taken and the running ones stop at their next check.
    void Cancel();
    bool Cancelled() const { return cancel_ && cancel_->load(); }
    // Waits for every worker.
    void Wait();

private:
    std::vector<std::thread> workers_;
    std::shared_ptr<std::atomic<bool>> cancel_;
};

// Converts `files` and waits: the outcomes in the files' order.
std::vector<ConversionFileOutcome> RunConversionBatch(const std::vector<ConversionBatchFile>& files,
                                                      const ConversionOptions& options, unsigned workers,
                                                      ConversionBatchHooks hooks = {});

} // namespace kestra::app
