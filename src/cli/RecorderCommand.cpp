#include "cli/RecorderCommand.h"

#include "app/DataRetrieval.h"
#include "cli/CliLink.h"
#include "cli/RecorderProgressBar.h"
#include "files/Utf8Path.h"
#include "link/RecorderLink.h"
#include "link/RecorderTexts.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

namespace kestra::cli {

namespace {

constexpr int kTableAttempts = 3; // a damaged table is read again before giving up
constexpr double kMb = 1048576.0;
constexpr const char* kReadFailedHint =
    "\r\rPlease check the serial port connection.\rReducing the data retrieval baud rate and/or\rreducing the serial "
    "cable length may solve this problem.\rAlso, avoid retrieving data to a slow storage medium,\rsuch as a floppy drive.";

constexpr int kMeasuringStates[] = {static_cast<int>(protocol::Mode::Measurement),
                                     static_cast<int>(protocol::Mode::DataRetrieval),
                                     static_cast<int>(protocol::Mode::ConfirmationPending)};
constexpr const char* kMeasuringNoFiles = "No files on recorder!\rThe instrument is measuring: capacity unknown.";
constexpr const char* kEraseWhileMeasuring =
    "The instrument is collecting data.\rStop the deployment first (kestra deploy-stop).";

// A connected link with the recorder's operations and a progress bar.
struct Session {
    explicit Session(std::ostream& err) : terminal(err), bar(terminal, err), recorder(link) {}
    CZorvComm link;
    CTerminalProgress terminal;
    CProgressBar bar;
    CRecorderLink recorder;
    // The instrument was measuring: it reads its recorder in data retrieval
    // mode and is sent on measuring at the end.
    bool resumeMeasuring = false;
    bool geometryKnown = true;
};

bool IsMeasuring(int mode)
{
    return std::find(std::begin(kMeasuringStates), std::end(kMeasuringStates), mode) != std::end(kMeasuringStates);
}

// Ends the session: a measuring instrument goes on measuring. False (with
// the reason on `err`) when it would not.
bool Close(Session& s, std::ostream& err, const std::string& command)
{
    s.bar.Close();
    bool ok = true;
    if (s.resumeMeasuring && !s.link.Continue()) {
        err << "kestra " << command << ": " << ForTerminal(s.link.LastErrorText()) << '\n';
        ok = false;
    }
    s.resumeMeasuring = false;
    s.link.StopAcquisition();
    return ok;
}

int Fail(Session& s, std::ostream& err, const std::string& command, const std::string& text)
{
    s.bar.Close();
    err << "kestra " << command << ": " << ForTerminal(text) << '\n';
    Close(s, err, command);
    return kExitFailure;
}

int Done(Session& s, std::ostream& err, const std::string& command)
{
    return Close(s, err, command) ? kExitOk : kExitFailure;
}

int Open(Session& s, const LinkOptions& options, std::ostream& err, const std::string& command)
{
    if (int rc = ConnectInstrument(s.link, options, s.terminal, err, command); rc != kExitOk) return rc;
    s.link.SetProgress(&s.bar);
    s.recorder.SetShowMessages(false);
    if (IsMeasuring(s.link.InstrumentMode())) {
        // A deployed instrument answers no configuration read; its recorder
        // is read in data retrieval mode, where the newest file tells the
        // hardware (addresses and capacity).
        // From here on, whatever fails, the instrument is sent on measuring.
        s.resumeMeasuring = true;
        if (!s.link.SetDataRetMode()) return Fail(s, err, command, s.link.LastErrorText());
        const CZorvComm::RecorderRead read = s.recorder.AdoptNewestFileConfig();
        if (read == CZorvComm::RecorderRead::Failed)
            return Fail(s, err, command,
                        std::string(CommText::FileConfigurationUnreadable) + "\r" + s.recorder.LastErrorText());
        s.geometryKnown = read == CZorvComm::RecorderRead::Read;
        return kExitOk;
    }
    // Addresses and capacity come from the hardware configuration.
    for (int i = 0; i < kTableAttempts && s.link.Conf().GetRecorderSize() == 0; ++i) s.link.ReadProdConfig();
    if (s.link.Conf().GetRecorderSize() == 0) return Fail(s, err, command, s.link.LastErrorText());
    return kExitOk;
}

// The whole directory, or (`table`) only the file table and names.
std::uint16_t ReadDirectory(Session& s, bool table = false)
{
    std::uint16_t n = CRecorderLink::kFailed;
    for (int i = 0; i < kTableAttempts && n == CRecorderLink::kFailed && !s.link.UserCancelled(); ++i)
        n = table ? s.recorder.ReadTable() : s.recorder.ReadDirectory();
    return n;
}

// The download rate for the transfer; false (with the reason on `err`) when
// the instrument would not change.
bool ToDownloadRate(Session& s, long rate)
{
    if (rate <= 0 || static_cast<std::uint32_t>(rate) == s.link.BaudRate()) return true;
    return s.link.SetInstrumentBaudRate(static_cast<std::int32_t>(rate), false);
}

void BackToNormalRate(Session& s, std::uint32_t normal, bool cancelled)
{
    if (s.link.BaudRate() != normal) app::BackToNormalRate(s.link, normal, cancelled);
}

// A larger receive buffer gives larger checked blocks (half of it).
void SetReceiveBuffer(Session& s, std::size_t bytes)
{
    if (bytes == 0) return;
    s.link.SetStreamBuffers(bytes, commdef::kStreamEventMode, kSyncByte, commdef::kStreamReadWaitMs);
    s.recorder.SetBlockBytes(bytes / 2);
}

std::string Counters(const char* format, const CRecorderLink& r)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, format, r.ReadRetries(), r.CrcErrors());
    return buf;
}

} // namespace

int RunRecorderList(const LinkOptions& options, std::ostream& out, std::ostream& err)
{
    Session s(err);
    if (int rc = Open(s, options, err, "recorder list"); rc != kExitOk) return rc;
    if (!s.geometryKnown) {
        out << ForTerminal(kMeasuringNoFiles) << '\n';
        return Done(s, err, "recorder list");
    }
    const std::uint16_t n = ReadDirectory(s);
    if (s.recorder.Cancelled() || s.link.UserCancelled()) return Fail(s, err, "recorder list", "Data retrieval cancelled.");
    if (n == CRecorderLink::kFailed)
        return Fail(s, err, "recorder list", "Error reading recorder FAT!\r" + s.recorder.LastErrorText());
    const RecorderGeometry g = s.recorder.Geometry();
    const std::optional<std::uint64_t> readFree = s.recorder.ReadFreeSpace();
    if (!readFree) return Fail(s, err, "recorder list", "Error reading recorder FAT!\r" + s.recorder.LastErrorText());
    const std::uint64_t free = *readFree;
    const std::uint64_t used = g.Usable() > free ? g.Usable() - free : 0;
    s.bar.Close();
    if (n == 0) {
        out << "No files on recorder!\n";
    } else {
        out << "Index  Name             Size  First record         Attr  Comment\n";
        for (int i = protocol::kFatEntries - 1; i >= 0; --i) {
            RecorderFileInfo info;
            if (!s.recorder.GetFileInfo(i, info) || info.name.empty()) continue;
            std::string when = "not found";
            if (info.name.find(RecorderText::TextExtension, 1) != std::string::npos) when = "N/A";
            else if (!info.startTime.IsEmpty()) when = FormatDateTime(info.startTime);
            char line[160];
            std::snprintf(line, sizeof line, "%5d  %-15s %6" PRIu64 "  %-19s  %-4s  ", i, Printable(info.name).c_str(),
                          info.size, when.c_str(), info.attributes.c_str());
            out << line << Printable(info.comment) << '\n';
        }
    }
    char summary[256];
    std::snprintf(summary, sizeof summary,
                  "Capacity %" PRIu64 " bytes (%.2f MB), used %" PRIu64 " bytes (%.2f MB), free %" PRIu64
                  " bytes (%.2f MB)\n",
                  g.Usable(), g.Usable() / kMb, used, used / kMb, free, free / kMb);
    out << summary;
    return Done(s, err, "recorder list");
}

int RunRecorderDownload(const LinkOptions& options, const RecorderOptions& given, std::ostream& out, std::ostream& err)
{
    const std::string command = "recorder download";
    RecorderOptions o = given;
    if (o.index < 0 || o.index >= protocol::kFatEntries) {
        err << "kestra " << command << ": INDEX must be 0 to 30, as `kestra recorder list` shows\n";
        return kExitUsage;
    }
    if (o.out.empty() == o.dir.empty()) {
        err << "kestra " << command << ": give either --out FILE or --dir FOLDER\n";
        return kExitUsage;
    }
    if (o.resume && o.splitMb > 0) {
        err << "kestra " << command << ": --resume continues a download into one file; it does not take --split\n";
        return kExitUsage;
    }
    Session s(err);
    if (int rc = Open(s, options, err, command); rc != kExitOk) return rc;
    SetReceiveBuffer(s, o.receiveBuffer);
    // The table names the file; its data wait for the download rate.
    const std::uint16_t n = ReadDirectory(s, true);
    if (n == CRecorderLink::kFailed)
        return Fail(s, err, command, "Error reading recorder FAT!\r" + s.recorder.LastErrorText());
    RecorderFileInfo info;
    s.recorder.GetFileInfo(o.index, info);
    if (info.name.empty()) return Fail(s, err, command, "No file at index " + std::to_string(o.index) + ".");
    if (info.size == 0) return Fail(s, err, command, "File is empty!");
    // The instrument names the file; only the folder is the user's.
    if (!o.dir.empty()) o.out = Utf8FromPath(PathFromUtf8(o.dir) / PathFromUtf8(RetrievalFileName(info.name)));
    if (o.yes) s.recorder.SetShowMessages(false);
    else s.recorder.SetShowMessages(true); // asks before replacing split parts

    const std::uint32_t normal = s.link.BaudRate();
    s.link.SendBreak();
    if (!ToDownloadRate(s, o.downloadBaud)) return Fail(s, err, command, s.link.LastErrorText());
    // Its configuration and first time stamp tell a resume that the file is the same.
    if (!s.recorder.ReadFileDetails(o.index)) {
        BackToNormalRate(s, normal, true);
        return Fail(s, err, command, "Data retrieval cancelled.");
    }
    const bool split = o.splitMb > 0;
    const auto maxPart = static_cast<std::uint64_t>(split ? o.splitMb * kMb : 0);
    const std::uint64_t parts = o.resume ? s.recorder.ResumeRetrieveFile(o.index, o.out, o.crc)
                                         : s.recorder.RetrieveFile(o.index, split, !o.noHeader, maxPart, o.out, o.crc);
    const bool cancelled = s.recorder.Cancelled() || s.link.UserCancelled();
    BackToNormalRate(s, normal, cancelled);
    s.bar.Close();

    if (parts == CRecorderLink::kRetrieveFailed) {
        // A failure before any data moved (not the same file, no
        // configuration) is no line fault: its own text says what it was.
        const bool beforeTransfer = !cancelled && s.recorder.TransferError().empty();
        std::string text = cancelled        ? s.recorder.LastErrorText()
                           : beforeTransfer ? o.out + "\r" + s.recorder.LastErrorText()
                                            : o.out + "\rRead data failed." +
                                                  Counters("\rRead retries: %d, CRC errors: %d", s.recorder) +
                                                  kReadFailedHint;
        if (!s.recorder.TransferError().empty()) text += "\r(" + s.recorder.TransferError() + ")";
        // An adapter pulled out: the port's own words say more than the read's.
        if (s.link.LastErrorCode() == SerialErrorCode::Disconnected) text += "\r" + s.link.PortErrorText();
        std::error_code ec;
        if (!s.recorder.LastPartPath().empty() && std::filesystem::exists(PathFromUtf8(s.recorder.LastPartPath()), ec))
            text += "\rThe data read so far are kept in " + s.recorder.LastPartPath() + " (" +
                    std::to_string(std::filesystem::file_size(PathFromUtf8(s.recorder.LastPartPath()), ec)) + " bytes).";
        if (app::DownloadCanContinue(s.recorder, o.out, split, cancelled))
            text += "\rContinue with: kestra recorder download " + std::to_string(o.index) + " -o " + o.out +
                    " --resume";
        return Fail(s, err, command, text);
    }
    if (parts == 0) return Fail(s, err, command, "nothing written");
    std::string text = parts > 1 ? "Data saved in files:\r" + PartPath(o.out, 1) + " ...\r" + PartPath(o.out, parts)
                                 : "Data saved in file:\r" + o.out;
    if (s.recorder.ReadRetries() != 0 || s.recorder.CrcErrors() != 0)
        text += Counters("\r\rWarning: Data re-read from instrument.\rRead retries: %d, CRC errors: %d", s.recorder);
    if (s.recorder.UsedPlainTransfer()) text += RecorderText::PlainTransferNote;
    out << ForTerminal(text) << '\n';
    return Done(s, err, command);
}

int RunRecorderDump(const LinkOptions& options, const RecorderOptions& o, std::ostream& out, std::ostream& err)
{
    const std::string command = "recorder dump";
    Session s(err);
    if (int rc = Open(s, options, err, command); rc != kExitOk) return rc;
    if (!s.geometryKnown) return Fail(s, err, command, kMeasuringNoFiles);
    const RecorderGeometry g = s.recorder.Geometry();
    if (g.cardRecorder) return Fail(s, err, command, "The memory dump is not available on a card recorder.");
    const AddressRange range = o.all ? DumpRange(true, 0, static_cast<double>(g.capacity / 1024), g.capacity)
                                     : DumpRange(o.includeFat, o.offsetKb, o.amountKb, g.capacity);
    SetReceiveBuffer(s, o.receiveBuffer);
    const std::uint32_t normal = s.link.BaudRate();
    if (!ToDownloadRate(s, o.downloadBaud)) return Fail(s, err, command, s.link.LastErrorText());
    const bool ok = s.recorder.DumpMemory(range, o.out, o.crc);
    BackToNormalRate(s, normal, s.recorder.Cancelled() || s.link.UserCancelled());
    if (!ok)
        return Fail(s, err, command, "Unable to read data or\rcancelled by user.\r(" + s.recorder.LastErrorText() + ")");
    s.bar.Close();
    out << ForTerminal("Data saved in file:\r" + o.out) << '\n';
    if (s.recorder.UsedPlainTransfer()) out << ForTerminal(std::string(RecorderText::PlainTransferNote).substr(2)) << '\n';
    return Done(s, err, command);
}

int RunRecorderErase(const LinkOptions& options, const RecorderOptions& o, std::ostream& out, std::ostream& err)
{
    const std::string command = "recorder erase";
    {
        CTerminalProgress ask(err);
        if (!o.yes && !ask.Ask("Are you sure you want to erase the recorder?")) {
            err << "kestra " << command << ": not erased (confirm with --yes)\n";
            return kExitFailure;
        }
    }
    Session s(err);
    if (int rc = Open(s, options, err, command); rc != kExitOk) return rc;
    // Erasing is no reason to end a deployment: that is deploy-stop's question.
    if (s.resumeMeasuring) return Fail(s, err, command, kEraseWhileMeasuring);
    if (!s.recorder.Format(true))
        return Fail(s, err, command, "Unable to erase recorder!\r\r" + s.recorder.LastErrorText());
    out << "Recorder erased.\n";
    return Done(s, err, command);
}

void RegisterRecorderCommand(CLI::App& app, LinkOptions& link, int& exitCode)
{
    auto o = std::make_shared<RecorderOptions>();
    CLI::App* rec = app.add_subcommand("recorder", "List, download, dump or erase the instrument's recorder");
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
    dl->add_flag("--crc", o->crc, "Mark the file as read with block checksums");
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
    dump->add_flag("--crc", o->crc, "Read with block checksums");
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
