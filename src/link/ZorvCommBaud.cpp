// Finding the rate the instrument listens at, and moving it to another.
#include "link/ZorvComm.h"

#include <algorithm>

namespace kestra {

using namespace commdef;

namespace {
// Operation name handed to FailOperation when the instrument does not acknowledge the baud
// command.
constexpr std::string_view kSetInstrumentBaudRate = "SetInstrumentBaudRate";
// Command mode as an int, so it compares directly with the mode values that GetState returns and
// mode_ holds.
constexpr int kCommandMode = static_cast<int>(protocol::Mode::Command);
} // namespace

// Tries each rate of kSearchRates in up to three passes and stops at the first rate where GetState
// reports a known mode; that rate is written to found. On success the line stays at that rate. On
// failure the former rate and time-outs are restored, and Fail records either the cancel or the
// failed detection.
bool CZorvComm::SearchBaudRate(std::int32_t& found)
{
    // found stays 0 on every failing path.
    found = 0;
    ClearError();
    // Cleared so a cancel from an earlier operation does not stop this search at its first rate.
    userCancelled_ = false;
    // Starts at index 0 (1200000) only when adapterProbe_ is set and returns true; otherwise it
    // starts at index 2 (9600), so the two highest rates are skipped.
    const std::size_t first = adapterProbe_ && adapterProbe_() ? 0 : kSearchStartWithoutAdapter;

    // These are saved so the failure path can restore them. The success path keeps whatever break
    // method it settles on.
    const int savedBreak = breakMethod_;
    const std::uint32_t savedBase = timeoutBase_;
    const ReadTimeouts savedRead = GetReadTimeouts();
    const WriteTimeouts savedWrite = GetWriteTimeouts();
    const std::int32_t formerRate = static_cast<std::int32_t>(BaudRate());

    // Short time-outs so that a silent rate costs little.
    std::uint32_t readConstant = kSearchTimeoutMs;
    // configureAt captures these by reference, so assigning them later changes the time-outs of
    // every later Configure call.
    std::uint32_t writeConstant = kSearchTimeoutMs;
    // timeoutBase_ is restored after the loops on both outcomes.
    timeoutBase_ = kSearchTimeoutMs;
    SetReadTimeouts(savedRead.interval, savedRead.multiplier, readConstant);
    SetWriteTimeouts(savedWrite.multiplier, writeConstant);

    // Pass 0 sends only the state inquiry, pass 1 sends a soft break first, and pass 2 sends a
    // line break first. When the saved method is already soft there are two passes and no
    // line-break pass. In that case the progress range is 0 to 24.
    const int passes = savedBreak == kBreakSoft ? 2 : 3;
    std::int16_t mode = kModeUnknown;
    bool cancelled = false;
    std::int32_t at = 0;

    // Keeps the port's current byte size, parity, stop bits and flow control, and changes only the
    // rate and the time-out constants.
    auto configureAt = [&](std::int32_t rate) {
        const LineSettings line = GetLineSettings();
        return Configure(static_cast<std::uint32_t>(rate), line.byteSize, line.parity, line.stopBits, line.flow,
                         readConstant, writeConstant);
    };

    // The inner loop's break leaves only that loop. This condition then ends the outer loop once a
    // rate is found or the user cancels.
    for (int pass = 0; pass < passes && at == 0 && !cancelled; ++pass) {
        for (std::size_t i = first; i < kSearchRates.size(); ++i) {
            const std::int32_t rate = kSearchRates[i];
            // The dialog is set up on the first rate tried, with one step per rate.
            if (!progress_->IsShown()) {
                progress_->Show();
                progress_->SetStatus(std::string(CommText::ConnectingWait));
                progress_->SetRange(0, kProgressPerPass * passes);
                progress_->SetStep(1);
                progress_->SetPos(0);
            }
            progress_->SetStatus(SearchingText(rate));
            // A cancel confirmed inside an exchange counts as well.
            if (userCancelled_ || PollCancel(*progress_)) {
                // userCancelled_ is set as well, so callers such as Connect can tell a cancel from
                // a failure.
                cancelled = userCancelled_ = true;
                break;
            }
            // The step comes before the rate is tried, so a rate skipped by continue still
            // advances the bar.
            progress_->StepIt();

            if (pass == 1 && i == 0) {
                // From the top of the list the later passes use the normal time-outs.
                readConstant = savedRead.constant;
                writeConstant = savedWrite.constant;
            }
            // A rate the port cannot be set to is skipped without an inquiry.
            if (!configureAt(rate)) continue;
            // The pass's break method is stored in breakMethod_ before SendBreak; if the break
            // fails, the rate is skipped.
            if (pass == 1) {
                breakMethod_ = kBreakSoft;
                if (!SendBreak()) continue;
            } else if (pass == 2) {
                breakMethod_ = kBreakLine;
                if (!SendBreak()) continue;
            }
            // Any mode other than kModeUnknown counts as finding the instrument.
            mode = GetState();
            if (mode != kModeUnknown) {
                at = rate;
                break;
            }
            if (pass == 0) {
                // Let whatever the instrument says at a wrong rate die away.
                const CTickCount drain(Clock());
                std::array<std::uint8_t, kReplyBufferBytes> sink{};
                std::size_t queued = 0;
                // Every 100 ms this reads and discards what is queued. It stops once a poll finds
                // nothing or 2000 ms have passed, so a chattering line costs at most about two
                // seconds per rate.
                do {
                    Wait(kDrainPollMs);
                    queued = 0;
                    ReadAvailable(sink, 0, queued);
                    PurgeRx();
                } while (queued > 0 && drain.ElapsedMs() < kDrainLimitMs);
            }
        }
    }

    timeoutBase_ = savedBase;
    if (at != 0) {
        // The multiplier becomes ByteTimeMs of the found rate; the interval and the constants come
        // back from the saved values.
        SetReadTimeouts(savedRead.interval, ByteTimeMs(static_cast<std::uint32_t>(at)), savedRead.constant);
        SetWriteTimeouts(ByteTimeMs(static_cast<std::uint32_t>(at)), savedWrite.constant);
        // mode_ carries the found mode to DetectAndSetBaud and Connect.
        mode_ = mode;
        // In command mode the soft break is checked first, then the line break, and if both fail
        // the saved method returns. Rates in kUncheckedBreakRates keep the soft break unchecked.
        if (mode == kCommandMode) {
            breakMethod_ = kBreakSoft;
            const bool unchecked =
                std::find(kUncheckedBreakRates.begin(), kUncheckedBreakRates.end(), at) != kUncheckedBreakRates.end();
            if (!unchecked && !SendBreak()) {
                breakMethod_ = kBreakLine;
                if (!SendBreak()) breakMethod_ = savedBreak;
            }
            // Clears the errors left by failed break attempts, because DetectAndSetBaud judges
            // success by errorId_.
            ClearError();
        }
        progress_->SetStatus(FoundInstrumentText(at, breakMethod_ == kBreakLine));
        progress_->SetPos(kProgressPerPass * passes);
        found = at;
        return true;
    }

    breakMethod_ = savedBreak;
    // A former rate of 0 leaves the port as the last attempt configured it.
    if (formerRate > 0) {
        const LineSettings line = GetLineSettings();
        Configure(static_cast<std::uint32_t>(formerRate), line.byteSize, line.parity, line.stopBits, line.flow,
                  savedRead.constant, savedWrite.constant);
    }
    SetReadTimeouts(savedRead.interval, savedRead.multiplier, savedRead.constant);
    SetWriteTimeouts(savedWrite.multiplier, savedWrite.constant);
    // A cancel takes precedence over the failed detection.
    if (cancelled) return Fail(CommError::CancelledByUser, std::string(CommText::CancelledByUser));
    return Fail(CommError::UnableToDetectBaud, std::string(CommText::UnableToDetectBaud));
}

// Searches for the rate and configures the port at it. In command mode with a nonzero target, it
// then moves the instrument to the target. Success is read from errorId_, so a Fail inside
// SetInstrumentBaudRate makes this return false even though its return value is ignored. Example:
// found 9600 and target 115200 in command mode gives connectedBaud_ 115200.
bool CZorvComm::DetectAndSetBaud(std::int32_t target)
{
    ClearError();
    // Every branch falls through to ResumeWorker, so the worker regains its earlier state on each
    // path.
    const bool wasPaused = PauseWorker();
    std::int32_t found = 0;
    if (!SearchBaudRate(found)) {
        // The search left its own id: the rate not found, or the user's cancel.
    } else if (!ConfigureBaud(found)) {
        Fail(CommError::CouldNotConfigurePort, std::string(CommText::CouldNotConfigurePort));
    } else if (mode_ == kCommandMode && target != 0) {
        SetInstrumentBaudRate(target, true);
        // Set whether or not the move succeeded; the return value reports the outcome.
        connectedBaud_ = target;
        progress_->SetStatus(ConnectingAtText(target));
    } else {
        connectedBaud_ = found;
    }
    ResumeWorker(wasPaused);
    return errorId_ == CommError::None;
}

// Sends the two-character code for the rate, waits 200 ms, and waits 1000 ms after the
// acknowledge. Then it moves the port to the new rate. During a connect it also asks the
// instrument to store the rate, and falls back to starting a serial measurement and returning to
// command mode.
bool CZorvComm::SetInstrumentBaudRate(std::int32_t baud, bool duringConnect)
{
    ClearError();
    const std::array<char, 2> code = protocol::CodeForBaud(baud);
    const std::array<std::uint8_t, 2> params{static_cast<std::uint8_t>(code[0]), static_cast<std::uint8_t>(code[1])};
    Wait(kBeforeBaudCommandMs);
    if (!SendCommand(true, timeoutBase_, protocol::cmd::BaudRate, {}, true, params))
        return FailOperation(kSetInstrumentBaudRate, {});
    // The port is switched only after the pause, so the acknowledge was read at the old rate.
    Wait(kAfterBaudCommandMs);
    if (!ConfigureBaud(baud)) return Fail(CommError::CouldNotConfigurePort, std::string(CommText::CouldNotConfigurePort));
    if (duringConnect) {
        // Make the new rate the one the instrument wakes up with.
        if (!SendCommand(true, timeoutBase_, protocol::cmd::StoreBaud, {}, true, protocol::kGuardStoreBaud)) {
            // Older firmware stores the rate when a measurement starts.
            if (!SendCommand(true, timeoutBase_ + kStartExtraMs, protocol::cmd::StartSerial, {}, true))
                return Fail(CommError::UnableToEnterAcquisition, std::string(CommText::UnableToEnterAcquisition));
            // SetCommandMode's result becomes the result of the whole change.
            return SetCommandMode();
        }
    }
    // When duringConnect is false, no store command is sent.
    return true;
}

} // namespace kestra
