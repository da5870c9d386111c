// "Start Probe Check" against the simulated instrument: the temperature
// pre-measurement, the probe check view in the lower pane showing the record's
// amplitude profiles against distance, and the graphs back after the stop.

#include "app/CommandTable.h"
#include "app/DeployDoc.h"
#include "app/InstanceRules.h"
#include "app/SettingsStore.h"
#include "gui/GuiApp.h"
#include "gui/MainFrame.h"
#include "gui/views/KestraView.h"
#include "gui/views/GraphTabbedView.h"
#include "gui/views/ProbeView.h"
#include "online/DisplayFilter.h"
#include "sim/SimMemoryHost.h"
#include "sim/SimRecords.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace kestra;
using namespace kestra::gui;
namespace c = kestra::app::cmd;

namespace {

// Notes every message box and closes it; the stop's question (whether to
// stop the measuring instrument) gets Yes or No as `stop` says. Any other
// box is also kept in `others`. Its timer ends with it.
class CStopAnswer : public QObject
{
public:
    CStopAnswer()
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return;
            seen << box->text();
            const bool question = box->text().contains("Are you sure you want to stop?");
            if (!question) others << box->text();
            QAbstractButton* b = question ? box->button(stop ? QMessageBox::Yes : QMessageBox::No) : nullptr;
            if (b) b->click();
            else box->accept();
        });
        timer_.start(50);
    }
    QStringList seen;
    QStringList others;
    bool stop = true;

private:
    QTimer timer_;
};

// A controller on the simulated instrument with a probe check running.
std::unique_ptr<CGuiController> StartProbeCheck(app::CMemorySettingsStore& store)
{
    const std::string section = app::SettingsSectionName(1);
    store.SetText(section, "CommType", "0");
    store.SetText(section, "SerialPort", "sim:");
    auto controller = std::make_unique<CGuiController>(store, app::CCmdLineInfo{}, 1);
    controller->OnCommand(c::StartProbeCheck);
    return controller;
}

} // namespace

class ProbeCheckTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { sim::InstallSimulatedPortFactory(); }

    void probeCheckShowsTheProfiles()
    {
        app::CMemorySettingsStore store;
        const std::string section = app::SettingsSectionName(1);
        store.SetText(section, "CommType", "0");
        store.SetText(section, "SerialPort", "sim:");
        CGuiController controller(store, app::CCmdLineInfo{}, 1);
        CStopAnswer answer;
        const QStringList& messages = answer.others;
        QVERIFY(qobject_cast<views::CGraphTabbedView*>(controller.Frame().LowerView()));

        controller.OnCommand(c::StartProbeCheck);
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
        app::CDeployDoc& doc = controller.Doc();
        QVERIFY(doc.LastTemperature() > -9990.0);
        QVERIFY(doc.Flags().collecting);
        QVERIFY(doc.Flags().probeViewShown);
        QCOMPARE(controller.Frame().LowerViewKind(), kLowerProbeView);
        auto* probe = qobject_cast<views::CProbeTabbedView*>(controller.Frame().LowerView());
        QVERIFY(probe);

        views::CProbeView* amplitude = probe->Page(views::kProbeAmplitudeMode);
        QTRY_VERIFY_WITH_TIMEOUT(amplitude->Points() > 0, 15000);
        QCOMPARE(amplitude->Chart().XLabel(), QStringLiteral("Range (mm)"));
        QVERIFY(amplitude->Chart().Annotation().startsWith("  Distance to boundary (cm):"));
        QVERIFY(amplitude->Chart().Annotation().contains("||Sound speed (m/s):"));

        // The page shows the record the dispatch copied last: beam 1's bytes.
        const ByteSpan record = doc.Dispatch().ProbeCheck().Bytes();
        const std::size_t n = GetU16(record, 4);
        QCOMPARE(amplitude->Points(), n);
        int drawn = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const auto p = amplitude->Chart().Point(0, k);
            if (p.x == gui::charts::kNoData) continue;
            QCOMPARE(p.y, static_cast<double>(record[8 + k]));
            ++drawn;
        }
        QVERIFY(drawn > 0);

        controller.OnCommand(c::StopDataCollection);
        QCOMPARE(controller.Frame().LowerViewKind(), kLowerGraphView);
        QVERIFY(!doc.Flags().collecting);
        QVERIFY(!doc.Flags().probeViewShown);
        QVERIFY(messages.isEmpty());
    }

    // The probe check view gives the lower pane back to the graphs however
    // the run ends, also by a lost port.
    void graphsComeBackWhenTheRunEnds()
    {
        CStopAnswer answer;
        app::CMemorySettingsStore store;
        auto controller = StartProbeCheck(store);
        app::CDeployDoc& doc = controller->Doc();
        QVERIFY(doc.Flags().probeViewShown);
        QCOMPARE(controller->Frame().LowerViewKind(), kLowerProbeView);
        auto* probe = qobject_cast<views::CProbeTabbedView*>(controller->Frame().LowerView());
        QVERIFY(probe);
        QTRY_VERIFY_WITH_TIMEOUT(probe->Page(views::kProbeAmplitudeMode)->Points() > 0, 15000);

        // The port lost during the probe check: the graphs come back, and
        // the next collection draws on them.
        doc.OnPortLost("The port is gone.");
        QVERIFY(!doc.Flags().collecting);
        QCOMPARE(controller->Frame().LowerViewKind(), kLowerGraphView);
        QVERIFY(qobject_cast<views::CGraphTabbedView*>(controller->Frame().LowerView()));

        QVERIFY(answer.seen.join('|').contains("The port is gone."));
        controller->OnCommand(c::StartDataCollection);
        QVERIFY(doc.Flags().collecting);
        auto* graphs = qobject_cast<views::CGraphTabbedView*>(controller->Frame().LowerView());
        QVERIFY(graphs);
        views::CSingleSweepView* velocity = graphs->Page(views::GraphKind::Velocity);
        QTRY_VERIFY_WITH_TIMEOUT(velocity->NextIndex() > 10, 15000);
        graphs->FlushActive();
        QVERIFY(velocity->Chart().PlottedPoints(0).size() > 10);
        controller->OnCommand(c::StopDataCollection);
        QCOMPARE(controller->Frame().LowerViewKind(), kLowerGraphView);
    }

    // The tabular view goes on redrawing from its timer during a probe check.
    void tabularViewRedrawsDuringAProbeCheck()
    {
        CStopAnswer answer;
        app::CMemorySettingsStore store;
        auto controller = StartProbeCheck(store);
        QVERIFY(controller->Doc().Flags().probeViewShown);
        auto* tabular = qobject_cast<CKestraView*>(controller->Frame().UpperView());
        QVERIFY(tabular);
        const auto atStart = tabular->Texts().sensors;
        QTRY_VERIFY_WITH_TIMEOUT(controller->Doc().Dispatch().Sensor().Temperature() != 0.0, 15000);
        tabular->OnRedrawTick();
        QVERIFY(tabular->Texts().sensors != atStart);
        controller->OnCommand(c::StopDataCollection);
        QVERIFY2(answer.others.isEmpty(), qPrintable(answer.others.join('\n')));
    }

    void amplitudePointsFollowTheRecord()
    {
        // The view fed directly: known profiles, plan sound speed fixed at 1500 m/s.
        CConfig plan;
        plan.beams = 3;
        plan.soundSpeedMode = 1;
        plan.soundSpeed = 1500.0;
        CZorvConf conf;
        app::AppSettings settings;
        CRecordHandler handler;
        OnlineRunSettings run;
        run.probeCheckRun = true;
        handler.Start(run);
        CRecordDispatch dispatch(handler, nullptr);
        dispatch.SetProbeViewShown(true);
        views::GraphContext context{&plan, &conf, &settings, &dispatch, [] { return true; }};
        views::CProbeTabbedView view(context, &dispatch);

        const std::size_t n = 100; // too short for a boundary estimate
        std::vector<std::vector<std::uint8_t>> profiles(3, std::vector<std::uint8_t>(n));
        for (std::size_t k = 0; k < n; ++k) {
            profiles[0][k] = static_cast<std::uint8_t>(k + 1);
            profiles[1][k] = 10;
            profiles[2][k] = static_cast<std::uint8_t>(k % 2 == 0 ? 0 : 100);
        }
        const sim::Record record = sim::BuildProbeCheck(0, profiles);
        QCOMPARE(handler.HandleRecord(ByteSpan(record), nullptr), HandleResult::Accepted);
        dispatch.OnRecord(0x07);

        views::CProbeView* amplitude = view.Page(views::kProbeAmplitudeMode);
        views::CProbeView* snr = view.Page(views::kProbeSnrMode);
        QCOMPARE(amplitude->Points(), n);
        for (std::size_t k = 0; k < n; ++k) {
            const double d = BoundaryDistance(static_cast<double>(k), 1500.0);
            const auto a = amplitude->Chart().Point(0, k);
            const auto s = snr->Chart().Point(1, k);
            if (k < 25) {
                // Too close to the probe to have a distance: not drawn.
                QCOMPARE(a.x, gui::charts::kNoData);
                continue;
            }
            QVERIFY(d > 0);
            QCOMPARE(a.x, d);
            QCOMPARE(a.y, static_cast<double>(k + 1));
            // Beam 2's floor is its own level (10): 0 dB everywhere.
            QCOMPARE(s.y + 1.0, 1.0);
        }
        // Beam 3: floor 0 becomes 1, so 100 counts is 40 dB; 0 counts has no value.
        QCOMPARE(snr->Chart().Point(2, 31).y, 40.0);
        QCOMPARE(snr->Chart().Point(2, 30).y, gui::charts::kNoData);
        QCOMPARE(amplitude->Chart().XRange().max, std::ceil(10.0 * BoundaryDistance(99, 1500.0)) / 10.0);
        QVERIFY(amplitude->Chart().Annotation().contains("(cm):      0.0 (probe)      0.0 (sampling volume)"));
        QVERIFY(amplitude->Chart().Annotation().contains("Sound speed (m/s): 1500.0"));
    }
};

QTEST_MAIN(ProbeCheckTest)
#include "ProbeCheckTest.moc"
