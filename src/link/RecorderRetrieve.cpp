// Recorder files to binary data files (whole or in parts), the raw memory
// dump, and erasing the recorder.
#include "link/RecorderLink.h"

#include "files/Utf8Path.h"
#include "formats/RecordFraming.h"
#include "formats/ZorvConfLayout.h"
#include "link/RetrievalResume.h"

#include <cstdio>
#include <filesystem>

namespace kestra {

using namespace protocol;

namespace {

// The format command waits up to 120 s for its acknowledgement instead of the link's command
// timeout.
constexpr std::uint32_t kFormatTimeoutMs = 120000;
// A card instrument's clock is set before an erase when it is this far off.
constexpr double kCardClockToleranceS = 120;
// Silent configuration reads EnsureFileConfig makes before it gives up.
constexpr int kConfigAttempts = 3;

// A file counts as a system log when its display name contains both the marker and the text
// extension anywhere; such files are written without a configuration header.
bool IsSyslog(const std::string& displayName)
{
    return displayName.find(RecorderText::SyslogMarker) != std::string::npos &&
           displayName.find(RecorderText::TextExtension) != std::string::npos;
}

} // namespace

// Returns at once when the images are cached; otherwise makes up to kConfigAttempts silent reads,
// stopping on success or a user cancel, and restores the message setting.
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

// index must be in range; the callers here check it first. ResumeRetrieveFile compares this
// identity (index, start, end and first time stamp) with the resume note.
RetrievalIdentity CRecorderLink::IdentityOf(int index) const
{
    const FatEntry& e = fat_.entries[static_cast<std::size_t>(index)];
    return {index, e.start, e.end, files_[static_cast<std::size_t>(index)].firstTimeStamp};
}

// Changes the cached user image in files_, both the retrieval flags and the checksum, and then
// appends the three images, so later headers of the same file carry the same mark.
bool CRecorderLink::WriteRetrievalHeader(CFileSink& sink, int index, bool checked)
{
    RecorderFile& f = files_[static_cast<std::size_t>(index)];
    // The retrieval mark: retrieved by the program, and whether every block
    // was in fact checked.
    std::uint16_t flags = GetU16(f.user, UserOffset::RetrievalFlags);
    flags |= RetrievalBit::RetrievedByProgram;
    // The bit is cleared when not checked, so a mark left by an earlier retrieval does not carry
    // over.
    if (checked) flags |= RetrievalBit::BlockCrc;
    else flags &= static_cast<std::uint16_t>(~RetrievalBit::BlockCrc);
    PutU16(f.user, UserOffset::RetrievalFlags, flags);
    // The flags have changed, so the image's checksum is set again; otherwise the header would
    // fail its own check.
    SetRecordChecksum(f.user);
    if (!sink.Append(f.hardware) || !sink.Append(f.head) || !sink.Append(f.user))
        return Fail(RecorderError::UnableToWriteBuffer, std::string(RecorderText::UnableToWriteBuffer));
    return true;
}

// The file is closed and kept as far as it got. A cancel keeps its own error; any other failure
// saves the transfer's error in transferError_ and reports the general read failure.
std::uint64_t CRecorderLink::FailRetrieve(CFileSink& sink)
{
    sink.Close();
    link_.Progress().Close();
    if (cancelled_) return kRetrieveFailed;
    transferError_ = lastError_;
    Fail(RecorderError::RecorderDataReadFailed, std::string(RecorderText::RecorderDataReadFailed));
    return kRetrieveFailed;
}

std::uint64_t CRecorderLink::RetrieveFile(int index, bool split, bool header, std::uint64_t maxPart,
                                          const std::string& path, bool blockChecksums)
{
    ClearError();
    lastPartPath_.clear();
    transferError_.clear();
    readRetries_ = crcErrors_ = 0;
    cancelled_ = false;
    plainUsed_ = false;
    if (index < 0 || index >= kFatEntries) {
        Fail(CommError::CommandFailed, std::string(RecorderText::InvalidFatIndex));
        return kRetrieveFailed;
    }
    if (!RequireRecorderMode("RetrieveFile")) return kRetrieveFailed;

    const FatEntry& e = fat_.entries[static_cast<std::size_t>(index)];
    const RecorderFile& f = files_[static_cast<std::size_t>(index)];
    const RecorderGeometry g = Geometry();
    // On a card recorder an entry whose end is not above its start writes nothing and returns 0.
    if (e.end <= e.start && g.cardRecorder) return 0;
    const std::uint64_t size = FileSize(e, g.capacity);
    // An empty file also returns 0 without creating any file.
    if (size == 0) return 0;
    const std::uint64_t partSize = PartSize(maxPart);
    const std::uint64_t parts = split ? PartCount(size, maxPart) : 1;
    // System logs are written without a header.
    const bool withHeader = !IsSyslog(f.displayName);

    // The first part always carries the header: never one of zeros.
    if (withHeader && !EnsureFileConfig(index)) return kRetrieveFailed;
    // Decided once for all parts; plainUsed_ reports a transfer without block checksums.
    const bool checked = IsCrcReadSupported();
    plainUsed_ = !checked;

    for (std::uint64_t n = 1; n <= parts; ++n) {
        const std::string partPath = parts == 1 ? path : PartPath(path, n);
        // When splitting, only the first part's path is checked and only with messages on;
        // declining returns 0 with nothing written, and a single file is not asked about.
        if (parts > 1 && n == 1 && showMessages_) {
            std::error_code ec;
            if (std::filesystem::exists(PathFromUtf8(partPath), ec) &&
                !link_.Progress().Ask(partPath + std::string(RecorderText::ReplaceQuestion)))
                return 0;
        }
        // Set before the file is created, so a failure names the file that was being written.
        lastPartPath_ = partPath;
        CFileSink sink;
        if (!sink.Create(partPath)) {
            Fail(RecorderError::UnableToWriteBuffer, std::string(RecorderText::CannotCreateFile) + partPath);
            return FailRetrieve(sink);
        }
        // Every part gets the header when `header` is set, the first part always; the mark claims
        // checked blocks only when the instrument checks and the caller asked for it.
        if ((header || n == 1) && withHeader && !WriteRetrievalHeader(sink, index, checked && blockChecksums))
            return FailRetrieve(sink);
        // A single file can be continued after a cut: note which file it is.
        if (parts == 1) WriteResumeNote(path, IdentityOf(index));
        // Part n covers logical bytes [(n - 1) * partSize, min(size, n * partSize)); only the last
        // part can be shorter.
        const std::uint64_t from = (n - 1) * partSize;
        const std::uint64_t to = parts == 1 ? size : std::min(size, n * partSize);
        // The logical range becomes physical passes, split at the address limit when the file
        // wraps.
        if (!Transfer(LogicalRangePasses(e, from, to, g.AddressLimit()), sink, checked)) return FailRetrieve(sink);
        if (!sink.Close()) {
            Fail(RecorderError::UnableToWriteBuffer, std::string(RecorderText::UnableToWriteBuffer));
            return FailRetrieve(sink);
        }
    }
    // The note goes only after the whole single file is closed; on failure it stays for
    // ResumeRetrieveFile.
    if (parts == 1) RemoveResumeNote(path);
    link_.Progress().Close();
    return parts;
}

std::uint64_t CRecorderLink::ResumeRetrieveFile(int index, const std::string& path, bool blockChecksums)
{
    ClearError();
    lastPartPath_ = path;
    transferError_.clear();
    readRetries_ = crcErrors_ = 0;
    cancelled_ = false;
    plainUsed_ = false;
    if (index < 0 || index >= kFatEntries) {
        Fail(CommError::CommandFailed, std::string(RecorderText::InvalidFatIndex));
        return kRetrieveFailed;
    }
    if (!RequireRecorderMode("RetrieveFile")) return kRetrieveFailed;
    // There must be a note, and it must match the current table entry's identity, or nothing is
    // appended.
    const auto note = ReadResumeNote(path);
    if (!note) {
        Fail(CommError::CommandFailed, std::string(RecorderText::NothingToResume) + path);
        return kRetrieveFailed;
    }
    if (*note != IdentityOf(index)) {
        Fail(CommError::CommandFailed, std::string(RecorderText::NotTheSameFile));
        return kRetrieveFailed;
    }
    const FatEntry& e = fat_.entries[static_cast<std::size_t>(index)];
    RecorderFile& f = files_[static_cast<std::size_t>(index)];
    const RecorderGeometry g = Geometry();
    const std::uint64_t size = FileSize(e, g.capacity);
    const bool withHeader = !IsSyslog(f.displayName);
    const std::uint64_t headerBytes = withHeader ? kAllConfigBytes : 0;
    if (withHeader && !EnsureFileConfig(index)) return kRetrieveFailed;

    std::error_code ec;
    const std::uint64_t have = std::filesystem::file_size(PathFromUtf8(path), ec);
    CFileSink sink;
    // The header must be complete on disk and the data already held must not exceed the file size,
    // e.g. have = header + 1000 resumes at logical byte 1000.
    if (ec || have < headerBytes || have - headerBytes > size || !sink.OpenForAppend(path)) {
        Fail(CommError::CommandFailed, std::string(RecorderText::NotTheSameFile));
        return kRetrieveFailed;
    }
    // The header on disk must be this file's configuration (its retrieval
    // mark and checksum aside).
    std::uint16_t markOnDisk = 0;
    // The disk header and the cached images are compared with the retrieval flags and the user
    // image's last (checksum) word zeroed in both; the flags read from disk are kept in
    // markOnDisk.
    if (withHeader) {
        std::vector<std::uint8_t> onDisk(kAllConfigBytes);
        std::FILE* in = OpenFileUtf8(path, "rb");
        const bool read = in && std::fread(onDisk.data(), 1, onDisk.size(), in) == onDisk.size();
        if (in) std::fclose(in);
        std::vector<std::uint8_t> expected;
        expected.insert(expected.end(), f.hardware.begin(), f.hardware.end());
        expected.insert(expected.end(), f.head.begin(), f.head.end());
        expected.insert(expected.end(), f.user.begin(), f.user.end());
        const std::size_t user = protocol::kHardwareConfigBytes + protocol::kHeadConfigBytes;
        markOnDisk = read ? GetU16(onDisk, user + UserOffset::RetrievalFlags) : 0;
        for (const std::size_t at : {user + UserOffset::RetrievalFlags, user + protocol::kUserConfigBytes - 2})
            for (auto* v : {&onDisk, &expected}) PutU16(*v, at, 0);
        if (!read || onDisk != expected) {
            Fail(CommError::CommandFailed, std::string(RecorderText::NotTheSameFile));
            return kRetrieveFailed;
        }
    }
    const bool checked = IsCrcReadSupported();
    plainUsed_ = !checked;
    const std::uint64_t done = have - headerBytes;
    // When the file already holds every byte, no transfer is made; only the mark and the close
    // follow.
    if (done < size && !Transfer(LogicalRangePasses(e, done, size, g.AddressLimit()), sink, checked))
        return FailRetrieve(sink);
    // Checked only when both runs checked their blocks.
    if (withHeader && (markOnDisk & RetrievalBit::BlockCrc) && !(checked && blockChecksums)) {
        PutU16(f.user, UserOffset::RetrievalFlags,
               static_cast<std::uint16_t>(markOnDisk & ~RetrievalBit::BlockCrc));
        SetRecordChecksum(f.user);
        if (!sink.Overwrite(protocol::kHardwareConfigBytes + protocol::kHeadConfigBytes, f.user)) {
            Fail(RecorderError::UnableToWriteBuffer, std::string(RecorderText::UnableToWriteBuffer));
            return FailRetrieve(sink);
        }
    }
    if (!sink.Close()) {
        Fail(RecorderError::UnableToWriteBuffer, std::string(RecorderText::UnableToWriteBuffer));
        return FailRetrieve(sink);
    }
    // The note is removed only after the appended file closed without error.
    RemoveResumeNote(path);
    link_.Progress().Close();
    return 1;
}

bool CRecorderLink::DumpMemory(const AddressRange& range, const std::string& path, bool blockChecksums)
{
    (void)blockChecksums; // a checked read always checks its blocks
    ClearError();
    readRetries_ = crcErrors_ = 0;
    cancelled_ = false;
    plainUsed_ = false;
    if (!RequireRecorderMode("ReadData")) return false;
    // An empty range must not read as a wrapped one (the whole recorder).
    if (range.Size() == 0) return Fail(CommError::CommandFailed, std::string(RecorderText::EmptyRange));
    CFileSink sink;
    if (!sink.Create(path))
        return Fail(RecorderError::UnableToWriteBuffer, std::string(RecorderText::CannotCreateFile) + path);
    const bool checked = IsCrcReadSupported();
    plainUsed_ = !checked;
    // The range is non-empty here, so end is above start and the single pass never wraps.
    const bool ok = Transfer({range}, sink, checked);
    // The file is closed even after a failed transfer; a close error is reported only when the
    // transfer succeeded, so the transfer's own error is not replaced.
    if (!sink.Close() && ok)
        return Fail(RecorderError::UnableToWriteBuffer, std::string(RecorderText::UnableToWriteBuffer));
    return ok;
}

// A missing card fails with a message; an unsupported or write-protected card asks, and a no
// fails. An instrument clock off by more than kCardClockToleranceS is set from this computer's
// clock, and a failed set only shows a message.
bool CRecorderLink::ConfirmCardErase()
{
    IProgressPort& ui = link_.Progress();
    // The same questions as before a recording starts, from the same bits.
    const CZorvConf& conf = link_.Conf();
    if (!conf.IsSdCardInserted()) {
        ui.Message(std::string(CommText::CardNotInserted) + std::string(CommText::CardInsertPlease));
        return Fail(CommError::CommandFailed, std::string(CommText::CardNotInserted));
    }
    if (!conf.IsSdCardSupported() &&
        !ui.Ask(std::string(CommText::CardTypeChanged) + std::string(CommText::CardPerformance) +
                std::string(RecorderText::CardRecommendation) + std::string(CommText::ContinueQuestion)))
        return Fail(CommError::CommandFailed, std::string(CommText::CardTypeChanged));
    if (conf.IsSdCardWriteProtected() &&
        !ui.Ask(std::string(CommText::CardWriteProtected) + std::string(RecorderText::EraseOnCardQuestion)))
        return Fail(CommError::CommandFailed, std::string(CommText::CardWriteProtected));
    CSystemTime instrument;
    if (link_.GetClock(instrument) && std::abs(link_.ClockDifference()) > kCardClockToleranceS) {
        // UseUtc decides whether the computer's UTC or local time is sent.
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
    // The guard parameter goes with the command, and the long timeout covers the whole erase.
    if (!link_.SendCommand(true, kFormatTimeoutMs, cmd::Format, {}, true, kGuardFormat))
        return Fail(CommError::CommandFailed, CommandFailedText(kOp, CommText::AcknowledgeNotReceived));
    // The configuration is read again after the erase; its result does not affect Format's result.
    link_.ReadProdConfig();
    // On a card recorder the table is read again to count used read-only entries, which the erase
    // left in place.
    if (card && ReadFAT() != kFailed) {
        int readOnly = 0;
        for (const FatEntry& e : fat_.entries) readOnly += e.Used() && e.ReadOnly() ? 1 : 0;
        if (readOnly > 0 && reportReadOnly) {
            char buf[96];
            // The count is put into the text's format in a 96-byte buffer; a longer text is cut
            // off.
            std::snprintf(buf, sizeof buf, std::string(RecorderText::ReadOnlyNotErased).c_str(), readOnly);
            link_.Progress().Message(buf);
        }
    }
    // Once the format was acknowledged, errors from the follow-up reads do not make it fail.
    ClearError();
    return true;
}

} // namespace kestra
