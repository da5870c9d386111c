#pragma once
// --screenshot-tour DIR: opens each menu and dialog of the main window in
// turn, saves a PNG of what the screen shows into DIR, connects to the
// instrument to show its answer, and quits.

#include <QString>

namespace kestra::gui {

class CGuiController;

void StartScreenshotTour(CGuiController& controller, const QString& folder);

} // namespace kestra::gui
