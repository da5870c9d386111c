/*
 * Holds the fixed list of commands, joined once at start-up into kAll. It answers three questions
 * about a command id: whether it is enabled for a given CommandState, whether it carries the
 * colour-scheme radio mark and whether it appears in the menus. Each lookup goes through
 * FindCommand, a linear search of kAll. An id missing from both tables therefore reads as nullopt
 * for enabling, as unchecked and as absent from the menus.
 */
#include "app/CommandTable.h"

#include <array>

namespace kestra::app {

namespace {

using R = EnableRule;

// The size is the entry count, 58. The eight unnamed ids are cmd::RecentFirst to cmd::RecentLast,
// the recent-file slots, which have no menu text of their own.
constexpr std::array<CommandInfo, 58> kCommands{{
    {cmd::FileNew, "&New\tCtrl+N", true, R::NotCollectingNorBusy},
    {cmd::FileOpen, "&Open...\tCtrl+O", true, R::NotCollectingNorBusy},
    {cmd::FileSave, "&Save\tCtrl+S", true, R::Always},
    {cmd::FileSaveAs, "Save &As...", false, R::Always},
    {cmd::FilePrint, "&Print...\tCtrl+P", true, R::Always},
    {cmd::FilePrintPreview, "Print Pre&view", false, R::Always},
    {cmd::FilePrintSetup, "P&rint Setup...", false, R::Always},
    {57616, "", false, R::NotCollectingNorBusy},
    {57617, "", false, R::NotCollectingNorBusy},
    {57618, "", false, R::NotCollectingNorBusy},
    {57619, "", false, R::NotCollectingNorBusy},
    {57620, "", false, R::NotCollectingNorBusy},
    {57621, "", false, R::NotCollectingNorBusy},
    {57622, "", false, R::NotCollectingNorBusy},
    {57623, "", false, R::NotCollectingNorBusy},
    {cmd::AppExit, "E&xit", false, R::Always},
    {cmd::SerialPort, "&Serial Port...\tAlt+S", false, R::Always},
    {cmd::TerminalEmulator, "&Terminal Emulator...\tAlt+T", true, R::Idle},
    {cmd::Connect, "&Connect\tAlt+C", true, R::Idle},
    {cmd::UseExisting, "Use &Existing\tCtrl+D", true, R::Always},
    {cmd::LoadFromFile, "Load From &File...", false, R::Always},
    {cmd::LoadFromInstrument, "Load From &Instrument", false, R::Idle},
    {cmd::StartRecorderDeployment, "&Start Recorder Deployment...", true, R::Idle},
    {cmd::StopRecorderDeployment, "S&top Recorder Deployment", true, R::Idle},
    {cmd::ViewLog, "&View Log", false, R::Always},
    {cmd::RecorderDataRetrieval, "Recorder Data &Retrieval...\tCtrl+A", true, R::Idle},
    {cmd::DataConversion, "Data &Conversion...", true, R::Always},
    {cmd::EraseRecorder, "&Erase Recorder...", false, R::Idle},
    {cmd::ViewToolbar, "&Toolbar", false, R::Platform},
    {cmd::ViewStatusBar, "&Status Bar", false, R::Platform},
    {cmd::LargeButtons, "&Large Buttons", false, R::Removed},
    {cmd::Format, "&Format...", false, R::Always},
    {cmd::ColorBlue, "Blue", false, R::ColorScheme},
    {cmd::ColorGray, "Gray", false, R::ColorScheme},
    {cmd::ColorWhite, "White", false, R::ColorScheme},
    {cmd::ColorBlack, "Black", false, R::ColorScheme},
    {cmd::Filter, "F&ilter...", false, R::Always},
    {cmd::AnalogInputs, "Analog Inputs...", false, R::Always},
    {cmd::FirmwareUpgrade, "&Firmware Upgrade...", false, R::Idle},
    {cmd::SensorHead, "Sensor &Head...", false, R::Idle},
    {cmd::StartDataCollection, "&Start Data Collection\tCtrl+G", true, R::IdleOnlineCapable},
    {cmd::StartWithRecorder, "Start &With Recorder", true, R::IdleOnlineCapable},
    {cmd::StartProbeCheck, "Start Pro&be Check\tCtrl+L", false, R::Idle},
    {cmd::StartTest, "Start &Test", false, R::IdleOnlineCapable},
    {cmd::StopDataCollection, "St&op Data Collection\tCtrl+H", true, R::StopCollection},
    {cmd::DiskRecording, "&Disk Recording...", true, R::Always},
    {cmd::StartDiskRecording, "Start Disk &Recording\tCtrl+R", true, R::NotDiskRecording},
    {cmd::StopDiskRecording, "Stop Disk R&ecording\tCtrl+T", true, R::DiskRecording},
    {cmd::SetClock, "Set &Clock...", false, R::IdleOnlineCapable},
    {cmd::SetPressureOffset, "Set &Pressure Offset...", false, R::IdleOnlineCapable},
    {cmd::MagnetometerCalibration, "Ma&gnetometer Calibration...", false, R::IdleOnlineCapable},
    {cmd::CompassCalibration, "Co&mpass Calibration...", false, R::IdleOnlineCapable},
    {cmd::TemperatureCalibration, "Temperat&ure Calibration...", false, R::IdleOnlineCapable},
    {cmd::HelpTopics, "&Help Topics", false, R::Always},
    {cmd::QuickGuide, "&Quick Guide (PDF)", false, R::Always},
    {cmd::SupportAndManuals, "Support and &Manuals", false, R::Always},
    {cmd::ReleaseNotes, "&Release Notes", false, R::Always},
    {cmd::HalvikOnTheWeb, "Halvik on the &Web", false, R::Always},
}};

// Commands beyond the table above that keep a fixed entry.
constexpr std::array<CommandInfo, 2> kMoreCommands{{
    {cmd::About, "&About Kestra...", false, R::Always},
    {cmd::ContextHelp, "", true, R::Platform},
}};

// Built during static initialisation; a command added to either table shows up here with no other
// change.
std::array<CommandInfo, kCommands.size() + kMoreCommands.size()> MakeAll()
{
    std::array<CommandInfo, kCommands.size() + kMoreCommands.size()> all{};
    std::size_t i = 0;
    for (const auto& c : kCommands) all[i++] = c;
    for (const auto& c : kMoreCommands) all[i++] = c;
    return all;
}

const auto kAll = MakeAll();

// Blue maps to 0, Gray to 1, White to 2 and Black to 3, the values colorScheme holds.
int SchemeOf(int id) { return id - cmd::ColorBlue; }

} // namespace

std::span<const CommandInfo> CommandTable() { return kAll; }

const CommandInfo* FindCommand(int id)
{
    // Returns the first entry with the id; cmd::SheetStart is in neither table, so it gives
    // nullptr.
    for (const CommandInfo& c : kAll)
        if (c.id == id) return &c;
    return nullptr;
}

std::optional<bool> IsCommandEnabled(int id, const CommandState& s)
{
    const CommandInfo* c = FindCommand(id);
    if (c == nullptr) return std::nullopt;
    // A running command disables every table command except platform ones, which still answer
    // nullopt below.
    if (s.commandRunning && c->rule != R::Platform) return false;
    switch (c->rule) {
    case R::Always: return true;
    case R::Idle: return !s.collecting;
    // Start Data Collection is disabled when serialCT is true, even while idle.
    case R::IdleOnlineCapable: return !s.serialCT && !s.collecting;
    case R::NotCollectingNorBusy: return !s.collecting && !s.busy && !s.autoDownload;
    // Stop stays available while collecting; only a serial CT sensor in the plan disables it.
    case R::StopCollection: return !s.serialCT;
    case R::NotDiskRecording: return !s.diskRecording;
    case R::DiskRecording: return s.diskRecording;
    case R::ColorScheme: return true;
    case R::Removed: return false;
    case R::Platform: return std::nullopt;
    }
    // Reached only when rule holds a value outside the enumerators.
    return std::nullopt;
}

bool IsCommandChecked(int id, const CommandState& s)
{
    const CommandInfo* c = FindCommand(id);
    // With the default colorScheme of 2, only White carries the mark.
    return c != nullptr && c->rule == R::ColorScheme && SchemeOf(id) == s.colorScheme;
}

bool IsCommandInMenu(int id, const MenuSwitches& sw)
{
    switch (id) {
    case cmd::LargeButtons: return false;
    case cmd::StartTest: return sw.extended;
    case cmd::MagnetometerCalibration: return sw.mag;
    case cmd::TemperatureCalibration: return sw.prod;
    // Any other id is in the menu exactly when the tables list it, including toolbar-only ones
    // such as ContextHelp.
    default: return FindCommand(id) != nullptr;
    }
}

} // namespace kestra::app
