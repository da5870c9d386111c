// The recorder's file table: reading and resolving it, the file
// configurations, the directory with display names and first time stamps,
// file information, free space and the checked-read probe.
#include "link/RecorderLink.h"

#include "formats/RecordFraming.h"
#include "formats/ZorvConfLayout.h"

#include <algorithm>

namespace kestra {

using namespace protocol;

namespace {

// The two instrument modes in which RequireRecorderMode lets a recorder operation go ahead; any
// other mode fails with NotInCommandMode.
constexpr int kCommandMode = static_cast<int>(Mode::Command);
constexpr int kRetrievalMode = static_cast<int>(Mode::DataRetrieval);
// Bytes of the user image's comment field that GetFileInfo shows; the text stops earlier at its
// first NUL.
constexpr std::size_t kCommentShown = 60;
// The probe asks for 2 data bytes starting at the data start, so the answer read after the
// acknowledgement is kProbeLength + 2 = 4 bytes.
constexpr std::uint32_t kProbeLength = 2;
// Wait sleeps in slices of at most this many milliseconds while the progress window is shown, e.g.
// 120 ms becomes 50, 50 and 20, with a pump after each.
constexpr std::uint32_t kSliceMs = 50;

// Strips spaces, tabs, CR and LF from both ends; an all-blank string comes back empty.
std::string Trimmed(std::string s)
{
    const auto notBlank = [](unsigned char c) { return c != ' ' && c != '\t' && c != '\r' && c != '\n'; };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), notBlank));
    s.erase(std::find_if(s.rbegin(), s.rend(), notBlank).base(), s.end());
    return s;
}

// True when the checksum over the first `words` 16-bit words equals the word stored right after
// them, at byte offset words * 2; callers pass size / 2 - 1, so an image's last word is its
// checksum.
bool ChecksumAt(ByteSpan image, std::size_t words)
{
    return CalcChecksum(image, words) == GetU16(image, words * 2);
}

} // namespace

CRecorderLink::CRecorderLink(CZorvComm& link, IClock& clock) : link_(link), clock_(clock)
{
    // Half the receive buffer: a block and its framing always fit in it.
    SetBlockBytes(link.ReceiveBufferBytes() / 2);
}

// Clearing bit 0 makes an odd size even (4097 gives 4096), and the clamp turns 0 or 1 into 2.
void CRecorderLink::SetBlockBytes(std::size_t bytes)
{
    // Even, and small enough that a block is never a large allocation.
    blockBytes_ = std::clamp<std::size_t>(bytes & ~std::size_t{1}, 2, kMaxBlockBytes);
}

void CRecorderLink::ClearError()
{
    errorId_ = CommError::None;
    lastError_.clear();
}

// Records the id and text, passes the text to the link so both report the same error, and returns
// false so callers can write `return Fail(...)`.
bool CRecorderLink::Fail(int id, std::string text)
{
    errorId_ = id;
    lastError_ = std::move(text);
    link_.SetLastErrorText(lastError_);
    return false;
}

bool CRecorderLink::RequireRecorderMode(std::string_view operation)
{
    const int mode = link_.InstrumentMode();
    if (mode == kCommandMode || mode == kRetrievalMode) return true;
    return Fail(CommError::NotInCommandMode, CommandFailedText(operation, CommText::NotInCommandMode));
}

void CRecorderLink::Wait(std::uint32_t ms)
{
    IProgressPort& progress = link_.Progress();
    if (!progress.IsShown()) {
        clock_.SleepMs(ms);
        return;
    }
    while (ms > 0) {
        const std::uint32_t slice = std::min(ms, kSliceMs);
        clock_.SleepMs(slice);
        progress.Pump();
        ms -= slice;
    }
}

// Polls only while the progress window is shown; on a cancel it sets cancelled_, leaves the cancel
// error and closes the window, and the caller must stop.
bool CRecorderLink::CheckCancel()
{
    IProgressPort& progress = link_.Progress();
    if (!progress.IsShown() || !PollCancel(progress)) return false;
    cancelled_ = true;
    Fail(RecorderError::RetrievalCancelled, std::string(RecorderText::RetrievalCancelled));
    progress.Close();
    return true;
}

// got is reset first so the caller sees only this read's count; callers compare it with the size
// they expected.
bool CRecorderLink::ReadExact(MutableByteSpan buffer, std::size_t& got)
{
    got = 0;
    return link_.Read(buffer, got);
}

// Returns the number of counted entries, or kFailed (0xFFFF) on any failure; *highest gets the
// highest used index + 1 only on success and stays 0 otherwise.
std::uint16_t CRecorderLink::ReadFAT(int* highest)
{
    constexpr std::string_view kOp = "ReadFAT";
    if (highest) *highest = 0;
    ClearError();
    // A failed read keeps the table of the last good one: callers that read
    // it again (free space after the directory) must not see an empty recorder.
    if (!RequireRecorderMode(kOp)) return kFailed;
    std::array<std::uint8_t, kFatBytes> fat{};
    // The whole kFatBytes table comes back in one answer, with the read allowance added to the
    // link's base timeout.
    if (!link_.SendCommand(true, link_.CommandTimeoutBase() + commdef::kReadExtraMs, cmd::ReadFat, fat, true)) {
        Fail(CommError::AcknowledgeNotReceived, CommandFailedText(kOp, CommText::AcknowledgeNotReceived));
        return kFailed;
    }
    // The checksum is checked here because ResolveFat does not look at it.
    if (!FatChecksumOk(fat)) {
        Fail(CommError::ChecksumError, CommandFailedText(kOp, CommText::ChecksumError));
        return kFailed;
    }
    // fat_ is replaced only after both checks pass; the capacity from the current configuration
    // places the start of an overwritten file.
    fat_ = ResolveFat(fat, Geometry().capacity);
    if (highest) *highest = fat_.highest;
    return static_cast<std::uint16_t>(fat_.count);
}

// The index is checked before the mode; the reply holds the hardware, head and user images back to
// back, and the three views below slice it by their sizes.
bool CRecorderLink::ReadFileConfig(int index)
{
    constexpr std::string_view kOp = "ReadFileConfig";
    ClearError();
    if (index < 0 || index >= kFatEntries)
        return Fail(CommError::CommandFailed, std::string(RecorderText::InvalidFatIndex));
    if (!RequireRecorderMode(kOp)) return false;

    std::array<std::uint8_t, kAllConfigBytes> reply{};
    std::array<std::uint8_t, kFileIndexBytes> param{};
    // The table index goes to the instrument as a single 16-bit parameter.
    PutU16(param, 0, static_cast<std::uint16_t>(index));
    std::string_view reason;
    int id = CommError::None;
    const ByteSpan all(reply);
    const ByteSpan hw = all.first(protocol::kHardwareConfigBytes);
    const ByteSpan head = all.subspan(protocol::kHardwareConfigBytes, protocol::kHeadConfigBytes);
    const ByteSpan user = all.subspan(protocol::kHardwareConfigBytes + protocol::kHeadConfigBytes, protocol::kUserConfigBytes);
    if (!link_.SendCommand(true, link_.CommandTimeoutBase() + commdef::kReadExtraMs, cmd::ReadFileConfig, reply,
                           true, param)) {
        reason = CommText::AcknowledgeNotReceived;
        id = CommError::AcknowledgeNotReceived;
    } else if (hw[0] != kSyncByte || hw[1] != RecordId::HardwareConfig ||
               GetU16(hw, 2) != protocol::kHardwareConfigBytes / 2) {
        reason = CommText::InvalidDataHeader;
        id = CommError::InvalidDataHeader;
    } else if (!ChecksumAt(hw, protocol::kHardwareConfigBytes / 2 - 1) || !ChecksumAt(head, protocol::kHeadConfigBytes / 2 - 1) ||
               !ChecksumAt(user, protocol::kUserConfigBytes / 2 - 1)) {
        reason = CommText::ChecksumError;
        id = CommError::ChecksumError;
    }
    // On failure the cached images and configRead of the entry stay as they were; the message box
    // appears only when showMessages_ is set.
    if (id != CommError::None) {
        Fail(id, CommandFailedText(kOp, reason));
        if (showMessages_) link_.Progress().Message(lastError_);
        return false;
    }
    // The images are copied only after every check passed, so configRead means all three arrived
    // intact.
    RecorderFile& f = files_[static_cast<std::size_t>(index)];
    std::copy(hw.begin(), hw.end(), f.hardware.begin());
    std::copy(head.begin(), head.end(), f.head.begin());
    std::copy(user.begin(), user.end(), f.user.begin());
    f.configRead = true;
    return true;
}

CZorvComm::RecorderRead CRecorderLink::AdoptNewestFileConfig()
{
    // Without a hardware image the capacity is unknown; it only places the
    // start of an overwritten file, which the directory read resolves again.
    int highest = 0;
    // Just after the break, the tail of a measurement record may still be
    // on its way and spoil the first answer.
    std::uint16_t count = kFailed;
    // Up to kAttempts table reads, stopping at the first success or a user cancel; the receive
    // buffer is purged before each retry so leftover record bytes are dropped.
    for (int i = 0; i < kAttempts && count == kFailed && !link_.UserCancelled(); ++i) {
        if (i > 0) link_.PurgeRx();
        count = ReadFAT(&highest);
    }
    if (count == kFailed) return CZorvComm::RecorderRead::Failed;
    // highest - 1 is the highest used index, the entry taken as the newest file.
    if (count == 0 || highest <= 0) return CZorvComm::RecorderRead::NoFiles;
    // Messages are silenced for this read so a failure shows no box of its own, and the setting is
    // restored either way.
    const bool show = showMessages_;
    showMessages_ = false;
    const bool read = ReadFileConfig(highest - 1);
    showMessages_ = show;
    if (!read) return CZorvComm::RecorderRead::Failed;
    const RecorderFile& f = files_[static_cast<std::size_t>(highest - 1)];
    // The three images become the link's configuration; a rejected set is reported as a checksum
    // error.
    if (!link_.Conf().LoadConfig(f.hardware, f.head, f.user)) {
        Fail(CommError::ChecksumError, CommandFailedText("ReadFileConfig", CommText::ChecksumError));
        return CZorvComm::RecorderRead::Failed;
    }
    return CZorvComm::RecorderRead::Read;
}

// RecorderFile records and cancelled_ are cleared only after a good table read; on failure the
// previous names, configurations and time stamps stay.
std::uint16_t CRecorderLink::ReadTable()
{
    const std::uint16_t count = ReadFAT();
    if (count == kFailed) return kFailed;
    files_ = {};
    cancelled_ = false;
    // Only used entries receive a display name; the others keep an empty one.
    const auto names = DisplayNames(fat_);
    for (int i = 0; i < kFatEntries; ++i)
        if (fat_.entries[static_cast<std::size_t>(i)].Used())
            files_[static_cast<std::size_t>(i)].displayName = names[static_cast<std::size_t>(i)];
    return count;
}

bool CRecorderLink::ReadFileDetails(int index)
{
    // An index out of range counts as nothing to do, not as a cancel.
    if (index < 0 || index >= kFatEntries) return true;
    const FatEntry& e = fat_.entries[static_cast<std::size_t>(index)];
    RecorderFile& f = files_[static_cast<std::size_t>(index)];
    // Text-type files get no configuration read; any other failure of the read is ignored unless
    // the user cancelled.
    if (e.TypeCode() != kFatTypeText && !f.configRead) {
        const bool show = showMessages_;
        showMessages_ = false;
        const bool read = ReadFileConfig(index);
        showMessages_ = show;
        if (!read && (cancelled_ || link_.UserCancelled())) return false;
    }
    // No range means no scan: file number 1 or nothing to read.
    const auto range = FirstTimeStampRange(e, Geometry());
    if (!range) return true;
    CMemorySink head;
    std::uint64_t reached = 0;
    // Counters are reset so they describe this scan only.
    readRetries_ = crcErrors_ = 0;
    // A scan of a few kilobytes per file shows no progress of its own.
    scanning_ = true;
    // The scan uses the checked read when the instrument takes it and the plain read otherwise,
    // collecting the bytes in memory.
    const bool ok = IsCrcReadSupported() ? TransferChecked({*range}, head, true, false, reached)
                                         : TransferPlain({*range}, head);
    scanning_ = false;
    if (!ok && cancelled_) return false;
    // Beams and cells from the user image are needed to parse the records, so without a
    // configuration there is no search.
    if (!ok || !f.configRead) return true;
    const auto stamp =
        FindFirstTimeStamp(head.bytes, GetU16(f.user, UserOffset::Beams), GetU16(f.user, UserOffset::Cells));
    if (stamp) f.firstTimeStamp = *stamp;
    return true;
}

// Reads the table, then the details of each used entry in index order; a cancel stops the loop but
// the table's count is still returned.
std::uint16_t CRecorderLink::ReadDirectory()
{
    const std::uint16_t count = ReadTable();
    if (count == kFailed || count == 0) return count;
    for (int i = 0; i < kFatEntries; ++i) {
        if (!fat_.entries[static_cast<std::size_t>(i)].Used()) continue;
        if (!ReadFileDetails(i)) break; // cancelled
    }
    if (link_.Progress().IsShown()) link_.Progress().Close();
    return count;
}

// Uses only the cached fat_ and files_, with no instrument traffic; info is reset first, so a
// failure leaves it empty.
bool CRecorderLink::GetFileInfo(int index, RecorderFileInfo& info)
{
    info = RecorderFileInfo{};
    if (index < 0 || index >= kFatEntries) {
        Fail(CommError::CommandFailed, std::string(RecorderText::InvalidFatIndex));
        if (showMessages_) link_.Progress().Message(lastError_);
        return false;
    }
    const FatEntry& e = fat_.entries[static_cast<std::size_t>(index)];
    const RecorderFile& f = files_[static_cast<std::size_t>(index)];
    info.name = Trimmed(f.displayName);
    info.size = FileSize(e, Geometry().capacity);
    if (e.ReadOnly()) info.attributes = RecorderText::ReadOnlyAttribute;
    // The first kCommentShown bytes of the comment field, cut at the first NUL and then trimmed.
    const ByteSpan comment = ByteSpan(f.user).subspan(UserOffset::Comment, kCommentShown);
    info.comment = Trimmed(std::string(comment.begin(), std::find(comment.begin(), comment.end(), std::uint8_t{0})));
    // An all-zero stamp means none was found, and startTime stays empty.
    if (std::any_of(f.firstTimeStamp.begin(), f.firstTimeStamp.end(), [](std::uint8_t b) { return b != 0; }))
        info.startTime = DecodeClock(f.firstTimeStamp);
    return true;
}

// A failed table read also gives 0 here, the same as a full recorder; ReadFreeSpace tells the two
// apart.
std::uint64_t CRecorderLink::GetFreeSpace() { return ReadFreeSpace().value_or(0); }

std::optional<std::uint64_t> CRecorderLink::ReadFreeSpace()
{
    if (ReadFAT() == kFailed) return std::nullopt;
    return FreeSpace(fat_, Geometry().capacity);
}

// Card recorders are taken as supporting checked reads without a probe. Otherwise each call probes
// up to kAttempts times: an answer gives Yes, refusals add up across calls until kAttempts of them
// give No, and unclear answers leave it Unknown. Trace: refused, unclear, refused leaves 2
// refusals and Unknown, and returns false this time.
bool CRecorderLink::IsCrcReadSupported()
{
    if (Geometry().cardRecorder) crcCapability_ = Capability::Yes;
    if (crcCapability_ != Capability::Unknown) return crcCapability_ == Capability::Yes;
    // A damaged answer proves nothing either way: ask again before a
    // transfer goes without block checksums.
    for (int attempt = 0; attempt < kAttempts && crcCapability_ == Capability::Unknown; ++attempt) {
        const ProbeAnswer answer = ProbeCrcRead();
        if (answer == ProbeAnswer::Answered) crcCapability_ = Capability::Yes;
        else if (answer == ProbeAnswer::Refused) ++crcRefusals_;
        if (crcRefusals_ >= kAttempts) crcCapability_ = Capability::No;
    }
    return crcCapability_ == Capability::Yes;
}

CRecorderLink::ProbeAnswer CRecorderLink::ProbeCrcRead()
{
    // The pause object lives for the whole probe, so the worker stays paused until the return.
    CWorkerPause pause(link_);
    // Stale bytes in the receive buffer must not be taken for the acknowledgement.
    link_.PurgeRx();
    std::array<std::uint8_t, 2 + kAddressRangeBytes> command{};
    command[0] = static_cast<std::uint8_t>(cmd::ReadDataCrc[0]);
    command[1] = static_cast<std::uint8_t>(cmd::ReadDataCrc[1]);
    // Command layout: 2 command bytes, then the 32-bit start and end addresses of [data start,
    // data start + 2).
    PutU32(command, 2, kRecorderDataStart);
    PutU32(command, 6, kRecorderDataStart + kProbeLength);
    std::size_t written = 0;
    ProbeAnswer answer = ProbeAnswer::Unclear;
    // A short write leaves the answer Unclear.
    if (link_.Write(command, written) && written == command.size()) {
        std::array<std::uint8_t, 2> ack{};
        std::array<std::uint8_t, kProbeLength + 2> data{};
        std::size_t got = 0;
        // Two ACK bytes followed by a full 4-byte answer count as Answered, two NAK bytes as
        // Refused, and anything else stays Unclear.
        if (ReadExact(ack, got) && got == 2) {
            if (ack[0] == kAck && ack[1] == kAck && ReadExact(data, got) && got == data.size()) {
                // The instrument took the checked read: that holds for the
                // connection whatever the end of this answer looked like.
                answer = ProbeAnswer::Answered;
            } else if (ack[0] == kNak && ack[1] == kNak) {
                answer = ProbeAnswer::Refused;
            }
        }
    }
    // The rest of the answer is purged so it does not reach the next command.
    link_.PurgeRx();
    return answer;
}

} // namespace kestra
