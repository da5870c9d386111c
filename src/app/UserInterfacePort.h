#pragma once
// What the application core needs from a user interface: message boxes,
// questions with their buttons, file choosers, the deployment, clock and
// confirmation dialogs as data, the status panes, the progress window and the
// wait cursor. The GUI puts Qt dialogs behind it, the command-line tool flags
// and terminal prompts, tests a script.

#include "formats/SystemTime.h"
#include "link/ProgressPort.h"
#include "online/DiskRecordingOptions.h"

#include <optional>
#include <string>

namespace kestra {
class CConfig;
class CZorvComm;
}

namespace kestra::app {

// How the planning sheet ended: OK, Cancel, or its "Start" and "Update" buttons.
enum class SheetEnd { Ok, Cancel, Start, Update };

enum class Buttons { Ok, YesNo, OkCancel, YesNoCancel };
enum class Answer { Ok, Cancel, Yes, No };

// The status bar panes the core writes.
enum class StatusPane : int {
    Recording = 1,  // disk recording, link text lines, stream faults
    Connection = 2, // "Disconnected", "Connecting...", ...
    Link = 3        // port, baud rate and read time-out
};

// The deployment dialog's data: filled before it opens, read after OK.
struct DeploymentDialogData {
    bool startNow = false;
    CSystemTime startTime; // date and time of day for "Start At", whole seconds
    bool wickmark = false;
    bool acousticModem = false;
    bool serialOutput = false;
    bool wickmarkEnabled = true;
    bool acousticModemEnabled = true;
    bool serialOutputEnabled = true;
    std::string name;    // at most 6 characters
    std::string comment; // at most 80 characters
    // "Start With Recorder" asks for name and comment only; a deployment
    // whose outputs are all disabled (serial CT) still chooses its start.
    bool nameAndCommentOnly = false;
};

// The clock dialog: the instrument's time in, the choice out.
struct ClockDialogData {
    CSystemTime time;     // the pickers; start at the instrument's time
    bool usePcTime = true; // "&Set clock to PC time"
    bool asQuestion = false; // buttons read "Yes"/"No" instead of "OK"/"Cancel"
};

// A file chooser's request.
struct FileRequest {
    std::string title;
    std::string filter;
    std::string defaultName;
    std::string defaultExtension;
    bool mustExist = false;
    bool promptOverwrite = false;
};

// The serial port dialog's values: the current ones in, the edited ones out.
struct SerialPortDialogData {
    std::string port;
    int baudRate = 19200;
    int highBaudRate = 115200; // "Recorder/Upgrade baud rate"
    int readTimeout = 1;       // seconds
    int latencyTimer = 8;      // ms, USB serial adapters
    bool hardBreak = true;     // the line break; else the software break code
    bool baudSearch = true;
    bool sdCard = false;
    bool rtsEnable = false;
    bool locked = false; // collecting or busy: port and rates stay
};

// The retrieval dialog's settings: handed in, and back when it ends with "Done".
struct RetrievalSettings {
    bool splitFile = false;
    bool includeHeader = true;
    double maxFileSizeMb = 1.38;
    int baudRate = 19200;      // the link's normal rate
    int highBaudRate = 115200; // the download rate
    // What the window needs to change rates: whether it may, and the link
    // text shown meanwhile (port, rate, command time-out).
    bool switchBaud = true;
    std::string portName;
    int commTimeoutS = 1;
};

// How the disk recording options dialog ended: its "Start" button is OK
// with recording started at once.
enum class RecordingDialogEnd { Cancel, Ok, Start };

// The service dialogs that run the connected instrument themselves.
enum class CalibrationDialog { PressureOffset, Compass, Magnetometer, Temperature };

enum class LowerView { Graphs, ProbeCheck };

class IUserInterface
{
public:
    virtual ~IUserInterface() = default;

    // A message box with an OK button.
    virtual void Message(const std::string& text) = 0;
    // A question; `topMost` keeps it above every window.
    virtual Answer Ask(const std::string& text, Buttons buttons, bool topMost = false) = 0;

    virtual std::optional<std::string> ChooseOpenFile(const FileRequest& request) = 0;
    virtual std::optional<std::string> ChooseSaveFile(const FileRequest& request) = 0;

    // Modal dialogs: true for OK.
    virtual bool DeploymentDialog(DeploymentDialogData& data) = 0;
    virtual bool ClockDialog(ClockDialogData& data) = 0;
    // The deployment log for confirmation: true for "Confirm".
    virtual bool ConfirmDeployment(const std::string& logText) = 0;
    // The planning sheet on a working copy of the plan; the pages validate
    // before it ends. `extended` adds the Hardware page.
    virtual SheetEnd PlanningSheet(CConfig& working, bool extended) = 0;
    // The serial port dialog: the edited values on OK, nothing on Cancel.
    virtual std::optional<SerialPortDialogData> SerialPortDialog(const SerialPortDialogData& current) = 0;
    // The recorder data retrieval dialog on the connected link: the settings
    // on "Done", nothing when it was closed otherwise.
    virtual std::optional<RetrievalSettings> RetrievalDialog(CZorvComm& link, const RetrievalSettings& settings) = 0;
    // The terminal window on the open port.
    virtual void TerminalDialog(CZorvComm& link) = 0;
    // A calibration dialog on the connected link, in command mode.
    virtual void RunCalibrationDialog(CalibrationDialog which, CZorvComm& link) = 0;
    // The disk recording options, edited in place on OK and Start. A user
    // interface without the dialog cancels it.
    virtual RecordingDialogEnd DiskRecordingDialog(DiskRecordingOptions& /*options*/)
    {
        return RecordingDialogEnd::Cancel;
    }
    // Opens a file with the platform's default application (a document, the
    // log in the text editor); false when it could not.
    virtual bool OpenWithPlatform(const std::string& path) = 0;

    virtual void SetStatus(StatusPane pane, const std::string& text) = 0;
    // Status pane 1 in white on red (stream faults).
    virtual void SetColoredStatus(const std::string& text) = 0;
    virtual void RefreshViews() = 0;
    // The main window's lower pane: the graphs or the probe check view.
    virtual void ShowLowerView(LowerView) {}
    // The main window widens to show every tool of an instrument that has them.
    virtual void WidenFrame(bool /*enable*/) {}

    // Wait cursor on and off (nested pairs).
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;

    // The progress window the link's long exchanges drive.
    virtual IProgressPort& Progress() = 0;
};

// Shows the wait cursor for a scope.
class CWaitCursor
{
public:
    explicit CWaitCursor(IUserInterface& ui) : ui_(ui) { ui_.BeginWaitCursor(); }
    ~CWaitCursor() { ui_.EndWaitCursor(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

private:
    IUserInterface& ui_;
};

inline bool IsYes(Answer a) { return a == Answer::Yes || a == Answer::Ok; }

} // namespace kestra::app
