// The document: construction and destruction with the settings, the
// connection life cycle every instrument command goes through, the display
// filter, new/open/close, and the link's events.
#include "app/DeployDoc.h"

#include "app/AppClock.h"
#include "app/AppTexts.h"
#include "app/InstanceRules.h"
#include "files/Utf8Path.h"
#include "formats/SdCardRecorder.h"
#include "formats/RecordIds.h"
#include "link/PortOpener.h"
#include "link/RecorderLink.h"
#include "planning/DeploymentFile.h"
#include "planning/PlanPreparation.h"

#include <algorithm>
#include <cstdio>

namespace kestra::app {

namespace {

// Scales the settings' timeout, which is kept in seconds, to the milliseconds that the session
// options take.
constexpr std::uint32_t kMsPerSecond = 1000;
// SetLinkBaudRate passes true as SetRate's second argument for rates up to this one and false for
// faster ones.
constexpr int kFastestStoredRate = 115200;

// Resizes the stream buffers only when the command line asks for more than the default. It returns
// the same link so that it can feed online_ in the member initializer list.
CZorvComm& WithStreamBuffer(CZorvComm& link, std::uint32_t bytes)
{
    if (bytes > CDevComm::kDefaultStreamBufferSize)
        link.SetStreamBuffers(bytes, commdef::kStreamEventMode, kSyncByte, commdef::kStreamReadWaitMs);
    return link;
}

} // namespace

// The family number is ignored, so every refused family gets the same text, built from the prefix,
// the application name and the unknown-family phrase.
std::string FamilyRefusalText(int family)
{
    // Other families are other products; the Kestra program names none of them.
    (void)family;
    return std::string(text::CanNotBeUsedWithPrefix) + text::ApplicationName + text::CanNotBeUsedWith +
           text::UnknownFamilyPhrase + text::PleaseQuit;
}

// Members are built in declaration order: clock_ is set before link_ uses it, link_ exists before
// online_ takes it, and online_ exists before dispatch_ takes its handler and recorder. A null
// context clock falls back to the system clock.
CDeployDoc::CDeployDoc(const DocumentContext& c)
    : ui_(c.ui),
      store_(c.store),
      cmd_(c.cmdLine),
      instance_(c.instance),
      section_(SettingsSectionName(c.instance)),
      env_(c.environment),
      clock_(c.clock ? c.clock : &SystemClock()),
      link_(*clock_),
      online_(WithStreamBuffer(link_, cmd_.bufferBytes), *clock_),
      dispatch_(online_.Handler(), &online_.Recorder())
{
    // The settings must be loaded before ApplyLinkSettings, OpenPort and OnNewDocument below,
    // which all read them.
    settings_ = LoadSettings(store_, section_, env_);
    recent_.Load(store_);
    link_.SetProgress(&ui_.Progress());
    commLog_.SetPath(CommLogFileName(instance_));
    // The default query reads free space and the file table's highest entry through a recorder
    // view over the link. It returns true unconditionally, so with this query FreeSpaceChecks
    // always goes on to its questions.
    freeSpace_ = [this](CZorvComm& link, RecorderSpace& space) {
        // A table that cannot be read counts as no free space, as the recorder reports it.
        CRecorderLink recorder(link, *clock_);
        space.freeBytes = static_cast<std::int64_t>(recorder.GetFreeSpace());
        space.nextIndex = recorder.Fat().highest;
        return true;
    };
    // listenOnly is set before OnNewDocument, which resets every flag but this one.
    flags_.listenOnly = cmd_.listenOnly;
    ApplyLinkSettings();
    // The port is opened only so that OpenPort reports an unusable port. A port that opened is
    // closed again, so no connection stays open after construction.
    if (c.checkPortAtStart && OpenPort()) link_.Close();
    OnNewDocument();
}

CDeployDoc::~CDeployDoc()
{
    // The break method is read back from the link, so a change made on the link reaches the stored
    // settings.
    settings_.breakOn = link_.BreakMethod();
    SaveSettings(store_, section_, settings_);
    recent_.Save(store_);
}

void CDeployDoc::ApplyLinkSettings()
{
    link_.SetBreakMethod(settings_.breakOn);
    // Baud searching is on only when the settings ask for it and neither the am nor the da switch
    // is given. OnContactReestablished restores the same rule.
    link_.SetSearchBaud(settings_.baudSearch != 0 && !cmd_.am && !cmd_.da);
    link_.SetRtsFlag(settings_.rtsControl != 0);
}

void CDeployDoc::ApplyNewDocumentSwitches()
{
    // Runs on each New after ApplyLinkSettings: am or da turns baud search off, and the so switch
    // forces serial output on over a stored 0.
    if (cmd_.am || cmd_.da) link_.SetSearchBaud(false);
    if (cmd_.so) settings_.serialOutput = 1;
}

SessionOptions CDeployDoc::LinkOptions() const
{
    SessionOptions o;
    o.port = settings_.LinkName();
    o.baud = settings_.baudRate;
    // A negative timeout is clamped to zero before the cast, so -3 gives 0 ms rather than a
    // wrapped value, and 5 gives 5000 ms.
    o.readTimeoutMs = static_cast<std::uint32_t>(std::max(settings_.commTimeout, 0)) * kMsPerSecond;
    o.rts = settings_.rtsControl != 0;
    o.setLatency = true;
    o.latencyMs = static_cast<std::uint32_t>(std::max(settings_.latencyTimer, 0));
    return o;
}

// Returns true both for an open port and for one that opened but refused its settings; only
// NotOpened fails.
bool CDeployDoc::OpenPort()
{
    session_.SetOptions(LinkOptions());
    const PortResult r = session_.OpenPort();
    // A line that refused its settings is reported; the connect may still find the rate.
    if (r != PortResult::Opened) ui_.Message(session_.ErrorText());
    return r != PortResult::NotOpened;
}

std::string CDeployDoc::LinkText(int rate) const
{
    // A network or port-number link shows its name with the timeout, e.g. "name - 5s". A serial
    // link shows the port, the given rate and the timeout, e.g. "port - 9600 - 5s".
    const std::string timeout = " - " + std::to_string(settings_.commTimeout) + "s";
    if (settings_.commType == kCommNetwork || settings_.commType == kCommPortNumber)
        return settings_.LinkName() + timeout;
    return settings_.serialPort + " - " + std::to_string(rate) + timeout;
}

void CDeployDoc::ShowLinkText(int rate) { ui_.SetStatus(StatusPane::Link, LinkText(rate)); }

// Opens the port when needed, connects the session and copies its state. A wrong family is
// reported and returns !askStop, so a caller that asked to stop sees failure while one that did
// not is told to go on.
bool CDeployDoc::ConnectInstrument(bool askStop, bool takeConfig)
{
    if (!link_.IsOpen() && !OpenPort()) return false;
    ui_.SetStatus(StatusPane::Connection, text::Connecting);
    // A measuring instrument's configuration is read from its recorder when
    // the plan is to take it.
    if (!session_.Connect(takeConfig)) return false;
    state_ = session_.State();

    if (session_.WrongFamily()) {
        ui_.Message(FamilyRefusalText(link_.Family()));
        return !askStop;
    }
    // Only a measuring instrument, and only when its configuration is to be taken, replaces the
    // plan, which is then recomputed.
    if (takeConfig && IsMeasuringState(state_)) {
        plan_.FromInstrument(link_.Conf(), cmd_.extended);
        plan_.Compute();
    }
    ShowLinkText(settings_.baudRate);
    // A reported head beam count caps the plan's beams. With 4 head beams a plan of 3 keeps 3 and
    // a plan of 5 drops to 4. A count of zero leaves the plan untouched.
    const std::uint16_t headBeams = link_.Conf().GetHeadBeams();
    if (headBeams > 0) {
        plan_.beams = std::min(plan_.beams, headBeams);
        plan_.headBeams = headBeams;
    }
    ui_.SetStatus(StatusPane::Connection, text::Connected);
    // The logger module's firmware has the wider tool set.
    const CZorvConf& conf = link_.Conf();
    // The wider frame needs both a firmware version above the card-recorder threshold and a logger
    // module.
    ui_.WidenFrame(conf.GetFirmwareVersion() > commdef::kFirmwareCardRecorder && conf.HasLoggerModule());
    return true;
}

bool CDeployDoc::ContinueMeasuring(int state)
{
    // The instrument keeps measuring: undo the break that reached it.
    if (session_.ContinueMeasuring(state)) return true;
    ui_.Message(link_.LastErrorText());
    return false;
}

// Every failure path disconnects before returning false, so callers need no cleanup. The session
// gets a callback that asks the user whether to stop collection.
bool CDeployDoc::EnterCommandMode(bool askStop, bool takeConfig)
{
    if (!ConnectInstrument(askStop, takeConfig)) {
        DisconnectInstrument();
        ui_.Message(text::UnableToConnect);
        return false;
    }
    const auto askStopCollection = [this] {
        const std::string question =
            std::string(text::InstrumentCollecting) + text::StopCollectionQuestion + text::StopCollectionNote;
        return IsYes(ui_.Ask(question, Buttons::YesNo));
    };
    const CommandModeResult r = session_.EnterCommandMode(askStopCollection, flags_.autoStarted);
    state_ = session_.State();
    if (r != CommandModeResult::Entered) {
        DisconnectInstrument();
        // A refusal without error text ends without a message.
        if (!session_.ErrorText().empty()) ui_.Message(session_.ErrorText());
        return false;
    }
    // The same beam cap as in ConnectInstrument, applied again once command mode is entered.
    const std::uint16_t headBeams = link_.Conf().GetHeadBeams();
    if (headBeams > 0) {
        plan_.beams = std::min(plan_.beams, headBeams);
        plan_.headBeams = headBeams;
    }
    return true;
}

void CDeployDoc::DisconnectInstrument()
{
    // The online acquisition detaches before the session disconnects, and the status pane shows
    // both ends of the step.
    ui_.SetStatus(StatusPane::Connection, text::Disconnecting);
    online_.Detach();
    session_.Disconnect();
    ui_.SetStatus(StatusPane::Connection, text::Disconnected);
}

bool CDeployDoc::SetLinkBaudRate(int rate)
{
    // With the am switch, or while busy, the link's rate is left alone and reported as set.
    if (cmd_.am || flags_.busy) return true;
    ShowLinkText(rate);
    // The status shows the new rate before the change is tried. E.g. 9600 passes true to SetRate
    // and 230400 passes false.
    return session_.SetRate(rate, rate <= kFastestStoredRate);
}

void CDeployDoc::UpdateDisplayFilter()
{
    // Restarts the filter from the plan's sampling rate and IMU setting, the settings' time
    // constant and the handler's IMU transform. New and Open call it so that the views follow the
    // current plan.
    dispatch_.Start(CConfig::SamplesPerSecond(plan_.samplingRateIndex), settings_.timeConst,
                    online_.Handler().ImuTransform(), plan_.imuEnabled != 0);
}

CommandState CDeployDoc::EnableState() const
{
    CommandState s;
    s.collecting = flags_.collecting;
    s.busy = flags_.busy;
    s.autoDownload = flags_.autoDownload;
    s.diskRecording = flags_.diskRecording;
    // Only a serialCT value of exactly 1 counts.
    s.serialCT = plan_.serialCT == 1;
    s.colorScheme = settings_.colorScheme;
    s.commandRunning = commandRunning_;
    return s;
}

bool CDeployDoc::BeginCommand()
{
    // A start while a command runs is refused. EndCommand clears the mark, so each successful
    // BeginCommand must be paired with it.
    if (commandRunning_) return false;
    commandRunning_ = true;
    return true;
}

void CDeployDoc::ClearRunFlags()
{
    // However the run ended (stop, lost port), the graphs take the lower pane
    // back, or the next collection would feed no visible view.
    if (flags_.probeViewShown) ui_.ShowLowerView(LowerView::Graphs);
    flags_.collecting = false;
    flags_.autoStarted = false;
    flags_.recorderOrTestRun = false;
    flags_.diskRecording = false;
    flags_.probeViewShown = false;
    dispatch_.SetProbeViewShown(false);
}

void CDeployDoc::OnNewDocument()
{
    const bool listenOnly = flags_.listenOnly;
    flags_ = DocumentFlags{};
    flags_.listenOnly = listenOnly;
    // Any disk recording is ended before its file name is cleared from the settings.
    EndDiskRecording();
    settings_.diskFile.clear();
    settings_.sdMemoryCard = 0;
    // Link settings are reapplied before the New switches, so that am or da can override the baud
    // search they set.
    ApplyLinkSettings();
    ApplyNewDocumentSwitches();
    plan_.SetDefaults();
    path_.clear();
    modified_ = false;
    UpdateDisplayFilter();
    ui_.SetStatus(StatusPane::Connection, text::Disconnected);
    ShowLinkText(settings_.baudRate);
    ui_.RefreshViews();
}

bool CDeployDoc::OnOpenDocument(const std::filesystem::path& path)
{
    // A file read while collecting would change the running plan.
    if (flags_.collecting) return false;
    DeploymentReadOptions options;
    options.extended = cmd_.extended;
    options.imu = cmd_.imu;
    const DeploymentReadResult r = LoadDeploymentFile(path, plan_, options);
    // A message is shown for any status, but only NotFound stops the open, so a load with warnings
    // still becomes the document.
    if (!r.message.empty()) ui_.Message(r.message);
    if (r.status == DeploymentReadStatus::NotFound) {
        // A missing file is dropped from the recent list, and the document keeps its current path.
        recent_.Remove(path.string());
        return false;
    }
    path_ = path;
    recent_.Add(path.string());
    modified_ = false;
    ui_.SetStatus(StatusPane::Connection, text::Disconnected);
    ShowLinkText(settings_.baudRate);
    UpdateDisplayFilter();
    ui_.RefreshViews();
    return true;
}

bool CDeployDoc::SaveDocument(const std::filesystem::path& path)
{
    std::string error;
    if (!SaveDeploymentFile(path, plan_, error)) {
        // An error text from the save is shown as it is; an empty one falls back to the path with
        // the unable-to-open suffix.
        ui_.Message(error.empty() ? path.string() + text::UnableToOpenFileSuffix : error);
        return false;
    }
    path_ = path;
    modified_ = false;
    WriteConfigurationFileFor(path);
    recent_.Add(path.string());
    return true;
}

bool CDeployDoc::SaveModified()
{
    // Yes saves to the current path or, for an untitled plan, to a chosen file. No drops the
    // changes and returns true. Cancel, or a dismissed file choice, returns false.
    if (!modified_) return true;
    const std::string title = path_.empty() ? std::string(text::UntitledDocument) : path_.filename().string();
    char question[512];
    // snprintf cuts the question to 511 bytes when the title is long.
    std::snprintf(question, sizeof question, text::SaveChangesFormat, title.c_str());
    const Answer answer = ui_.Ask(question, Buttons::YesNoCancel);
    if (answer == Answer::No) return true;
    if (answer != Answer::Yes) return false;
    std::filesystem::path target = path_;
    if (target.empty()) {
        FileRequest request;
        request.filter = text::DeploymentFilter;
        // An untitled plan proposes deploymentName plus ".dep".
        request.defaultName = plan_.deploymentName + ".dep";
        request.defaultExtension = "dep";
        request.promptOverwrite = true;
        const auto chosen = ui_.ChooseSaveFile(request);
        if (!chosen) return false;
        target = PathFromUtf8(*chosen);
    }
    return SaveDocument(target);
}

void CDeployDoc::StopInstrument()
{
    // The online acquisition detaches before the stop command is sent.
    online_.Detach();
    link_.StopMeasurement(true);
}

void CDeployDoc::OnCloseDocument()
{
    if (flags_.collecting) {
        // A recorder or test run stops without asking; otherwise the user decides. The link
        // disconnects in both cases.
        if (flags_.recorderOrTestRun ||
            IsYes(ui_.Ask(text::StopCollectionQuestion, Buttons::YesNo)))
            StopInstrument();
    }
    DisconnectInstrument();
    flags_.collecting = false;
    flags_.recorderOrTestRun = false;
    flags_.diskRecording = false;
    EndDiskRecording();
}

std::string CDeployDoc::NowText() { return LocalNow(*clock_).Format(); }

void CDeployDoc::OnContactReestablished()
{
    // Ignored while collecting. Baud search is suspended for the reconnect and then restored by
    // the ApplyLinkSettings rule, whether the reconnect succeeded or not.
    if (flags_.collecting) return;
    link_.SetSearchBaud(false);
    if (EnterCommandMode(true, true)) {
        flags_.resumed = true;
        // Only a measuring instrument resumes data collection; resumed is set whenever command
        // mode was entered.
        if (IsMeasuringState(state_)) {
            ui_.SetStatus(StatusPane::Connection, text::Resuming);
            StartCollection(kCollectionData);
        }
    }
    link_.SetSearchBaud(settings_.baudSearch != 0 && !cmd_.am && !cmd_.da);
}

void CDeployDoc::OnStreamFault(int code, bool showTime)
{
    std::string t = StreamErrorText(code);
    // The time is appended in brackets only when asked, e.g. "text [time]".
    if (showTime) t += " [" + NowText() + "]";
    ui_.SetColoredStatus(t);
}

void CDeployDoc::OnTextLine(const std::string& textLine, bool timeStamped)
{
    // Empty lines are neither shown nor logged.
    if (textLine.empty()) return;
    const std::string line = CommLogLine(textLine, timeStamped, NowText());
    ui_.SetStatus(StatusPane::Recording, line);
    std::string message;
    // A failed append shows the log's message, but the line has already reached the status pane.
    if (!commLog_.Append(line, message)) ui_.Message(message);
}

void CDeployDoc::OnDeploymentName(const std::string& name, std::int32_t address)
{
    settings_.deployment = name;
    settings_.address = address;
    // Name and address are written to the store at once, apart from the settings saved at
    // destruction.
    SaveDeploymentName(store_, section_, name, address);
}

bool CDeployDoc::SdCardRecorder() const
{
    return HasSdCardRecorder(link_.Conf());
}

} // namespace kestra::app
