#include "app/DataRetrieval.h"

#include "app/AppTexts.h"
#include "app/DataRetrievalTexts.h"
#include "files/Utf8Path.h"
#include "link/RecorderTexts.h"

#include <cstdio>
#include <filesystem>

namespace kestra::app {

namespace {

// 2^20 bytes per MB; for example, the default 1.38 MB part size becomes 1447034 bytes after
// truncation.
constexpr double kBytesPerMb = 1048576.0;
constexpr int kTableAttempts = 3; // a damaged table is read again before giving up

// `format` takes the read retries, then the CRC errors, as its two %d; text beyond the buffer is
// cut off.
std::string Counters(const char* format, const CRecorderLink& r)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, format, r.ReadRetries(), r.CrcErrors());
    return buf;
}

std::uint64_t SizeOf(const std::string& path)
{
    std::error_code ec;
    const std::uintmax_t n = std::filesystem::file_size(PathFromUtf8(path), ec);
    // A missing or unreadable file counts as 0 bytes.
    return ec ? 0 : static_cast<std::uint64_t>(n);
}

bool HasExtension(const std::string& name)
{
    const std::size_t dot = name.find_last_of('.');
    // "data.bin" has an extension, while ".hidden" (dot at 0) and "data." (nothing after the dot)
    // do not.
    return dot != std::string::npos && dot > 0 && dot + 1 < name.size();
}

} // namespace

SaveOffer OfferForRecorderFile(const std::string& displayName)
{
    // The cleaned name cannot leave the chosen folder; it already carries
    // ".kst" when the recorder name had no extension.
    const std::string name = RetrievalFileName(displayName);
    // A name with its own extension is offered with the all-files filter; one without it gets the
    // recorder data filter.
    if (HasExtension(displayName)) return {name, text::RecorderFileFilter, text::DataExtension};
    return {name, text::RecorderDataFilter, text::DataExtension};
}

SaveOffer OfferForDump()
{
    return {std::string(text::DumpName) + text::DataExtension, text::RecorderDataFilter, text::DataExtension};
}

FileRequest SaveRequestFor(const SaveOffer& offer)
{
    FileRequest r;
    r.title = text::RetrievalTitle;
    r.filter = offer.filter;
    r.defaultName = offer.name;
    r.defaultExtension = offer.defaultExtension;
    r.promptOverwrite = true;
    return r;
}

std::string UsageBytesText(std::uint64_t bytes) { return std::to_string(bytes); }

std::string UsageMbText(std::uint64_t bytes)
{
    char buf[64];
    // Example: 1572864 bytes gives "1.50".
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(bytes) / kBytesPerMb);
    return buf;
}

CDataRetrieval::CDataRetrieval(CZorvComm& link, const RetrievalSettings& settings,
                               std::function<void(const std::string&)> linkStatus)
    : link_(link), settings_(settings), linkStatus_(std::move(linkStatus)), recorder_(link)
{
    // Reports and questions come back to the window; the only question the
    // recorder asks itself is the replace question for split parts.
    recorder_.SetShowMessages(true);
}

RetrievalListing CDataRetrieval::ReadDirectory()
{
    RetrievalListing out;
    if (!link_.IsOpen()) {
        out.message = text::InstrumentNotConnected;
        return out;
    }
    // The geometry is read first, so the listing carries cardRecorder and capacity even when the
    // directory read below fails.
    const RecorderGeometry g = recorder_.Geometry();
    out.cardRecorder = g.cardRecorder;
    out.capacity = g.capacity;
    // Messages stay off during the attempts so that a failed attempt shows nothing; the loop stops
    // at the first success, after kTableAttempts failures, or when the user cancels.
    recorder_.SetShowMessages(false);
    std::uint16_t n = CRecorderLink::kFailed;
    for (int i = 0; i < kTableAttempts && n == CRecorderLink::kFailed && !link_.UserCancelled(); ++i)
        n = recorder_.ReadDirectory();
    recorder_.SetShowMessages(true);
    // A full directory read also fetched each file's details, so ReadDetailsFor can skip them
    // later.
    detailsRead_ = n != CRecorderLink::kFailed;
    if (link_.UserCancelled() || recorder_.Cancelled()) {
        out.message = text::RetrievalCancelled;
        return out;
    }
    // A table that cannot be read again shows no usage rather than "free 0".
    if (const std::optional<std::uint64_t> free = recorder_.ReadFreeSpace()) {
        RecorderUsage u;
        u.capacity = g.Usable();
        u.free = *free;
        // Clamped to 0 when the reported free space exceeds the usable capacity, so the unsigned
        // subtraction cannot wrap.
        u.used = u.capacity > u.free ? u.capacity - u.free : 0;
        out.usage = u;
    } else if (n != CRecorderLink::kFailed) {
        out.message = std::string(text::ErrorReadingFat) + "\r" + recorder_.LastErrorText();
        return out;
    }
    // An empty recorder still returns its usage along with the message.
    if (n == 0) {
        out.message = text::NoFilesOnRecorder;
        return out;
    }
    if (n == CRecorderLink::kFailed) {
        out.message = std::string(text::ErrorReadingFat) + "\r" + recorder_.LastErrorText();
        return out;
    }
    for (int i = 0; i < protocol::kFatEntries; ++i) {
        RecorderFileInfo info;
        if (!recorder_.GetFileInfo(i, info)) {
            out.message = text::UnableToGetFileInfo;
            // A failed entry leaves the message set but the remaining entries are still listed.
            continue;
        }
        if (info.name.empty()) continue;
        RetrievalRow row;
        row.index = i;
        row.name = info.name;
        row.size = info.size;
        // A name holding the text extension past its first character gets "N/A"; any other file
        // without a start time keeps Start::NotFound.
        if (info.name.find(RecorderText::TextExtension, 1) != std::string::npos) {
            row.start = RetrievalRow::Start::NotApplicable;
        } else if (!info.startTime.IsEmpty()) {
            row.start = RetrievalRow::Start::Time;
            row.when = info.startTime;
        }
        row.attributes = info.attributes;
        row.comment = info.comment;
        // Each row goes in at the top: the newest file comes first.
        out.rows.insert(out.rows.begin(), std::move(row));
    }
    return out;
}

std::string CDataRetrieval::ReadFileTable()
{
    if (!link_.IsOpen()) return text::InstrumentNotConnected;
    // Unlike ReadDirectory, the caller's message setting is restored rather than forced on.
    const bool show = recorder_.ShowMessages();
    recorder_.SetShowMessages(false);
    std::uint16_t n = CRecorderLink::kFailed;
    for (int i = 0; i < kTableAttempts && n == CRecorderLink::kFailed && !link_.UserCancelled(); ++i)
        n = recorder_.ReadTable();
    recorder_.SetShowMessages(show);
    // Only the table was read, so each file's details must still be fetched by ReadDetailsFor.
    detailsRead_ = false;
    if (link_.UserCancelled() || recorder_.Cancelled()) return text::RetrievalCancelled;
    if (n == CRecorderLink::kFailed) return std::string(text::ErrorReadingFat) + "\r" + recorder_.LastErrorText();
    return {};
}

bool CDataRetrieval::ReadDetailsFor(int index)
{
    // Its configuration and first time stamp tell a resume that the file is the same.
    if (detailsRead_) return true;
    // Otherwise only this file's details are read, at whatever rate the link has now.
    return recorder_.ReadFileDetails(index);
}

std::uint64_t CDataRetrieval::FileSize(int index)
{
    RecorderFileInfo info;
    if (!recorder_.GetFileInfo(index, info) || info.name.empty()) return 0;
    return info.size;
}

bool CDataRetrieval::ToDownloadRate()
{
    // Cleared first, so a skipped or failed switch never makes BackToNormalRate undo a change that
    // did not happen.
    rateChanged_ = false;
    const int rate = settings_.highBaudRate;
    // No switch is needed when switching is off, the rate is not positive, or the port already
    // runs at it; for example, 115200 requested with the port at 115200 returns true with no
    // change.
    if (!settings_.switchBaud || rate <= 0 || static_cast<std::uint32_t>(rate) == link_.BaudRate()) return true;
    if (linkStatus_) linkStatus_(settings_.portName + " - " + std::to_string(rate) + " - " +
                                 std::to_string(settings_.commTimeoutS) + "s");
    // The result both answers the caller and tells BackToNormalRate that a switch was made.
    rateChanged_ = link_.SetInstrumentBaudRate(rate, false);
    return rateChanged_;
}

void CDataRetrieval::BackToNormalRate(bool cancelled)
{
    const int normal = settings_.baudRate;
    // A refused or half-done switch can leave the port at another rate too.
    if (normal <= 0 || (!rateChanged_ && link_.BaudRate() == static_cast<std::uint32_t>(normal))) return;
    // Cleared so that a second call finds the port at the normal rate and returns early.
    rateChanged_ = false;
    if (linkStatus_) linkStatus_(settings_.portName + " - " + std::to_string(normal) + " - " +
                                 std::to_string(settings_.commTimeoutS) + "s");
    app::BackToNormalRate(link_, static_cast<std::uint32_t>(normal), cancelled);
}

void BackToNormalRate(CZorvComm& link, std::uint32_t normal, bool cancelled)
{
    if (cancelled) {
        // When the break and the rate command both succeed, the two sides already agree.
        if (link.SendBreak() && link.SetInstrumentBaudRate(static_cast<std::int32_t>(normal), false)) return;
        const LineSettings line = link.GetLineSettings();
        // The fall-back sets only the port back to `normal`, keeping its byte size, parity, stop
        // bits, flow and time-outs, before the rate command is sent again.
        link.Configure(normal, line.byteSize, line.parity, line.stopBits, line.flow, link.GetReadTimeouts().constant,
                       link.GetWriteTimeouts().constant);
    }
    link.SetInstrumentBaudRate(static_cast<std::int32_t>(normal), false);
}

bool DownloadCanContinue(const CRecorderLink& recorder, const std::string& path, bool split, bool cancelled)
{
    // For example, a cancelled single-file download whose note exists returns true; any split
    // download returns false.
    if (split || (!cancelled && recorder.TransferError().empty())) return false;
    std::error_code ec;
    return std::filesystem::exists(PathFromUtf8(ResumeNotePath(path)), ec);
}

void CDataRetrieval::DeclineResume(const std::string& path) { RemoveResumeNote(path); }

RetrievalOutcome CDataRetrieval::Report(std::uint64_t parts, const std::string& path, bool split)
{
    RetrievalOutcome out;
    const bool cancelled = recorder_.Cancelled() || link_.UserCancelled();
    // A failure that happened during a cancel reports Cancelled, otherwise Failed.
    if (parts == CRecorderLink::kRetrieveFailed) {
        out.result = cancelled ? RetrievalOutcome::Result::Cancelled : RetrievalOutcome::Result::Failed;
        const bool beforeTransfer = !cancelled && recorder_.TransferError().empty();
        if (cancelled) {
            out.report = recorder_.LastErrorText().empty() ? std::string(RecorderText::RetrievalCancelled)
                                                           : recorder_.LastErrorText();
        } else if (beforeTransfer) {
            // Not the same file, no configuration, no file created: no line fault.
            out.report = path + "\r" + recorder_.LastErrorText();
        } else {
            // The fault text follows the path, then the read counters, then the four hints, then
            // the transfer error in brackets.
            out.report = path + Counters(text::ReadDataFailedFormat, recorder_) + text::ReadFailedHint1 + text::ReadFailedHint2 + text::ReadFailedHint3 +
                         text::ReadFailedHint4;
            out.report += "\r(" + recorder_.TransferError() + ")";
        }
        // An adapter pulled out: the port's own words say more than the read's.
        if (link_.LastErrorCode() == SerialErrorCode::Disconnected) out.report += "\r" + link_.PortErrorText();
        const std::string& kept = recorder_.LastPartPath();
        std::error_code ec;
        // A part the recorder kept on disk is reported with its size, and keptBytes lets the
        // window offer to continue.
        if (!kept.empty() && std::filesystem::exists(PathFromUtf8(kept), ec)) {
            out.keptBytes = SizeOf(kept);
            char buf[64];
            std::snprintf(buf, sizeof buf, text::KeptBytesFormat, static_cast<unsigned long long>(out.keptBytes));
            out.report += text::KeptPart + kept + buf;
        }
        out.resumable = DownloadCanContinue(recorder_, path, split, cancelled);
        return out;
    }
    // The result stays NothingWritten with an empty report.
    if (parts == 0) return out; // nothing written: no message
    out.result = RetrievalOutcome::Result::Saved;
    // With several parts only the first and last are named; for example, three parts give
    // PartPath(path, 1) " ..." PartPath(path, 3).
    out.report = parts > 1 ? std::string(text::DataSavedInFiles) + PartPath(path, 1) + " ...\r" + PartPath(path, parts)
                           : std::string(text::DataSavedInFile) + path;
    // Saved data that needed re-reads or had CRC errors gets a warning with both counts.
    if (recorder_.ReadRetries() != 0 || recorder_.CrcErrors() != 0)
        out.report += Counters(text::RereadWarningFormat, recorder_);
    if (recorder_.UsedPlainTransfer()) out.report += RecorderText::PlainTransferNote;
    return out;
}

RetrievalOutcome CDataRetrieval::RateRefused(const std::string& path)
{
    RetrievalOutcome out;
    out.result = RetrievalOutcome::Result::Failed;
    out.report = path + "\r" + link_.LastErrorText();
    // The switch was refused, not cancelled, so only the rate command is sent back without the
    // break.
    BackToNormalRate(false);
    return out;
}

RetrievalOutcome CDataRetrieval::Retrieve(const RetrievalRequest& r)
{
    link_.SendBreak(); // its answer does not matter
    if (!ToDownloadRate()) return RateRefused(r.path);
    if (!ReadDetailsFor(r.index)) {
        BackToNormalRate(true);
        return Report(CRecorderLink::kRetrieveFailed, r.path, false);
    }
    // A negative or zero size becomes a part size of 0.
    const double mb = r.maxSizeMb > 0 ? r.maxSizeMb : 0;
    const auto maxPart = static_cast<std::uint64_t>(mb * kBytesPerMb);
    const std::uint64_t parts = recorder_.RetrieveFile(r.index, r.split, r.header, maxPart, r.path, r.crcCheck);
    BackToNormalRate(recorder_.Cancelled() || link_.UserCancelled());
    // A split request that produced exactly one part is reported as a single file, so it can be
    // continued; a failed one stays split and cannot.
    return Report(parts, r.path, r.split && parts != 1);
}

RetrievalOutcome CDataRetrieval::Resume(int index, const std::string& path, bool crcCheck)
{
    // No break is sent here, unlike Retrieve.
    if (!ToDownloadRate()) return RateRefused(path);
    if (!ReadDetailsFor(index)) {
        BackToNormalRate(true);
        return Report(CRecorderLink::kRetrieveFailed, path, false);
    }
    const std::uint64_t parts = recorder_.ResumeRetrieveFile(index, path, crcCheck);
    BackToNormalRate(recorder_.Cancelled() || link_.UserCancelled());
    // A resume always writes one file, so it is reported as not split.
    return Report(parts, path, false);
}

RetrievalOutcome CDataRetrieval::Dump(const DumpRequest& r)
{
    RetrievalOutcome out;
    // The range comes from the whole recorder's capacity and is computed before the rate changes.
    const AddressRange range = DumpRange(r.includeFat, r.offsetKb, r.amountKb, recorder_.Geometry().capacity);
    if (!ToDownloadRate()) {
        out.result = RetrievalOutcome::Result::Failed;
        out.report = std::string(text::UnableToReadDump) + "\r(" + link_.LastErrorText() + ")";
        BackToNormalRate(false);
        return out;
    }
    const bool ok = recorder_.DumpMemory(range, r.path, r.crcCheck);
    // Read once and used both for the rate reset and for choosing Cancelled over Failed.
    const bool cancelled = recorder_.Cancelled() || link_.UserCancelled();
    BackToNormalRate(cancelled);
    if (!ok) {
        out.result = cancelled ? RetrievalOutcome::Result::Cancelled : RetrievalOutcome::Result::Failed;
        out.report = text::UnableToReadDump;
        if (!recorder_.LastErrorText().empty()) out.report += "\r(" + recorder_.LastErrorText() + ")";
        return out;
    }
    out.result = RetrievalOutcome::Result::Saved;
    out.report = std::string(text::DataSavedInFile) + r.path;
    if (recorder_.UsedPlainTransfer()) out.report += RecorderText::PlainTransferNote;
    return out;
}

EraseOutcome EraseRecorder(CZorvComm& link, IClock& clock)
{
    // The erase may take the instrument up to two minutes: the progress
    // window offers Cancel meanwhile.
    IProgressPort& progress = link.Progress();
    progress.Show();
    progress.SetStatus(std::string(FirmwareText::Formatting));
    // The recorder link is made here with its own clock, so no CDataRetrieval is needed; the
    // progress window is closed whether the format succeeds or not.
    CRecorderLink recorder(link, clock);
    EraseOutcome out;
    out.erased = recorder.Format(true);
    out.message = out.erased ? std::string(text::RecorderErased) : std::string(text::UnableToErase) + recorder.LastErrorText();
    progress.Close();
    return out;
}

} // namespace kestra::app
