#pragma once
// The program's icon as a drawing, for the window's icon and the installed
// icon files (kestra-iconexport) alike.

class QPainter;

namespace kestra::gui {

// Icons are drawn on a square grid of this many units and scaled.
inline constexpr int kIconGrid = 32;

// Paints the program's icon on the grid.
void PaintApplicationIcon(QPainter& p);

} // namespace kestra::gui
