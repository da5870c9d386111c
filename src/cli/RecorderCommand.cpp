/*
 * Implements the recorder list, download, dump and erase subcommands over a serial link. Each
 * command checks its options, builds a Session, enters command mode through Open, runs one
 * retrieval or erase operation, and ends through Finish, Fail or Close, which close the progress
 * bar before disconnecting. Bad options found before any connection give kExitUsage; later
 * failures give kExitFailure or the code Open returned. One RecorderOptions object is shared by
 * the options and callbacks of all four subcommands.
 */
#include "cli/RecorderCommand.h"

#include "app/AppTexts.h"
#include "app/DataRetrieval.h"
#include "app/DataRetrievalTexts.h"
#include "cli/CliLink.h"
#include "cli/RecorderProgressBar.h"
#include "files/Utf8Path.h"
#include "link/RecorderLink.h"
#include "link/RecorderTexts.h"

#include <cinttypes>
#include <cstdio>
#include <iostream>
#include <memory>

namespace kestra::cli {

namespace {

constexpr const char* kNothingWritten = "nothing written";
constexpr const char* kNoDumpOnCard = "The memory dump is not available on a card recorder.";

// A connected link in command mode, the app's retrieval flow over it, and a
// progress bar.
struct Session {
    // Members are built in declaration order, so the link exists before the session that takes it
    // and the terminal before the bar that writes to it; retrieval stays empty until Open
    // succeeds.
    explicit Session(std::ostream& err) : instrument(link), terminal(err), bar(terminal, err) {}
    CZorvComm link;
    app::CInstrumentSession instrument;
    CTerminalProgress terminal;
    CProgressBar bar;
    std::unique_ptr<app::CDataRetrieval> retrieval;
};

void Close(Session& s)
{
    s.bar.Close();
    s.instrument.Disconnect();
}

// Closes the bar before the message is written, then disconnects; the result is always
// kExitFailure.
int Fail(Session& s, std::ostream& err, const std::string& command, const std::string& text)
{
    s.bar.Close();
    err << "kestra " << command << ": " << ForTerminal(text) << '\n';
    Close(s);
    return kExitFailure;
}

// `downloadBaud` is the transfer's rate; 0 for commands that move no data.
int Open(Session& s, const LinkOptions& options, std::ostream& err, const std::string& command, long downloadBaud = 0)
{
    // On failure returns EnterCommandMode's code with no retrieval created, so callers must stop
    // on any code other than kExitOk.
    if (int rc = EnterCommandMode(s.instrument, options, s.terminal, err, command); rc != kExitOk) return rc;
    s.link.SetProgress(&s.bar);
    app::RetrievalSettings settings;
    // The normal rate is the one the link is open at; a switch to a higher rate is asked for only
    // when downloadBaud is positive.
    settings.baudRate = static_cast<int>(s.link.BaudRate());
    settings.highBaudRate = static_cast<int>(downloadBaud);
    settings.switchBaud = downloadBaud > 0;
    s.retrieval = std::make_unique<app::CDataRetrieval>(s.link, settings);
    // Messages stay off unless a command turns them on, as download does for split parts.
    s.retrieval->Recorder().SetShowMessages(false);
    return kExitOk;
}

// A larger receive buffer gives larger checked blocks (half of it).
void SetReceiveBuffer(Session& s, std::size_t bytes)
{
    // 0 keeps the link's buffers as they are; otherwise blocks are half the buffer: 8192 bytes
    // gives blocks of 4096.
    if (bytes == 0) return;
    s.link.SetStreamBuffers(bytes, commdef::kStreamEventMode, kSyncByte, commdef::kStreamReadWaitMs);
    s.retrieval->Recorder().SetBlockBytes(bytes / 2);
}

std::string StartText(const app::RetrievalRow& row)
{
    // NotFound, and any value the switch does not list, fall through to the not-found text.
    switch (row.start) {
    case app::RetrievalRow::Start::Time: return FormatDateTime(row.when);
    case app::RetrievalRow::Start::NotApplicable: return app::text::StartNotApplicable;
    case app::RetrievalRow::Start::NotFound: break;
    }
    return app::text::StartNotFound;
}

void PrintRows(const std::vector<app::RetrievalRow>& rows, std::ostream& out)
{
    out << "Index  Name             Size  First record         Attr  Comment\n";
    for (const app::RetrievalRow& row : rows) {
        char line[160];
        // Fixed widths keep the columns under the header; the line is cut at 160 bytes, and the
        // comment is written after it with no limit.
        std::snprintf(line, sizeof line, "%5d  %-15s %6" PRIu64 "  %-19s  %-4s  ", row.index,
                      Printable(row.name).c_str(), row.size, StartText(row).c_str(), row.attributes.c_str());
        out << line << Printable(row.comment) << '\n';
    }
}

void PrintUsage(const app::RecorderUsage& u, std::ostream& out)
{
    out << "Capacity " << app::UsageBytesText(u.capacity) << " bytes (" << app::UsageMbText(u.capacity) << " MB), used "
        << app::UsageBytesText(u.used) << " bytes (" << app::UsageMbText(u.used) << " MB), free "
        << app::UsageBytesText(u.free) << " bytes (" << app::UsageMbText(u.free) << " MB)\n";
}

// What the command prints of an outcome: the app's report; a download that
// can go on says how.
int Finish(Session& s, const app::RetrievalOutcome& outcome, const std::string& resumeCommand, std::ostream& out,
           std::ostream& err, const std::string& command)
{
    s.bar.Close();
    // Only a saved outcome goes to standard output; every other outcome is reported on the error
    // stream with the failure code.
    if (outcome.result == app::RetrievalOutcome::Result::Saved) {
        out << ForTerminal(outcome.report) << '\n';
        Close(s);
        return kExitOk;
    }
    if (outcome.result == app::RetrievalOutcome::Result::NothingWritten) return Fail(s, err, command, kNothingWritten);
    std::string text = outcome.report;
    // A resume hint is added only when the outcome can go on and the caller gave a command; dump
    // passes none.
    if (outcome.resumable && !resumeCommand.empty()) text += "\rContinue with: " + resumeCommand;
    return Fail(s, err, command, text);
}

} // namespace

int RunRecorderList(const LinkOptions& options, std::ostream& out, std::ostream& err)
{
    const std::string command = "recorder list";
    Session s(err);
    if (int rc = Open(s, options, err, command); rc != kExitOk) return rc;
    const app::RetrievalListing listing = s.retrieval->ReadDirectory();
    s.bar.Close();
    // An empty recorder is recognised by the listing's message equalling the no-files text, not by
    // an empty row list.
    const bool empty = listing.message == app::text::NoFilesOnRecorder;
    // Missing usage, or any other message with no rows, fails before anything is printed.
    if (!listing.usage || (!listing.message.empty() && !empty && listing.rows.empty()))
        return Fail(s, err, command, listing.message);
    if (empty) out << app::text::NoFilesOnRecorder << '\n';
    else PrintRows(listing.rows, out);
    PrintUsage(*listing.usage, out);
    // Rows that could not be read are missing from the list: say so.
    if (!listing.message.empty() && !empty) return Fail(s, err, command, listing.message);
    Close(s);
    return kExitOk;
}

int RunRecorderDownload(const LinkOptions& options, const RecorderOptions& given, std::ostream& out, std::ostream& err)
{
    const std::string command = "recorder download";
    RecorderOptions o = given;
    // Options are checked before a Session is built, so bad usage never opens the link.
    if (o.index < 0 || o.index >= protocol::kFatEntries) {
        err << "kestra " << command << ": INDEX must be 0 to 30, as `kestra recorder list` shows\n";
        return kExitUsage;
    }
    // Exactly one of --out and --dir is needed: both or neither is refused.
    if (o.out.empty() == o.dir.empty()) {
        err << "kestra " << command << ": give either --out FILE or --dir FOLDER\n";
        return kExitUsage;
    }
    if (o.resume && o.splitMb > 0) {
        err << "kestra " << command << ": --resume continues a download into one file; it does not take --split\n";
        return kExitUsage;
    }
    Session s(err);
    if (int rc = Open(s, options, err, command, o.downloadBaud); rc != kExitOk) return rc;
    SetReceiveBuffer(s, o.receiveBuffer);
    // The file table must be read before GetFileInfo can report an entry; an empty name means the
    // slot holds no file.
    if (const std::string why = s.retrieval->ReadFileTable(); !why.empty()) return Fail(s, err, command, why);
    RecorderFileInfo info;
    s.retrieval->Recorder().GetFileInfo(o.index, info);
    if (info.name.empty()) return Fail(s, err, command, "No file at index " + std::to_string(o.index) + ".");
    if (info.size == 0) return Fail(s, err, command, app::text::FileIsEmpty);
    // The instrument names the file; only the folder is the user's.
    if (!o.dir.empty()) o.out = Utf8FromPath(PathFromUtf8(o.dir) / PathFromUtf8(RetrievalFileName(info.name)));
    // Without --yes the recorder asks before replacing split parts.
    s.retrieval->Recorder().SetShowMessages(!o.yes);

    app::RetrievalOutcome outcome;
    if (o.resume) {
        outcome = s.retrieval->Resume(o.index, o.out, o.crc);
    } else {
        app::RetrievalRequest r;
        r.index = o.index;
        r.path = o.out;
        r.split = o.splitMb > 0;
        r.header = !o.noHeader;
        r.maxSizeMb = o.splitMb;
        r.crcCheck = o.crc;
        outcome = s.retrieval->Retrieve(r);
    }
    // Uses the final --out path, including one built from --dir, so the hint continues into the
    // same file.
    const std::string resume =
        "kestra recorder download " + std::to_string(o.index) + " -o " + o.out + " --resume";
    return Finish(s, outcome, resume, out, err, command);
}

int RunRecorderDump(const LinkOptions& options, const RecorderOptions& o, std::ostream& out, std::ostream& err)
{
    const std::string command = "recorder dump";
    Session s(err);
    if (int rc = Open(s, options, err, command, o.downloadBaud); rc != kExitOk) return rc;
    // Geometry is read after Open, since both the card check and --all need the connected
    // recorder.
    const RecorderGeometry g = s.retrieval->Recorder().Geometry();
    if (g.cardRecorder) return Fail(s, err, command, kNoDumpOnCard);
    app::DumpRequest r;
    r.path = o.out;
    r.includeFat = o.all || o.includeFat;
    r.offsetKb = o.all ? 0 : o.offsetKb;
    // --all overrides offset and amount: offset 0 with the file table, and the capacity in whole
    // kB; example: 4194304 bytes gives 4096.
    r.amountKb = o.all ? static_cast<double>(g.capacity / 1024) : o.amountKb;
    r.crcCheck = o.crc;
    SetReceiveBuffer(s, o.receiveBuffer);
    return Finish(s, s.retrieval->Dump(r), {}, out, err, command);
}

int RunRecorderErase(const LinkOptions& options, const RecorderOptions& o, std::ostream& out, std::ostream& err)
{
    const std::string command = "recorder erase";
    {
        // Asks before any connection; the block ends the prompt's terminal object before the
        // Session makes its own.
        CTerminalProgress ask(err);
        if (!o.yes && !ask.Ask(app::text::EraseQuestion)) {
            err << "kestra " << command << ": not erased (confirm with --yes)\n";
            return kExitFailure;
        }
    }
    Session s(err);
    if (int rc = Open(s, options, err, command); rc != kExitOk) return rc;
    // The erase goes straight to the link with the system clock, not through the retrieval flow.
    const app::EraseOutcome erase = app::EraseRecorder(s.link, SystemClock());
    if (!erase.erased) return Fail(s, err, command, erase.message);
    out << ForTerminal(erase.message) << '\n';
    Close(s);
    return kExitOk;
}

void RegisterRecorderCommand(CLI::App& app, LinkOptions& link, int& exitCode)
{
    // Held by shared_ptr because the callbacks run after this function returns; link and exitCode
    // are captured by reference, so both must outlive the parse.
    auto o = std::make_shared<RecorderOptions>();
    CLI::App* rec = app.add_subcommand("recorder", "List, download, dump or erase the instrument's recorder");
    // Exactly one of list, download, dump or erase must follow.
    rec->require_subcommand(1);

    rec->add_subcommand("list", "Files on the recorder, with usage, free space and capacity")
        ->callback([&link, &exitCode] { exitCode = RunRecorderList(link, std::cout, std::cerr); });

    CLI::App* dl = rec->add_subcommand("download", "Download a recorder file into a binary data file");
    dl->add_option("INDEX", o->index, "Table index of the file (see recorder list)")->required();
    dl->add_option("-o,--out", o->out, "Output file");
    dl->add_option("--dir", o->dir, "Save into FOLDER under the file's name on the recorder (cleaned)");
    dl->add_flag("--resume", o->resume,
                 "Continue an interrupted download into --out from the last verified block, once the recorder "
                 "file proves to be the same");
    dl->add_option("--split", o->splitMb, "Split into parts of at most MB megabytes")->check(CLI::PositiveNumber);
    dl->add_flag("--no-header", o->noHeader, "Parts after the first without the configuration header");
    // The negated name sets the same flag to false, so --crc and --no-crc both write o->crc.
    dl->add_flag("--crc,!--no-crc", o->crc,
                 "Read with block checksums and mark the file so (the default); --no-crc reads without");
    dl->add_flag("--yes", o->yes, "Replace existing part files without asking");
    dl->add_option("--download-baud", o->downloadBaud, "Baud rate for the transfer (default 115200)")
        ->check(CLI::PositiveNumber);
    dl->add_option("--receive-buffer", o->receiveBuffer,
                   "Receive buffer in bytes (default 8192); checked blocks are half of it")
        ->check(CLI::Range(std::size_t{1024}, std::size_t{131072}));
    dl->callback([&link, &exitCode, o] { exitCode = RunRecorderDownload(link, *o, std::cout, std::cerr); });

    CLI::App* dump = rec->add_subcommand("dump", "Copy a range of raw recorder memory into a file");
    dump->add_option("-o,--out", o->out, "Output file")->required();
    dump->add_option("--offset", o->offsetKb, "Offset in kB (default 0)")->check(CLI::NonNegativeNumber);
    dump->add_option("--amount", o->amountKb, "Amount in kB (default 100)")->check(CLI::PositiveNumber);
    dump->add_flag("--include-fat", o->includeFat, "Start at address 0, with the file table");
    dump->add_flag("--all", o->all, "The whole recorder");
    dump->add_flag("--crc,!--no-crc", o->crc, "Read with block checksums (the default); --no-crc reads without");
    dump->add_option("--receive-buffer", o->receiveBuffer,
                     "Receive buffer in bytes (default 8192); checked blocks are half of it")
        ->check(CLI::Range(std::size_t{1024}, std::size_t{131072}));
    dump->add_option("--download-baud", o->downloadBaud, "Baud rate for the transfer (default 115200)")
        ->check(CLI::PositiveNumber);
    dump->callback([&link, &exitCode, o] { exitCode = RunRecorderDump(link, *o, std::cout, std::cerr); });

    CLI::App* erase = rec->add_subcommand("erase", "Erase the recorder");
    erase->add_flag("--yes", o->yes, "Erase without asking");
    erase->callback([&link, &exitCode, o] { exitCode = RunRecorderErase(link, *o, std::cout, std::cerr); });
}

} // namespace kestra::cli
