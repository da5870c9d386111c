#pragma once
// CDataRetrieval: what the "Recorder Data Retrieval" window does with the
// instrument, without the window. It reads the recorder directory and its
// usage, retrieves a file (whole or in parts), continues a cut download,
// dumps raw memory, switches the link to the download rate and back, and
// composes the reports the user reads. The window shows what it returns;
// tests run the same flow without widgets.
//
// Every call talks to the instrument and blocks; the window runs them off
// its own thread. Questions and the progress go through the link's
// progress port.

#include "app/UserInterfacePort.h"
#include "formats/SystemTime.h"
#include "link/Clock.h"
#include "link/RecorderLink.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestra::app {

// One row of the file list. `when` is empty for the two texts below.
struct RetrievalRow {
    int index = 0; // the file's table index
    std::string name;
    std::uint64_t size = 0;
    enum class Start { Time, NotApplicable, NotFound } start = Start::NotFound;
    CSystemTime when;
    std::string attributes;
    std::string comment;
};

struct RecorderUsage {
    std::uint64_t used = 0;
    std::uint64_t free = 0;
    std::uint64_t capacity = 0; // usable: the data area
};

struct RetrievalListing {
    std::vector<RetrievalRow> rows; // highest index first
    std::optional<RecorderUsage> usage;
    std::string message; // to show when not empty ("No files on recorder!", ...)
    bool cardRecorder = false;
    std::uint64_t capacity = 0; // bytes of the whole recorder (the dump's "All")
};

// How a retrieval or a dump ended, and what to tell the user.
struct RetrievalOutcome {
    enum class Result { Saved, Failed, Cancelled, NothingWritten } result = Result::NothingWritten;
    std::string report; // empty: nothing to show
    // A single-file download kept its verified part and noted which file it
    // came from: it can be continued.
    bool resumable = false;
    std::uint64_t keptBytes = 0;
};

struct RetrievalRequest {
    int index = 0;
    std::string path;
    bool split = false;
    bool header = true;
    double maxSizeMb = 1.38;
    bool crcCheck = true;
};

struct DumpRequest {
    std::string path;
    bool includeFat = false;
    double offsetKb = 0;
    double amountKb = 100;
    bool crcCheck = true;
};

// The save dialog's offer for a recorder file.
struct SaveOffer {
    std::string name;
    std::string filter;
    std::string defaultExtension;
};
SaveOffer OfferForRecorderFile(const std::string& displayName);
FileRequest SaveRequestFor(const SaveOffer& offer);
// The dump's default name and filter.
SaveOffer OfferForDump();

// "%lld" bytes and "%.2lf" MB of a usage figure.
std::string UsageBytesText(std::uint64_t bytes);
std::string UsageMbText(std::uint64_t bytes);

// Puts the instrument and the port back at `normal` after a transfer at a
// download rate. A cancelled transfer leaves the instrument sending at the
// download rate: a break there stops it and it takes the rate command again.
// Setting only the port back would leave the two at different rates and
// every later command unanswered; that is the fall-back when the break fails.
void BackToNormalRate(CZorvComm& link, std::uint32_t normal, bool cancelled);

// A single-file download that stopped during its transfer can go on from
// the note it left; a refused resume or a failure before any data moved
// cannot, whatever note lies beside the file.
bool DownloadCanContinue(const CRecorderLink& recorder, const std::string& path, bool split, bool cancelled);

class CDataRetrieval
{
public:
    // `linkStatus` shows the port, rate and time-out while the rate changes.
    CDataRetrieval(CZorvComm& link, const RetrievalSettings& settings,
                   std::function<void(const std::string&)> linkStatus = {});

    RetrievalListing ReadDirectory();
    // The file table and names only, for a download that needs no listing:
    // each file's first block then waits for the download rate. Empty on
    // success, else the message to show.
    std::string ReadFileTable();
    // The file's size as the directory gave it; 0 for an empty or unused entry.
    std::uint64_t FileSize(int index);
    RetrievalOutcome Retrieve(const RetrievalRequest& request);
    // Continues a single-file download that failed or was cancelled.
    RetrievalOutcome Resume(int index, const std::string& path, bool crcCheck);
    RetrievalOutcome Dump(const DumpRequest& request);
    // The user will not continue the download into `path`: its note goes.
    void DeclineResume(const std::string& path);

    // The download rate for the next transfer.
    void SetDownloadBaud(int rate) { settings_.highBaudRate = rate; }
    CRecorderLink& Recorder() { return recorder_; }

private:
    bool ToDownloadRate();
    void BackToNormalRate(bool cancelled);
    RetrievalOutcome Report(std::uint64_t parts, const std::string& path, bool split);
    // At the download rate: the details a table-only read left for later.
    bool ReadDetailsFor(int index);
    RetrievalOutcome RateRefused(const std::string& path);

    CZorvComm& link_;
    RetrievalSettings settings_;
    std::function<void(const std::string&)> linkStatus_;
    CRecorderLink recorder_;
    bool rateChanged_ = false;
    bool detailsRead_ = false;
};

// Erasing the recorder of an instrument in command mode.
struct EraseOutcome {
    bool erased = false;
    std::string message; // "Recorder erased." or why not
};
EraseOutcome EraseRecorder(CZorvComm& link, IClock& clock);

} // namespace kestra::app
