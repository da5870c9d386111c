// The connect procedure every instrument command starts with: open the port,
// find the instrument (waking it, searching its rate), and read who it is
// and how it is configured.
#include "link/ZorvComm.h"

#include "link/RecorderLink.h"

namespace kestra {

using namespace commdef;

namespace {
// Mode values as ints for comparing with UpdateState and mode_.
constexpr int kFirmwareMode = static_cast<int>(protocol::Mode::FirmwareUpgrade);
constexpr int kMeasurementMode = static_cast<int>(protocol::Mode::Measurement);
constexpr int kCommandMode = static_cast<int>(protocol::Mode::Command);
constexpr int kRetrievalMode = static_cast<int>(protocol::Mode::DataRetrieval);
constexpr int kPendingMode = static_cast<int>(protocol::Mode::ConfirmationPending);
} // namespace

// Opens the port if needed and reads the instrument's state. An unknown state triggers a rate
// search. What is read next depends on the mode: identification and configuration in command or
// firmware mode, or the recorder's newest file in the recording modes. Every failure goes through
// fail, which shows the failed step and returns false.
bool CZorvComm::Connect(bool readRecorder)
{
    ClearError();
    userCancelled_ = false;
    // Starts as the port's rate; DetectAndSetBaud may replace it.
    connectedBaud_ = static_cast<std::int32_t>(BaudRate());
    std::string step;

    // Puts the failed step in front of the error text, separated by '\r', and shows it unless the
    // user cancelled. A false return always carries a nonzero errorId_.
    auto fail = [&]() {
        progress_->SetPos(kProgressPerPass * 3);
        progress_->Close();
        if (!userCancelled_) {
            std::string message = step;
            if (!step.empty()) message += '\r';
            message += LastErrorText();
            SetLastErrorText(message);
            ShowIfWanted(message);
        }
        if (errorId_ == CommError::None) errorId_ = CommError::CommandFailed;
        return false;
    };

    if (!IsOpen() && !Open(PortName())) {
        step = CommText::UnableToOpenPort;
        SetLastErrorText(PortErrorText());
        errorId_ = CommError::UnableToOpenPort;
        return fail();
    }

    std::int16_t mode = UpdateState();
    if (userCancelled_) return fail();
    if (progress_->IsShown()) progress_->SetPos(4);

    if (mode == kModeUnknown) {
        if (progress_->IsShown() && PollCancel(*progress_)) {
            userCancelled_ = true;
            return fail();
        }
        // With searchBaud_ off, an unknown state ends the connect.
        if (!searchBaud_) {
            step = CommText::ConnectionFailed;
            return fail();
        }
        // The port's current rate is the target, so an instrument found elsewhere is moved back to
        // it. Example: port at 115200, instrument found at 9600 in command mode.
        if (!DetectAndSetBaud(static_cast<std::int32_t>(BaudRate()))) {
            step = userCancelled_ ? CommText::CancelledByUser : CommText::AutoConnectionFailed;
            return fail();
        }
        // mode_ was set by the search.
        mode = mode_;
    }

    // Once connected_ is set, later connects skip identification and configuration.
    if (mode == kCommandMode && !connected_) {
        Wait(kBeforeIdentificationMs);
        GetID();
        if (identification_.empty()) {
            step = CommText::NoIdentification;
            return fail();
        }
        if (!progress_->IsShown()) progress_->Show();
        progress_->SetStatus(ReadingConfigurationText(static_cast<std::int32_t>(BaudRate())));
        // The result is not checked; HasUserConfig decides whether defaults for the family replace
        // the configuration.
        ReadAllConfig();
        if (!conf_.HasUserConfig()) {
            progress_->SetStatus(std::string(CommText::CannotReadConfiguration));
            Wait(kDefaultsNoticeMs);
            conf_.SetDefaults(conf_.GetFamily());
        }
    } else if (mode == kFirmwareMode && !connected_) {
        GetID();
        ReadProdConfig();
        // An instrument with the blank identification gets no head read.
        if (identification_ != kBlankIdentification) ReadHeadConfig();
        conf_.UpdateFamily();
    } else if (readRecorder && (mode == kRetrievalMode || mode == kPendingMode || mode == kMeasurementMode)) {
        if (SetDataRetMode()) {
            // The newest file on the recorder holds the configuration the
            // instrument measures with.
            const RecorderRead read =
                recorderReader_ ? recorderReader_(*this) : CRecorderLink(*this, Clock()).AdoptNewestFileConfig();
            // Only Failed and Read lead to an action; any other result leaves the configuration as
            // it is.
            if (read == RecorderRead::Failed) {
                PostTextLine(std::string(CommText::FileConfigurationUnreadable));
            } else if (read == RecorderRead::Read) {
                configRead_ = true;
                if (!Continue()) ShowIfWanted(LastErrorText());
            }
        }
    }

    progress_->Close();
    connected_ = true;
    // What the steps on the way failed at is no failure of the connection.
    errorId_ = CommError::None;
    return true;
}

} // namespace kestra
