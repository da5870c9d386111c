// The planning sheet on real widgets: typing on the Standard page moves the
// planning figures and the validation text; leaving an invalid page is
// refused; OK keeps the plan and Cancel drops it; Load From File shows the
// file's plan; the Hardware page comes with "x" and drives the plan.

#include "app/CmdLineInfo.h"
#include "app/CommandTable.h"
#include "app/DeployDoc.h"
#include "app/SettingsStore.h"
#include "gui/GuiApp.h"
#include "gui/dialogs/KestraAdvancedPpg.h"
#include "gui/dialogs/KestraPpg.h"
#include "gui/dialogs/KestraXilinxPpg.h"
#include "gui/dialogs/SetupPsh.h"
#include "planning/DeploymentFile.h"
#include "sim/SimMemoryHost.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace kestra;
using namespace kestra::gui;
namespace c = kestra::app::cmd;

namespace {

// Runs `act` on the next modal window of type T once it is up.
template <typename T>
void WhenModal(std::function<void(T*)> act)
{
    QTimer::singleShot(20, [act] {
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget()); w != nullptr && w->isVisible())
            act(w);
        else
            WhenModal<T>(act);
    });
}

// Replaces what a field shows by typed text, as a user selecting it all
// would, and presses Enter: the page computes when a field is finished.
void Retype(QWidget* field, const QString& text)
{
    field->setFocus();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(field)) spin->selectAll();
    else QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

QString Figure(double value, int decimals) { return QLocale().toString(value, 'f', decimals); }

} // namespace

class PlanningSheetTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { sim::InstallSimulatedPortFactory(); }

    void loadFromFileShowsTheFilesPlan()
    {
        QTemporaryDir dir;
        CConfig file;
        file.SetDefaults();
        file.burstMode = 1;
        file.burstInterval = 1200;
        file.samplesPerBurst = 256;
        file.velocityRangeIndex = 1;
        file.Compute();
        const QString path = dir.filePath(QStringLiteral("pier.dep"));
        std::string error;
        QVERIFY2(SaveDeploymentFile(path.toStdString(), file, error), error.c_str());

        app::CMemorySettingsStore store;
        store.SetText("Settings", "SerialPort", "sim:");
        CGuiController controller(store, app::ParseCommandLine({}), 0);
        WhenModal<QFileDialog>([&dir](QFileDialog* chooser) {
            // In its folder, as a user picks it: a chooser that another test
            // left in an earlier folder does not take the whole path at once.
            chooser->setDirectory(dir.path());
            chooser->selectFile(QStringLiteral("pier.dep"));
            static_cast<QDialog*>(chooser)->accept(); // QFileDialog::accept, through the public base
        });
        int shownSamples = 0, shownInterval = 0, shownRange = -1;
        bool burstShown = false;
        WhenModal<CSetupPsh>([&](CSetupPsh* sheet) {
            CKestraPpg* page = sheet->StandardPage();
            burstShown = page->BurstButton()->isChecked();
            shownInterval = page->BurstIntervalEdit()->value();
            shownSamples = page->SamplesEdit()->value();
            shownRange = page->VelocityRangeList()->currentIndex();
            QTest::mouseClick(sheet->CancelButton(), Qt::LeftButton);
        });
        controller.OnCommand(c::LoadFromFile);
        QVERIFY(burstShown);
        QCOMPARE(shownInterval, 1200);
        QCOMPARE(shownSamples, 256);
        QCOMPARE(shownRange, 1);
        // The file was read into the plan; Cancel leaves it there.
        QCOMPARE(controller.Doc().Plan().samplesPerBurst, 256);
    }

    void typingMovesTheFiguresAndTheValidationText()
    {
        CConfig plan;
        plan.SetDefaults();
        CSetupPsh sheet(plan, PlanningSwitches{});
        sheet.show();
        CKestraPpg* page = sheet.StandardPage();
        QCOMPARE(sheet.Tabs()->currentWidget(), page);
        QCOMPARE(page->Figures()->Utilization()->text(), Figure(plan.batteryUtilization, 0));
        QVERIFY(sheet.ValidationLabel()->text().isEmpty());

        // A longer deployment uses more of the battery and of the recorder.
        Retype(page->DurationEdit(), QStringLiteral("30"));
        CConfig expected = plan;
        expected.assumedDuration = 30.0;
        expected.Compute();
        QVERIFY(expected.memoryRequired > plan.memoryRequired);
        QCOMPARE(page->Figures()->Utilization()->text(), Figure(expected.batteryUtilization, 0));
        QCOMPARE(page->Figures()->Memory()->text(), Figure(expected.memoryRequired, 1));
        QCOMPARE(sheet.Plan().assumedDuration, 30.0);

        // Burst sampling at 16 Hz: 100 samples need more than a 10 s interval.
        QTest::mouseClick(page->BurstButton(), Qt::LeftButton);
        QVERIFY(page->BurstIntervalEdit()->isEnabled());
        page->SamplingRateList()->setCurrentIndex(4);
        Retype(page->SamplesEdit(), QStringLiteral("100"));
        Retype(page->BurstIntervalEdit(), QStringLiteral("10"));
        QVERIFY2(sheet.ValidationLabel()->text().startsWith(QStringLiteral("The burst interval is too short.")),
                 qPrintable(sheet.ValidationLabel()->text()));
        Retype(page->BurstIntervalEdit(), QStringLiteral("20"));
        QVERIFY2(sheet.ValidationLabel()->text().isEmpty(), qPrintable(sheet.ValidationLabel()->text()));

        // 64 Hz with the slowest range: the page cannot be left, nor the sheet closed.
        page->SamplingRateList()->setCurrentIndex(6);
        page->VelocityRangeList()->setCurrentIndex(6);
        QVERIFY(sheet.ValidationLabel()->text().contains(QStringLiteral("Please increase the velocity range")));
        WhenModal<QMessageBox>([](QMessageBox* box) { box->accept(); });
        sheet.Tabs()->setCurrentIndex(1);
        QCOMPARE(sheet.Tabs()->currentIndex(), 0);
        QCOMPARE(sheet.LastMessage(), QStringLiteral("Invalid configuration!\n\nPlease increase the velocity range\n"
                                                     " or reduce the sampling rate."));
        WhenModal<QMessageBox>([](QMessageBox* box) { box->accept(); });
        QTest::mouseClick(sheet.OkButton(), Qt::LeftButton);
        QVERIFY(sheet.isVisible());

        // Enter computes; it does not end the sheet.
        page->VelocityRangeList()->setCurrentIndex(0);
        QTest::keyClick(page->DurationEdit(), Qt::Key_Return);
        QVERIFY(sheet.isVisible());
        QVERIFY(sheet.ValidationLabel()->text().isEmpty());
        QTest::mouseClick(sheet.OkButton(), Qt::LeftButton);
        QVERIFY(!sheet.isVisible());
        QCOMPARE(sheet.End(), app::SheetEnd::Ok);
        QCOMPARE(sheet.Plan().samplingRateIndex, 6);
        QCOMPARE(sheet.Plan().velocityRangeIndex, 0);
    }

    // The page computes when a field is finished, not at every keystroke: the
    // "0" of a half-typed "0.5" is a salinity the site rule would turn into 35.
    void typingIsStoredWhenTheFieldIsFinished()
    {
        CConfig plan;
        plan.SetDefaults();
        plan.soundSpeedMode = 0; // measured: the salinity field is open
        plan.geography = 0;      // open ocean
        plan.salinity = 35.0;
        CSetupPsh sheet(plan, PlanningSwitches{});
        sheet.show();
        QDoubleSpinBox* salinity = sheet.StandardPage()->SalinityEdit();
        QVERIFY(salinity->isEnabled());
        salinity->setFocus();
        salinity->selectAll();
        QTest::keyClicks(salinity, QStringLiteral("0") + QLocale().decimalPoint() + QStringLiteral("5"));
        QCOMPARE(salinity->text(), Figure(0.5, 1)); // as typed, not rewritten
        QCOMPARE(sheet.Plan().salinity, 35.0);     // not stored yet
        QTest::keyClick(salinity, Qt::Key_Return);
        QCOMPARE(sheet.Plan().salinity, 0.5);
        QCOMPARE(salinity->value(), 0.5);
    }

    void okKeepsThePlanCancelDoesNot()
    {
        app::CMemorySettingsStore store;
        store.SetText("Settings", "SerialPort", "sim:");
        CGuiController controller(store, app::ParseCommandLine({}), 0);
        const int before = controller.Doc().Plan().samplingRateIndex;
        QVERIFY(before != 1);

        WhenModal<CSetupPsh>([](CSetupPsh* sheet) {
            sheet->StandardPage()->SamplingRateList()->setCurrentIndex(1);
            QTest::mouseClick(sheet->CancelButton(), Qt::LeftButton);
        });
        controller.OnCommand(c::UseExisting);
        QCOMPARE(controller.Doc().Plan().samplingRateIndex, before);
        QVERIFY(!controller.Doc().Modified());

        WhenModal<CSetupPsh>([](CSetupPsh* sheet) {
            QComboBox* rate = sheet->StandardPage()->SamplingRateList();
            rate->setFocus();
            QTest::keyClick(rate, Qt::Key_Up); // one rate down the list: 4 Hz
            QTest::keyClick(rate, Qt::Key_Up); // 2 Hz
            QTest::mouseClick(sheet->OkButton(), Qt::LeftButton);
        });
        controller.OnCommand(c::UseExisting);
        QCOMPARE(controller.Doc().Plan().samplingRateIndex, 1);
        QVERIFY(controller.Doc().Modified());
    }

    void hardwarePageComesWithX_data()
    {
        QTest::addColumn<bool>("x");
        QTest::newRow("no switch") << false;
        QTest::newRow("x") << true;
    }

    void hardwarePageComesWithX()
    {
        QFETCH(bool, x);
        CConfig plan;
        plan.SetDefaults();
        CSetupPsh sheet(plan, PlanningSwitches{x, false});
        sheet.show();
        QCOMPARE(sheet.Tabs()->count(), x ? 3 : 2);
        QCOMPARE(sheet.StandardPage()->HardwareBox()->isVisible(), x);
        if (!x) {
            QVERIFY(sheet.HardwarePage() == nullptr);
            return;
        }
        CKestraXilinxPpg* hw = sheet.HardwarePage();
        QCOMPARE(sheet.Tabs()->tabText(2), QStringLiteral("Hardware"));
        QVERIFY(!hw->Count(CKestraXilinxPpg::Lag1)->isEnabled());

        QTest::mouseClick(sheet.StandardPage()->HardwareBox(), Qt::LeftButton);
        QVERIFY(!sheet.StandardPage()->SamplingRateList()->isEnabled());
        sheet.Tabs()->setCurrentIndex(2);
        QVERIFY(hw->Count(CKestraXilinxPpg::Lag1)->isEnabled());

        // Counts typed on the page: 16 Hz from the period, the 1 m/s range from lag1.
        Retype(hw->Count(CKestraXilinxPpg::SamplePeriod), QStringLiteral("32"));
        Retype(hw->Count(CKestraXilinxPpg::Lag1), QStringLiteral("50"));
        Retype(hw->Count(CKestraXilinxPpg::T1), QStringLiteral("4"));
        QCOMPARE(hw->SamplingRateField()->text(), Figure(16.0, 1));
        QCOMPARE(hw->TransmitField()->text(), Figure(8.0, 1)); // mm
        QCOMPARE(sheet.Plan().velocityRangeIndex, 3);
        QCOMPARE(sheet.Plan().samplingRateIndex, 4);

        sheet.Tabs()->setCurrentIndex(0);
        QCOMPARE(sheet.StandardPage()->SamplingRateList()->currentIndex(), 4);
        QCOMPARE(sheet.StandardPage()->VelocityRangeList()->currentIndex(), 3);

        // "Update from Advanced" derives the counts from the values again, keeping hardware mode.
        sheet.Tabs()->setCurrentIndex(2);
        QTest::mouseClick(hw->UpdateButton(), Qt::LeftButton);
        QCOMPARE(sheet.Plan().useHardware, 1);
        QCOMPARE(hw->Count(CKestraXilinxPpg::T1)->value(), 2);
        QCOMPARE(hw->Count(CKestraXilinxPpg::Lag1)->value(), 50);

        QTest::mouseClick(sheet.OkButton(), Qt::LeftButton);
        QCOMPARE(sheet.End(), app::SheetEnd::Ok);
        QCOMPARE(sheet.Plan().useHardware, 1);
        QCOMPARE(int(sheet.Plan().samplePeriod), 32);
    }
};

QTEST_MAIN(PlanningSheetTest)
#include "PlanningSheetTest.moc"
