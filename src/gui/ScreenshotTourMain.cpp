// kestra-screenshot-tour: the desktop program with the screenshot tour, for
// the guide's pictures and the package's screenshot. Test tooling: it is
// neither installed nor part of kestra-gui.
//   kestra-screenshot-tour --screenshot-tour DIR [kestra-gui's options...]
#include "gui/GuiApp.h"
#include "gui/ScreenshotTour.h"

#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char* argv[])
{
    constexpr const char* kOption = "--screenshot-tour";
    QString folder;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], kOption) == 0 && i + 1 < argc) {
            folder = QString::fromLocal8Bit(argv[++i]);
            continue;
        }
        rest.push_back(argv[i]);
    }
    if (folder.isEmpty()) {
        std::fprintf(stderr, "Usage: kestra-screenshot-tour %s DIR [kestra-gui options]\n", kOption);
        return 2;
    }
    rest.push_back(nullptr);
    int count = static_cast<int>(rest.size()) - 1;
    return kestra::gui::RunGuiApp(count, rest.data(), [&folder](kestra::gui::CGuiController& controller) {
        kestra::gui::StartScreenshotTour(controller, folder);
    });
}
