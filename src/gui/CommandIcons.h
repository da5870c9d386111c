#pragma once
// The toolbar's and the window's icons, drawn at run time so that they scale
// with the screen and need no image files.

#include <QIcon>

class QPainter;

namespace kestra::gui {

// Icons are drawn on a square grid of this many units and scaled.
inline constexpr int kIconGrid = 32;

// The icon of a toolbar command; a null icon for commands without one.
QIcon CommandIcon(int id);
// The program's own icon, and its drawing on the grid (the installed icon
// files are made from it).
QIcon ApplicationIcon();
void PaintApplicationIcon(QPainter& p);

} // namespace kestra::gui
