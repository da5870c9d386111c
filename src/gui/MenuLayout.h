#pragma once
// Where each command of the command table sits: the pop-ups of the menu bar
// in order, their items and the toolbar buttons. Texts and enable rules come
// from the application core's command table; only the few items that the
// menus carry for the pruning rules (modem, reset, sensors...) have their
// texts here.

#include <span>
#include <string_view>

namespace kestra::gui {

inline constexpr int kSeparator = 0;
inline constexpr int kColorSchemePopup = -1; // the "Color scheme" sub-menu

struct MenuItemDef {
    int id;
    std::string_view prompt; // the status-bar prompt
};

struct PopupDef {
    std::string_view title;
    std::span<const MenuItemDef> items;
};

// Items that are in the menus but not in the command table.
namespace menu_only {
inline constexpr int Modem = 32848, DialModem = 32849, HangUp = 32850;
inline constexpr int FerrulUpgrade = 32970, Reset = 33026, StartSensors = 32911;
inline constexpr int NextPane = 57680, PrevPane = 57681;
} // namespace menu_only

std::span<const PopupDef> MenuBarLayout();
// Toolbar buttons in order; kSeparator between groups.
std::span<const int> ToolbarLayout();
// The colour scheme commands of the "Color scheme" sub-menu, in order.
std::span<const int> ColorSchemeCommands();
inline constexpr std::string_view kColorSchemeTitle = "Color scheme";
inline constexpr std::string_view kCommunicationTitle = "Communication";

// The menu text of an id: the command table's, else the menu-only text;
// empty when unknown.
std::string_view MenuText(int id);
// The prompt for an id (empty when none).
std::string_view MenuPrompt(int id);

} // namespace kestra::gui

namespace kestra::app {
struct MenuSwitches;
}

namespace kestra::gui {
// The pruning rule: whether an item of the menus is shown under the switches.
bool IsMenuItemShown(int id, const app::MenuSwitches& switches);
} // namespace kestra::gui
