// The four calibration dialogs driven by clicks against the simulated
// instrument: the compass writes its hard iron, the magnetometer moves to
// its second step, the pressure offset reaches "Offset OK!" and the
// temperature calibration shifts the offset.

#include "formats/ByteOrder.h"
#include "gui/dialogs/MagneticCalibDlg.h"
#include "gui/dialogs/PressureCalibDlg.h"
#include "gui/dialogs/TemperatureCalibDlg.h"
#include "link/ZorvComm.h"
#include "sim/SimMemoryHost.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <memory>

using namespace kestra;
using namespace kestra::gui;

namespace {

// The user: answers every question with `answer`, keeps the messages.
class TestUi final : public app::IUserInterface
{
public:
    app::Answer answer = app::Answer::Yes;
    std::vector<std::string> messages, questions;

    void Message(const std::string& text) override { messages.push_back(text); }
    app::Answer Ask(const std::string& text, app::Buttons, bool) override
    {
        questions.push_back(text);
        return answer;
    }
    std::optional<std::string> ChooseOpenFile(const app::FileRequest&) override { return std::nullopt; }
    std::optional<std::string> ChooseSaveFile(const app::FileRequest&) override { return std::nullopt; }
    bool DeploymentDialog(app::DeploymentDialogData&) override { return false; }
    bool ClockDialog(app::ClockDialogData&) override { return false; }
    bool ConfirmDeployment(const std::string&) override { return false; }
    app::SheetEnd PlanningSheet(CConfig&, bool) override { return app::SheetEnd::Cancel; }
    std::optional<app::SerialPortDialogData> SerialPortDialog(const app::SerialPortDialogData&) override
    {
        return std::nullopt;
    }
    std::optional<app::RetrievalSettings> RetrievalDialog(CZorvComm&, const app::RetrievalSettings&) override
    {
        return std::nullopt;
    }
    void TerminalDialog(CZorvComm&) override {}
    void RunCalibrationDialog(app::CalibrationDialog, CZorvComm&) override {}
    bool OpenWithPlatform(const std::string&) override { return false; }
    void SetStatus(app::StatusPane, const std::string&) override {}
    void SetColoredStatus(const std::string&) override {}
    void RefreshViews() override {}
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    IProgressPort& Progress() override { return progress; }
    CNullProgress progress;
};

std::unique_ptr<CZorvComm> Connected(const std::string& port)
{
    sim::InstallSimulatedPortFactory();
    auto link = std::make_unique<CZorvComm>();
    if (!link->Open(port) || !link->Connect(false)) return nullptr;
    return link;
}

} // namespace

class CalibrationDialogsTest : public QObject
{
    Q_OBJECT

private slots:
    void compassWritesTheHardIronOnYes()
    {
        auto link = Connected("sim:");
        QVERIFY(link);
        const std::int16_t before = GetI16(link->Conf().Head(), 168);
        TestUi ui;
        CMagneticCalibDlg dlg(ui, *link, true);
        dlg.show();
        QVERIFY(dlg.windowTitle().startsWith("Compass Calibration - [Head: KSH"));
        QVERIFY(dlg.TiltBox() && dlg.AxisScalingBox());
        QTest::mouseClick(dlg.AxisScalingBox(), Qt::LeftButton);
        QTest::mouseClick(dlg.StartButton(), Qt::LeftButton);
        QCOMPARE(dlg.StartButton()->text(), QString("&Stop"));
        QTRY_VERIFY_WITH_TIMEOUT(dlg.Chart()->StoredPoints(0) >= 48, 10000);
        QVERIFY(dlg.Field("Heading") != "0");
        QTest::mouseClick(dlg.StartButton(), Qt::LeftButton);
        QCOMPARE(dlg.StartButton()->text(), QString("&Start"));
        QCOMPARE(ui.questions, std::vector<std::string>{"Update instrument?"});
        QVERIFY(dlg.Field("K[2,2]") != "0");
        QVERIFY(GetI16(link->Conf().Head(), 168) != before);
        QVERIFY(GetI16(link->Conf().Head(), 158) < 0x7FFF); // the axis ratio went into K
        QVERIFY(ui.messages.empty());
    }

    void magnetometerMovesToTheSecondStep()
    {
        auto link = Connected("sim:z-down");
        QVERIFY(link);
        TestUi ui;
        CMagneticCalibDlg dlg(ui, *link, false);
        dlg.show();
        QVERIFY(dlg.windowTitle().startsWith("Magnetometer Calibration - [Head: "));
        QVERIFY(dlg.Instruction()->text().endsWith("pointing DOWN."));
        QTest::mouseClick(dlg.StartButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(dlg.Field("Samples").toInt() >= 48, 10000);
        QTest::mouseClick(dlg.StartButton(), Qt::LeftButton);
        QCOMPARE(dlg.Flow().Step(), 2);
        QVERIFY(dlg.Instruction()->text().endsWith("pointing UP."));
        QVERIFY(ui.questions.empty()); // step 1 only collects
        QCOMPARE(dlg.Field("K[1,1]"), QLocale().toString(1.0, 'f', 4));
        QTest::mouseClick(dlg.ProcessedButton(), Qt::LeftButton);
        QCOMPARE(dlg.ProcessedButton()->text(), QString("Show &raw data"));
        QVERIFY(dlg.Chart()->StoredPoints(0) >= 6);
    }

    void pressureOffsetReachesOffsetOk()
    {
        auto link = Connected("sim:depth=2");
        QVERIFY(link);
        TestUi ui;
        CPressureCalibDlg dlg(ui, *link, false);
        dlg.show();
        QVERIFY(dlg.windowTitle().startsWith("Set Pressure Offset - [Head: KSH"));
        QCOMPARE(dlg.Chart()->Title(), QString("Ready..."));
        dlg.DepthEdit()->selectAll();
        QTest::keyClicks(dlg.DepthEdit(), "2");
        QTest::keyClick(dlg.DepthEdit(), Qt::Key_Return); // read, focus to Start, dialog stays
        QVERIFY(dlg.isVisible());
        QTest::mouseClick(dlg.StartButton(), Qt::LeftButton);
        QCOMPARE(dlg.StartButton()->text(), QString("&Cancel"));
        QVERIFY(dlg.DepthEdit()->isReadOnly());
        QTRY_COMPARE_WITH_TIMEOUT(dlg.Chart()->Title(), QString("Offset OK!"), 20000);
        QCOMPARE(dlg.StartButton()->text(), QString("&Stop"));
        QTest::mouseClick(dlg.StartButton(), Qt::LeftButton);
        QCOMPARE(dlg.Chart()->Title(), QString("Ready..."));
        QVERIFY(ui.questions.empty());
        QVERIFY(std::abs(int(GetU16(link->Conf().Head(), 124)) - 1400) < 25);
        dlg.accept();
        QVERIFY(ui.messages.empty()); // offset OK: no warning on Done
    }

    void temperatureCalibrationShiftsTheOffset()
    {
        auto link = Connected("sim:water-temp=15");
        QVERIFY(link);
        const std::int16_t before = link->Conf().GetTemperatureOffset();
        TestUi ui;
        CTemperatureCalibDlg dlg(ui, *link);
        dlg.show();
        QVERIFY(dlg.windowTitle().startsWith("Temperature Calibration - [Head: KSH"));
        dlg.KnownEdit()->selectAll();
        QTest::keyClicks(dlg.KnownEdit(), QLocale().toString(15.0, 'f', 2));
        QTest::mouseClick(dlg.StartButton(), Qt::LeftButton);
        QCOMPARE(dlg.StartButton()->text(), QString("&Stop"));
        QTRY_VERIFY_WITH_TIMEOUT(dlg.Chart()->Title().startsWith("Temperature  "), 10000);
        QTest::qWait(1000);
        QTest::mouseClick(dlg.StartButton(), Qt::LeftButton);
        QCOMPARE(dlg.StartButton()->text(), QString("&Start"));
        QCOMPARE(ui.questions, std::vector<std::string>{"Update instrument?"});
        QCOMPARE(ui.messages, std::vector<std::string>{"Temperature calibration succeeded!"});
        QVERIFY(link->Conf().GetTemperatureOffset() != before);
    }
};

QTEST_MAIN(CalibrationDialogsTest)
#include "CalibrationDialogsTest.moc"
