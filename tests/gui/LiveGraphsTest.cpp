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

#include <QAbstractButton>
#include <QApplication>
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
};

QTEST_MAIN(LiveGraphsTest)
#include "LiveGraphsTest.moc"
