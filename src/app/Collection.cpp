// Online collection: its start for every kind, the stop with its questions,
// and the records announced while it runs.
#include "app/AppClock.h"
#include "app/AppTexts.h"
#include "app/DeployDoc.h"
#include "online/OnlineRunSettings.h"

#include <algorithm>

namespace kestra::app {

namespace {
// StartCollection refuses a plan with the IMU enabled when the instrument reports firmware below
// this version.
constexpr double kImuFirmware = 3.42;
// Start kinds for StartMeasurement, chosen from the collection kind further down.
constexpr int kStartSerial = 1, kStartSerialRecorder = 2, kStartTest = 5;
// Upper bound, in seconds, on the pause before automatic disk recording begins.
constexpr std::uint32_t kLongestRecordingDelayS = 5;
} // namespace

bool CDeployDoc::StartCollection(int kind)
{
    flags_.resumed = false;
    recordsSeen_ = 0;
    // Raised only for a command-line auto-start; the clock and recording steps further down read
    // it.
    if (cmd_.autoStart) flags_.autoStarted = true;
    ui_.SetStatus(StatusPane::Recording, text::DataRecordingOff);

    if (flags_.listenOnly) {
        if (!OpenPort()) return false;
        // The instrument already streams what the plan says.
        plan_.Compute();
        plan_.ToInstrument(link_.Conf());
        // The graphs take this plan's rate, labels and ranges, as for any start.
        dispatch_.ConfigurationPrepared();
        online_.Start();
        UpdateDisplayFilter();
        if (!link_.StartAcquisition()) {
            ui_.Message(link_.LastErrorText());
            DisconnectInstrument();
            return false;
        }
        collectionKind_ = kind;
        flags_.collecting = true;
        ui_.RefreshViews();
        return true;
    }

    ui_.SetStatus(StatusPane::Connection, text::Connecting);
    // From here on, every refusal calls DisconnectInstrument before returning false.
    if (!EnterCommandMode(true, false)) return false;
    if (!CheckBaudRate()) {
        DisconnectInstrument();
        return false;
    }
    if (plan_.imuEnabled != 0) {
        // The sensor check comes first, so an instrument without an IMU gets that message whatever
        // its firmware; one with the sensor and firmware 3.40 gets the firmware refusal.
        const char* refusal = !link_.Conf().HasImuSensor()                        ? text::ImuNotInstalled
                              : link_.Conf().GetFirmwareVersion() < kImuFirmware ? text::ImuFirmware
                                                                                  : nullptr;
        if (refusal) {
            ui_.Message(refusal);
            DisconnectInstrument();
            return false;
        }
    }
    // Wrapping is switched off in both the plan and the instrument configuration, and the start
    // goes ahead.
    if (kind == kCollectionRecorder && SdCardRecorder() && plan_.fileWrapping == 1) {
        ui_.Message(text::WrapNotSupported);
        plan_.fileWrapping = 0;
        link_.Conf().SetWrapMode(0);
    }

    // The wait cursor lasts until the function returns, so it covers the configuration, the start
    // command and any recording delay.
    CWaitCursor wait(ui_);
    if (!PrepareConfiguration()) {
        DisconnectInstrument();
        return false;
    }
    if (!WriteConfiguration()) {
        DisconnectInstrument();
        ui_.Message(text::UnableToWriteConfiguration);
        return false;
    }

    ui_.SetStatus(StatusPane::Connection, text::Starting);
    if (flags_.autoStarted && cmd_.setClockOnAutoStart) link_.SetClock(LocalNow(*clock_));
    online_.Start();
    UpdateDisplayFilter();
    ui_.RefreshViews();

    const int startKind = kind == kCollectionRecorder ? kStartSerialRecorder
                          : kind == kCollectionTest   ? kStartTest
                                                      : kStartSerial;
    if (!link_.StartMeasurement(startKind)) {
        std::string message = link_.LastErrorText();
        // The configuration error text is appended only when the link shows errors and the run is
        // not a test.
        if (link_.ShowErrors() && startKind != kStartTest) message += link_.ConfErrText();
        if (!message.empty()) ui_.Message(message);
        DisconnectInstrument();
        return false;
    }
    collectionKind_ = kind;
    flags_.recorderOrTestRun = kind == kCollectionRecorder || kind == kCollectionTest;
    if (flags_.autoStarted && cmd_.recordOnAutoStart && !settings_.diskFile.empty()) {
        // A burstInterval of 2 waits 2000 ms, and one of 60 waits 5000 ms.
        const std::uint32_t delay = std::min<std::uint32_t>(plan_.burstInterval, kLongestRecordingDelayS);
        clock_->SleepMs(delay * 1000);
        // Every option the user set; nobody is there to answer the replace
        // question, so an existing recording gets a new, dated name instead.
        DiskRecordingOptions options = RecordingOptions();
        if (NeedsReplaceQuestion(options)) options.appendDateTime = true;
        BeginDiskRecording(options);
    }
    flags_.collecting = true;
    ui_.SetStatus(StatusPane::Connection, text::Collecting);
    ui_.RefreshViews();
    return true;
}

// The dialog asks only for name and comment and repeats until ValidateDeploymentName accepts the
// name or the user cancels. The start time is then stamped as now, and the clock must be set
// before the recorder run starts.
void CDeployDoc::OnStartWithRecorder()
{
    DeploymentDialogData d;
    d.name = plan_.deploymentName;
    d.comment = plan_.comment;
    d.startNow = true;
    d.wickmarkEnabled = d.acousticModemEnabled = d.serialOutputEnabled = false;
    d.nameAndCommentOnly = true;
    for (;;) {
        if (!ui_.DeploymentDialog(d)) return;
        std::string refusal;
        // The name is cut to kMaxDeploymentName before the check, so the stored name is exactly
        // the one that was validated.
        if (ValidateDeploymentName(d.name.substr(0, kMaxDeploymentName), refusal)) break;
        ui_.Message(refusal);
    }
    plan_.deploymentName = d.name.substr(0, kMaxDeploymentName);
    plan_.comment = StoredComment(d.comment);
    plan_.startTime = LocalNow(*clock_).ToOleDate();
    SetModifiedFlag();
    if (!SetClockProcedure(true)) {
        DisconnectInstrument();
        ui_.Message(text::ClockNotSet);
        return;
    }
    StartCollection(kCollectionRecorder);
}

void CDeployDoc::StopDataCollection()
{
    // Every exit path runs finish except the No answer to the stop question, which leaves the run
    // going.
    auto finish = [&] {
        ClearRunFlags();
        StopDiskRecording();
    };
    if (flags_.listenOnly) {
        DisconnectInstrument();
        finish();
        return;
    }
    // The records the instrument sent before it heard the break reach the
    // file and the display; a command exchange would purge them.
    if (!flags_.recorderOrTestRun) link_.DrainStream();
    if (!ConnectInstrument(true, false)) {
        DisconnectInstrument();
        ui_.Message(text::UnableToConnect);
        finish();
        return;
    }
    // Recorder and test runs are always stopped. A real-time run is stopped only after a Yes when
    // state_ is 5; otherwise the instrument is just disconnected.
    bool stop = flags_.recorderOrTestRun;
    if (state_ == 5 && !flags_.recorderOrTestRun) {
        const std::string question = std::string(text::InstrumentCollecting) + text::SureToStop;
        if (!IsYes(ui_.Ask(question, Buttons::YesNo, true))) {
            ContinueMeasuring(state_);
            ui_.RefreshViews();
            return;
        }
        stop = true;
    }
    if (stop) {
        ui_.SetStatus(StatusPane::Connection, text::Stopping);
        online_.Detach();
        link_.StopMeasurement(true);
        state_ = link_.InstrumentMode();
        // If the stop left the link at another baud rate, it is set back to the configured one.
        if (static_cast<int>(link_.BaudRate()) != settings_.baudRate) SetLinkBaudRate(settings_.baudRate);
    }
    DisconnectInstrument();
    finish();
}

void CDeployDoc::OnPortLost(const std::string& text)
{
    // Ignored outside a run; online processing is detached before the flags are cleared.
    if (!flags_.collecting) return;
    online_.Detach();
    ClearRunFlags();
    StopDiskRecording();
    DisconnectInstrument();
    ui_.Message(text);
}

void CDeployDoc::OnRecord(std::uint8_t id)
{
    // Records announced before the stop still arrive after it.
    ++recordsSeen_;
    // recordsSeen_ is reset at each start. With 100 records announced, the 100th still reaches the
    // display after a stop and the 101st is dropped.
    if (!flags_.collecting && recordsSeen_ > online_.Announced()) return;
    dispatch_.OnRecord(id);
    FollowDiskRecording();
}

} // namespace kestra::app
