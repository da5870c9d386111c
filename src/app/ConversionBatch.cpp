/*
 * Converts a list of recorded files on worker threads. OpenConversionInput opens one input and,
 * when the caller accepts, swaps in a repaired copy. CConversionBatch::Start shares one BatchState
 * among its workers: each takes the next unclaimed index from an atomic counter, converts that
 * file and reports through the hooks. A shared cancel flag stops workers from taking further
 * files, the last worker to finish calls the ended hook, and RunConversionBatch wraps all this in
 * a blocking call that gathers each file's outcome by index.
 */
#include "app/ConversionBatch.h"

#include "conversion/ConversionEngine.h"
#include "conversion/RepairConfiguration.h"

#include <algorithm>

namespace kestra::app {

OpenedInput OpenConversionInput(const std::string& path, bool checksumControl, const RepairSource& repair,
                                const std::function<bool(const std::string& report)>& acceptRepair)
{
    OpenedInput in;
    in.path = path;
    auto file = std::make_unique<CZorvFile>();
    if (!file->Open(path, checksumControl)) {
        in.error = file->Message();
        return in;
    }
    // Repair runs only when the file needs it and acceptRepair exists and returns true for the
    // report; otherwise the original is converted as it is.
    if (file->NeedsRepair() && acceptRepair && acceptRepair(file->Report())) {
        // Taken from the original file before the repaired copy replaces it.
        const bool missing = !file->HasHardware() || !file->HasHead() || !file->HasUser();
        std::string repaired;
        // If the copy cannot be made or opened, in.file stays empty and in.error says why; callers
        // test in.file.
        if (!CreateRepairedCopy(*file, repair.conf, repaired, in.error)) return in;
        auto copy = std::make_unique<CZorvFile>();
        if (!copy->Open(repaired, checksumControl)) {
            in.error = copy->Message();
            return in;
        }
        file = std::move(copy);
        in.path = repaired;
        in.repaired = true;
        in.repairedWithDefaults = missing && repair.defaults;
    }
    in.familyMismatch = file->FamilyMismatch();
    in.file = std::move(file);
    return in;
}

unsigned ConversionWorkers(unsigned requested, std::size_t files)
{
    // hardware_concurrency may report 0, hence the floor of 1. Requesting 0 on 8 hardware threads
    // with 3 files gives 3, and an empty list gives 0.
    const unsigned wanted = requested != 0 ? requested : std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::size_t>(wanted, files));
}

namespace {

struct BatchState {
    std::vector<ConversionBatchFile> files;
    ConversionOptions options;
    ConversionBatchHooks hooks;
    std::shared_ptr<std::atomic<bool>> cancel;
    std::atomic<std::size_t> next{0};
    std::atomic<unsigned> running{0};
};

ConversionFileOutcome ConvertFile(BatchState& s, std::size_t index)
{
    ConversionFileOutcome outcome;
    OpenedInput in = s.hooks.open ? s.hooks.open(index)
                                  : OpenConversionInput(s.files[index].path, s.options.checksumControl, {}, {});
    if (!in.file) {
        outcome.message = in.error;
        return outcome;
    }
    ConversionOptions mine = s.options;
    mine.cancel = s.cancel.get();
    // The wrapper adds the file index. It holds s by reference, and the worker's shared_ptr keeps
    // s alive.
    if (s.hooks.progress) mine.progress = [&s, index](int percent) { s.hooks.progress(index, percent); };
    CConversionEngine engine;
    outcome.result = engine.Convert(*in.file, s.files[index].base, mine);
    outcome.ok = outcome.result.ok;
    outcome.message = outcome.result.message;
    return outcome;
}

void Work(const std::shared_ptr<BatchState>& s)
{
    // After Cancel no further file is taken: its outputs stay as they were.
    for (std::size_t i = s->next++; i < s->files.size() && !s->cancel->load(); i = s->next++) {
        const ConversionFileOutcome outcome = ConvertFile(*s, i);
        // fileDone runs on the worker's thread.
        if (s->hooks.fileDone) s->hooks.fileDone(i, outcome);
    }
    // Only the worker whose decrement reaches zero calls ended, and it does so on its own thread.
    if (--s->running == 0 && s->hooks.ended) s->hooks.ended();
}

} // namespace

CConversionBatch::~CConversionBatch()
{
    // The join is required because destroying a joinable std::thread terminates the program.
    Cancel();
    Wait();
}

void CConversionBatch::Start(std::vector<ConversionBatchFile> files, const ConversionOptions& options,
                             unsigned workers, ConversionBatchHooks hooks)
{
    // Joins any previous batch before workers_ is reused; each Start gets a fresh cancel flag.
    Wait();
    auto state = std::make_shared<BatchState>();
    state->files = std::move(files);
    state->options = options;
    state->hooks = std::move(hooks);
    state->cancel = cancel_ = std::make_shared<std::atomic<bool>>(false);
    workers = std::max(1u, std::min<unsigned>(workers, static_cast<unsigned>(state->files.size())));
    // An empty list calls ended at once on the caller's thread and starts no thread.
    if (state->files.empty()) {
        if (state->hooks.ended) state->hooks.ended();
        return;
    }
    // Set before any thread starts, so a worker that finishes early cannot reach zero while others
    // are still to be launched.
    state->running = workers;
    for (unsigned t = 0; t < workers; ++t) workers_.emplace_back([state] { Work(state); });
}

void CConversionBatch::Cancel()
{
    if (cancel_) cancel_->store(true);
}

void CConversionBatch::Wait()
{
    for (std::thread& t : workers_)
        if (t.joinable()) t.join();
    workers_.clear();
}

std::vector<ConversionFileOutcome> RunConversionBatch(const std::vector<ConversionBatchFile>& files,
                                                      const ConversionOptions& options, unsigned workers,
                                                      ConversionBatchHooks hooks)
{
    std::vector<ConversionFileOutcome> outcomes(files.size());
    auto done = std::move(hooks.fileDone);
    // Each index is written by one worker only, so the threads write distinct elements. outcomes
    // outlives the workers because Wait joins them all before the return.
    hooks.fileDone = [&outcomes, done](std::size_t index, const ConversionFileOutcome& outcome) {
        outcomes[index] = outcome;
        if (done) done(index, outcome);
    };
    CConversionBatch batch;
    batch.Start(files, options, workers, std::move(hooks));
    batch.Wait();
    return outcomes;
}

} // namespace kestra::app
