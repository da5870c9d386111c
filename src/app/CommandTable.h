#pragma once
// Every menu and toolbar command of the document: its id, menu text and
// enable rule, as pure functions of the document's state so that the GUI can
// enable its menu items and the tests can check the rules.

#include <optional>
#include <span>
#include <string_view>

namespace kestra::app {

namespace cmd {
inline constexpr int FileNew = 57600, FileOpen = 57601, FileSave = 57603, FileSaveAs = 57604;
inline constexpr int FilePrint = 57607, FilePrintPreview = 57609, FilePrintSetup = 57606;
inline constexpr int RecentFirst = 57616, RecentLast = 57623;
inline constexpr int AppExit = 57665;
inline constexpr int SerialPort = 32771, TerminalEmulator = 32772, Connect = 32915;
inline constexpr int UseExisting = 32831, LoadFromFile = 32828, LoadFromInstrument = 32830;
inline constexpr int StartRecorderDeployment = 32774, StopRecorderDeployment = 32804, ViewLog = 32843;
inline constexpr int RecorderDataRetrieval = 32775, DataConversion = 32776, EraseRecorder = 32777;
inline constexpr int ViewToolbar = 59392, ViewStatusBar = 59393, LargeButtons = 32800, Format = 32870;
inline constexpr int ColorBlue = 32945, ColorGray = 32946, ColorWhite = 32947, ColorBlack = 32948;
inline constexpr int Filter = 32833, AnalogInputs = 32939;
inline constexpr int FirmwareUpgrade = 32778, SensorHead = 32779;
inline constexpr int StartDataCollection = 32780, StartWithRecorder = 32806, StartProbeCheck = 32834;
inline constexpr int StartTest = 32889, StopDataCollection = 32781;
inline constexpr int DiskRecording = 32782, StartDiskRecording = 32783, StopDiskRecording = 32784;
inline constexpr int SetClock = 32808, SetPressureOffset = 32875;
inline constexpr int MagnetometerCalibration = 32898, CompassCalibration = 32897, TemperatureCalibration = 32899;
inline constexpr int HelpTopics = 57667, QuickGuide = 32881, SupportAndManuals = 33013, ReleaseNotes = 32969;
inline constexpr int HalvikOnTheWeb = 32896, About = 57664, ContextHelp = 57669;
// Buttons of the planning sheet.
inline constexpr int SheetStart = 109, SheetUpdate = 110;
} // namespace cmd

enum class EnableRule {
    Always,
    Idle,              // while not collecting
    IdleOnlineCapable, // idle, and not with a serial CT sensor in the plan
    NotCollectingNorBusy, // New, Open, recent files
    StopCollection,    // disabled only with a serial CT sensor in the plan
    NotDiskRecording,
    DiskRecording,
    ColorScheme,       // enabled; radio mark on the current scheme
    Platform,          // the platform's own handler
    Removed            // never shown
};

struct CommandInfo {
    int id;
    std::string_view menuText; // empty for toolbar-only commands and ranges
    bool toolbar;
    EnableRule rule;
};

// The state the enable rules read.
struct CommandState {
    bool collecting = false;
    bool busy = false;
    bool autoDownload = false;
    bool diskRecording = false;
    bool serialCT = false; // the planned configuration's serial CT flag
    // A command is under way. Its dialogs and link waits keep the window
    // alive, so menus, toolbar and accelerators could otherwise start a
    // second command on the same link: every document command is refused.
    bool commandRunning = false;
    int colorScheme = 2;
};

// The switches that keep optional commands in the menus.
struct MenuSwitches {
    bool extended = false; // "Start Test"
    bool mag = false;      // "Magnetometer Calibration"
    bool prod = false;     // "Temperature Calibration"
};

std::span<const CommandInfo> CommandTable();
const CommandInfo* FindCommand(int id);

// Whether the command is enabled; nullopt for commands the platform handles
// and for unknown ids.
std::optional<bool> IsCommandEnabled(int id, const CommandState& state);
// The radio mark of the colour scheme commands.
bool IsCommandChecked(int id, const CommandState& state);
// Whether the command appears in the menus at all.
bool IsCommandInMenu(int id, const MenuSwitches& switches);

} // namespace kestra::app
