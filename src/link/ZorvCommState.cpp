// The instrument's mode: asking for it, waking the instrument, and driving it
// into command or data retrieval mode.
#include "link/ZorvComm.h"

namespace kestra {

using namespace commdef;

namespace {
// These operation names appear in the failure texts.
constexpr std::string_view kGetState = "GetState";
constexpr std::string_view kSetCommandMode = "SetCommandMode";
constexpr std::string_view kSetDataRetMode = "SetDataRetMode";
constexpr int kCommandMode = static_cast<int>(protocol::Mode::Command);
constexpr int kRetrievalMode = static_cast<int>(protocol::Mode::DataRetrieval);
constexpr int kPendingMode = static_cast<int>(protocol::Mode::ConfirmationPending);
} // namespace

// kModeUnknown is the failure result, both for a missing acknowledge and for a code above
// kHighestModeCode.
std::int16_t CZorvComm::GetState()
{
    std::array<std::uint8_t, protocol::kStateReplyBytes> reply{};
    if (!SendCommand(true, timeoutBase_, protocol::cmd::State, reply, true)) {
        FailOperation(kGetState, CommText::AcknowledgeNotReceived, CommError::AcknowledgeNotReceived);
        return kModeUnknown;
    }
    const std::uint16_t code = GetU16(reply, 0);
    if (code > kHighestModeCode) {
        FailOperation(kGetState, UnknownStateText(code), CommError::UnknownState);
        return kModeUnknown;
    }
    return static_cast<std::int16_t>(code);
}

std::int16_t CZorvComm::WakeAndGetState()
{
    // The result of SendBreak is ignored: the state inquiry that follows decides.
    SendBreak();
    Wait(kWakeSettleMs);
    PurgeRx();
    return GetState();
}

// After a cancel, the instrument is not woken. mode_ is updated even when the result is
// kModeUnknown.
std::int16_t CZorvComm::UpdateState()
{
    std::int16_t mode = GetState();
    if (!userCancelled_) {
        if (progress_->IsShown()) progress_->StepIt();
        if (mode == kModeUnknown) {
            mode = WakeAndGetState();
            if (progress_->IsShown()) progress_->StepIt();
        }
    }
    mode_ = mode;
    return mode;
}

bool CZorvComm::SetCommandMode()
{
    ClearError();
    const bool wasPaused = PauseWorker();
    std::int16_t mode = UpdateState();
    bool failed = false;
    for (int round = 0;;) {
        if (mode == kCommandMode) break;
        // From the pending mode, the enter command is sent. After it succeeds, the loop ends with
        // the mode read back, and failure is recorded only if that mode is unknown.
        if (mode == kPendingMode) {
            if (SendCommand(true, timeoutBase_ + kModeCommandExtraMs, protocol::cmd::EnterCommandMode, {}, true)) {
                Wait(kCommandModeSettleMs);
                Wait(1000000 / Baud());
                PurgeRx();
                mode = GetState();
                if (mode == kModeUnknown) failed = true;
                break;
            }
            // Failed enter commands end the loop once more than one wake round has passed.
            if (round > 1) {
                failed = true;
                break;
            }
        }
        // A cancelled connection wakes nothing more.
        if (userCancelled_) {
            failed = true;
            break;
        }
        mode = WakeAndGetState();
        // round counts wakes, and at most kModeChangeRounds are made.
        if (++round >= kModeChangeRounds) {
            failed = mode != kCommandMode;
            break;
        }
    }
    mode_ = mode;
    if (failed) {
        errorId_ = CommError::CommandFailed;
        // SendCommand clears the stored error at each exchange, so without failed the result
        // reflects only the last exchange.
        if (ShowErrors()) SetLastErrorText(CommandFailedText(kSetCommandMode, "\r") + LastErrorText());
    }
    ResumeWorker(wasPaused);
    return errorId_ == CommError::None;
}

bool CZorvComm::SetDataRetMode()
{
    ClearError();
    const bool wasPaused = PauseWorker();
    // The base timeout is saved so the temporary increase below can be undone on every path.
    const std::uint32_t savedBase = timeoutBase_;
    std::int16_t mode = UpdateState();
    bool success = false;
    bool reported = false;
    for (int round = 0; round < kModeChangeRounds && !success && !reported; ++round) {
        if (mode == kRetrievalMode) {
            success = true;
            break;
        }
        if (mode == kPendingMode) {
            if (SendCommand(true, timeoutBase_, protocol::cmd::EnterDataRetrieval, {}, true)) {
                Wait(1000000 / Baud());
                PurgeRx();
                // The instrument takes a while before it answers in this mode.
                timeoutBase_ = savedBase + kDataRetrievalStateExtraMs;
                mode = GetState();
                timeoutBase_ = savedBase;
                if (mode != kModeUnknown) {
                    success = true;
                } else {
                    errorId_ = CommError::CommandFailed;
                    if (ShowErrors()) {
                        SetLastErrorText(CommandFailedText(kSetDataRetMode, "\r") + LastErrorText());
                        progress_->Message(LastErrorText());
                    }
                    // reported stops the loop and prevents the failure being reported a second
                    // time after it.
                    reported = true;
                }
                break;
            }
            if (round > 1) break;
        }
        if (userCancelled_) break;
        mode = WakeAndGetState();
    }
    if (!success && !reported) {
        errorId_ = CommError::CommandFailed;
        if (ShowErrors()) {
            SetLastErrorText(CommandFailedText(kSetDataRetMode, "\r") + LastErrorText());
            progress_->Message(LastErrorText());
        }
    }
    // Success clears any error left by earlier wake attempts.
    if (success) errorId_ = CommError::None;
    mode_ = mode;
    timeoutBase_ = savedBase;
    ResumeWorker(wasPaused);
    return errorId_ == CommError::None;
}

} // namespace kestra
