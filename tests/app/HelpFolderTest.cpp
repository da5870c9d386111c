// Where the Help menu looks: beside the program in a build tree or on
// Windows, bin/../share/kestra once installed on Linux.
#include "app/HelpFolder.h"

#include "files/Utf8Path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace kestra::app {
namespace {

namespace fs = std::filesystem;

TEST(HelpFolder, FindsTheGuideBesideTheProgramOrInTheInstalledTree)
{
    const fs::path root = fs::temp_directory_path() / "kestra-help-folder-test";
    fs::remove_all(root);
    struct Row {
        const char* name;
        bool guideBeside;
        bool installedTree;
        const char* expected; // relative to the case's folder
    };
    const Row rows[] = {
        {"build tree", true, false, "bin/"},
        {"installed", false, true, "share/kestra/"},
        {"both: the program's own wins", true, true, "bin/"},
        {"neither: the program's folder", false, false, "bin/"},
    };
    for (const Row& row : rows) {
        const fs::path base = root / row.name;
        fs::create_directories(base / "bin");
        if (row.guideBeside) std::ofstream(base / "bin" / "Kestra.html") << "<html></html>";
        if (row.installedTree) fs::create_directories(base / "share" / "kestra");
        const std::string program = Utf8FromPath(base / "bin" / "");
        EXPECT_EQ(HelpFolder(program), Utf8FromPath(base / row.expected)) << row.name;
    }
    fs::remove_all(root);
}

} // namespace
} // namespace kestra::app
