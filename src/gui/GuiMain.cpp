/*
 * Starts the desktop program and returns RunGuiApp's result as the exit code.
 */
#include "gui/GuiApp.h"

int main(int argc, char* argv[]) { return kestra::gui::RunGuiApp(argc, argv); }
