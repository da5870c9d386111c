// The four calibration dialogs driven by clicks against the simulated
// instrument: the compass writes its hard iron, the magnetometer moves to
// its second step, the pressure offset reaches "Offset OK!" and the
// temperature calibration shifts the offset.

#include "app/AppTexts.h"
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

#include <QApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>

using namespace kestra;
using namespace kestra::gui;

namespace {

// The user: answers every question with `answer`, keeps the messages.
class TestUi final : public app::IUserInterface
{
public:
    // Drives the compass, magnetometer, pressure offset and temperature calibration dialogs with
    // simulated clicks and keys over a CZorvComm link to a simulated port. Each test then checks
    // the dialog's buttons, fields and chart, and the instrument's head configuration. TestUi
    // plays the user: it keeps every message and question, answers each question with its one
    // `answer`, and hands out save paths in order. That lets a test script the user and also read
    // back what the dialog asked. Connected opens the link, and ReadSamples and PickFromChartMenu
    // read a saved data file and answer the chart's context menu.
    app::Answer answer = app::Answer::Yes;
    std::vector<std::string> messages, questions;
    std::vector<std::string> savePaths;   // handed out in turn by the save dialog
    std::vector<std::string> saveFilters; // what each save dialog asked for

    void Message(const std::string& text) override { messages.push_back(text); }
    // The buttons and flag are ignored. A test sets `answer` before the dialog asks, and that one
    // value serves every question in the test.
    app::Answer Ask(const std::string& text, app::Buttons, bool) override
    {
        questions.push_back(text);
        return answer;
    }
    std::optional<std::string> ChooseOpenFile(const app::FileRequest&) override { return std::nullopt; }
    // Each call records its filter, even when no path is left, then hands out the front path. With
    // the list empty it returns nothing, as a cancelled dialog would. In the Ctrl-start test the
    // list is {run.log, run.bin}: the log request takes run.log and Save takes run.bin.
    std::optional<std::string> ChooseSaveFile(const app::FileRequest& request) override
    {
        saveFilters.push_back(request.filter);
        if (savePaths.empty()) return std::nullopt;
        const std::string path = savePaths.front();
        savePaths.erase(savePaths.begin());
        return path;
    }
    // The remaining hooks decline or do nothing, so no other dialog or view is driven here.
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

// Returns null when opening or connecting fails, and every caller checks that with QVERIFY. The
// text after "sim:" goes unchanged to Open, so each test picks its own simulated conditions.
std::unique_ptr<CZorvComm> Connected(const std::string& port)
{
    // Installed on every call, so each test works in whatever order the tests run.
    sim::InstallSimulatedPortFactory();
    auto link = std::make_unique<CZorvComm>();
    if (!link->Open(port) || !link->Connect(false)) return nullptr;
    return link;
}

} // namespace

// The raw triples a saved calibration data file holds.
std::vector<std::array<std::int16_t, 3>> ReadSamples(const QString& path)
{
    QFile f(path);
    std::vector<std::array<std::int16_t, 3>> out;
    // An unreadable file gives an empty list, which then fails the caller's size check.
    if (!f.open(QIODevice::ReadOnly)) return out;
    const QByteArray b = f.readAll();
    const auto* p = reinterpret_cast<const std::uint8_t*>(b.constData());
    const ByteSpan bytes(p, static_cast<std::size_t>(b.size()));
    // Each record is six bytes: three 16-bit values at offsets 0, 2 and 4. A tail shorter than six
    // bytes is dropped, so a 20-byte file gives three triples. Testing i + 6 <= size cannot
    // underflow on a file under six bytes.
    for (std::size_t i = 0; i + 6 <= bytes.size(); i += 6)
        out.push_back({GetI16(bytes, i), GetI16(bytes, i + 2), GetI16(bytes, i + 4)});
    return out;
}

// Answers the chart's context menu (and the scaling dialog it may open) as
// soon as it shows: `key` picks the entry by its mnemonic.
void PickFromChartMenu(QWidget* chart, Qt::Key key, std::function<void(QDialog&)> inDialog = {})
{
    // Queued before the right-click. The timer runs on the next pass of the event loop, which is
    // the menu's own once it shows, so the menu is found as the active popup.
    QTimer::singleShot(0, [key, inDialog] {
        QWidget* menu = QApplication::activePopupWidget();
        QVERIFY(menu);
        // The dialog handler is queued before the key picks the entry, so it fires once the
        // scaling dialog is up and finds it as the active modal widget.
        if (inDialog)
            QTimer::singleShot(0, [inDialog] {
                auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                QVERIFY(dlg);
                inDialog(*dlg);
            });
        QTest::keyClick(menu, key);
    });
    // The plot is the child under the chart's centre, and the right-click lands on the plot's own
    // centre.
    QWidget* plot = chart->childAt(chart->rect().center());
    QVERIFY(plot);
    QTest::mouseClick(plot, Qt::RightButton, {}, plot->rect().center());
}

class CalibrationDialogsTest : public QObject
{
    Q_OBJECT

private slots:
    void compassWritesTheHardIronOnYes()
    {
        auto link = Connected("sim:");
        QVERIFY(link);
        // The head configuration's value at offset 168 is read before and after, to show that the
        // calibration wrote to it.
        const std::int16_t before = GetI16(link->Conf().Head(), 168);
        TestUi ui;
        // true gives the compass form of the dialog and false the magnetometer form, as the two
        // window titles show.
        CMagneticCalibDlg dlg(ui, *link, true);
        dlg.show();
        QVERIFY(dlg.windowTitle().startsWith("Compass Calibration - [Head: KSH"));
        QVERIFY(dlg.TiltBox() && dlg.AxisScalingBox());
        // Toggling axis scaling before Start is what the final check on offset 158 depends on.
        QTest::mouseClick(dlg.AxisScalingBox(), Qt::LeftButton);
        QTest::mouseClick(dlg.StartButton(), Qt::LeftButton);
        QCOMPARE(dlg.StartButton()->text(), QString("&Stop"));
        QTRY_VERIFY_WITH_TIMEOUT(dlg.Chart()->StoredPoints(0) >= 48, 10000);
        QVERIFY(dlg.Field("Heading") != "0");
        // Stop asks "Update instrument?". Answered Yes, the calibration is written, so offset 168
        // changes and no message is shown.
        QTest::mouseClick(dlg.StartButton(), Qt::LeftButton);
        QCOMPARE(dlg.StartButton()->text(), QString("&Start"));
        QCOMPARE(ui.questions, std::vector<std::string>{"Update instrument?"});
        QVERIFY(dlg.Field("K[2,2]") != "0");
        QVERIFY(GetI16(link->Conf().Head(), 168) != before);
        QVERIFY(GetI16(link->Conf().Head(), 158) < 0x7FFF); // the axis ratio went into K
        QVERIFY(ui.messages.empty());
    }

    // Start with Ctrl held asks for a log that gets a line per record: the
    // three raw components, then heading, pitch and roll; Save... writes the
    // same raw triples. Declined, the instrument keeps its head configuration.
    void compassCtrlStartLogsAndSaveWritesTheSamples()
    {
        auto link = Connected("sim:");
        QVERIFY(link);
        // A copy of the head bytes: the dialog is answered No, so the configuration must come back
        // byte for byte.
        const std::vector<std::uint8_t> head(link->Conf().Head().begin(), link->Conf().Head().end());
        QTemporaryDir dir;
        const QString logPath = dir.filePath("run.log"), binPath = dir.filePath("run.bin");
        TestUi ui;
        ui.answer = app::Answer::No;
        ui.savePaths = {logPath.toStdString(), binPath.toStdString()};
        CMagneticCalibDlg dlg(ui, *link, true);
        dlg.show();
        // With Ctrl held, Start first asks for a log file, under the log filter, and takes the
        // first save path.
        QTest::mouseClick(dlg.StartButton(), Qt::LeftButton, Qt::ControlModifier);
        QCOMPARE(dlg.StartButton()->text(), QString("&Stop"));
        QCOMPARE(ui.saveFilters, std::vector<std::string>{app::text::CalibrationLogFilter});
        QTRY_VERIFY_WITH_TIMEOUT(dlg.Chart()->StoredPoints(0) >= 48, 10000);
        QTest::mouseClick(dlg.StartButton(), Qt::LeftButton);
        QVERIFY(dlg.SaveButton()->isEnabled());
        // Save asks again, now under the data filter, and takes the second path.
        QTest::mouseClick(dlg.SaveButton(), Qt::LeftButton);
        QCOMPARE(ui.saveFilters.back(), std::string(app::text::CalibrationDataFilter));

        const auto samples = ReadSamples(binPath);
        QVERIFY(samples.size() >= 48);
        QFile log(logPath);
        QVERIFY(log.open(QIODevice::ReadOnly | QIODevice::Text));
        // Empty parts are skipped, so a final newline does not count as a line.
        const QStringList lines = QString::fromLatin1(log.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(static_cast<std::size_t>(lines.size()), samples.size());
        // Three signed integers, then three signed numbers with exactly two decimals each.
        const QRegularExpression form(R"(^(-?\d+) (-?\d+) (-?\d+) -?\d+\.\d\d -?\d+\.\d\d -?\d+\.\d\d$)");
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const auto m = form.match(lines[static_cast<qsizetype>(i)]);
            QVERIFY2(m.hasMatch(), qPrintable(lines[static_cast<qsizetype>(i)]));
            // The integers in line i equal triple i of the saved file, in the same order.
            for (int c = 0; c < 3; ++c) QCOMPARE(m.captured(c + 1).toInt(), int(samples[i][static_cast<std::size_t>(c)]));
        }
        QCOMPARE(ui.questions, std::vector<std::string>{"Update instrument?"});
        QVERIFY(std::equal(head.begin(), head.end(), link->Conf().Head().begin()));
    }

    // The chart's context menu: Scaling... sets the y axis from its dialog,
    // Clear empties the chart.
    void chartMenuScalesAndClears()
    {
        auto link = Connected("sim:water-temp=15");
        QVERIFY(link);
        TestUi ui;
        ui.answer = app::Answer::No;
        CTemperatureCalibDlg dlg(ui, *link);
        dlg.show();
        QTest::mouseClick(dlg.StartButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(dlg.Chart()->StoredPoints(0) >= 2, 10000);

        // S picks Scaling.... Each spin box is selected and retyped with its value formatted in
        // the current locale (12.500 and 17.250), so the decimal separator matches what the box
        // accepts, and Return accepts. Both values are exact in binary, so the QCOMPARE on doubles
        // below holds.
        PickFromChartMenu(dlg.Chart(), Qt::Key_S, [](QDialog& scaling) {
            const auto boxes = scaling.findChildren<QDoubleSpinBox*>();
            QCOMPARE(boxes.size(), 2);
            for (int i = 0; i < 2; ++i) {
                boxes[i]->selectAll();
                QTest::keyClicks(boxes[i], QLocale().toString(i == 0 ? 12.5 : 17.25, 'f', 3));
            }
            QTest::keyClick(&scaling, Qt::Key_Return);
        });
        QCOMPARE(dlg.Chart()->YRange(charts::Axis::Left).min, 12.5);
        QCOMPARE(dlg.Chart()->YRange(charts::Axis::Left).max, 17.25);

        // C picks Clear, and the points stored before it are gone.
        PickFromChartMenu(dlg.Chart(), Qt::Key_C);
        QCOMPARE(dlg.Chart()->StoredPoints(0), std::size_t{0});
        QTRY_VERIFY_WITH_TIMEOUT(dlg.Chart()->StoredPoints(0) >= 1, 10000); // collection goes on
        QTest::mouseClick(dlg.StartButton(), Qt::LeftButton);
        QCOMPARE(dlg.StartButton()->text(), QString("&Start"));
    }

    void magnetometerMovesToTheSecondStep()
    {
        // The simulator is set up with z-down, matching the first instruction, which asks for the
        // instrument pointing DOWN.
        auto link = Connected("sim:z-down");
        QVERIFY(link);
        TestUi ui;
        CMagneticCalibDlg dlg(ui, *link, false);
        dlg.show();
        QVERIFY(dlg.windowTitle().startsWith("Magnetometer Calibration - [Head: "));
        QVERIFY(dlg.Instruction()->text().endsWith("pointing DOWN."));
        QTest::mouseClick(dlg.StartButton(), Qt::LeftButton);
        // Progress here is read from the Samples field rather than from the chart.
        QTRY_VERIFY_WITH_TIMEOUT(dlg.Field("Samples").toInt() >= 48, 10000);
        QTest::mouseClick(dlg.StartButton(), Qt::LeftButton);
        // Stopping step 1 only moves the flow to step 2, which asks for pointing UP. K[1,1] still
        // reads 1.0 with four decimals.
        QCOMPARE(dlg.Flow().Step(), 2);
        QVERIFY(dlg.Instruction()->text().endsWith("pointing UP."));
        QVERIFY(ui.questions.empty()); // step 1 only collects
        QCOMPARE(dlg.Field("K[1,1]"), QLocale().toString(1.0, 'f', 4));
        // The button switches the chart to processed data and then offers the raw view. The chart
        // then holds at least six points.
        QTest::mouseClick(dlg.ProcessedButton(), Qt::LeftButton);
        QCOMPARE(dlg.ProcessedButton()->text(), QString("Show &raw data"));
        QVERIFY(dlg.Chart()->StoredPoints(0) >= 6);
    }

    void pressureOffsetReachesOffsetOk()
    {
        // The simulated depth is 2, and the same 2 is typed as the known depth.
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
        // While the offset is sought, Start reads Cancel and the depth is read-only. At "Offset
        // OK!" it reads Stop, and stopping returns the title to "Ready...".
        QCOMPARE(dlg.StartButton()->text(), QString("&Cancel"));
        QVERIFY(dlg.DepthEdit()->isReadOnly());
        QTRY_COMPARE_WITH_TIMEOUT(dlg.Chart()->Title(), QString("Offset OK!"), 20000);
        QCOMPARE(dlg.StartButton()->text(), QString("&Stop"));
        QTest::mouseClick(dlg.StartButton(), Qt::LeftButton);
        QCOMPARE(dlg.Chart()->Title(), QString("Ready..."));
        QVERIFY(ui.questions.empty());
        // The 16-bit value at offset 124 must lie within 25 of 1400, that is 1376 to 1424.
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
        // The known temperature is typed as 15 with two decimals in the current locale, the same
        // 15 the simulator's water-temp gives.
        QTest::keyClicks(dlg.KnownEdit(), QLocale().toString(15.0, 'f', 2));
        QTest::mouseClick(dlg.StartButton(), Qt::LeftButton);
        QCOMPARE(dlg.StartButton()->text(), QString("&Stop"));
        // A title starting with "Temperature" and two spaces marks the first reading. The extra
        // second of waiting lets more readings in before Stop.
        QTRY_VERIFY_WITH_TIMEOUT(dlg.Chart()->Title().startsWith("Temperature  "), 10000);
        QTest::qWait(1000);
        QTest::mouseClick(dlg.StartButton(), Qt::LeftButton);
        QCOMPARE(dlg.StartButton()->text(), QString("&Start"));
        // Answered Yes, Stop updates the instrument, reports success once and moves the offset.
        QCOMPARE(ui.questions, std::vector<std::string>{"Update instrument?"});
        QCOMPARE(ui.messages, std::vector<std::string>{"Temperature calibration succeeded!"});
        QVERIFY(link->Conf().GetTemperatureOffset() != before);
    }
};

QTEST_MAIN(CalibrationDialogsTest)
#include "CalibrationDialogsTest.moc"
