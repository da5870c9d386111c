/*
 * Chooses the help folder: the program's folder when the application's HTML guide is there,
 * otherwise the installed folder when it exists, otherwise the program's folder again.
 */
#include "app/HelpFolder.h"

#include "app/AppTexts.h"
#include "files/Utf8Path.h"

#include <filesystem>
#include <system_error>

namespace kestra::app {

namespace {

// The installed help folder relative to the program's, from the install rules.
constexpr const char* kInstalledHelpFolder = KESTRA_INSTALLED_HELP_FOLDER;

} // namespace

std::string HelpFolder(const std::string& programFolder)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // An empty program folder is probed as "." but is returned as the empty string.
    const fs::path beside = PathFromUtf8(programFolder.empty() ? std::string(".") : programFolder);
    if (fs::exists(beside / (std::string(text::ApplicationName) + ".html"), ec)) return programFolder;
    const fs::path installed = (beside / PathFromUtf8(kInstalledHelpFolder)).lexically_normal();
    if (!fs::is_directory(installed, ec)) return programFolder;
    // Appending an empty path adds the trailing separator that callers expect.
    return Utf8FromPath(installed / "");
}

} // namespace kestra::app
