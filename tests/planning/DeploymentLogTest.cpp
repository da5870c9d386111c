/*
 * Tests the plain-text deployment log. ComposeDeploymentLog renders a plan and DeploymentLogInputs
 * into CRLF-terminated lines with labels padded to a fixed width. DeploymentLogPath picks the file
 * name, and WriteDeploymentLog appends to that file. NamedPlan and Inputs give a named default
 * plan with fixed times and identifiers, and each test changes only what it checks. Unmeasured
 * values print as "--" and settings that do not apply print as N/A.
 */
#include "planning/Config.h"
#include "planning/DeploymentLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace kestra {
namespace {

namespace fs = std::filesystem;

// Default plan with a name and comment, computed before the log reads it.
CConfig NamedPlan()
{
    CConfig plan;
    plan.SetDefaults();
    plan.deploymentName = "TEST01";
    plan.comment = "Pier";
    plan.Compute();
    return plan;
}

// Leaves battery level and recorder sizes unset, so those lines print "--".
DeploymentLogInputs Inputs()
{
    DeploymentLogInputs in;
    in.currentTime = "05/06/2024 10:00:00";
    in.startTime = "05/06/2024 12:00:00";
    in.baudRate = 9600;
    in.serialNumber = "KST 1234";
    in.headSerialNumber = "KSH 5678";
    in.firmwareVersion = "3.42";
    return in;
}

// Whole text for the default plan: continuous sampling makes samples per burst N/A, a measured
// sound speed keeps salinity shown, and the range line drops its unit while analog output is
// disabled. The text has 38 lines whose ": " sits at offset 26.
TEST(DeploymentLog, DefaultPlanBeforeAnyMeasurement)
{
    const std::string expected =
        "============================================================\r\n"
        "Deployment   : TEST01\r\n"
        "Current time : 05/06/2024 10:00:00\r\n"
        "Start at     : 05/06/2024 12:00:00\r\n"
        "Comment:\r\n"
        "Pier\r\n"
        "------------------------------------------------------------\r\n"
        "Sampling rate        (Hz) : 8\r\n"
        "Nominal vel. range  (m/s) : 0.30\r\n"
        "Burst interval        (s) : CONTINUOUS\r\n"
        "Samples per burst         : N/A\r\n"
        "Sampling volume      (mm) : 14.9\r\n"
        "Transmit length      (mm) : 4.0\r\n"
        "Measurement load      (%) : 59\r\n"
        "Power level               : HIGH\r\n"
        "Output sync               : KESTRA\r\n"
        "Start on sync             : DISABLED\r\n"
        "Sample on sync            : DISABLED\r\n"
        "INS Sensor                : DISABLED\r\n"
        "INS Data type             : AHRSC3\r\n"
        "Compass upd. rate     (s) : 1\r\n"
        "Coordinate System         : ENU\r\n"
        "Speed of sound      (m/s) : MEASURED\r\n"
        "Salinity            (ppt) : 35\r\n"
        "Analog output             : DISABLED\r\n"
        "Analog output range       : N/A\r\n"
        "Analog input 1            : NONE\r\n"
        "Analog input 2            : NONE\r\n"
        "Analog input power out    : DISABLED\r\n"
        "File wrapping             : OFF\r\n"
        "Wickmark                  : OFF\r\n"
        "Acoustic modem            : OFF\r\n"
        "Serial output             : OFF\r\n"
        "Baud rate                 : 9600\r\n"
        "------------------------------------------------------------\r\n"
        "Assumed duration   (days) : 1.0\r\n"
        "Battery utilization   (%) : 42.0\r\n"
        "Battery level         (V) : --\r\n"
        "Recorder size        (MB) : --\r\n"
        "Recorder free space  (MB) : --\r\n"
        "Memory required      (MB) : 18.1\r\n"
        "Vertical vel. range (m/s) : 0.2\r\n"
        "Horizon. vel. range (m/s) : 0.8\r\n"
        "------------------------------------------------------------\r\n"
        "Instrument ID             : KST 1234\r\n"
        "Head ID                   : KSH 5678\r\n"
        "Firmware version          : 3.42\r\n"
        "------------------------------------------------------------\r\n"
        "Kestra Version 2.00.02\r\n"
        "Made by Halvik\r\n"
        "============================================================\r\n";
    EXPECT_EQ(ComposeDeploymentLog(NamedPlan(), Inputs()), expected);
}

// A line counts as a field when ": " sits at offsets 26 and 27, so its value starts at column 29.
// Setting sdCardRecorder adds the seven logger lines that take the default's 38 fields to 45.
TEST(DeploymentLog, EveryLineEndsWithCrLfAndValuesStartInColumn29)
{
    CConfig plan = NamedPlan();
    plan.burstMode = 1;
    DeploymentLogInputs in = Inputs();
    in.sdCardRecorder = true;
    const std::string text = ComposeDeploymentLog(plan, in);
    ASSERT_FALSE(text.empty());
    std::size_t begin = 0;
    int fields = 0;
    while (begin < text.size()) {
        const std::size_t end = text.find("\r\n", begin);
        ASSERT_NE(end, std::string::npos) << "unterminated line at " << begin;
        const std::string line = text.substr(begin, end - begin);
        EXPECT_EQ(line.find('\r'), std::string::npos);
        EXPECT_EQ(line.find('\n'), std::string::npos);
        // The size check guards compare against lines too short to reach offset 27.
        if (line.size() >= 28 && line.compare(26, 2, ": ") == 0) ++fields;
        begin = end + 2;
    }
    EXPECT_EQ(fields, 45); // every labelled line of the four sections and the logger
}

// Checks several rendering rules. Sound speed 1499.9 prints as 1499, so it is truncated, and a
// fixed speed makes salinity N/A. Both recorder values are bytes over 1048576: 4294967296 prints
// as 4096 and 1572864 as 1.500. Battery 13.46 prints to one decimal as 13.5. boardFlags bits 10
// and 12 produce the SD card lines listed.
TEST(DeploymentLog, MeasuredValuesAndOptionalSections)
{
    CConfig plan = NamedPlan();
    plan.burstMode = 1;
    plan.burstInterval = 900;
    plan.samplesPerBurst = 512;
    plan.soundSpeedMode = 1;
    plan.soundSpeed = 1499.9;
    plan.analogOutEnable = 1;
    plan.analogOutRange = 1;
    plan.outputSync = 1;
    DeploymentLogInputs in = Inputs();
    in.batteryLevel = 13.46;
    in.recorderSize = 4ull * 1024 * 1048576;
    in.recorderFreeSpace = 1536.0 * 1024;
    in.sdCardRecorder = true;
    in.loggerModuleId = 17;
    in.loggerFirmwareVersion = "1.07";
    in.boardFlags = (1u << 10) | (1u << 12);
    const std::string text = ComposeDeploymentLog(plan, in);
    for (const char* line : {"Burst interval        (s) : 900\r\n", "Samples per burst         : 512\r\n",
                             "Speed of sound      (m/s) : 1499\r\n", "Salinity            (ppt) : N/A\r\n",
                             "Analog output             : ENABLED\r\n", "Analog output range (m/s) : 2.5\r\n",
                             "Output sync               : OTHER SENSOR\r\n", "Battery level         (V) : 13.5\r\n",
                             "Recorder size        (MB) : 4096\r\n", "Recorder free space  (MB) : 1.500\r\n",
                             "Ferrul ID                 : 17\r\n", "Ferrul firmware version   : 1.07\r\n",
                             "SD Card Inserted          : YES\r\n", "SD Card Ready             : NO\r\n",
                             "SD Card Type              : SDHC\r\n", "SD Card Supported         : NO\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

// powerLevel 0 to 3 maps in order to HIGH, HIGH-, LOW+ and LOW.
TEST(DeploymentLog, PowerLevelNames)
{
    const char* names[] = {"HIGH\r\n", "HIGH-\r\n", "LOW+\r\n", "LOW\r\n"};
    for (int level = 0; level < 4; ++level) {
        CConfig plan = NamedPlan();
        plan.powerLevel = level;
        EXPECT_NE(ComposeDeploymentLog(plan, Inputs()).find(std::string("Power level               : ") + names[level]),
                  std::string::npos);
    }
}

// With a recorder size but no battery level, the size prints (1048576 bytes as 1) while free space
// stays "--".
TEST(DeploymentLog, FreeSpaceNeedsABatteryMeasurement)
{
    DeploymentLogInputs in = Inputs();
    in.recorderSize = 1048576;
    in.recorderFreeSpace = 1048576;
    const std::string text = ComposeDeploymentLog(NamedPlan(), in);
    EXPECT_NE(text.find("Recorder size        (MB) : 1\r\n"), std::string::npos);
    EXPECT_NE(text.find("Recorder free space  (MB) : --\r\n"), std::string::npos);
}

// The extension of the deployment file's path is replaced by .log, or .log is added when there is
// none; the dot in v1.2 belongs to a folder name and is not an extension. An empty path falls back
// to the deployment name.
TEST(DeploymentLogPath, FromTheDeploymentFileOrTheName)
{
    EXPECT_EQ(DeploymentLogPath("/data/plans/harbour.dep", "HARB01"), fs::path("/data/plans/harbour.log"));
    EXPECT_EQ(DeploymentLogPath("/data/v1.2/harbour", "HARB01"), fs::path("/data/v1.2/harbour.log"));
    EXPECT_EQ(DeploymentLogPath("", "HARB01"), fs::path("HARB01.log"));
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The first write stores the text unchanged; later writes put two empty lines before the new text.
// A file not ending in CRLF first gets one, so three CRLFs precede the new text.
TEST(DeploymentLogAppend, SecondDeploymentFollowsAfterTwoEmptyLines)
{
    // A fixed folder name, so it is removed before use as well as after.
    const fs::path dir = fs::temp_directory_path() / "kestra-log-append";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path path = dir / "harbour.log";
    const std::string first = ComposeDeploymentLog(NamedPlan(), Inputs());
    std::string message;
    ASSERT_TRUE(WriteDeploymentLog(path, first, message)) << message;
    EXPECT_EQ(ReadText(path), first);
    ASSERT_TRUE(WriteDeploymentLog(path, "second\r\n", message));
    EXPECT_EQ(ReadText(path), first + "\r\n\r\nsecond\r\n");

    // A log that did not end its last line still gets two empty lines.
    const fs::path other = dir / "old.log";
    {
        std::ofstream(other, std::ios::binary) << "old log";
    }
    ASSERT_TRUE(WriteDeploymentLog(other, "new\r\n", message));
    EXPECT_EQ(ReadText(other), "old log\r\n\r\n\r\nnew\r\n");
    fs::remove_all(dir);
}

// A missing folder makes the write fail, and the message is the path, a carriage return, then the
// text.
TEST(DeploymentLogAppend, UnwritablePathGivesTheMessage)
{
    const fs::path path = fs::temp_directory_path() / "kestra-no-such-folder" / "x.log";
    std::string message;
    EXPECT_FALSE(WriteDeploymentLog(path, "text\r\n", message));
    EXPECT_EQ(message, path.string() + "\rUnable to open file.");
}

} // namespace
} // namespace kestra
