/*
 * Static tables lay out the menu bar, the toolbar and the colour-scheme sub-menu by command id,
 * and small accessors hand them out as spans. Each pop-up pairs an id with its status-bar prompt.
 * MenuText takes the command table's text first and falls back to the local menu-only table.
 * MenuPrompt searches the pop-ups in menu-bar order. IsMenuItemShown applies two local rules
 * before deferring to the command table's switch rule.
 */
#include "gui/MenuLayout.h"

#include "app/CommandTable.h"

#include <array>

namespace kestra::gui {

namespace {

namespace c = app::cmd;
namespace m = menu_only;

// Items are listed in display order. Separators (id 0) carry no prompt. Only RecentFirst is
// listed; IsMenuItemShown treats the ids above it, up to RecentLast, as always shown.
constexpr MenuItemDef kFile[] = {
    {c::FileNew, "Create a new deployment configuration"},
    {c::FileOpen, "Open a deployment file"},
    {c::FileSave, "Save the deployment configuration"},
    {c::FileSaveAs, "Save the deployment configuration under a new name"},
    {kSeparator, {}},
    {c::FilePrint, "Print the deployment summary"},
    {c::FilePrintPreview, "Show the deployment summary as it will be printed"},
    {c::FilePrintSetup, "Choose the printer and its options"},
    {kSeparator, {}},
    {c::RecentFirst, "Open this deployment file"},
    {kSeparator, {}},
    {c::AppExit, "Quit the program"},
};

// The menu-only ids have empty prompts, so MenuPrompt returns nothing for them; their menu texts
// come from kMenuOnly.
constexpr MenuItemDef kCommunication[] = {
    {c::SerialPort, "Choose the serial port and its baud rates"},
    {kSeparator, {}},
    {m::Modem, {}},
    {m::DialModem, {}},
    {m::HangUp, {}},
    {kSeparator, {}},
    {c::TerminalEmulator, "Talk to the instrument directly"},
    {c::Connect, "Check the connection to the instrument"},
};

constexpr MenuItemDef kDeployment[] = {
    {c::UseExisting, "Plan the deployment from the current configuration"},
    {c::LoadFromFile, "Plan the deployment from a deployment file"},
    {c::LoadFromInstrument, "Plan the deployment from the instrument's configuration"},
    {kSeparator, {}},
    {c::StartRecorderDeployment, "Configure the instrument and start recording"},
    {c::StopRecorderDeployment, "Stop the instrument's recording"},
    {kSeparator, {}},
    {c::ViewLog, "Open the deployment log"},
};

constexpr MenuItemDef kRecorder[] = {
    {c::RecorderDataRetrieval, "Download files from the instrument's recorder"},
    {c::DataConversion, "Convert binary data files to text files"},
    {kSeparator, {}},
    {c::EraseRecorder, "Erase every file on the instrument's recorder"},
};

constexpr MenuItemDef kOnline[] = {
    {c::StartDataCollection, "Start collecting data online"},
    {c::StartWithRecorder, "Start collecting data online while the recorder records"},
    {c::StartProbeCheck, "Show the amplitude profiles of the probe"},
    {c::StartTest, "Start a test measurement"},
    {m::StartSensors, {}},
    {c::StopDataCollection, "Stop collecting data"},
    {kSeparator, {}},
    {c::DiskRecording, "Choose the file that online data are recorded to"},
    {c::StartDiskRecording, "Start recording online data to disk"},
    {c::StopDiskRecording, "Stop recording online data to disk"},
};

// The kColorSchemePopup entry (-1) marks where the sub-menu built from ColorSchemeCommands goes.
// LargeButtons has no prompt.
constexpr MenuItemDef kView[] = {
    {c::ViewToolbar, "Show or hide the toolbar"},
    {c::ViewStatusBar, "Show or hide the status bar"},
    {c::LargeButtons, {}},
    {kSeparator, {}},
    {c::Format, "Choose the font of the data views"},
    {kColorSchemePopup, {}},
    {c::Filter, "Set the time constant of the display filter"},
    {c::AnalogInputs, "Scale the analog inputs into your units"},
};

constexpr MenuItemDef kService[] = {
    {c::FirmwareUpgrade, "Load new firmware into the instrument"},
    {c::SensorHead, "Load a new sensor head configuration into the instrument"},
    {m::FerrulUpgrade, {}},
    {m::Reset, {}},
    {kSeparator, {}},
    {c::SetClock, "Set the instrument's clock"},
    {c::SetPressureOffset, "Calibrate the pressure sensor's offset"},
    {c::MagnetometerCalibration, "Calibrate the magnetometer"},
    {c::CompassCalibration, "Calibrate the compass"},
    {c::TemperatureCalibration, "Calibrate the temperature sensor"},
};

constexpr MenuItemDef kHelp[] = {
    {c::HelpTopics, "Open the help"},
    {c::QuickGuide, "Open the quick guide"},
    {c::SupportAndManuals, "Open Halvik's support page"},
    {c::ReleaseNotes, "Open the release notes"},
    {kSeparator, {}},
    {c::HalvikOnTheWeb, "Open Halvik's web site"},
    {kSeparator, {}},
    {c::About, "Show the program's version"},
};

// The array's order is the menu bar's left-to-right order, and '&' marks each title's mnemonic
// letter. The size 8 must match the entries: more fail to compile, while fewer leave trailing
// pop-ups with an empty title and no items.
constexpr std::array<PopupDef, 8> kMenuBar{{
    {"&File", kFile},
    // Alt+C and Alt+S are the Connect and Serial Port accelerators.
    {"Co&mmunication", kCommunication},
    {"&Deployment", kDeployment},
    {"&Recorder", kRecorder},
    {"&Online", kOnline},
    {"&View", kView},
    {"S&ervice", kService},
    {"&Help", kHelp},
}};

// A flat list of ids with kSeparator between button groups. ContextHelp appears here but in no
// pop-up, so MenuPrompt gives it an empty prompt.
constexpr int kToolbar[] = {
    c::FileNew, c::FileOpen, c::FileSave, kSeparator, c::FilePrint, kSeparator,
    c::Connect, c::TerminalEmulator, kSeparator,
    c::UseExisting, c::StartRecorderDeployment, c::StopRecorderDeployment, kSeparator,
    c::RecorderDataRetrieval, c::DataConversion, kSeparator,
    c::StartDataCollection, c::StartWithRecorder, c::StopDataCollection, kSeparator,
    c::DiskRecording, c::StartDiskRecording, c::StopDiskRecording, kSeparator,
    c::ContextHelp,
};

// These are the items of the colour-scheme sub-menu, in order, shown where kView holds
// kColorSchemePopup.
constexpr int kColorSchemes[] = {c::ColorBlue, c::ColorGray, c::ColorWhite, c::ColorBlack};

struct MenuOnlyText {
    int id;
    std::string_view text;
};

// MenuText reads these texts only when the command table has no entry for the id or an empty menu
// text. RecentFirst and ContextHelp are listed for that case.
constexpr MenuOnlyText kMenuOnly[] = {
    {m::Modem, "&Modem..."},
    {m::DialModem, "&Dial Modem"},
    {m::HangUp, "&Hang Up"},
    {m::FerrulUpgrade, "&Ferrul FW Upgrade..."},
    {m::Reset, "&Reset"},
    {m::StartSensors, "Start Se&nsors"},
    {c::RecentFirst, "Recent File"},
    {c::ContextHelp, "Help"},
};

} // namespace

// The spans view static arrays, so they stay valid for the whole program.
std::span<const PopupDef> MenuBarLayout() { return kMenuBar; }
std::span<const int> ToolbarLayout() { return kToolbar; }
std::span<const int> ColorSchemeCommands() { return kColorSchemes; }

std::string_view MenuText(int id)
{
    // For example, for m::Modem FindCommand finds no entry, so the scan below returns "&Modem...".
    // An id with an entry but an empty text also falls through.
    if (const app::CommandInfo* info = app::FindCommand(id); info != nullptr && !info->menuText.empty())
        return info->menuText;
    // This is a linear scan, and the first matching id wins. An id found nowhere yields an empty
    // view.
    for (const MenuOnlyText& t : kMenuOnly)
        if (t.id == id) return t.text;
    return {};
}

std::string_view MenuPrompt(int id)
{
    // Only the menu-bar pop-ups are searched, so ids that appear only on the toolbar or in the
    // colour sub-menu get an empty prompt. For a duplicated id, the first pop-up in bar order
    // decides.
    for (const PopupDef& popup : kMenuBar)
        for (const MenuItemDef& item : popup.items)
            if (item.id == id) return item.prompt;
    return {};
}

} // namespace kestra::gui

namespace kestra::gui {

bool IsMenuItemShown(int id, const app::MenuSwitches& switches)
{
    // "Start Sensors" lives only in the menus; it follows the "prod" switch
    // like the temperature calibration.
    if (id == menu_only::StartSensors) return switches.prod;
    // The range excludes RecentFirst itself: ids RecentFirst+1 to RecentLast are always shown,
    // while RecentFirst goes through IsCommandInMenu like any other command.
    if (id > app::cmd::RecentFirst && id <= app::cmd::RecentLast) return true;
    return app::IsCommandInMenu(id, switches);
}

} // namespace kestra::gui
