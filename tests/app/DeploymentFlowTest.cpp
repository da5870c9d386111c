/*
 * Tests the deployment start and stop flows of the document against the simulated instrument, with
 * a scripted UI that answers each dialog and question. The DeploymentFlow fixture computes a plan
 * that fits the simulated recorder and fills the deployment dialog from its startNow and startAt
 * fields. It also fills the clock dialog with PC time. Derived fixtures and parameter structs vary
 * the preset, the reads refused during the start, and the refusals before the configuration is
 * written. Free-function tests pin down the battery and free-space questions, name validation,
 * comment storage and option box enabling.
 */
#include "app/AppClock.h"
#include "app/AppTexts.h"
#include "planning/DeploymentLog.h"
#include "support/AppDocFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace kestra::app {
namespace {

using test::AppDocFixture;
namespace text = app::text;

// Plan battery index of a pack that asks no used-alkaline question at 12.4 V, as the
// BatteryQuestions cases with pack 4 show.
constexpr int kLithium = 4;

class DeploymentFlow : public AppDocFixture
{
protected:
    void SetUp() override
    {
        MakeDocument(preset);
        doc->Plan().batteryIndex = kLithium; // no used-alkaline question
        doc->Plan().assumedDuration = 0.1;   // fits the simulated 4 MB recorder
        doc->Plan().Compute();
        // The lambda reads startNow and startAt through this when the dialog opens, so a test may
        // change them after SetUp and before StartDeployment.
        ui.onDeploymentDialog = [this](DeploymentDialogData& d) {
            d.name = "TST01";
            d.comment = "flume run";
            d.startNow = startNow;
            d.startTime = startAt;
            return true;
        };
        ui.onClockDialog = [](ClockDialogData& d) {
            d.usePcTime = true;
            return true;
        };
        // startAt is set after the lambda is stored, which works because the lambda reads the
        // member only when it is called.
        startAt = LocalNow(SystemClock());
        // The offset is ((24 + 2) * 60 + 3) * 60 + 30 = 93810 s, that is 1 day, 2 h, 3 min and 30
        // s; the full flow expects this reported as "1 days, 2 hours and 3 minutes".
        startAt.AddSeconds(((24 + 2) * 60 + 3) * 60 + 30);
    }

    std::string preset = "kestra";
    bool startNow = false;
    CSystemTime startAt;
};

class CardDeploymentFlow : public DeploymentFlow
{
protected:
    void SetUp() override
    {
        // The preset must be set before the base SetUp, because MakeDocument reads it there.
        preset = "sd";
        DeploymentFlow::SetUp();
    }
};

TEST_F(DeploymentFlow, FullDeploymentSavesSetsTheClockStartsAndLogs)
{
    const auto depPath = TempDir() / "TST01.dep";
    // Saying Yes to the save question with a queued save path puts the plan on disk during the
    // start, which is why Modified is false afterwards.
    ui.AnswerWhen("save the deployment", Answer::Yes);
    ui.saveFiles.push_back(depPath.string());
    doc->StartDeployment();

    EXPECT_TRUE(doc->DeploymentStarted());
    EXPECT_TRUE(std::filesystem::exists(depPath));
    ASSERT_EQ(ui.clockDialogs.size(), 1u);
    // The clock dialog is shown once, as a question, before the clock is written.
    EXPECT_TRUE(ui.clockDialogs[0].asQuestion);
    EXPECT_TRUE(ui.WasShownContaining(text::ClockSetTo));
    ASSERT_EQ(ui.confirmations.size(), 1u);
    EXPECT_NE(ui.confirmations[0].find("TST01"), std::string::npos);
    // The kestra preset has no logger module, so its Ferrul ID line must not appear.
    EXPECT_EQ(ui.confirmations[0].find("Ferrul ID"), std::string::npos); // no logger module

    const std::string logPath = (TempDir() / "TST01.log").string();
    EXPECT_EQ(doc->LogPath(), logPath);
    std::ifstream log(logPath, std::ios::binary);
    const std::string logText((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    // The log file holds exactly the confirmation text, byte for byte.
    EXPECT_EQ(logText, ui.confirmations[0]);

    const std::string expected = std::string(text::SuccessfulDeployment) +
                                 "Data recording will start in 1 days,\r2 hours and 3 minutes from now.\r\r" +
                                 text::PleaseDisconnect + text::DisconnectBeforeProceeding + text::DeploymentLogFile +
                                 logPath;
    EXPECT_EQ(ui.Messages().back(), expected);
    EXPECT_EQ(ui.Status(StatusPane::Connection), text::Disconnected);
    EXPECT_EQ(InstrumentMode(), protocol::Mode::Measurement);
    std::uint16_t startCommand = 0;
    // Reads the 16-bit value at byte 464 of the simulated instrument's user configuration and
    // compares it with the start command expected after a deployment.
    sim->WithEngine([&](sim::SimEngine& e) { startCommand = GetU16(e.UserConfig(), 464); });
    EXPECT_EQ(startCommand, 3);
    EXPECT_EQ(doc->Plan().deploymentName, "TST01");
    EXPECT_EQ(doc->Path(), depPath);
    EXPECT_FALSE(doc->Modified()); // saved with the changes

    // And its stop, with the clock comparison.
    ui.AnswerWhen(text::SureToStop, Answer::Yes);
    // The stop asks the top-most question and answers Yes, then reports the computer time and the
    // time difference before the instrument returns to command mode.
    doc->StopDeployment();
    EXPECT_TRUE(doc->DeploymentStopped());
    EXPECT_EQ(ui.topMostQuestions.back(), std::string(text::InstrumentCollecting) + text::SureToStop);
    const std::string stopped = ui.Messages().back();
    EXPECT_EQ(stopped.rfind("Deployment stopped!\r\rComputer time: \t", 0), 0u) << stopped;
    EXPECT_NE(stopped.find("\rTime difference: \t"), std::string::npos);
    EXPECT_EQ(InstrumentMode(), protocol::Mode::Command);
    EXPECT_EQ(ui.Status(StatusPane::Connection), text::Disconnected);
}

// A stopped collection leaves the port's last error behind (its drain ends
// on a time-out); the clock write later in the same run is judged by itself.
TEST_F(DeploymentFlow, ClockIsSetAfterAStoppedCollection)
{
    // Starting and then stopping a collection leaves a nonzero LastError on the link; the next two
    // calls show that the clock step does not fail because of it.
    ASSERT_TRUE(doc->StartCollection(kCollectionData));
    ui.AnswerWhen(text::SureToStop, Answer::Yes);
    doc->StopDataCollection();
    ASSERT_FALSE(doc->Flags().collecting);
    ASSERT_NE(doc->Link().LastError(), 0u); // what used to stop the clock step

    doc->OnSetClock();
    ASSERT_FALSE(ui.Messages().empty());
    EXPECT_EQ(ui.Messages().back().rfind(text::ClockSetTo, 0), 0u) << ui.Messages().back();

    doc->StartDeployment();
    EXPECT_FALSE(ui.WasShown(text::ClockNotSet));
    EXPECT_TRUE(doc->DeploymentStarted());
}

// A failed read during the start is said and ends it: no 0 V battery
// questions, no "immediately" for a Start At whose clock was never read.
struct FailedReadCase {
    // name gives the test's suffix, refused is the command the simulator rejects, and operation is
    // text the final message must contain.
    const char* name;
    protocol::Command refused;
    const char* operation;
};

class DeploymentFailedRead : public DeploymentFlow, public ::testing::WithParamInterface<FailedReadCase>
{
};

TEST_P(DeploymentFailedRead, IsReportedAndEndsTheStart)
{
    const protocol::Command refused = GetParam().refused;
    // Armed once the clock has been set, before the battery and the log's clock.
    ui.onClockDialog = [this, refused](ClockDialogData& d) {
        d.usePcTime = true;
        sim->WithEngine([&](sim::SimEngine& e) { e.RefuseCommand(refused); });
        return true;
    };
    // With an alkaline pack, a failed read taken as 0 V would raise the used-alkaline question;
    // the test checks that it does not.
    doc->Plan().batteryIndex = 0; // alkaline: a 0 V reading would ask about it

    doc->StartDeployment();
    EXPECT_FALSE(doc->DeploymentStarted());
    EXPECT_FALSE(ui.WasShownContaining(text::UsedAlkalineQuestion));
    EXPECT_TRUE(ui.confirmations.empty());
    EXPECT_FALSE(ui.WasShownContaining(text::StartImmediately));
    ASSERT_FALSE(ui.Messages().empty());
    EXPECT_NE(ui.Messages().back().find(GetParam().operation), std::string::npos) << ui.Messages().back();
    EXPECT_EQ(InstrumentMode(), protocol::Mode::Command);
    EXPECT_FALSE(doc->Link().IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Reads, DeploymentFailedRead,
                         ::testing::Values(FailedReadCase{"Battery", protocol::cmd::Battery, "GetBattery"},
                                           FailedReadCase{"Clock", protocol::cmd::ReadClock, "GetClock"}),
                         [](const ::testing::TestParamInfo<FailedReadCase>& info) {
                             // Generated test names come from the param name, so it must stay a
                             // valid test name identifier.
                             return std::string(info.param.name);
                         });

// The clock keeps two digits of the year: a 2095 start would be read as 1995
// and start at once. Both dialogs ask again.
TEST_F(DeploymentFlow, DatesOutsideTheClockYearsAreAskedAgain)
{
    // 2095 lies past the clock's two-digit year range, while month, day and time match startAt.
    const CSystemTime late(2095, startAt.Month(), startAt.Day(), startAt.Hour(), startAt.Minute(), startAt.Second());
    int deploymentAsks = 0, clockAsks = 0;
    ui.onDeploymentDialog = [&](DeploymentDialogData& d) {
        d.name = "TST01";
        d.startNow = false;
        // The first ask gives the out-of-range start; the second gives the normal startAt.
        d.startTime = ++deploymentAsks == 1 ? late : startAt;
        return true;
    };
    ui.onClockDialog = [&](ClockDialogData& d) {
        // The first clock ask enters 2090 by hand and is refused; the second switches to PC time.
        d.usePcTime = ++clockAsks > 1;
        d.time = CSystemTime(2090, 1, 1, 0, 0, 0);
        return true;
    };
    doc->StartDeployment();
    EXPECT_EQ(deploymentAsks, 2);
    EXPECT_EQ(clockAsks, 2);
    std::vector<std::string> messages = ui.Messages();
    // ClockYearRange is shown once for each dialog that was asked again.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), std::string(text::ClockYearRange)), 2);
    EXPECT_TRUE(ui.WasShownContaining(text::ClockSetTo));
    ASSERT_TRUE(doc->DeploymentStarted());
    EXPECT_NE(ui.Messages().back().find("Data recording will start in 1 days"), std::string::npos)
        << ui.Messages().back();
}

// The start writes its time, name and comment into the plan: unless the
// plan was saved on the way, it is modified.
TEST_F(DeploymentFlow, UnsavedPlanChangesMarkTheDocumentModified)
{
    ASSERT_FALSE(doc->Modified());
    doc->StartDeployment();
    ASSERT_TRUE(doc->DeploymentStarted());
    EXPECT_EQ(doc->Plan().deploymentName, "TST01");
    // No save answer is armed here, so the start's plan changes leave the document modified.
    EXPECT_TRUE(doc->Modified());
}

// The logger module's card state comes from the instrument's own hardware
// configuration, not from the plan.
TEST_F(CardDeploymentFlow, LogsTheLoggerSection)
{
    // The plan says no SD card recorder, yet the logger lines appear, because they come from the
    // instrument's hardware configuration.
    ASSERT_EQ(doc->Plan().sdCardRecorder, 0);
    doc->StartDeployment();
    ASSERT_TRUE(doc->DeploymentStarted());
    ASSERT_EQ(ui.confirmations.size(), 1u);
    for (const char* line : {"Ferrul ID                 : ", "SD Card Inserted          : ", "SD Card Type              : "})
        EXPECT_NE(ui.confirmations[0].find(line), std::string::npos) << line;
}

TEST_F(DeploymentFlow, StartNowSaysImmediately)
{
    startNow = true;
    doc->StartDeployment();
    ASSERT_TRUE(doc->DeploymentStarted());
    EXPECT_NE(ui.Messages().back().find(text::StartImmediately), std::string::npos);
    EXPECT_EQ(InstrumentMode(), protocol::Mode::Measurement);
}

TEST_F(DeploymentFlow, SerialCtPlanClearsTheOutputsAndAsksToConnectTheSensor)
{
    // Wickmark is on in the settings, and the serial CT plan must still clear and disable all
    // three outputs in the dialog.
    doc->Settings().wickmark = 1;
    doc->Plan().serialCT = 1;
    doc->StartDeployment();
    ASSERT_EQ(ui.deploymentDialogs.size(), 1u);
    const DeploymentDialogData& d = ui.deploymentDialogs[0];
    EXPECT_FALSE(d.wickmark || d.acousticModem || d.serialOutput);
    EXPECT_FALSE(d.wickmarkEnabled || d.acousticModemEnabled || d.serialOutputEnabled);
    ASSERT_TRUE(doc->DeploymentStarted());
    EXPECT_NE(ui.Messages().back().find(text::ConnectSerialCt), std::string::npos);
}

TEST_F(DeploymentFlow, StopDeploymentNoLeavesTheInstrumentRecording)
{
    startNow = true;
    doc->StartDeployment();
    ASSERT_TRUE(doc->DeploymentStarted());
    // No answer is armed for the stop question, so the stop does not go ahead: DeploymentStopped
    // stays false and the instrument keeps measuring.
    doc->StopDeployment();
    EXPECT_FALSE(doc->DeploymentStopped());
    EXPECT_EQ(InstrumentMode(), protocol::Mode::Measurement);
    EXPECT_EQ(ui.Status(StatusPane::Connection), text::Disconnected);
}

// Each refusal before the configuration is written leaves the instrument idle.
struct RefusalCase {
    const char* name;
    // arrange changes the document or the UI before the start; a null shown skips the message
    // check.
    std::function<void(CDeployDoc&, test::ScriptedUi&)> arrange;
    const char* shown;
    // Supply voltage given to the simulator; the used-alkaline case lowers it to 12.2 V to raise
    // its question.
    double batteryVolts = 13.4;
};

class DeploymentRefusal : public DeploymentFlow, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(DeploymentRefusal, LeavesTheInstrumentInCommandModeAndDisconnected)
{
    GetParam().arrange(*doc, ui);
    // The voltage is applied after arrange and before the start, which reads the battery.
    sim->WithEngine([&](sim::SimEngine& e) { e.SetBatteryVolts(GetParam().batteryVolts); });
    doc->StartDeployment();
    EXPECT_FALSE(doc->DeploymentStarted());
    if (GetParam().shown) {
        EXPECT_TRUE(ui.WasShownContaining(GetParam().shown));
    }
    EXPECT_EQ(InstrumentMode(), protocol::Mode::Command);
    EXPECT_EQ(ui.Status(StatusPane::Connection), text::Disconnected);
    EXPECT_FALSE(doc->Link().IsOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeploymentRefusal,
    ::testing::Values(
        RefusalCase{"CancelledDialog", [](CDeployDoc&, test::ScriptedUi& ui) { ui.onDeploymentDialog = nullptr; },
                    nullptr},
        // The configuration is written by then: the Cancel is said, not silent.
        RefusalCase{"DeclinedConfirmation", [](CDeployDoc&, test::ScriptedUi& ui) { ui.confirmDeployment = false; },
                    text::DeploymentNotStarted},
        RefusalCase{"UsedAlkalinePack", [](CDeployDoc& d, test::ScriptedUi&) { d.Plan().batteryIndex = 0; },
                    text::UsedAlkalineQuestion, 12.2},
        RefusalCase{"BaudFor64HzWithImu",
                    [](CDeployDoc& d, test::ScriptedUi&) {
                        // With the IMU, sampling rate index 6 needs 115200 baud, which the default
                        // settings do not have.
                        d.Plan().imuEnabled = 1;
                        d.Plan().samplingRateIndex = 6;
                    },
                    text::Baud115200For64Hz},
        RefusalCase{"RecorderSpaceDeclined",
                    [](CDeployDoc& d, test::ScriptedUi&) {
                        // The query reports only 1000 free bytes, so the free-space question is
                        // shown and not agreed to, and the start ends.
                        d.SetFreeSpaceQuery([](CZorvComm&, RecorderSpace& s) {
                            s.freeBytes = 1000;
                            s.nextIndex = 1;
                            return true;
                        });
                    },
                    "Recorder free space is sufficient"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST_F(DeploymentFlow, RecorderTooSmallAsksAndNoEndsTheStart)
{
    // A ten-day plan needs more than the simulated recorder's free space, so the free-space
    // question appears.
    doc->Plan().assumedDuration = 10;
    doc->Plan().Compute();
    std::uint64_t capacity = 0;
    sim->WithEngine([&](sim::SimEngine& e) { capacity = e.Recorder().FreeSpace(); });
    doc->StartDeployment();
    EXPECT_FALSE(doc->DeploymentStarted());
    // memoryRequired is in MiB; multiplying by 1048576 gives the byte count the question is built
    // from.
    const auto required = static_cast<std::int64_t>(doc->Plan().memoryRequired * 1048576.0);
    // The expected text is built by the same function from the measured capacity, the required
    // bytes, 10 days and wrapping off.
    const auto expected = FreeSpaceQuestion(static_cast<std::int64_t>(capacity), required, 10, false);
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(ui.Questions().back(), *expected);
    EXPECT_EQ(doc->RecorderFreeSpace(), static_cast<std::int64_t>(capacity));
    EXPECT_EQ(InstrumentMode(), protocol::Mode::Command);
}

TEST_F(DeploymentFlow, BaudRateChecks)
{
    // Without the IMU, 64 Hz needs only 19200.
    doc->Plan().samplingRateIndex = 6;
    // 57600 covers rate index 6 without the IMU; turning the IMU on makes it fail with the 115200
    // message.
    doc->Settings().baudRate = 57600;
    EXPECT_TRUE(doc->CheckBaudRate());
    doc->Plan().imuEnabled = 1;
    EXPECT_FALSE(doc->CheckBaudRate());
    EXPECT_EQ(ui.Messages().back(), text::Baud115200For64Hz);
    // Index 5 passes at 57600 but fails at 38400, with the 57600 message.
    doc->Plan().samplingRateIndex = 5;
    EXPECT_TRUE(doc->CheckBaudRate());
    doc->Settings().baudRate = 38400;
    EXPECT_FALSE(doc->CheckBaudRate());
    EXPECT_EQ(ui.Messages().back(), text::Baud57600For32Hz);

    // Telemetry wants 9600; Cancel interrupts.
    doc->Plan().imuEnabled = 0;
    // Wickmark needs 9600 baud; no answer is armed, so the question is taken as Cancel and the
    // baud rate stays 19200.
    doc->Settings().baudRate = 19200;
    doc->Settings().wickmark = 1;
    EXPECT_FALSE(doc->CheckBaudRate());
    EXPECT_EQ(ui.Questions().back(),
              "The serial port baud rate must be 9600\rwhen using Wickmark or an acoustic modem.\r\rPress 'OK' to "
              "change it or 'Cancel' to\rinterrupt the deployment procedure.");
    EXPECT_EQ(doc->Settings().baudRate, 19200);
}

TEST(DeploymentChecks, BatteryQuestions)
{
    struct Case {
        double volts;
        int pack;
        std::vector<const char*> questions;
    };
    // 15.0 V on pack 4 asks about an external supply; 14.3 and 16.7 ask nothing. At 12.4 V packs 0
    // and 1 ask the used-alkaline question and pack 4 does not, while 12.5 V on pack 0 asks
    // nothing.
    const Case cases[] = {
        {15.0, 4, {text::ExternalSupplyQuestion}},
        {14.3, 4, {}},
        {16.7, 4, {}},
        {12.4, 0, {text::UsedAlkalineQuestion}},
        {12.4, 1, {text::UsedAlkalineQuestion}},
        {12.4, 4, {}},
        {12.5, 0, {}},
    };
    for (const Case& c : cases) {
        const auto asked = BatteryQuestions(c.volts, c.pack);
        EXPECT_EQ(std::vector<std::string>(asked.begin(), asked.end()),
                  std::vector<std::string>(c.questions.begin(), c.questions.end()))
            << c.volts << " " << c.pack;
    }
}

TEST(DeploymentChecks, FreeSpaceQuestionInDaysAndHours)
{
    // Enough space for the whole plan gives no question.
    EXPECT_FALSE(FreeSpaceQuestion(1000, 1000, 10, false));
    // 500 of 1000 bytes covers half of 10 days, so 5 days; 250 of 1000 over 1 day gives 6 hours,
    // written as 06:00:00.
    EXPECT_EQ(*FreeSpaceQuestion(500, 1000, 10, false),
              "The deployment is planned for 10 day(s).\rRecorder free space is sufficient\rfor 5 days of operation "
              "(500 Bytes).\rFile wrapping is disabled.\r\rDo you want to continue?");
    EXPECT_EQ(*FreeSpaceQuestion(250, 1000, 1, true),
              "The deployment is planned for 1 day(s).\rRecorder free space is sufficient\rfor 06:00:00 hours of "
              "operation (250 Bytes).\rFile wrapping is enabled.\r\rDo you want to continue?");
    // Zero free bytes still yields a question, showing 00:00:00.
    EXPECT_EQ(*FreeSpaceQuestion(0, 1000, 1, false),
              "The deployment is planned for 1 day(s).\rRecorder free space is sufficient\rfor 00:00:00 hours of "
              "operation (0 Bytes).\rFile wrapping is disabled.\r\rDo you want to continue?");
}

TEST(DeploymentDialogRules, NamesAndTelemetryOptions)
{
    std::string why;
    EXPECT_FALSE(ValidateDeploymentName("", why));
    EXPECT_EQ(why, text::EnterDeploymentName);
    // Beyond the ten characters: only printable ASCII reaches file names and
    // the instrument's name field.
    for (const char* bad : {"A B", "A/B", "a\\b", "x:y", "*", "q?", "\"", "<", ">", "|", "\xC3\xA9t\xC3\xA9", "AB\x7F",
                            "A\tB"}) {
        EXPECT_FALSE(ValidateDeploymentName(bad, why)) << bad;
        EXPECT_EQ(why, text::EnterValidDeploymentName);
    }
    EXPECT_TRUE(ValidateDeploymentName("RIV_01", why));

    DeploymentDialogData d;
    d.acousticModem = true;
    // Turning Wickmark on clears the acoustic modem and turns serial output on; the second click
    // clears both Wickmark and serial output.
    ApplyTelemetryClick(d, true); // Wickmark on
    EXPECT_TRUE(d.wickmark);
    EXPECT_FALSE(d.acousticModem);
    EXPECT_TRUE(d.serialOutput);
    ApplyTelemetryClick(d, true); // Wickmark off again
    EXPECT_FALSE(d.wickmark);
    EXPECT_FALSE(d.serialOutput);
}

} // namespace
} // namespace kestra::app

namespace kestra::app {
namespace {

// kMaxDeploymentComment is counted on the stored form, where a typed LF becomes CR LF. A 79-byte
// line plus a line end would be 81 bytes, so the line end is dropped whole, and so is a two-byte
// character; 80 bytes fit exactly, and 40 line ends store as 80 bytes.
TEST(DeploymentDialogRules, CommentIsCountedAsStored)
{
    const std::string a79(79, 'a');
    std::string fortyBreaks;
    for (int i = 0; i < 40; ++i) fortyBreaks += "\r\n";
    struct Case {
        std::string typed, stored;
    };
    const Case cases[] = {
        {"line one\nline two", "line one\r\nline two"},
        {"cr lf\r\nkept", "cr lf\r\nkept"},
        {a79 + "\nb", a79},                    // the line end would not fit whole
        {a79 + "\xC3\xA9", a79},                // nor a two-byte character
        {a79 + "b", a79 + "b"},                 // 80 exactly
        {std::string(40, '\n'), fortyBreaks}, // eighty stored bytes, all kept
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StoredComment(c.typed), c.stored) << c.typed;
        // StoredCommentBytes fits the limit exactly when nothing was cut, that is when the stored
        // size equals that count.
        EXPECT_EQ(StoredCommentBytes(c.typed) <= kMaxDeploymentComment, c.stored.size() == StoredCommentBytes(c.typed))
            << c.typed;
    }
}

TEST(DeploymentDialogRules, OptionBoxEnabling)
{
    struct Case {
        bool wickmark, modem, enabled;
        bool expectSerialBox;
    };
    // The serial output box is enabled only when the boxes are enabled and neither Wickmark nor
    // the modem is set; the Wickmark and modem boxes just follow the enabled flag.
    for (const Case& c : {Case{false, false, true, true}, Case{true, false, true, false}, Case{false, true, true, false},
                          Case{false, false, false, false}}) {
        DeploymentDialogData d;
        d.wickmark = c.wickmark;
        d.acousticModem = c.modem;
        d.wickmarkEnabled = d.acousticModemEnabled = d.serialOutputEnabled = c.enabled;
        const DeploymentOptionBoxes boxes = EnabledOptionBoxes(d);
        EXPECT_EQ(boxes.serialOutput, c.expectSerialBox) << c.wickmark << c.modem << c.enabled;
        EXPECT_EQ(boxes.wickmark, c.enabled);
        EXPECT_EQ(boxes.acousticModem, c.enabled);
    }
}

} // namespace
} // namespace kestra::app
