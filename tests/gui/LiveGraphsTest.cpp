// The graph pages in a live run against the simulated instrument with an
// IMU: the attitude the instrument reports lands inside the pitch and roll
// scales, and both analog inputs reach their page.

#include "app/CommandTable.h"
#include "app/DeployDoc.h"
#include "app/SettingsStore.h"
#include "gui/GuiApp.h"
#include "gui/MainFrame.h"
#include "gui/views/GraphTabbedView.h"
#include "sim/SimMemoryHost.h"
#include "sim/SimRecords.h"

#include "ModalDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace kestra;
using namespace kestra::gui;
using views::GraphKind;

namespace {

// Answers every message box with Yes (or its first button).
class YesToAll : public QObject
{
public:
    YesToAll()
    {
        connect(&timer_, &QTimer::timeout, this, [] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return;
            QAbstractButton* b = box->button(QMessageBox::Yes);
            if (b == nullptr) b = box->buttons().value(0);
            if (b != nullptr) b->click();
        });
        timer_.start(50);
    }

private:
    QTimer timer_;
};

// The y values a page has received so far (all of its subset).
std::vector<double> Values(views::CSingleSweepView* page, int subset)
{
    std::vector<double> out;
    for (std::size_t k = 0; k < page->NextIndex(); ++k) out.push_back(page->Chart().Point(subset, k).y);
    return out;
}

// Hands `count` velocity records (three beams) to the document as the worker
// announces them.
void FeedVelocity(app::CDeployDoc& doc, int count)
{
    for (int i = 0; i < count; ++i) {
        sim::VelocitySample v;
        v.counter = static_cast<std::uint8_t>(i);
        v.velocity = {static_cast<std::int16_t>(100 + i), 0, 0};
        const sim::Record r = sim::BuildVelocity(v, 3);
        QCOMPARE(doc.Online().Handler().HandleRecord(ByteSpan(r), nullptr), HandleResult::Accepted);
        doc.OnRecord(r[1]);
    }
}

} // namespace

class LiveGraphsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { sim::InstallSimulatedPortFactory(); }

    void imuRunFillsAttitudeAndAnalogPages()
    {
        app::CMemorySettingsStore store;
        store.SetText("Settings", "SerialPort", "sim:imu");
        store.SetText("Settings", "BaudRate", "115200");
        CGuiController controller(store, app::CCmdLineInfo{}, 0);
        controller.Frame().show();
        app::CDeployDoc& doc = controller.Doc();
        CConfig& plan = doc.Plan();
        plan.imuEnabled = 1;
        plan.imuDataType = 3;
        plan.useAdvanced = 1; // the analog inputs are advanced settings
        plan.analogIn1 = static_cast<int>(AnalogInputMode::Fast);
        plan.analogIn2 = static_cast<int>(AnalogInputMode::Slow);
        plan.Compute();

        YesToAll yes;
        controller.OnCommand(app::cmd::StartDataCollection);
        QVERIFY(doc.Flags().collecting);
        auto* graphs = qobject_cast<views::CGraphTabbedView*>(controller.Frame().LowerView());
        QVERIFY(graphs != nullptr);
        views::CSingleSweepView* pitch = graphs->Page(GraphKind::Pitch);
        views::CSingleSweepView* analog = graphs->Page(GraphKind::AnalogInputs);
        QTRY_VERIFY_WITH_TIMEOUT(pitch->NextIndex() >= 2 && analog->NextIndex() >= 64, 20000);
        controller.OnCommand(app::cmd::StopDataCollection);

        // The simulated instrument stands nearly level: pitch about 1.2, roll about -0.8.
        for (double p : Values(pitch, 0)) QVERIFY2(std::abs(p - 1.2) < 1.0, qPrintable(QString::number(p)));
        for (double r : Values(graphs->Page(GraphKind::Roll), 0))
            QVERIFY2(std::abs(r + 0.8) < 1.0, qPrintable(QString::number(r)));

        // Input 1 fast (the simulator's 20000 +/- 3000), input 2 slow (15000 +/- 200),
        // both at the default scaling that keeps the counts.
        const std::vector<double> input1 = Values(analog, 0), input2 = Values(analog, 1);
        for (double v : input1) QVERIFY2(v >= 17000 && v <= 23000, qPrintable(QString::number(v)));
        // The slow input follows the system data: 0 until the first one has come.
        const auto slow = std::find_if(input2.begin(), input2.end(), [](double v) { return v != 0.0; });
        QVERIFY(slow != input2.end());
        for (auto v = slow; v != input2.end(); ++v) QVERIFY2(*v >= 14800 && *v <= 15200, qPrintable(QString::number(*v)));
    }

    // A listen-only start sets the graphs up for the plan in use, as any
    // start does: its rate, labels and stride, not those of the plan the
    // program started with.
    void listenOnlyStartSetsUpTheGraphs()
    {
        app::CMemorySettingsStore store;
        store.SetText("Settings", "SerialPort", "sim:");
        store.SetText("Settings", "BaudRate", "115200");
        app::CCmdLineInfo cmd;
        cmd.listenOnly = true;
        CGuiController controller(store, cmd, 0);
        controller.Frame().show();
        QVERIFY(QTest::qWaitForWindowExposed(&controller.Frame()));
        app::CDeployDoc& doc = controller.Doc();
        CConfig& plan = doc.Plan();
        plan.beams = 3;
        plan.samplingRateIndex = 5; // 32 Hz
        plan.coordinateSystem = 1;  // XYZ
        plan.Compute();

        YesToAll yes;
        controller.OnCommand(app::cmd::StartDataCollection);
        QVERIFY(doc.Flags().collecting);
        auto* graphs = qobject_cast<views::CGraphTabbedView*>(controller.Frame().LowerView());
        QVERIFY(graphs != nullptr);
        views::CSingleSweepView* velocity = graphs->Page(GraphKind::Velocity);
        QCOMPARE(velocity->Chart().SubsetLabel(0), QStringLiteral("X"));
        QCOMPARE(velocity->Points(), std::size_t{320});

        FeedVelocity(doc, 40);
        graphs->FlushActive();
        const auto plotted = velocity->Chart().PlottedPoints(0);
        QCOMPARE(plotted.size(), std::size_t{40});
        QCOMPARE(plotted.back().first, 39.0 / 32.0);
        controller.OnCommand(app::cmd::StopDataCollection);
    }

    // "Analog Inputs" OK resets the analog page to the new scaling: labels,
    // units and range; the next samples plot in the new units.
    void analogInputsCommandResetsTheAnalogPage()
    {
        app::CMemorySettingsStore store;
        CGuiController controller(store, app::CCmdLineInfo{}, 0);
        controller.Frame().show();
        auto* graphs = qobject_cast<views::CGraphTabbedView*>(controller.Frame().LowerView());
        QVERIFY(graphs != nullptr);
        views::CSingleSweepView* analog = graphs->Page(GraphKind::AnalogInputs);
        QCOMPARE(analog->Chart().YRange(gui::charts::Axis::Left).max, 65535.0);

        gui::test::CModalDriver driver(
            [](QWidget* w) {
                if (w->objectName() != QLatin1String("AnalogInputsDlg")) return false;
                w->findChild<QDoubleSpinBox*>("unitMax1")->setValue(100.0);
                w->findChild<QLineEdit*>("unit1")->setText("NTU");
                w->findChild<QLineEdit*>("label1")->setText("Turbidity");
                w->findChild<QDoubleSpinBox*>("unitMax2")->setValue(20.0);
                auto* box = w->findChild<QDialogButtonBox*>();
                gui::test::CModalDriver::Click(box->button(QDialogButtonBox::Ok));
                return true;
            },
            [](const QString&) { return QMessageBox::Ok; });
        controller.OnCommand(app::cmd::AnalogInputs);
        QVERIFY2(driver.unexpected.isEmpty(), qPrintable(driver.unexpected.join(',')));

        QCOMPARE(analog->Chart().SubsetLabel(0), QStringLiteral("Turbidity"));
        QCOMPARE(analog->Chart().YLabel(gui::charts::Axis::Left), QStringLiteral("NTU"));
        QCOMPARE(analog->Chart().YRange(gui::charts::Axis::Left), (gui::charts::AxisRange{0.0, 100.0}));
        QCOMPARE(analog->Chart().YRange(gui::charts::Axis::Right), (gui::charts::AxisRange{0.0, 20.0}));
    }
};

QTEST_MAIN(LiveGraphsTest)
#include "LiveGraphsTest.moc"
