#pragma once
// The toolbar's and the window's icons, drawn at run time so that they scale
// with the screen and need no image files.

#include <QIcon>

namespace kestra::gui {

// The icon of a toolbar command; a null icon for commands without one.
QIcon CommandIcon(int id);
// The program's own icon.
QIcon ApplicationIcon();

} // namespace kestra::gui
