// A port that turns hostile in the middle of a flow: it answers garbage,
// falls silent, or vanishes (the adapter pulled out), at the connect, the
// deployment start, the recorder download and a calibration. Each flow must
// end, tell the user what the link reported, report failure, and leave the
// instrument reachable once the line is good again.
#include "app/DataRetrieval.h"
#include "app/MagneticCalibrationFlow.h"
#include "app/SensorCalibrationFlows.h"
#include "support/AppDocFixture.h"
#include "support/CommScaledClock.h"
#include "support/RecorderSimHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace kestra::app {
namespace {

enum class Step { Connect, DeploymentStart, Retrieval, Calibration };
enum class Hostility { Garbage, Stall, Vanish };

struct Row {
    Step step;
    Hostility hostility;
};

std::string Name(const ::testing::TestParamInfo<Row>& info)
{
    static const char* const steps[] = {"Connect", "DeploymentStart", "Retrieval", "Calibration"};
    static const char* const kinds[] = {"Garbage", "Stall", "Vanish"};
    return std::string(steps[static_cast<int>(info.param.step)]) + kinds[static_cast<int>(info.param.hostility)];
}

constexpr std::uint8_t kKst = protocol::kFatTypeKestraData << protocol::kFatTypeShift;

class HostilePort : public test::AppDocFixture, public ::testing::WithParamInterface<Row>
{
protected:
    void SetUp() override
    {
        CCmdLineInfo service;
        service.mag = true;
        documentClock = &fastClock;
        MakeDocument("kestra", service);
        ui.SetDefaultAnswer(Answer::Yes);
    }

    // The port turns hostile now. A vanishing port that is still to be
    // opened goes after its first bytes.
    void TurnHostile(bool portOpen)
    {
        sim::FaultPlan faults;
        switch (GetParam().hostility) {
        case Hostility::Garbage:
            faults.out.flip = 1.0; // every byte the instrument sends, one bit wrong
            faults.out.noise = 0.5;
            break;
        case Hostility::Stall: faults.silence = 1.0; break;
        case Hostility::Vanish:
            if (portOpen) sim->Unplug();
            else sim->UnplugNextPortAfterReading(8);
            return;
        }
        sim->WithEngine([&](sim::SimEngine& e) { e.SetFaults(faults); });
    }
    void MakeGood()
    {
        sim->WithEngine([](sim::SimEngine& e) { e.SetFaults({}); });
    }
    // What the link said when it failed; the user must have seen it.
    void ExpectToldInTheLinksWords(const std::string& linkText, const std::string& shown)
    {
        EXPECT_FALSE(linkText.empty());
        EXPECT_NE(shown.find(linkText), std::string::npos) << "link: " << linkText << "\nshown: " << shown;
    }
    // The link's waits and time-outs pass four times faster than the wall clock.
    test::CommScaledClock fastClock{4.0};

    std::string AllShown() const
    {
        std::string all;
        for (const std::string& m : ui.Messages()) all += m + "\n";
        return all;
    }
};

TEST_P(HostilePort, EndsWithTheLinksWordsAndLeavesTheInstrumentUsable)
{
    const Row row = GetParam();
    bool succeeded = true;
    std::string linkText, shown;
    switch (row.step) {
    case Step::Connect: {
        TurnHostile(false);
        succeeded = doc->EnterCommandMode(true, false);
        linkText = doc->Link().LastErrorText();
        doc->DisconnectInstrument();
        shown = AllShown();
        break;
    }
    case Step::DeploymentStart: {
        doc->Plan().batteryIndex = 4; // lithium: no used-alkaline question
        doc->Plan().assumedDuration = 0.1;
        doc->Plan().Compute();
        ui.onDeploymentDialog = [](DeploymentDialogData& d) {
            d.name = "HOST1";
            d.startNow = true;
            return true;
        };
        ui.onClockDialog = [](ClockDialogData& d) {
            d.usePcTime = true;
            return true;
        };
        ui.onConfirmDeployment = [&] { TurnHostile(true); };
        doc->StartDeployment();
        ASSERT_EQ(ui.confirmations.size(), 1u) << AllShown();
        succeeded = doc->DeploymentStarted();
        linkText = doc->Link().LastErrorText();
        shown = AllShown();
        break;
    }
    case Step::Retrieval: {
        sim->WithEngine([](sim::SimEngine& e) {
            test::PutRecorderFile(e, {0, "RUN", 0, kKst, protocol::kRecorderDataStart,
                                      protocol::kRecorderDataStart + 0x6000, test::RecorderPattern(0x6000, 7), ""});
        });
        const std::string path = (TempDir() / "run.kst").string();
        ui.onRetrievalDialog = [&](CZorvComm& link, const RetrievalSettings& in) -> std::optional<RetrievalSettings> {
            RetrievalSettings s = in;
            s.switchBaud = false; // the memory line keeps one rate
            CDataRetrieval flow(link, s);
            const RetrievalListing listing = flow.ReadDirectory();
            EXPECT_EQ(listing.rows.size(), 1u) << listing.message;
            TurnHostile(true);
            RetrievalRequest r;
            r.index = 0;
            r.path = path;
            const RetrievalOutcome out = flow.Retrieve(r);
            succeeded = out.result == RetrievalOutcome::Result::Saved;
            linkText = flow.Recorder().TransferError(); // what the link said of the failed transfer
            shown = out.report;
            return std::nullopt;
        };
        doc->OnRecorderDataRetrieval();
        break;
    }
    case Step::Calibration: {
        ui.onCalibrationDialog = [&](CalibrationDialog, CZorvComm& link) {
            CMagneticCalibrationFlow flow(ui, link, true);
            ASSERT_TRUE(flow.Start(false, false)) << link.LastErrorText();
            TurnHostile(true);
            for (int i = 0; i < 20 && flow.Running(); ++i) {
                flow.Poll();
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            succeeded = flow.Stop() != StopOutcome::NoResult;
            linkText = link.LastErrorText();
            EXPECT_FALSE(flow.Running());
        };
        doc->OnCalibration(CalibrationDialog::Compass);
        shown = AllShown();
        break;
    }
    }
    EXPECT_FALSE(succeeded);
    ExpectToldInTheLinksWords(linkText, shown);

    // The line is good again: the instrument answers a fresh connect.
    MakeGood();
    ui.shown.clear();
    EXPECT_TRUE(doc->EnterCommandMode(true, false)) << AllShown();
    doc->DisconnectInstrument();
}

const Row kRows[] = {
    {Step::Connect, Hostility::Garbage},         {Step::Connect, Hostility::Stall},
    {Step::Connect, Hostility::Vanish},          {Step::DeploymentStart, Hostility::Garbage},
    {Step::DeploymentStart, Hostility::Stall},   {Step::DeploymentStart, Hostility::Vanish},
    {Step::Retrieval, Hostility::Garbage},       {Step::Retrieval, Hostility::Stall},
    {Step::Retrieval, Hostility::Vanish},        {Step::Calibration, Hostility::Garbage},
    {Step::Calibration, Hostility::Stall},       {Step::Calibration, Hostility::Vanish},
};

INSTANTIATE_TEST_SUITE_P(EveryStep, HostilePort, ::testing::ValuesIn(kRows), Name);

} // namespace
} // namespace kestra::app
