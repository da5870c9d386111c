// The calibration commands against the simulated instrument: what is
// refused, what a finished run writes into the head configuration, that a
// declined or failed run writes nothing, and that the rate comes back.
#include "app/AppTexts.h"
#include "app/MagneticCalibrationFlow.h"
#include "app/SensorCalibrationFlows.h"
#include "formats/ByteOrder.h"
#include "link/FirmwareUpgrade.h"
#include "link/ProtocolConstants.h"
#include "support/AppDocFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace kestra::app {
namespace {

using test::AppDocFixture;
using Head = std::vector<std::uint8_t>;

class CalibrationFlow : public AppDocFixture
{
protected:
    Head SimHead()
    {
        Head h;
        sim->WithEngine([&](sim::SimEngine& e) {
            const ByteSpan b = e.Identity().conf.Head();
            h.assign(b.begin(), b.end());
        });
        return h;
    }
    std::int32_t SimBaud()
    {
        std::int32_t b = 0;
        sim->WithEngine([&](sim::SimEngine& e) { b = e.Baud(); });
        return b;
    }
    // The runs collect for a span of the instrument's time: it turns and
    // samples that many times faster than the wall clock.
    CalibrationFlow() { simSpeed = 8.0; }

    // Polls the running flow for `seconds` of the instrument's time.
    template <typename Flow>
    void PollFor(Flow& flow, double seconds)
    {
        ForSimSeconds(seconds, [&] {
            if (!flow.Running()) return false;
            flow.Poll();
            return true;
        });
    }
    // Polls the pressure flow until its offset is accepted, for at most `seconds` of the instrument's time.
    void PollUntilOffsetOk(CPressureOffsetFlow& flow, double seconds)
    {
        ForSimSeconds(seconds, [&] {
            if (flow.State().offsetOk) return false;
            flow.Poll();
            return true;
        });
    }
    static CCmdLineInfo ServiceSwitches()
    {
        CCmdLineInfo c;
        c.mag = true;
        c.prod = true;
        return c;
    }
};

struct Refusal {
    const char* preset;
    CalibrationDialog which;
    std::string message;
};

class CalibrationRefusal : public CalibrationFlow, public ::testing::WithParamInterface<Refusal>
{
};

TEST_P(CalibrationRefusal, LeavesTheInstrumentAsItWas)
{
    const Refusal& k = GetParam();
    MakeDocument(k.preset, ServiceSwitches());
    const Head before = SimHead();
    doc->OnCalibration(k.which);
    EXPECT_TRUE(ui.calibrationDialogs.empty());
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0], k.message);
    EXPECT_EQ(SimHead(), before);
    EXPECT_EQ(SimBaud(), protocol::kDefaultBaud);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CalibrationRefusal,
    ::testing::Values(
        Refusal{"nocalib", CalibrationDialog::Compass,
                std::string(text::CalibrationNotSupported) + text::CompassCalibrationName + text::ContactForFirmware},
        Refusal{"nocalib", CalibrationDialog::Magnetometer,
                std::string(text::CalibrationNotSupported) + text::MagnetometerCalibrationName +
                    text::ContactForFirmware},
        Refusal{"nocompass", CalibrationDialog::Compass, text::NoCompassInstalled},
        Refusal{"nocompass", CalibrationDialog::Magnetometer, text::NoCompassInstalled}));

TEST_F(CalibrationFlow, CompassRunWritesTheHardIronOnYesAndNothingOnNo)
{
    MakeDocument("kestra", ServiceSwitches());
    for (const Answer answer : {Answer::No, Answer::Yes}) {
        const Head before = SimHead();
        StopOutcome outcome = StopOutcome::NoResult;
        std::uint32_t rateDuringRun = 0;
        ui.AnswerWhen(text::UpdateInstrument, answer);
        ui.onCalibrationDialog = [&](CalibrationDialog, CZorvComm& link) {
            CMagneticCalibrationFlow flow(ui, link, true);
            ASSERT_TRUE(flow.Start(false, false));
            rateDuringRun = link.BaudRate();
            PollFor(flow, 4.0);
            outcome = flow.Stop();
        };
        doc->OnCalibration(CalibrationDialog::Compass);
        EXPECT_EQ(rateDuringRun, 38400u);
        EXPECT_EQ(SimBaud(), protocol::kDefaultBaud);
        const Head after = SimHead();
        if (answer == Answer::No) {
            EXPECT_EQ(outcome, StopOutcome::Computed);
            EXPECT_EQ(after, before);
        } else {
            EXPECT_EQ(outcome, StopOutcome::Written);
            EXPECT_NE(GetI16(after, 168), GetI16(before, 168));
            EXPECT_EQ(GetI16(after, 150), 0x7FFF); // no axis scaling: K stays
        }
    }
    EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(CalibrationFlow, MagnetometerStepTwoRefusesTheWrongOrientation)
{
    MakeDocument("kestra", ServiceSwitches());
    sim->WithEngine([](sim::SimEngine& e) { e.SetZAxisDown(true); });
    ui.SetDefaultAnswer(Answer::Yes);
    std::vector<int> steps;
    ui.onCalibrationDialog = [&](CalibrationDialog, CZorvComm& link) {
        CMagneticCalibrationFlow flow(ui, link, false);
        for (int run = 0; run < 2; ++run) {
            ASSERT_TRUE(flow.Start(false, false));
            PollFor(flow, 3.0);
            flow.Stop();
            steps.push_back(flow.Step());
        }
    };
    doc->OnCalibration(CalibrationDialog::Magnetometer);
    EXPECT_EQ(steps, (std::vector<int>{2, 2})); // step 2 seen upside down: not advanced, not written
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0], text::OrientationUp);
    // Step 1 reset the matrix (erasing the recorder); nothing else was written.
    const Head after = SimHead();
    EXPECT_EQ(GetI16(after, 150), 0x7FFF);
    EXPECT_EQ(GetI16(after, 168), 0);
    EXPECT_EQ(SimBaud(), protocol::kDefaultBaud);
}

// All four magnetometer steps, each written (the Y- and X-axis turns are
// the steps no dialog offers), then the instrument turned again: the field it
// reports now has one length whichever way it points, where the raw sensor's
// hard and soft iron spread it by a hundred counts and more.
TEST_F(CalibrationFlow, MagnetometerStepsWrittenLeaveLittleDistortion)
{
    MakeDocument("kestra", ServiceSwitches());
    ui.SetDefaultAnswer(Answer::Yes);
    const std::array<sim::TurnAxis, 4> turns{sim::TurnAxis::Z, sim::TurnAxis::Z, sim::TurnAxis::Y, sim::TurnAxis::X};
    std::vector<StopOutcome> outcomes;
    std::vector<int> steps;
    std::vector<std::pair<double, double>> spreads; // smallest and largest length, turned about Z and Y
    Head written;
    ui.onCalibrationDialog = [&](CalibrationDialog, CZorvComm& link) {
        CMagneticCalibrationFlow flow(ui, link, false);
        for (std::size_t i = 0; i < turns.size(); ++i) {
            sim->WithEngine([&](sim::SimEngine& e) {
                e.SetZAxisDown(i == 0);
                e.SetTurnAxis(turns[i]);
            });
            ASSERT_TRUE(flow.Start(false, false)) << i;
            PollFor(flow, i < 2 ? 10.5 : 7.0); // a whole turn for the extremes; the conic needs less
            outcomes.push_back(flow.Stop());
            steps.push_back(flow.Step());
        }
        EXPECT_FALSE(flow.Start(false, false)); // nothing after the fourth step
        written = SimHead();
        // Turned again with the correction in place (a compass run, not written).
        CMagneticCalibrationFlow again(ui, link, true);
        for (const sim::TurnAxis axis : {sim::TurnAxis::Z, sim::TurnAxis::Y}) {
            sim->WithEngine([&](sim::SimEngine& e) { e.SetTurnAxis(axis); });
            ASSERT_TRUE(again.Start(false, false));
            std::pair<double, double> spread{1e9, 0};
            ForSimSeconds(4.0, [&] {
                for (const CompassReading& r : again.Poll()) {
                    const double length = std::hypot(r.field[0], r.field[1], r.field[2]) * 100;
                    spread = {std::min(spread.first, length), std::max(spread.second, length)};
                }
                return true;
            });
            again.Abandon();
            spreads.push_back(spread);
        }
    };
    doc->OnCalibration(CalibrationDialog::Magnetometer);
    EXPECT_EQ(outcomes, (std::vector<StopOutcome>{StopOutcome::Computed, StopOutcome::Written, StopOutcome::Written,
                                                  StopOutcome::Written}));
    EXPECT_EQ(steps, (std::vector<int>{2, 3, 4, 5}));
    EXPECT_TRUE(ui.Messages().empty());
    // The Z row picked up X and Y and was scaled; the Z offset took the hard iron.
    ASSERT_EQ(written.size(), SimHead().size());
    EXPECT_EQ(written, SimHead()); // the check runs wrote nothing
    using sim::SimPhysics;
    EXPECT_NEAR(GetI16(written, 162), -SimPhysics::kXIntoZ * 32767, 150);
    EXPECT_NEAR(GetI16(written, 164), -SimPhysics::kYIntoZ / SimPhysics::kSoftIronY * 32767, 150);
    EXPECT_EQ(GetI16(written, 166), 32767);
    const double zHardIron = -SimPhysics::kXIntoZ * SimPhysics::kHardIron[0] -
                             SimPhysics::kYIntoZ / SimPhysics::kSoftIronY * SimPhysics::kHardIron[1] +
                             SimPhysics::kHardIron[2];
    EXPECT_NEAR(GetI16(written, 172), -zHardIron, 4);
    ASSERT_EQ(spreads.size(), 2u);
    for (const auto& [low, high] : spreads) {
        EXPECT_GT(low, 500);
        EXPECT_LT(high - low, 15) << low << " .. " << high;
    }
    EXPECT_EQ(SimBaud(), protocol::kDefaultBaud);
}

// The adapter pulled out half way through a compass run: Stop gives the
// link's error, asks nothing and writes nothing.
TEST_F(CalibrationFlow, PortFailingMidRunWritesNothing)
{
    MakeDocument("kestra", ServiceSwitches());
    ui.SetDefaultAnswer(Answer::Yes);
    const Head before = SimHead();
    StopOutcome outcome = StopOutcome::Written;
    std::string error;
    ui.onCalibrationDialog = [&](CalibrationDialog, CZorvComm& link) {
        CMagneticCalibrationFlow flow(ui, link, true);
        ASSERT_TRUE(flow.Start(false, false));
        PollFor(flow, 2.0);
        sim->Unplug();
        PollFor(flow, 1.0);
        outcome = flow.Stop();
        error = link.LastErrorText();
        EXPECT_FALSE(flow.Running());
    };
    doc->OnCalibration(CalibrationDialog::Compass);
    EXPECT_EQ(outcome, StopOutcome::NoResult);
    EXPECT_FALSE(error.empty());
    const auto messages = ui.Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0], error);
    EXPECT_TRUE(ui.Questions().empty());
    EXPECT_EQ(SimHead(), before);
    // The instrument was left at the calibration rate; the next command
    // finds it there and puts it back at the configured rate.
    ui.onCalibrationDialog = [&](CalibrationDialog, CZorvComm&) {};
    doc->OnCalibration(CalibrationDialog::Compass);
    EXPECT_EQ(SimBaud(), protocol::kDefaultBaud);
    EXPECT_EQ(SimHead(), before);
}

// The line goes bad between the result and its write: the write fails with
// the link's error, and the link's head configuration keeps what the
// instrument holds, so the next compass run does not add to a correction
// that never arrived.
TEST_F(CalibrationFlow, FailedWriteLeavesTheLinksHeadConfigurationAsTheInstruments)
{
    MakeDocument("kestra", ServiceSwitches());
    ui.SetDefaultAnswer(Answer::Yes);
    const Head before = SimHead();
    StopOutcome outcome = StopOutcome::Written;
    Head linkHead;
    ui.onCalibrationDialog = [&](CalibrationDialog, CZorvComm& link) {
        CMagneticCalibrationFlow flow(ui, link, true);
        ASSERT_TRUE(flow.Start(false, false));
        PollFor(flow, 3.0);
        outcome = flow.Stop([&](const CompassCalibResults&) {
            sim::FaultPlan refusing;
            refusing.nak = 1.0;
            sim->WithEngine([&](sim::SimEngine& e) { e.SetFaults(refusing); });
        });
        linkHead.assign(link.Conf().Head().begin(), link.Conf().Head().end());
        sim->WithEngine([](sim::SimEngine& e) { e.SetFaults({}); });
    };
    doc->OnCalibration(CalibrationDialog::Compass);
    EXPECT_EQ(outcome, StopOutcome::WriteFailed);
    EXPECT_EQ(ui.Questions(), std::vector<std::string>{text::UpdateInstrument});
    ASSERT_FALSE(ui.Messages().empty());
    EXPECT_EQ(SimHead(), before);
    ASSERT_EQ(linkHead.size(), before.size());
    EXPECT_TRUE(std::equal(before.begin() + 150, before.begin() + 174, linkHead.begin() + 150));
}

TEST_F(CalibrationFlow, FailedTemperatureWriteKeepsTheLinksOffset)
{
    MakeDocument("kestra", ServiceSwitches());
    sim->WithEngine([](sim::SimEngine& e) { e.SetWaterTemperature(15.0); });
    ui.SetDefaultAnswer(Answer::Yes);
    const Head before = SimHead();
    std::int16_t linkOffset = 0, offsetBefore = 0;
    bool updated = true;
    ui.onCalibrationDialog = [&](CalibrationDialog, CZorvComm& link) {
        offsetBefore = link.Conf().GetTemperatureOffset();
        CTemperatureCalibrationFlow flow(ui, link);
        ASSERT_TRUE(flow.Start());
        PollFor(flow, 2.0);
        sim::FaultPlan refusing;
        refusing.nak = 1.0;
        sim->WithEngine([&](sim::SimEngine& e) { e.SetFaults(refusing); });
        updated = flow.Stop(15.0);
        linkOffset = link.Conf().GetTemperatureOffset();
        sim->WithEngine([](sim::SimEngine& e) { e.SetFaults({}); });
    };
    doc->OnCalibration(CalibrationDialog::Temperature);
    EXPECT_FALSE(updated);
    EXPECT_EQ(linkOffset, offsetBefore);
    EXPECT_EQ(SimHead(), before);
    const auto m = ui.Messages();
    EXPECT_TRUE(std::find(m.begin(), m.end(), text::TemperatureCalibrationSucceeded) == m.end());
}

TEST_F(CalibrationFlow, PressureOffsetWrittenMakesTheReadingAgreeWithTheDepth)
{
    MakeDocument("kestra", ServiceSwitches());
    sim->WithEngine([](sim::SimEngine& e) { e.SetDepth(2.0); });
    const Head before = SimHead();
    bool ok = false;
    ui.onCalibrationDialog = [&](CalibrationDialog, CZorvComm& link) {
        CPressureOffsetFlow flow(ui, link, false);
        ASSERT_TRUE(flow.Button(2.0));
        PollUntilOffsetOk(flow, 20);
        ok = flow.State().offsetOk && !flow.State().offsetFailed;
        EXPECT_EQ(flow.Status().title, "Offset OK!");
        EXPECT_TRUE(flow.Button(2.0));
        EXPECT_TRUE(flow.Done());
    };
    doc->OnCalibration(CalibrationDialog::PressureOffset);
    EXPECT_TRUE(ok);
    // The simulated sensor reads true with an offset of 1400 counts; the
    // factory word is 800, and 4096 counts make a dbar at a scale of 1000.
    EXPECT_EQ(GetU16(before, 124), 800);
    EXPECT_NEAR(GetU16(SimHead(), 124), 1400, 25);
    EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(CalibrationFlow, PressureDoneBeforeTheOffsetIsOkWarns)
{
    MakeDocument("kestra", ServiceSwitches());
    ui.SetDefaultAnswer(Answer::Yes);
    ui.onCalibrationDialog = [&](CalibrationDialog, CZorvComm& link) {
        CPressureOffsetFlow flow(ui, link, false);
        ASSERT_TRUE(flow.Button(0.0));
        EXPECT_TRUE(flow.Done()); // Yes: cancel the running calibration
        EXPECT_FALSE(flow.Running());
    };
    doc->OnCalibration(CalibrationDialog::PressureOffset);
    const auto m = ui.Messages();
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m.back(), text::PressureCalibrationIncomplete);
}

// A calibration's stop closes the link's recording file: a disk recording
// that was on ends with it, visibly, instead of staying "on" and writing nothing.
TEST_F(CalibrationFlow, ACalibrationEndsADiskRecordingThatWasOn)
{
    MakeDocument("kestra", ServiceSwitches());
    doc->Settings().diskFile = (TempDir() / "before").string();
    ASSERT_TRUE(doc->StartDiskRecording());
    ui.onCalibrationDialog = [&](CalibrationDialog, CZorvComm& link) {
        CPressureOffsetFlow flow(ui, link, false);
        ASSERT_TRUE(flow.Button(2.0));
        EXPECT_TRUE(flow.Running());
    }; // closing the window stops the measurement
    doc->OnCalibration(CalibrationDialog::PressureOffset);
    EXPECT_FALSE(doc->Flags().diskRecording);
    EXPECT_FALSE(doc->Online().Recorder().IsRecording());
    EXPECT_EQ(ui.Status(StatusPane::Recording), RecordingText::Off);
    EXPECT_EQ(doc->IsEnabled(cmd::StartDiskRecording), true);
    EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(CalibrationFlow, TemperatureCalibrationShiftsTheOffset)
{
    MakeDocument("kestra", ServiceSwitches());
    sim->WithEngine([](sim::SimEngine& e) { e.SetWaterTemperature(15.0); });
    ui.SetDefaultAnswer(Answer::Yes);
    double before = 0;
    ui.onCalibrationDialog = [&](CalibrationDialog, CZorvComm& link) {
        CTemperatureCalibrationFlow flow(ui, link);
        ASSERT_TRUE(flow.Start());
        PollFor(flow, 3.0);
        before = flow.Latest();
        EXPECT_TRUE(flow.Stop(15.0));
        ASSERT_TRUE(flow.Start());
        PollFor(flow, 3.0);
        EXPECT_NEAR(flow.Latest(), 15.0, 0.05);
        ui.SetDefaultAnswer(Answer::No);
        EXPECT_FALSE(flow.Stop(15.0));
    };
    doc->OnCalibration(CalibrationDialog::Temperature);
    EXPECT_GT(std::abs(before - 15.0), 0.2); // the factory offset is off
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0], text::TemperatureCalibrationSucceeded);
}

// The register head: the reading is 0.3 dbar high, one step writes the
// register with "OS" and restarts the instrument. The simulated instrument
// takes a while to store the register and hears nothing meanwhile, so a
// start sent before its acknowledge is lost and that late acknowledge would
// pass for the start's: the readings would never come again.
TEST_F(CalibrationFlow, PressureOffsetOnTheRegisterHeadWaitsForTheRegisterToBeStored)
{
    MakeDocument("exthead", ServiceSwitches());
    sim->WithEngine([](sim::SimEngine& e) { e.SetDepth(2.0); });
    bool ok = false;
    int steps = 0;
    ui.onCalibrationDialog = [&](CalibrationDialog, CZorvComm& link) {
        CPressureOffsetFlow flow(ui, link, false);
        ASSERT_TRUE(flow.Button(2.0));
        PollUntilOffsetOk(flow, 15);
        ok = flow.State().offsetOk && !flow.State().offsetFailed;
        steps = flow.State().stepCount;
        EXPECT_EQ(flow.Status().title, "Offset OK!");
        EXPECT_TRUE(flow.Button(2.0));
        EXPECT_TRUE(flow.Done());
    };
    doc->OnCalibration(CalibrationDialog::PressureOffset);
    EXPECT_TRUE(ok);
    EXPECT_EQ(steps, 1);
    std::int16_t reg = 0;
    sim->WithEngine([&](sim::SimEngine& e) { reg = e.PressureRegister(); });
    EXPECT_NEAR(reg, -10300, 50); // the reading's noise, well within the 0.1 dbar accepted
    EXPECT_TRUE(ui.Messages().empty());
}

// "Update instrument?" only after a reading in this run: a run stopped
// before any reading (the first one, or one after a run that had readings)
// says so and writes nothing.
TEST_F(CalibrationFlow, TemperatureUpdateNeedsAReadingOfThisRun)
{
    MakeDocument("kestra", ServiceSwitches());
    sim->WithEngine([](sim::SimEngine& e) { e.SetWaterTemperature(15.0); });
    ui.SetDefaultAnswer(Answer::No);
    const Head before = SimHead();
    std::vector<bool> updated;
    ui.onCalibrationDialog = [&](CalibrationDialog, CZorvComm& link) {
        CTemperatureCalibrationFlow flow(ui, link);
        for (const double seconds : {0.0, 2.0, 0.0}) {
            ASSERT_TRUE(flow.Start());
            if (seconds > 0) PollFor(flow, seconds);
            updated.push_back(flow.Stop(15.0));
        }
    };
    doc->OnCalibration(CalibrationDialog::Temperature);
    EXPECT_EQ(updated, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(ui.Questions(), std::vector<std::string>{text::UpdateInstrument}); // the run with readings
    EXPECT_EQ(ui.Messages(), (std::vector<std::string>{text::NoTemperatureReading, text::NoTemperatureReading}));
    EXPECT_EQ(SimHead(), before);
}

// The magnetometer's first step resets the head configuration's matrix; a
// refused reset says why, and the link's copy keeps the instrument's.
TEST_F(CalibrationFlow, FailedResetWriteIsReported)
{
    MakeDocument("kestra", ServiceSwitches());
    Head before;
    bool started = true;
    Head linkHead;
    std::string error;
    ui.onCalibrationDialog = [&](CalibrationDialog, CZorvComm& link) {
        // A correction in place, which the reset would replace.
        PutI16(link.Conf().MutableHead(), 150, 0x7000);
        link.Conf().UpdateHeadChecksum();
        ASSERT_TRUE(CFirmwareUpgrade(link).WriteHeadConfig({}, false));
        before = SimHead();
        CMagneticCalibrationFlow flow(ui, link, false);
        sim::FaultPlan refusing;
        refusing.nak = 1.0;
        sim->WithEngine([&](sim::SimEngine& e) { e.SetFaults(refusing); });
        started = flow.Start(false, false);
        error = link.LastErrorText();
        sim->WithEngine([](sim::SimEngine& e) { e.SetFaults({}); });
        linkHead.assign(link.Conf().Head().begin(), link.Conf().Head().end());
    };
    doc->OnCalibration(CalibrationDialog::Magnetometer);
    EXPECT_FALSE(started);
    EXPECT_FALSE(error.empty());
    const auto m = ui.Messages();
    EXPECT_TRUE(std::find(m.begin(), m.end(), error) != m.end());
    EXPECT_EQ(SimHead(), before);
    ASSERT_EQ(linkHead.size(), before.size());
    EXPECT_TRUE(std::equal(before.begin() + 150, before.begin() + 174, linkHead.begin() + 150));
}

// A head-configuration pressure step whose write is refused: the dialog
// would wait at "Collecting data..." for readings of a stopped instrument.
// It shows the failure and says so.
TEST_F(CalibrationFlow, FailedPressureStepWriteEndsAsFailed)
{
    MakeDocument("kestra", ServiceSwitches());
    sim->WithEngine([](sim::SimEngine& e) { e.SetDepth(2.0); });
    ui.SetDefaultAnswer(Answer::Yes);
    const Head before = SimHead();
    std::string title;
    ui.onCalibrationDialog = [&](CalibrationDialog, CZorvComm& link) {
        CPressureOffsetFlow flow(ui, link, false);
        ASSERT_TRUE(flow.Button(2.0));
        sim::FaultPlan refusing;
        refusing.nak = 1.0;
        sim->WithEngine([&](sim::SimEngine& e) { e.SetFaults(refusing); });
        ForSimSeconds(10, [&] {
            if (flow.State().offsetFailed) return false;
            flow.Poll();
            return true;
        });
        title = flow.Status().title;
        sim->WithEngine([](sim::SimEngine& e) { e.SetFaults({}); });
        flow.Done();
    };
    doc->OnCalibration(CalibrationDialog::PressureOffset);
    EXPECT_EQ(title, "Calibration failed!");
    const auto m = ui.Messages();
    ASSERT_GE(m.size(), 2u);
    EXPECT_TRUE(std::any_of(m.begin(), m.end(),
                            [](const std::string& t) { return t.rfind(text::PressureOffsetNotWritten, 0) == 0; }));
    EXPECT_EQ(m.back(), text::PressureCalibrationIncomplete);
    EXPECT_EQ(GetU16(SimHead(), 124), GetU16(before, 124));
}

// A compass result over a loaded matrix that cannot be inverted is not
// written, and is not reported as written.
TEST_F(CalibrationFlow, CompassResultOverASingularMatrixIsNotWritten)
{
    MakeDocument("kestra", ServiceSwitches());
    ui.SetDefaultAnswer(Answer::Yes);
    StopOutcome outcome = StopOutcome::Written;
    Head singular;
    ui.onCalibrationDialog = [&](CalibrationDialog, CZorvComm& link) {
        // K with a zero row: the words as a damaged head configuration holds them.
        CZorvConf& conf = link.Conf();
        PutI16(conf.MutableHead(), 150, 0x7FFF);
        PutI16(conf.MutableHead(), 158, 0);
        PutI16(conf.MutableHead(), 166, 0x7FFF);
        conf.UpdateHeadChecksum();
        ASSERT_TRUE(CFirmwareUpgrade(link).WriteHeadConfig({}, false));
        singular = SimHead();
        CMagneticCalibrationFlow flow(ui, link, true);
        ASSERT_TRUE(flow.Start(false, false));
        PollFor(flow, 4.0);
        outcome = flow.Stop();
    };
    doc->OnCalibration(CalibrationDialog::Compass);
    EXPECT_EQ(outcome, StopOutcome::WriteFailed);
    EXPECT_EQ(ui.Messages(), std::vector<std::string>{kSingularMatrixText});
    EXPECT_EQ(SimHead(), singular);
}

// The log file and Save... tell when their file cannot be made.
TEST_F(CalibrationFlow, LogAndSaveFilesThatCannotBeMadeAreReported)
{
    MakeDocument("kestra", ServiceSwitches());
    const std::string missing = (TempDir() / "no-such-folder" / "x").string();
    bool logged = true, saved = true;
    ui.onCalibrationDialog = [&](CalibrationDialog, CZorvComm& link) {
        CMagneticCalibrationFlow flow(ui, link, true);
        logged = flow.SetLogFile(missing + ".log");
        saved = flow.SaveData(missing + ".bin");
    };
    doc->OnCalibration(CalibrationDialog::Compass);
    EXPECT_FALSE(logged);
    EXPECT_FALSE(saved);
    EXPECT_EQ(ui.Messages(), (std::vector<std::string>{std::string(text::CannotOpenCalibrationLog) + missing + ".log",
                                                      std::string(text::CannotSaveCalibrationData) + missing + ".bin"}));
}

} // namespace
} // namespace kestra::app
