#pragma once
// CDeployDoc: the program's single document. It owns the settings, the plan,
// the instrument link with the online acquisition, and runs every command's
// flow against the user-interface port, so that the GUI, the command-line
// tool and the tests share one implementation.

#include "app/AppSettings.h"
#include "app/CmdLineInfo.h"
#include "app/CommLog.h"
#include "app/CommandTable.h"
#include "app/FirmwareService.h"
#include "app/InstrumentSession.h"
#include "app/RecentFileList.h"
#include "app/UserInterfacePort.h"
#include "link/Clock.h"
#include "link/ZorvComm.h"
#include "online/OnlineAcquisition.h"
#include "online/RecordDispatch.h"
#include "planning/Config.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestra::app {

// Run-time flags; "New" clears them all.
struct DocumentFlags {
    bool collecting = false;
    bool autoStarted = false;
    bool recorderOrTestRun = false;
    bool diskRecording = false;
    bool listenOnly = false;
    bool resumed = false;
    bool busy = false;
    bool autoDownload = false;
    bool probeViewShown = false;
};

// The recorder's free space and the highest used file index + 1, read from a
// connected instrument in command mode. The recorder's file table by default.
struct RecorderSpace {
    std::int64_t freeBytes = 0;
    int nextIndex = 0;
};
using FreeSpaceQuery = std::function<bool(CZorvComm& link, RecorderSpace& space)>;

// What the document needs from its surroundings.
struct DocumentContext {
    DocumentContext(IUserInterface& userInterface, ISettingsStore& settingsStore) : ui(userInterface), store(settingsStore)
    {
    }
    IUserInterface& ui;
    ISettingsStore& store;
    CCmdLineInfo cmdLine;
    int instance = 0;
    SettingsEnvironment environment;
    IClock* clock = nullptr; // null: the system clock
    // Open the port once at construction to report a port that cannot be used.
    bool checkPortAtStart = true;
};

enum class ClockProcedureResult {
    Set,          // the clock was set and read back
    Declined,     // the user chose No / Cancel
    NotConnected, // the instrument could not be reached (already reported)
    Failed        // the port failed while setting: the clock is not set
};

// Collection kinds of the document's online start.
inline constexpr int kCollectionData = 1;     // Start Data Collection
inline constexpr int kCollectionRecorder = 2; // Start With Recorder
inline constexpr int kCollectionTest = 5;     // Start Test
inline constexpr int kCollectionUpdate = 20;  // the planning sheet's "Update"
inline constexpr int kCollectionProbeCheck = 6; // Start Probe Check

class CDeployDoc
{
public:
    // Loads the settings of the instance's section and checks the port once.
    explicit CDeployDoc(const DocumentContext& context);
    // Saves the settings.
    ~CDeployDoc();
    CDeployDoc(const CDeployDoc&) = delete;
    CDeployDoc& operator=(const CDeployDoc&) = delete;

    // ---- what the document holds ----
    AppSettings& Settings() { return settings_; }
    const AppSettings& Settings() const { return settings_; }
    CConfig& Plan() { return plan_; }
    CZorvComm& Link() { return link_; }
    CInstrumentSession& Session() { return session_; }
    COnlineAcquisition& Online() { return online_; }
    CRecordDispatch& Dispatch() { return dispatch_; }
    DocumentFlags& Flags() { return flags_; }
    const DocumentFlags& Flags() const { return flags_; }
    const CCmdLineInfo& CmdLine() const { return cmd_; }
    const std::string& SectionName() const { return section_; }
    int InstrumentState() const { return state_; }
    const std::filesystem::path& Path() const { return path_; }
    void SetPath(const std::filesystem::path& path) { path_ = path; }
    bool Modified() const { return modified_; }
    void SetModifiedFlag(bool modified = true) { modified_ = modified; }
    IUserInterface& Ui() { return ui_; }
    IClock& Clock() { return *clock_; }
    void SetFreeSpaceQuery(FreeSpaceQuery query) { freeSpace_ = std::move(query); }

    // The last deployment start.
    double BatteryLevel() const { return batteryLevel_; }
    std::int64_t RecorderFreeSpace() const { return freeBytes_; }
    const std::string& LogText() const { return logText_; }
    const std::string& LogPath() const { return logPath_; }
    // Outcomes of the last StartDeployment and StopDeployment.
    bool DeploymentStarted() const { return deploymentStarted_; }
    bool DeploymentStopped() const { return deploymentStopped_; }

    // ---- connection ----
    bool ConnectInstrument(bool askStop, bool takeConfig);
    bool EnterCommandMode(bool askStop, bool takeConfig);
    void DisconnectInstrument();
    bool SetLinkBaudRate(int rate);
    std::string LinkText(int rate) const;
    void ShowLinkText(int rate);
    // Opens and configures the port by the settings; shows its own messages.
    bool OpenPort();
    void UpdateDisplayFilter();

    // ---- command table ----
    CommandState EnableState() const;
    // A front end's command starts and ends; a start while another command
    // runs is refused (false), and the enable state shows it meanwhile.
    bool BeginCommand();
    void EndCommand() { commandRunning_ = false; }
    bool CommandRunning() const { return commandRunning_; }
    std::optional<bool> IsEnabled(int id) const { return IsCommandEnabled(id, EnableState()); }

    // ---- documents ----
    void OnNewDocument();
    bool OnOpenDocument(const std::filesystem::path& path);
    bool SaveDocument(const std::filesystem::path& path);
    // Before New, Open and Exit: a modified plan is saved, dropped or kept
    // at the user's choice; false when the user keeps it (Cancel, or a save
    // that did not happen).
    bool SaveModified();
    // The documents opened and saved last, kept in the settings.
    const CRecentFileList& RecentFiles() const { return recent_; }
    void OnCloseDocument();

    // ---- commands ----
    void OnConnect();
    void OnUseExisting();
    void OnLoadFromFile();
    void OnLoadFromInstrument();
    // The planning sheet's ending (OK, Start, Update, Cancel) on its working copy.
    void FinishPlanningSheet(SheetEnd end, const CConfig& working);
    void StartDeployment();
    void StopDeployment();
    bool CheckBaudRate();
    // The clock setting; false only when the clock could not be set.
    bool SetClockProcedure(bool asQuestion) { return RunClockProcedure(asQuestion) != ClockProcedureResult::Failed; }
    ClockProcedureResult RunClockProcedure(bool asQuestion);
    // "Set Clock...": the procedure, then disconnect.
    void OnSetClock();
    bool StartCollection(int kind);
    void OnStartWithRecorder();
    void StopDataCollection();
    // "Start Probe Check" and its temperature pre-measurement.
    void StartProbeCheck();
    bool AcquireTemperature();
    double LastTemperature() const { return lastTemperature_; }
    // Disk recording: the options dialog (its Start button starts at once),
    // the start with the replace question, the stop, and the options as the
    // settings hold them.
    void OnDiskRecordingOptions();
    bool StartDiskRecording();
    void StopDiskRecording();
    DiskRecordingOptions RecordingOptions() const;
    void StoreRecordingOptions(const DiskRecordingOptions& options);
    // Opens the recording files without a question (the caller asked).
    bool BeginDiskRecording(const DiskRecordingOptions& options);
    std::filesystem::path ViewLogPath() const;
    // The instrument reports the logger module with its SD card recorder.
    bool SdCardRecorder() const;
    // The text the data views print: the deployment log, composed anew with
    // the current time.
    std::string ComposePrintText();
    // The deployment log of the plan and the instrument as they stand, stamped `currentTime`.
    std::string ComposeLogText(const CSystemTime& currentTime) const;
    // The serial port dialog: settings and link take the edited values.
    void OnSerialPort();
    void OnTerminal();
    void OnEraseRecorder();
    void OnRecorderDataRetrieval();
    void OnFirmwareUpgrade();
    void OnSensorHead();
    // Only with the "x" switch.
    void OnStartTest();
    // Magnetometer only with the "mag" switch, temperature only with "prod".
    void OnCalibration(CalibrationDialog which);
    void OnViewLog();
    void OnQuickGuide();
    void OnReleaseNotes();

    // ---- link events, on the user-interface thread ----
    void OnContactReestablished();
    void OnStreamFault(int code, bool showTime);
    void OnTextLine(const std::string& text, bool timeStamped);
    void OnRecord(std::uint8_t id);
    // The port vanished under a running collection: it ends, the recording
    // keeps what it received.
    void OnPortLost(const std::string& text);
    void OnDeploymentName(const std::string& name, std::int32_t address);

private:
    void ApplyLinkSettings();
    SessionOptions LinkOptions() const;
    void ApplyNewDocumentSwitches();
    bool PrepareConfiguration();
    // The link's compatibility check for a copy of its holder.
    bool AcceptPrepared(CZorvConf& holder);
    // The ".pcf" beside a saved deployment file, when the "c" switch asks for it.
    void WriteConfigurationFileFor(const std::filesystem::path& deploymentPath);
    bool WriteConfiguration();
    void StopInstrument();
    void ClearRunFlags();
    bool ContinueMeasuring(int state);
    bool FreeSpaceChecks(std::int64_t& freeBytes, int& nextIndex);
    bool StartMeasurementNow(bool startNow);
    // A link read failed during the start: say why and let the instrument go.
    void EndOnLinkFailure();
    std::string DeploymentSuccessText(const CSystemTime& instrumentTime) const;
    std::string NowText();
    void ApplyPortTimeouts();
    std::optional<std::string> ChooseBinaryFile(FirmwareLoad load);
    // After each dispatched record: what a limit or a write error did to the
    // recording reaches the flags and the user; the status once a second.
    void FollowDiskRecording();
    bool EndDiskRecording();
    void FollowClosedRecordingFile();
    void ShowRecordingStatus();
    void OpenHelpDocument(const std::string& suffix, const char* missingText);

    IUserInterface& ui_;
    ISettingsStore& store_;
    CCmdLineInfo cmd_;
    int instance_;
    std::string section_;
    SettingsEnvironment env_;
    IClock* clock_;

    AppSettings settings_;
    CConfig plan_;
    CZorvComm link_;
    CInstrumentSession session_{link_};
    bool commandRunning_ = false;
    COnlineAcquisition online_;
    CRecordDispatch dispatch_;
    DocumentFlags flags_;
    int state_ = -1;
    int collectionKind_ = 0;
    std::filesystem::path path_;
    bool modified_ = false;
    CCommLog commLog_;
    FreeSpaceQuery freeSpace_;
    CRecentFileList recent_;
    std::uint64_t recordingStatusTick_ = 0;
    std::uint64_t recordsSeen_ = 0; // announced records that reached OnRecord

    double lastTemperature_ = kNoTemperature;
    double batteryLevel_ = 0.0;
    std::int64_t freeBytes_ = 0;
    std::string logText_;
    std::string logPath_;
    bool deploymentStarted_ = false;
    bool deploymentStopped_ = false;
};

// The questions the battery voltage raises before a deployment, in order.
std::vector<const char*> BatteryQuestions(double volts, int batteryIndex);
// The recorder free-space question; none when the space suffices.
std::optional<std::string> FreeSpaceQuestion(std::int64_t freeBytes, std::int64_t requiredBytes, double plannedDays,
                                             bool wrapping);

// The refusal of an instrument of another family.
std::string FamilyRefusalText(int family);

// Whether a deployment name is acceptable; the message to show when not.
// The name goes into file names and the instrument's name field, which
// holds printable ASCII only.
bool ValidateDeploymentName(const std::string& name, std::string& message);
// The comment as it is stored: line breaks as CR LF, at most 80 bytes, cut
// before a line break or a character that would not fit whole. The dialogs
// limit what is typed by the same count.
inline constexpr std::size_t kMaxDeploymentName = 6;
inline constexpr std::size_t kMaxDeploymentComment = 80;
std::string StoredComment(const std::string& utf8);
std::size_t StoredCommentBytes(const std::string& utf8);

// The deployment dialog's option rules after a click on "Output to Wickmark"
// (`wickmarkClicked`) or "Output to Acoustic modem".
void ApplyTelemetryClick(DeploymentDialogData& data, bool wickmarkClicked);
// The enabling rule: either telemetry option forces serial output on.
void ApplyTelemetryRule(DeploymentDialogData& data);
// Which of the three option boxes can be clicked.
struct DeploymentOptionBoxes {
    bool wickmark = true;
    bool acousticModem = true;
    bool serialOutput = true;
};
DeploymentOptionBoxes EnabledOptionBoxes(const DeploymentDialogData& data);

} // namespace kestra::app
