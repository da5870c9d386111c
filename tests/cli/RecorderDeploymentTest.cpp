// A recorder deployment through the command-line tool against the simulated
// instrument on a real pseudo-terminal: deploy-start, then recorder list while
// the instrument records (it must go on recording, unlisted), then deploy-stop.
#include "cli/DeployCommands.h"
#include "cli/RecorderCommand.h"
#include "planning/Config.h"
#include "planning/DeploymentFile.h"
#include "support/PtyInstrument.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace kestra::cli {
namespace {

namespace fs = std::filesystem;

// The pseudo-terminal instrument and the tool's link both use this rate, so the two ends agree.
constexpr std::int32_t kBaud = 115200;

struct CommandRun {
    int code = 0;
    std::string out, err;
};

// The size column of a file's line in the list; -1 when it is not listed.
long long ListedSize(const std::string& list, const std::string& name)
{
    // Each line is read as index, name and size. Headers, messages and lines whose size does not
    // parse are skipped, and the first line with a matching name gives the result.
    std::istringstream lines(list);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        int index = 0;
        std::string listed;
        long long size = -1;
        if (fields >> index >> listed >> size && listed == name) return size;
    }
    return -1;
}

class RecorderDeploymentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // SetUp stops the test if the simulated instrument could not open its pseudo-terminal;
        // every command below needs that path.
        ASSERT_TRUE(instrument.Ok());
        std::random_device rd;
        // A random suffix keeps concurrent runs from sharing or deleting each other's directory.
        dir = fs::temp_directory_path() / ("kestra-cli-deploy-" + std::to_string(rd()));
        fs::create_directories(dir);
        link.port = instrument.Path();
        link.baud = kBaud;
        // The default plan saved as p.dep is what DeployStart deploys unless a test rewrites the
        // file.
        CConfig plan;
        plan.SetDefaults();
        std::string error;
        ASSERT_TRUE(SaveDeploymentFile(dir / "p.dep", plan, error)) << error;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // adjust runs after the defaults are filled in, so a test can override any option, or add one,
    // before the start.
    CommandRun DeployStart(const std::function<void(DeployStartOptions&)>& adjust = nullptr)
    {
        DeployStartOptions o;
        o.plan = (dir / "p.dep").string();
        // The deployment starts at once under the name RUN01. The recorder's file then shows in
        // the list as RUN0101.
        o.now = true;
        o.name = "RUN01";
        o.yes = true;
        if (adjust) adjust(o);
        CommandRun r;
        std::ostringstream out, err;
        r.code = RunDeployStart(link, o, out, err);
        r.out = out.str();
        r.err = err.str();
        return r;
    }
    CommandRun List()
    {
        CommandRun r;
        std::ostringstream out, err;
        r.code = RunRecorderList(link, out, err);
        r.out = out.str();
        r.err = err.str();
        return r;
    }
    CommandRun DeployStop()
    {
        CommandRun r;
        std::ostringstream out, err;
        r.code = RunDeployStop(link, true, out, err);
        r.out = out.str();
        r.err = err.str();
        return r;
    }

    // Declared first so it is built before SetUp reads its Path; the member order matters.
    test::PtyInstrument instrument{kBaud};
    LinkOptions link;
    fs::path dir;
};

// The list does not stop a deployment unasked: without a terminal the stop
// question is answered No, and the instrument records on.
TEST_F(RecorderDeploymentTest, ListLeavesTheRecordingDeploymentGoingUntilStopped)
{
    const CommandRun start = DeployStart();
    ASSERT_EQ(start.code, kExitOk) << start.out << start.err;
    ASSERT_NE(start.out.find("Successful deployment!"), std::string::npos) << start.out;

    const CommandRun list = List();
    // The list fails while the instrument is collecting. With no terminal the stop question is
    // answered No, so the new file stays unlisted and recording continues.
    EXPECT_EQ(list.code, kExitFailure) << list.out;
    EXPECT_NE(list.err.find("The instrument is collecting data.\nStop the deployment first"), std::string::npos)
        << list.err;
    EXPECT_EQ(ListedSize(list.out, "RUN0101"), -1) << list.out;

    // Still measuring: the stop finds it collecting and asks.
    const CommandRun stop = DeployStop();
    // A stop still finds the instrument collecting, which proves the list left it running.
    ASSERT_EQ(stop.code, kExitOk) << stop.out << stop.err;
    EXPECT_NE(stop.out.find("The instrument is collecting data.\nAre you sure you want to stop?"), std::string::npos)
        << stop.out;
    EXPECT_NE(stop.out.find("Deployment stopped!"), std::string::npos) << stop.out;

    // In command mode the list reads the hardware from the instrument.
    const CommandRun after = List();
    ASSERT_EQ(after.code, kExitOk) << after.err;
    EXPECT_GT(ListedSize(after.out, "RUN0101"), 0) << after.out;
    // The capacity line shows the list read the hardware from the instrument once it was back in
    // command mode.
    EXPECT_NE(after.out.find("Capacity 4165632 bytes"), std::string::npos) << after.out;
}

TEST_F(RecorderDeploymentTest, EraseRefusesAMeasuringInstrumentAndLeavesItMeasuring)
{
    ASSERT_EQ(DeployStart().code, kExitOk);
    RecorderOptions o;
    o.yes = true;
    std::ostringstream out, err;
    // --yes does not override the collecting check: erase refuses and prints no success line.
    EXPECT_EQ(RunRecorderErase(link, o, out, err), kExitFailure);
    EXPECT_NE(err.str().find("The instrument is collecting data."), std::string::npos) << err.str();
    EXPECT_EQ(out.str().find("Recorder erased."), std::string::npos);
    const CommandRun stop = DeployStop();
    EXPECT_EQ(stop.code, kExitOk);
    EXPECT_NE(stop.out.find("Are you sure you want to stop?"), std::string::npos) << stop.out;
    // Nothing was erased.
    EXPECT_GT(ListedSize(List().out, "RUN0101"), 0);
}

TEST_F(RecorderDeploymentTest, OutputOptionsReachTheLogAndASerialCtPlanRefusesThem)
{
    const CommandRun start = DeployStart([](DeployStartOptions& o) { o.serialOutput = true; });
    ASSERT_EQ(start.code, kExitOk) << start.out << start.err;
    // The log is expected beside the plan, named after it with .log.
    std::ifstream logFile(dir / "p.log", std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    // Log lines use a padded label and end in \r\n.
    EXPECT_NE(log.find("Serial output             : ON\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Wickmark                  : OFF\r\n"), std::string::npos) << log;
    ASSERT_EQ(DeployStop().code, kExitOk);

    CConfig plan;
    plan.SetDefaults();
    // The plan is rewritten with serial CT turned on, and then asking for wickmark is refused as a
    // usage error whose message names serial CT.
    plan.serialCT = 1;
    std::string error;
    ASSERT_TRUE(SaveDeploymentFile(dir / "p.dep", plan, error)) << error;
    const CommandRun refused = DeployStart([](DeployStartOptions& o) { o.wickmark = true; });
    EXPECT_EQ(refused.code, kExitUsage);
    EXPECT_NE(refused.err.find("serial CT"), std::string::npos) << refused.err;
}

// Download under the recorder's own name into a chosen folder; a resume
// with nothing to continue and a resume of a split download are refused.
TEST_F(RecorderDeploymentTest, DownloadIntoAFolderAndResumeRefusals)
{
    ASSERT_EQ(DeployStart().code, kExitOk);
    ASSERT_EQ(DeployStop().code, kExitOk);
    RecorderOptions o;
    o.index = 0;
    o.dir = dir.string();
    o.crc = true;
    o.yes = true;
    std::ostringstream out, err;
    ASSERT_EQ(RunRecorderDownload(link, o, out, err), kExitOk) << err.str();
    // With only a folder given, the file is saved under the recorder's own name, and the output
    // names the saved path.
    const fs::path saved = dir / "RUN0101.kst";
    EXPECT_NE(out.str().find(saved.string()), std::string::npos) << out.str();
    ASSERT_TRUE(fs::exists(saved));
    // More than the 784-byte header, so recorder data followed it.
    EXPECT_GT(fs::file_size(saved), 784u);
    // A finished download leaves no resume note, which is why the resume below has nothing to
    // continue.
    EXPECT_FALSE(fs::exists(saved.string() + ".resume"));

    RecorderOptions resume = o;
    resume.resume = true;
    std::ostringstream out2, err2;
    EXPECT_EQ(RunRecorderDownload(link, resume, out2, err2), kExitFailure);
    EXPECT_NE(err2.str().find("No interrupted download to continue"), std::string::npos) << err2.str();

    // Asking for a split download together with a resume is refused as a usage error, not as a
    // failure.
    resume.splitMb = 1;
    std::ostringstream out3, err3;
    EXPECT_EQ(RunRecorderDownload(link, resume, out3, err3), kExitUsage);
}

} // namespace
} // namespace kestra::cli
