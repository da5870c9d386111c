/*
 * Checks how command-line arguments become a CCmdLineInfo and how the auto-start timer is placed
 * against minute boundaries. Every case goes through the small Parse helper into ParseCommandLine,
 * so a test sees only the parsed result. The cases cover the defaults with no arguments, how the
 * deployment file is picked (including absolute paths that begin with "/", like a switch), a table
 * of switches with their numeric suffixes, clamps and prefix clashes, and unknown switches being
 * dropped. The last test fixes the second arithmetic of SecondsToNextBoundary and
 * AutoStartTimerSeconds with worked times.
 */
#include "app/AutoStart.h"
#include "app/CmdLineInfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kestra::app {
namespace {

// Lets each test write its arguments as a brace list; the vector is handed straight to
// ParseCommandLine.
CCmdLineInfo Parse(std::vector<std::string> args) { return ParseCommandLine(args); }

TEST(CmdLineInfo, Defaults)
{
    const CCmdLineInfo c = Parse({});
    EXPECT_TRUE(c.aFlag); // forced on
    EXPECT_EQ(c.autoStartMinutes, 1);
    EXPECT_EQ(c.modemNumber, 30);
    EXPECT_EQ(c.bufferBytes, 8192u);
    EXPECT_EQ(c.testValues[0], 1000);
    EXPECT_EQ(c.testValues[1], 1);
    EXPECT_EQ(c.testValues[2], 1000);
    EXPECT_FALSE(c.extended || c.autoStart || c.listenOnly || c.am);
    EXPECT_TRUE(c.fileName.empty());
}

// Only the first argument that is not a switch becomes fileName; later ones are dropped, and a
// switch placed before it still applies.
TEST(CmdLineInfo, FirstNonSwitchIsTheDeploymentFile)
{
    const CCmdLineInfo c = Parse({"/x", "plan.dep", "other.dep"});
    EXPECT_EQ(c.fileName, "plan.dep");
    EXPECT_TRUE(c.extended);
}

// A file manager passes absolute paths, which start with "/".
TEST(CmdLineInfo, AbsolutePathIsTheDeploymentFile)
{
    // The folder and the file inside it are created so that the existing-file case and the folder
    // case have real entries to find.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kestra-cmdline-test";
    std::filesystem::create_directories(dir);
    const std::string existing = (dir / "site").string(); // an existing file without the extension
    std::ofstream(existing) << "x";
    struct Case {
        std::vector<std::string> args;
        std::string file;
        bool extended;
    };
    // As the cases expect, a path that ends in the extension counts as the file whether or not it
    // exists, in any letter case; an existing file counts without the extension; a bare switch or
    // an existing folder leaves fileName empty.
    const Case cases[] = {
        {{"/home/me/site.dep"}, "/home/me/site.dep", false},
        {{"/x", "/home/me/SITE.DEP"}, "/home/me/SITE.DEP", true},
        {{existing, "/x"}, existing, true},
        {{"/x"}, "", true},
        {{dir.string()}, "", false}, // a folder is no plan
    };
    for (const Case& c : cases) {
        const CCmdLineInfo info = Parse(c.args);
        EXPECT_EQ(info.fileName, c.file) << c.args[0];
        EXPECT_EQ(info.extended, c.extended) << c.args[0];
    }
    std::filesystem::remove_all(dir);
}

struct SwitchCase {
    const char* arg;
    std::function<bool(const CCmdLineInfo&)> check;
};

TEST(CmdLineInfo, SwitchTable)
{
    // Each argument is parsed alone and checked with its own predicate. The cases also pin the
    // edge rules: a minutes value of 0 or none gives 1 and 75 is clamped to 59, a dash works like
    // a slash, letter case does not matter, and a longer switch such as /so, /da, /dist, /dvl,
    // /rs, /tm or /test does not also set the one-letter switch it starts with. /b100 gives 100 *
    // 1024 = 102400 bytes, while /b10 gives 65536 and /b4 leaves the buffer at its 8192 default.
    const std::vector<SwitchCase> cases = {
        {"/x", [](const auto& c) { return c.extended; }},
        {"-Xtended", [](const auto& c) { return c.extended; }},
        {"/r15", [](const auto& c) { return c.autoStart && c.autoStartMinutes == 15; }},
        {"/s5", [](const auto& c) { return c.autoStart && c.autoStartMinutes == 5; }},
        {"/r0", [](const auto& c) { return c.autoStart && c.autoStartMinutes == 1; }},
        {"/r", [](const auto& c) { return c.autoStart && c.autoStartMinutes == 1; }},
        {"/r75", [](const auto& c) { return c.autoStart && c.autoStartMinutes == 59; }},
        {"/b10", [](const auto& c) { return c.bufferBytes == 65536u; }},
        {"/b100", [](const auto& c) { return c.bufferBytes == 102400u; }},
        {"/b4", [](const auto& c) { return c.b4 && c.bufferBytes == 8192u; }},
        {"/c", [](const auto& c) { return c.configFileMask == 7; }},
        {"/cp", [](const auto& c) { return c.configFileMask == 1; }},
        {"/CHU", [](const auto& c) { return c.configFileMask == 6; }},
        {"/d", [](const auto& c) { return c.recorderAutoStart; }},
        {"/t", [](const auto& c) { return c.setClockOnAutoStart; }},
        {"/f", [](const auto& c) { return c.recordOnAutoStart; }},
        {"/l", [](const auto& c) { return c.listenOnly; }},
        {"/am5", [](const auto& c) { return c.am && c.modemNumber == 5; }},
        {"/am", [](const auto& c) { return c.am && c.modemNumber == 1; }},
        {"/aw", [](const auto& c) { return c.aw && !c.am; }},
        {"/MAG", [](const auto& c) { return c.mag; }},
        {"/prod", [](const auto& c) { return c.prod && !c.p; }},
        {"/pMyName", [](const auto& c) { return c.p && c.pName == "MyName"; }},
        {"/pc8", [](const auto& c) { return c.pc && c.probeAverage == 8; }},
        {"/so", [](const auto& c) { return c.so && !c.autoStart; }},
        {"/da", [](const auto& c) { return c.da && !c.recorderAutoStart; }},
        {"/dist", [](const auto& c) { return c.dist && !c.recorderAutoStart; }},
        {"/rs", [](const auto& c) { return c.rs && !c.autoStart; }},
        {"/tm12", [](const auto& c) { return c.tm && c.tmNumber == 12 && !c.setClockOnAutoStart; }},
        {"/test", [](const auto& c) { return c.test && !c.setClockOnAutoStart; }},
        {"/test:5,6,7", [](const auto& c) { return c.testTriple && c.testValues[0] == 5 && c.testValues[2] == 7; }},
        {"/zz", [](const auto& c) { return c.z; }},
        {"/ws3", [](const auto& c) { return c.ws && c.wsNumber == 3; }},
        {"/wp", [](const auto& c) { return c.wp; }},
        {"/eb", [](const auto& c) { return c.eb; }},
        {"/imu", [](const auto& c) { return c.imu; }},
        {"/dvl", [](const auto& c) { return c.dvl && !c.recorderAutoStart; }},
        {"/beta", [](const auto& c) { return c.beta; }},
        {"/wl", [](const auto& c) { return c.wl; }},
    };
    // The argument is streamed into the failure message so the failing row can be identified.
    for (const SwitchCase& sc : cases) EXPECT_TRUE(sc.check(Parse({sc.arg}))) << sc.arg;
}

TEST(CmdLineInfo, UnknownSwitchesAreIgnored)
{
    const CCmdLineInfo plain = Parse({});
    // These are malformed or unknown switches; none of them may set a flag, change the buffer size
    // or be taken as the file name.
    for (const char* arg : {"/qqq", "-", "/bxyz", "/ma", "/9"}) {
        const CCmdLineInfo c = Parse({arg});
        EXPECT_FALSE(c.extended || c.autoStart || c.mag || c.am) << arg;
        EXPECT_EQ(c.bufferBytes, plain.bufferBytes) << arg;
        EXPECT_TRUE(c.fileName.empty()) << arg;
    }
}

TEST(AutoStart, FirstTickBeforeTheBoundary)
{
    struct Case {
        int n, minute, second, boundary, tick;
    };
    // The cases show the tick falls 5 s before the next boundary, or 55 s after it when fewer than
    // 5 s remain. For example, at 14:57 with n = 15 the boundary is 3 s away, so the tick is 3 +
    // 55 = 58. A time already on a boundary counts the full period (60 at 0:00 with n = 1), and
    // with n = 59 at minute 58 the next multiple of 59 is 60 s away.
    const Case cases[] = {
        {15, 7, 20, 460, 455}, // r15 at 10:07:20: 5 s before 10:15:00
        {15, 14, 57, 3, 58},   // r15 at 10:14:57: 55 s after 10:15:00
        {1, 0, 0, 60, 55},
        {1, 30, 55, 5, 0},
        {59, 58, 0, 60, 55},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SecondsToNextBoundary(c.n, c.minute, c.second), c.boundary);
        EXPECT_EQ(AutoStartTimerSeconds(c.n, c.minute, c.second), c.tick);
    }
}

} // namespace
} // namespace kestra::app
