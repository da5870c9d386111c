// Recorder files to binary data files (whole or in parts), the raw memory
// dump, and erasing the recorder.
#include "link/RecorderLink.h"

#include "formats/RecordFraming.h"
#include "formats/ZorvConfLayout.h"

#include <cstdio>
#include <filesystem>

namespace kestra {

using namespace protocol;

namespace {

constexpr std::uint64_t kPartUnit = 1024;
constexpr std::uint32_t kFormatTimeoutMs = 120000;
// A card instrument's clock is set before an erase when it is this far off.
constexpr double kCardClockToleranceS = 120;
constexpr int kConfigAttempts = 3;

bool IsSyslog(const std::string& displayName)
{
    return displayName.find(RecorderText::SyslogMarker) != std::string::npos &&
           displayName.find(RecorderText::TextExtension) != std::string::npos;
}

} // namespace

bool CRecorderLink::EnsureFileConfig(int index)
{
    if (files_[static_cast<std::size_t>(index)].configRead) return true;
    // The directory read may have missed it on a noisy line; a header of
    // zeros would make a file that no reader accepts.
    const bool show = showMessages_;
    showMessages_ = false;
    bool ok = false;
    for (int i = 0; i < kConfigAttempts && !ok && !link_.UserCancelled(); ++i) ok = ReadFileConfig(index);
    showMessages_ = show;
    return ok;
}

std::uint16_t CRecorderLink::RetrieveFile(int index, bool split, bool header, std::uint64_t maxPart,
                                          const std::string& path, bool blockChecksums)
{
    ClearError();
    lastPartPath_.clear();
    transferError_.clear();
    readRetries_ = crcErrors_ = 0;
    cancelled_ = false;
    if (index < 0 || index >= kFatEntries) {
        Fail(CommError::CommandFailed, std::string(RecorderText::InvalidFatIndex));
        return kFailed;
    }
    if (!RequireRecorderMode("RetrieveFile")) return kFailed;

    const FatEntry& e = fat_.entries[static_cast<std::size_t>(index)];
    RecorderFile& f = files_[static_cast<std::size_t>(index)];
    const RecorderGeometry g = Geometry();
    if (e.end <= e.start && g.cardRecorder) return 0;
    const std::uint64_t size = FileSize(e, g.capacity);
    if (size == 0) return 0;
    const std::uint64_t partSize = std::max(kPartUnit, maxPart - maxPart % kPartUnit);
    const std::uint64_t parts = split ? (size + partSize - 1) / partSize : 1;
    const bool withHeader = !IsSyslog(f.displayName);

    if ((header || parts == 1) && withHeader && !EnsureFileConfig(index)) return kFailed;
    // The retrieval mark: retrieved by the program, and whether the blocks
    // were checked.
    std::uint16_t flags = GetU16(f.user, UserOffset::RetrievalFlags);
    flags |= RetrievalBit::RetrievedByProgram;
    if (blockChecksums) flags |= RetrievalBit::BlockCrc;
    PutU16(f.user, UserOffset::RetrievalFlags, flags);
    SetRecordChecksum(f.user);

    auto writeHeader = [&](CFileSink& sink) {
        return sink.Append(f.hardware) && sink.Append(f.head) && sink.Append(f.user);
    };
    auto failTransfer = [&](CFileSink& sink) {
        transferError_ = lastError_;
        sink.Close();
        link_.Progress().Close();
        Fail(RecorderError::RecorderDataReadFailed, std::string(RecorderText::RecorderDataReadFailed));
        return kFailed;
    };

    for (std::uint64_t n = 1; n <= parts; ++n) {
        const std::string partPath = parts == 1 ? path : PartPath(path, static_cast<int>(n));
        if (parts > 1 && n == 1 && showMessages_) {
            std::error_code ec;
            if (std::filesystem::exists(partPath, ec) &&
                !link_.Progress().Ask(partPath + std::string(RecorderText::ReplaceQuestion)))
                return 0;
        }
        lastPartPath_ = partPath;
        CFileSink sink;
        if (!sink.Create(partPath)) {
            Fail(RecorderError::UnableToWriteBuffer, std::string(RecorderText::CannotCreateFile) + partPath);
            return failTransfer(sink);
        }
        if ((header || n == 1) && withHeader && !writeHeader(sink)) {
            Fail(RecorderError::UnableToWriteBuffer, std::string(RecorderText::UnableToWriteBuffer));
            return failTransfer(sink);
        }
        const std::uint64_t from = (n - 1) * partSize;
        const std::uint64_t to = parts == 1 ? size : std::min(size, n * partSize);
        if (!Transfer(LogicalRangePasses(e, from, to, g.AddressLimit()), sink, blockChecksums)) {
            if (cancelled_) {
                sink.Close();
                link_.Progress().Close();
                return kFailed;
            }
            return failTransfer(sink);
        }
        if (!sink.Close()) {
            Fail(RecorderError::UnableToWriteBuffer, std::string(RecorderText::UnableToWriteBuffer));
            return failTransfer(sink);
        }
    }
    link_.Progress().Close();
    return static_cast<std::uint16_t>(parts);
}

bool CRecorderLink::DumpMemory(const AddressRange& range, const std::string& path, bool blockChecksums)
{
    ClearError();
    readRetries_ = crcErrors_ = 0;
    cancelled_ = false;
    if (!RequireRecorderMode("ReadData")) return false;
    // An empty range must not read as a wrapped one (the whole recorder).
    if (range.Size() == 0) return Fail(CommError::CommandFailed, std::string(RecorderText::EmptyRange));
    CFileSink sink;
    if (!sink.Create(path))
        return Fail(RecorderError::UnableToWriteBuffer, std::string(RecorderText::CannotCreateFile) + path);
    const bool ok = Transfer({range}, sink, blockChecksums);
    if (!sink.Close() && ok)
        return Fail(RecorderError::UnableToWriteBuffer, std::string(RecorderText::UnableToWriteBuffer));
    return ok;
}

bool CRecorderLink::ConfirmCardErase()
{
    IProgressPort& ui = link_.Progress();
    const std::uint16_t board = link_.Conf().GetBoardFlags();
    if (!(board & HwBit::SdInserted)) {
        ui.Message(std::string(CommText::CardNotInserted) + std::string(CommText::CardInsertPlease));
        return Fail(CommError::CommandFailed, std::string(CommText::CardNotInserted));
    }
    if (!(board & HwBit::SdSupported) &&
        !ui.Ask(std::string(CommText::CardTypeChanged) + std::string(CommText::CardPerformance) +
                std::string(RecorderText::CardRecommendation) + std::string(CommText::ContinueQuestion)))
        return Fail(CommError::CommandFailed, std::string(CommText::CardTypeChanged));
    if ((board & HwBit::SdWriteProtected) &&
        !ui.Ask(std::string(CommText::CardWriteProtected) + std::string(RecorderText::EraseOnCardQuestion)))
        return Fail(CommError::CommandFailed, std::string(CommText::CardWriteProtected));
    CSystemTime instrument;
    if (link_.GetClock(instrument) && std::abs(link_.ClockDifference()) > kCardClockToleranceS) {
        const WallTime w = clock_.Now(link_.UseUtc());
        if (!link_.SetClock(CSystemTime(w.year, w.month, w.day, w.hour, w.minute, w.second, w.millisecond)))
            ui.Message(std::string(RecorderText::UnableToSetClock));
    }
    return true;
}

bool CRecorderLink::Format(bool reportReadOnly)
{
    constexpr std::string_view kOp = "Format";
    ClearError();
    if (!RequireRecorderMode(kOp)) return false;
    const bool card = Geometry().cardRecorder;
    if (card && !ConfirmCardErase()) return false;
    if (!link_.SendCommand(true, kFormatTimeoutMs, cmd::Format, {}, true, kGuardFormat))
        return Fail(CommError::CommandFailed, CommandFailedText(kOp, CommText::AcknowledgeNotReceived));
    link_.ReadProdConfig();
    if (card && ReadFAT() != kFailed) {
        int readOnly = 0;
        for (const FatEntry& e : fat_.entries) readOnly += e.Used() && e.ReadOnly() ? 1 : 0;
        if (readOnly > 0 && reportReadOnly) {
            char buf[96];
            std::snprintf(buf, sizeof buf, std::string(RecorderText::ReadOnlyNotErased).c_str(), readOnly);
            link_.Progress().Message(buf);
        }
    }
    ClearError();
    return true;
}

} // namespace kestra
