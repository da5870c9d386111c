// One command exchange and the breaks: how bytes go out and how the reply
// and its acknowledge are recognised.
#include "link/ZorvComm.h"

#include <algorithm>

namespace kestra {

using namespace commdef;

namespace {

// The last two bytes received, older in the low byte.
std::int16_t PairWord(std::uint8_t older, std::uint8_t newer)
{
    // For example, older 0x06 and newer 0x15 give 0x1506. This is the word shown after a failed
    // acknowledge.
    return static_cast<std::int16_t>(older | (newer << 8));
}

bool IsPair(std::uint8_t older, std::uint8_t newer, std::uint8_t value) { return older == value && newer == value; }

} // namespace

// A short write counts as a failure, just like a write error.
bool CZorvComm::WriteAll(ByteSpan bytes)
{
    std::size_t written = 0;
    return Write(bytes, written) && written == bytes.size();
}

// The return value is the Read status. got is true only when exactly one byte came, so ok with got
// false means nothing arrived yet.
bool CZorvComm::ReadByte(std::uint8_t& byte, bool& got)
{
    std::size_t n = 0;
    const bool ok = Read(MutableByteSpan(&byte, 1), n);
    got = ok && n == 1;
    return ok;
}

void CZorvComm::StoreReplyByte(std::uint8_t byte)
{
    // replyCount_ keeps counting past the buffer's capacity, but bytes beyond it are dropped.
    // Readers of the buffer must clamp the count.
    if (replyCount_ < replyBuffer_.size()) replyBuffer_[replyCount_] = byte;
    ++replyCount_;
}

bool CZorvComm::ReplyContains(std::string_view text) const
{
    const ByteSpan b = ReplyBytes();
    return std::search(b.begin(), b.end(), text.begin(), text.end()) != b.end();
}

bool CZorvComm::ReplyEndsWith(std::string_view text) const
{
    // The buffer grows a byte at a time, so looking at its end after each
    // byte finds every occurrence; bytes past the buffer are not stored.
    if (replyCount_ > replyBuffer_.size()) return false;
    const ByteSpan b = ReplyBytes();
    return b.size() >= text.size() && std::equal(text.begin(), text.end(), b.end() - text.size());
}

// The two command characters are sent first, followed by any parameters.
bool CZorvComm::SendCommand(bool expectReply, std::uint32_t timeoutMs, protocol::Command command,
                            MutableByteSpan reply, bool purgeAfter, ByteSpan params)
{
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(command[0]), static_cast<std::uint8_t>(command[1])};
    bytes.insert(bytes.end(), params.begin(), params.end());
    return SendCommand(expectReply, timeoutMs, bytes, reply, purgeAfter);
}

bool CZorvComm::SendCommand(bool expectReply, std::uint32_t timeoutMs, ByteSpan command, MutableByteSpan reply,
                            bool purgeAfter)
{
    ClearError();
    replyCount_ = 0;
    replyBuffer_.fill(0);
    std::fill(reply.begin(), reply.end(), std::uint8_t{0});

    // Time is added for the reply plus its two acknowledge bytes: a 10-byte reply adds 12 ×
    // kTransferAllowance / Baud() ms, using integer division.
    timeoutMs += static_cast<std::uint32_t>((reply.size() + 2) * kTransferAllowance / Baud());

    std::size_t sendLength = command.size();
    const bool hasTwo = command.size() >= 2;
    // A command whose second byte is zero and first is not is sent as one byte: {'X', 0} sends
    // only 'X'.
    if (hasTwo && command[1] == 0 && command[0] != 0) sendLength = 1;
    // Two letters read as a little-endian word; the state inquiry shows as 4949.
    const std::string commandText = HexWordText(hasTwo ? GetI16(command, 0) : std::int16_t{0});
    // The state inquiry (and the all-zero word) must reach the instrument as
    // two separate bytes: a sleeping UART wakes on the first.
    const bool split = sendLength > 1 && hasTwo &&
                       ((command[0] == 'I' && command[1] == 'I') || (command[0] == 0 && command[1] == 0));

    // The worker is paused only while a reply is awaited. wasPaused is only used when a reply is
    // expected, since ResumeWorker is called only then.
    const bool wasPaused = expectReply ? PauseWorker() : true;
    std::uint8_t older = 0, newer = 0;
    bool resent = false;
    bool success = false;

    for (;;) { // once, and once more after a "WAKEUP"
        // Received bytes are purged before every write, including the resend, so stale bytes
        // cannot pass for the reply.
        PurgeRx();
        bool written = false;
        if (split) {
            written = WriteAll(command.first(1));
            if (written) {
                Clock().SleepMs(kSplitCommandGapMs);
                written = WriteAll(command.subspan(1, 1));
            }
        } else {
            written = WriteAll(command.first(sendLength));
        }
        // A failed write ends the exchange without waiting for a reply.
        if (!written) {
            errorId_ = CommError::CommandFailed;
            break;
        }
        // With no reply expected, the write alone is success. purgeAfter still applies.
        if (!expectReply) {
            success = true;
            break;
        }

        replyCount_ = 0;
        older = newer = 0;
        const CTickCount start(Clock());
        bool again = false;
        bool done = false;
        for (;;) {
            // A cancel leaves done false, so it is also recorded as AcknowledgeNotReceived.
            if (progress_->IsShown() && PollCancel(*progress_)) {
                userCancelled_ = true;
                break;
            }
            std::uint8_t byte = 0;
            bool got = false;
            if (!ReadByte(byte, got)) break;
            if (got) {
                StoreReplyByte(byte);
                older = newer;
                newer = byte;
                // The acknowledge pair counts only once reply.size() + 2 bytes are in. With a
                // 2-byte reply, that means at least 4 bytes, so acknowledge values inside the data
                // do not end the read.
                if (IsPair(older, newer, protocol::kAck) && replyCount_ >= reply.size() + 2) {
                    success = done = true;
                    break;
                }
                // A NAK pair ends the wait only when it is the first two bytes.
                if (IsPair(older, newer, protocol::kNak) && replyCount_ <= 2) break;
                // Only the first "WAKEUP" triggers a resend. A second one is read as ordinary
                // bytes.
                if (!resent && ReplyEndsWith(protocol::kWakeupMarker)) {
                    resent = again = true;
                    break;
                }
            }
            // The timeout is counted from the end of each write, so a resend gets the full time
            // again.
            if (start.ElapsedMs() > timeoutMs) break;
        }
        if (again) continue;
        if (!done) {
            // An acknowledge at the very end after too few bytes is still a
            // reply cut short: its data would be zeros, so it fails.
            errorId_ = CommError::AcknowledgeNotReceived;
        }
        break;
    }

    if (purgeAfter) PurgeRx();
    if (expectReply) ResumeWorker(wasPaused);

    if (errorId_ == CommError::CommandFailed) {
        SetLastErrorText(std::string(CommText::CommandFailed) + commandText);
        return false;
    }
    // For example: "Command failed! (4949)\rAcknowledge not received. (xxxx)", where the last word
    // is built from the final two bytes received.
    if (errorId_ == CommError::AcknowledgeNotReceived) {
        SetLastErrorText(std::string(CommText::CommandFailed) + commandText +
                         std::string(CommText::AcknowledgeNotReceived) + HexWordText(PairWord(older, newer)));
        return false;
    }
    if (success && expectReply) {
        // The copy is clamped to the reply span and to the bytes actually stored.
        const std::size_t n = std::min(reply.size(), std::min(replyCount_, replyBuffer_.size()));
        std::copy_n(replyBuffer_.begin(), n, reply.begin());
    }
    return success;
}

bool CZorvComm::SoftBreak()
{
    // The break is a run of filler bytes, then a pause of one transfer allowance at the current
    // rate plus kSoftBreakPauseMs, then the break code.
    const std::array<std::uint8_t, protocol::kSoftBreakFillerCount> filler = [] {
        std::array<std::uint8_t, protocol::kSoftBreakFillerCount> f{};
        f.fill(protocol::kSoftBreakFiller);
        return f;
    }();
    if (!WriteAll(filler)) return false;
    Wait(kTransferAllowance / Baud() + kSoftBreakPauseMs);
    return WriteAll(protocol::kSoftBreakCode);
}

bool CZorvComm::BreakLine()
{
    switch (breakMethod_) {
    case kBreakSoft: return SoftBreak();
    case kBreakLine: return LineBreak(lineBreakMs_);
    // Any method other than soft or line break sends both: the soft break first, then the line
    // break after kSoftToLineBreakMs.
    default:
        if (!SoftBreak()) return false;
        Wait(kSoftToLineBreakMs);
        return LineBreak(lineBreakMs_);
    }
}

bool CZorvComm::SendBreak()
{
    ClearError();
    replyCount_ = 0;
    replyBuffer_.fill(0);
    // The timeout is one million divided by the baud rate, plus the base and extra: at 9600 bps
    // that part is 104 ms.
    const std::uint32_t timeoutMs = 1000000 / Baud() + timeoutBase_ + kBreakReplyExtraMs;
    const bool wasPaused = PauseWorker();
    bool rebroken = false;
    std::uint8_t older = 0, newer = 0;

    for (;;) { // once, and once more after a "WAKEUP"
        PurgeRx();
        if (!BreakLine()) {
            errorId_ = CommError::BreakFailed;
            break;
        }
        replyCount_ = 0;
        older = newer = 0;
        const CTickCount start(Clock());
        bool again = false;
        for (;;) {
            // Pump keeps the progress window responsive, but cancel is not checked here.
            if (progress_->IsShown()) progress_->Pump();
            std::uint8_t byte = 0;
            bool got = false;
            const bool ok = ReadByte(byte, got);
            if (got) {
                StoreReplyByte(byte);
                older = newer;
                newer = byte;
                // An acknowledge ends the wait only if the reply holds the confirm or mode marker.
                // Otherwise the count restarts, while the last two bytes are kept.
                if (IsPair(older, newer, protocol::kAck)) {
                    if (ReplyContains(protocol::kConfirmMarker) || ReplyContains(protocol::kModeMarker)) break;
                    replyCount_ = 0; // an answer to something else
                } else if (!rebroken && ReplyEndsWith(protocol::kWakeupMarker)) {
                    rebroken = again = true;
                    break;
                }
            }
            // A line that is gone waits no longer.
            if (!ok || start.ElapsedMs() > timeoutMs) {
                if (!IsPair(older, newer, protocol::kAck)) errorId_ = CommError::AcknowledgeNotReceived;
                break;
            }
        }
        if (!again) break;
    }

    // Received bytes are always purged, so bytes left after the break are not read by later
    // exchanges.
    PurgeRx();
    ResumeWorker(wasPaused);
    if (errorId_ == CommError::BreakFailed) return Fail(errorId_, std::string(CommText::BreakFailed));
    if (errorId_ == CommError::AcknowledgeNotReceived)
        return Fail(errorId_, std::string(CommText::BreakFailed) + std::string(CommText::AcknowledgeNotReceived));
    return true;
}

} // namespace kestra
