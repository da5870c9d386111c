// The tabular view fed a recorded stream shows what the decoders give, and
// only at its once-a-second refresh; the disk recording options keep their
// rules; and recording from the window asks before replacing, shows where it
// records, and tells when a limit stops it.

#include "app/AppTexts.h"
#include "app/DeployDoc.h"
#include "app/SettingsStore.h"
#include "gui/GuiApp.h"
#include "gui/QtText.h"
#include "gui/QtUserInterface.h"
#include "gui/StatusPanes.h"
#include "gui/dialogs/DiskRecordingDlg.h"
#include "gui/dialogs/DiskRecordingRules.h"
#include "gui/views/KestraView.h"
#include "link/ProtocolConstants.h"
#include "sim/SimMemoryHost.h"
#include "sim/SimRecords.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>

using namespace kestra;
using namespace kestra::gui;
namespace c = kestra::app::cmd;

namespace {

// Answers every message box that opens with `button`, recording its text.
class BoxAnswerer : public QObject
{
public:
    // Drives the main window built by CGuiController over an in-memory settings store and the
    // simulated port factory. It checks the tabular view's printed size and decoded texts, the
    // disk recording option rules both in RecordingControlRules and in the dialog, and recording
    // that is started, switched, refused or stopped by its size limit. Modal dialogs and message
    // boxes block inside OnCommand, so the tests answer them from timers: a single shot for the
    // recording dialog, and BoxAnswerer, which polls for any open message box. Each test gets a
    // fresh controller from init, and cleanup destroys it before the next test.
    explicit BoxAnswerer(QMessageBox::StandardButton button) : button_(button)
    {
        // Every 50 ms it looks at the active modal widget; anything that is not a QMessageBox,
        // including no modal at all, is left alone, so one answerer can live across a whole test.
        connect(&timer_, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return;
            texts.push_back(box->text());
            QAbstractButton* b = box->button(button_);
            // If the box lacks the requested button, its first button is clicked instead, so a box
            // never stays open and blocks the test.
            if (b == nullptr) b = box->buttons().value(0);
            if (b != nullptr) b->click();
        });
        timer_.start(50);
    }
    // Texts of every box answered, in order; tests compare it to see which question or warning was
    // shown, and how many times.
    QStringList texts;

private:
    QMessageBox::StandardButton button_;
    // Owned by the answerer, so polling ends when the answerer goes out of scope.
    QTimer timer_;
};

} // namespace

class TabularViewTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<app::CMemorySettingsStore> store_;
    std::unique_ptr<CGuiController> controller_;
    QTemporaryDir dir_;

    // The controller is built from *store_, so the old controller is released before the store is
    // replaced; store_ is declared ahead of controller_, so on destruction the controller also
    // goes first.
    void MakeController()
    {
        controller_.reset();
        store_ = std::make_unique<app::CMemorySettingsStore>();
        // sim: selects the simulated port installed by initTestCase, run at the protocol's default
        // baud rate.
        store_->SetText("Settings", "SerialPort", "sim:");
        store_->SetText("Settings", "BaudRate", std::to_string(protocol::kDefaultBaud));
        controller_ = std::make_unique<CGuiController>(*store_, app::CCmdLineInfo{}, 0);
        controller_->Frame().show();
    }
    // Status pane 1 holds the recording state text that the recording tests check.
    QString Pane1() const { return controller_->Frame().Panes().Text(1); }

private slots:
    // Installed once for all tests, before any controller opens sim:.
    void initTestCase() { sim::InstallSimulatedPortFactory(); }
    void init() { MakeController(); }
    void cleanup() { controller_.reset(); }

    // A view font sized in screen pixels prints as large as it shows, also
    // on a printer with many more dots per inch.
    void printedLinesKeepTheScreenSize()
    {
        CKestraView* view = controller_->TabularView();
        QFont font = view->ViewFont();
        font.setPixelSize(16);
        view->SetViewFont(font);
        QTemporaryDir dir;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("tabular.pdf"));
        // A high-resolution PDF printer has far more dots per inch than the screen, which is what
        // gives the size check its point.
        QVERIFY(printer.logicalDpiY() >= 600);
        // PrintOn returns the line step in printer dots; dividing by the printer's dots per inch
        // gives inches on paper, compared with the screen line height over the screen's dots per
        // inch. A line left at its screen pixel count would cover a small fraction of that on a
        // 600 dpi page and fail the lower bound, while the upper bound keeps it under twice the
        // screen size.
        const int step = view->PrintOn(printer);
        const double paperInches = static_cast<double>(step) / printer.logicalDpiY();
        const double screenInches = static_cast<double>(QFontMetrics(font, view).height()) / view->logicalDpiY();
        QVERIFY2(paperInches > screenInches && paperInches < 2.0 * screenInches,
                 qPrintable(QStringLiteral("%1 in on paper, %2 in on screen").arg(paperInches).arg(screenInches)));
    }

    void showsTheDecodedValuesAtItsRefresh()
    {
        app::CDeployDoc& doc = controller_->Doc();
        CKestraView* view = controller_->TabularView();
        QVERIFY(view != nullptr);
        QCOMPARE(controller_->Frame().UpperView(), static_cast<QWidget*>(view));

        sim::SystemSample sys;
        sys.battery = 121;
        sys.soundSpeed = 14990;
        sys.heading = 450;
        sys.pitch = -12;
        sys.roll = 7;
        sys.temperature = 1234;
        sys.error = 2;
        sys.status = 129;
        sim::VelocitySample v;
        v.counter = 9;
        v.pressure = 12345;
        v.velocity = {100, -200, 1234};
        v.amplitude = {120, 110, 9};
        v.correlation = {90, 91, 100};
        // One system record followed by one velocity record, joined in a single byte stream and
        // fed as one received block.
        std::vector<std::uint8_t> stream = sim::BuildSystem(sys);
        const auto velocity = sim::BuildVelocity(v, 3);
        stream.insert(stream.end(), velocity.begin(), velocity.end());

        // A run as the document starts one, fed the recorded bytes.
        doc.Online().Start(OnlineRunSettings{});
        doc.Dispatch().Start(1.0, 1.0, false, false);
        doc.Flags().collecting = true;
        const CSystemTime received(2026, 3, 4, 5, 6, 7, 0);
        const std::string timeBefore = view->Texts().status[0];
        doc.Online().Stream().Process(stream, &received);
        // QTRY_COMPARE keeps processing events until exactly one sample has been dispatched.
        QTRY_COMPARE(doc.Dispatch().Samples(), std::int64_t{1});
        // Not one repaint per record: the texts wait for the timer.
        QCOMPARE(view->Texts().status[0], timeBefore);
        // Calling the redraw tick by hand takes the place of the once-a-second timer; only now do
        // the texts change.
        view->OnRedrawTick();

        const TabularTexts& t = view->Texts();
        // Velocities 100, -200 and 1234 show divided by 1000 with four decimals: 0.1000, -0.2000,
        // 1.2340. Row 2 holds amplitude (9 gives 9.0) and row 4 correlation (91 gives 91.0).
        QCOMPARE(t.current[0][0], std::string("  0.1000"));
        QCOMPARE(t.current[0][1], std::string(" -0.2000"));
        QCOMPARE(t.current[0][2], std::string("  1.2340"));
        QCOMPARE(t.current[2][2], std::string("  9.0"));
        QCOMPARE(t.current[4][1], std::string(" 91.0"));
        // The status time comes from the receive time passed to Process; status 129 and error 2
        // then show as eight binary digits, 10000001 and 00000010.
        QCOMPARE(t.status[0], std::string("26/03/04  05:06:07"));
        QCOMPARE(t.status[1], std::string("10000001"));
        QCOMPARE(t.status[2], std::string("00000010"));
        // Temperature 1234 reads as hundredths (12.34), pressure 12345 as thousandths (12.345),
        // battery 121 and sound speed 14990 as tenths (12.1, 1499.0), pitch -12 as -1.20 and
        // heading 450 as 45.00.
        QCOMPARE(t.sensors[0], std::string("   12.34"));
        QCOMPARE(t.sensors[1], std::string("  12.345"));
        QCOMPARE(t.sensors[2], std::string("    12.1"));
        QCOMPARE(t.sensors[3], std::string("  1499.0"));
        QCOMPARE(t.sensors[4], std::string(" -1.20"));
        QCOMPARE(t.sensors[6], std::string(" 45.00"));
        QCOMPARE(t.sensors[7], std::string("N/A, N/A"));
        QCOMPARE(t.distance[0], std::string("     0.0"));
        // The view must still render with these texts in place.
        QVERIFY(!view->grab().isNull());
        // Collecting was set by hand, so it is cleared by hand.
        doc.Flags().collecting = false;
    }

    void recordingRules_data()
    {
        QTest::addColumn<bool>("maxSize");
        QTest::addColumn<bool>("newFile");
        QTest::addColumn<bool>("append");
        QTest::addColumn<bool>("limit");
        QTest::addColumn<bool>("dateTime");
        QTest::addColumn<bool>("appendEnabled");
        QTest::addColumn<bool>("marker");
        // maxSize, newFile and append are the inputs; the other columns are the expected enabled
        // states. The limit controls follow maxSize alone, the date-time box is off only for a
        // limit that creates a new file, append is offered only without a limit, and the file
        // marker only when append is ticked and allowed.
        QTest::newRow("nothing ticked") << false << true << false << false << true << true << false;
        QTest::newRow("append") << false << true << true << false << true << true << true;
        QTest::newRow("limit, new file") << true << true << false << true << false << false << false;
        QTest::newRow("limit, stop") << true << false << false << true << true << false << false;
        QTest::newRow("limit with append") << true << false << true << true << true << false << false;
    }

    void recordingRules()
    {
        QFETCH(bool, maxSize);
        QFETCH(bool, newFile);
        QFETCH(bool, append);
        QFETCH(bool, limit);
        QFETCH(bool, dateTime);
        QFETCH(bool, appendEnabled);
        QFETCH(bool, marker);
        DiskRecordingOptions o;
        o.maxSizeEnabled = maxSize;
        o.onMaxSize = newFile ? OnMaxSize::CreateNewFile : OnMaxSize::StopRecording;
        o.append = append;
        const RecordingControlsEnabled e = RecordingControlRules(o);
        QCOMPARE(e.limit, limit);
        QCOMPARE(e.appendDateTime, dateTime);
        QCOMPARE(e.append, appendEnabled);
        QCOMPARE(e.fileMark, marker);

        // The dialog's controls follow the same rules when clicked.
        DiskRecordingOptions start;
        start.onMaxSize = o.onMaxSize;
        CDiskRecordingDlg dlg(start);
        dlg.show();
        // Append is clicked before MaxSize, so in the last row Append is ticked first and then
        // disabled by the limit.
        if (append) QTest::mouseClick(dlg.findChild<QCheckBox*>("Append"), Qt::LeftButton);
        if (maxSize) QTest::mouseClick(dlg.findChild<QCheckBox*>("MaxSize"), Qt::LeftButton);
        QCOMPARE(dlg.findChild<QSpinBox*>("MaxLength")->isEnabled(), limit);
        QCOMPARE(dlg.findChild<QRadioButton*>("StopRecording")->isEnabled(), limit);
        QCOMPARE(dlg.findChild<QCheckBox*>("AutoName")->isEnabled(), dateTime);
        QCOMPARE(dlg.findChild<QCheckBox*>("Append")->isEnabled(), appendEnabled);
        QCOMPARE(dlg.findChild<QCheckBox*>("FileMark")->isEnabled(), marker);
        const DiskRecordingOptions out = dlg.Options();
        // The dialog reports appendDateTime true exactly when its AutoName box is disabled, which
        // is the limit-with-new-file row.
        QCOMPARE(out.appendDateTime, !dateTime);
        // A ticked but disabled Append reports false, as in the limit-with-append row.
        QCOMPARE(out.append, append && appendEnabled);
    }

    // Neither format ticked would record nothing: OK and Start say so, and
    // the dialog stays open with the options as they are.
    void recordingDialogRefusesOptionsWithNeitherFormat()
    {
        DiskRecordingOptions none;
        none.baseName = dir_.filePath(QStringLiteral("nothing")).toStdString();
        none.binaryFormat = false;
        none.asciiFormat = false;
        // Both accept paths are checked, each on a fresh dialog built from the same options.
        for (const char* button : {"ok", "Start"}) {
            CDiskRecordingDlg dlg(none);
            dlg.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dlg));
            // Answers the warning with Ok so that the click returns.
            BoxAnswerer answer(QMessageBox::Ok);
            QPushButton* press = std::string(button) == "Start"
                                     ? dlg.findChild<QPushButton*>(QStringLiteral("Start"))
                                     : dlg.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
            QVERIFY(press != nullptr);
            QTest::mouseClick(press, Qt::LeftButton);
            // Each press shows exactly one message, the NoFormat text.
            QCOMPARE(answer.texts, QStringList{MessageText(RecordingText::NoFormat)});
            QVERIFY(dlg.isVisible());
            // The result stays Rejected, the value of a dialog that was never accepted.
            QCOMPARE(dlg.result(), int(QDialog::Rejected));
            // Ticking a format lets it through.
            QTest::mouseClick(dlg.findChild<QCheckBox*>("BinaryFormat"), Qt::LeftButton);
            QTest::mouseClick(press, Qt::LeftButton);
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
            // The second press shows no further box, so the count stays at one.
            QCOMPARE(answer.texts.size(), 1);
        }
        // Accepting the dialog by itself records nothing, so no file appears under the base name.
        QVERIFY(!QFile::exists(dir_.filePath(QStringLiteral("nothing.kst"))));
    }

    void recordingDialogStartButtonStartsRecording()
    {
        const QString base = dir_.filePath(QStringLiteral("fromdialog"));
        // Scheduled before OnCommand, because the recording dialog runs modally inside that call
        // and only the timer can fill it in.
        QTimer::singleShot(100, this, [base] {
            auto* dlg = qobject_cast<CDiskRecordingDlg*>(QApplication::activeModalWidget());
            QVERIFY(dlg != nullptr);
            auto* edit = dlg->findChild<QLineEdit*>("BaseName");
            edit->clear();
            // The name is typed with the .kst ending, yet the stored diskFile below is the bare
            // base, and the ASCII file appears as base.ksa.
            QTest::keyClicks(edit, base + QStringLiteral(".kst"));
            QTest::mouseClick(dlg->findChild<QCheckBox*>("AsciiFormat"), Qt::LeftButton);
            QTest::mouseClick(dlg->findChild<QPushButton*>("Start"), Qt::LeftButton);
        });
        controller_->OnCommand(c::DiskRecording);
        app::CDeployDoc& doc = controller_->Doc();
        QCOMPARE(QString::fromStdString(doc.Settings().diskFile), base);
        QVERIFY(doc.Flags().diskRecording);
        QVERIFY(QFile::exists(base + QStringLiteral(".ksa")));
        // A fresh recording shows its base name and a size of 0 kB in pane 1.
        QCOMPARE(Pane1(), QStringLiteral("Recording to: %1 [0 kB]").arg(base));
        controller_->Frame().UpdateCommands();
        // With command states refreshed, Start is disabled and Stop enabled while recording.
        QVERIFY(!controller_->Frame().Action(c::StartDiskRecording)->isEnabled());
        QVERIFY(controller_->Frame().Action(c::StopDiskRecording)->isEnabled());
        controller_->OnCommand(c::StopDiskRecording);
        QCOMPARE(Pane1(), QString::fromLatin1(RecordingText::Off));
    }

    // "Start" while a recording runs records at once, to the name just given.
    void recordingDialogStartWhileRecordingSwitchesFiles()
    {
        // Runs the dialog modally through DiskRecording, with a timer typing the base name and
        // pressing Start.
        const auto startFromDialog = [this](const QString& base) {
            QTimer::singleShot(100, this, [base] {
                auto* dlg = qobject_cast<CDiskRecordingDlg*>(QApplication::activeModalWidget());
                QVERIFY(dlg != nullptr);
                auto* edit = dlg->findChild<QLineEdit*>("BaseName");
                edit->clear();
                QTest::keyClicks(edit, base);
                QTest::mouseClick(dlg->findChild<QPushButton*>("Start"), Qt::LeftButton);
            });
            controller_->OnCommand(c::DiskRecording);
        };
        const QString first = dir_.filePath(QStringLiteral("first")), second = dir_.filePath(QStringLiteral("second"));
        startFromDialog(first);
        QCOMPARE(Pane1(), QStringLiteral("Recording to: %1 [0 kB]").arg(first));
        // The second Start comes while the first recording is still running.
        startFromDialog(second);
        app::CDeployDoc& doc = controller_->Doc();
        QVERIFY(doc.Flags().diskRecording);
        // Recording goes on into second.kst with no stop in between.
        QVERIFY(QFile::exists(second + QStringLiteral(".kst")));
        QCOMPARE(Pane1(), QStringLiteral("Recording to: %1 [0 kB]").arg(second));
        controller_->OnCommand(c::StopDiskRecording);
    }

    void replaceQuestionAndLimitStopAgainstTheSimulator()
    {
        app::CDeployDoc& doc = controller_->Doc();
        const std::string base = dir_.filePath(QStringLiteral("limit")).toStdString();
        // An existing 20-byte file under the base name makes starting ask whether to replace it.
        std::ofstream(base + ".kst", std::ios::binary) << "an earlier recording";
        DiskRecordingOptions o;
        o.baseName = base;
        o.maxSizeEnabled = true;
        o.maxLength = 5;
        o.onMaxSize = OnMaxSize::StopRecording;
        // A limit of 5 that stops recording, stored in the document so that StartDiskRecording
        // uses it without showing the dialog.
        doc.StoreRecordingOptions(o);

        {
            // Scoped so this No answerer stops polling before the Yes one below is made; with both
            // alive, the later question could be answered No.
            BoxAnswerer no(QMessageBox::No);
            // No shows the options again; Cancel there leaves the file alone.
            QTimer::singleShot(400, this, [] {
                // Rejects the options dialog that No brings back, once the answerer has closed the
                // question.
                if (auto* dlg = qobject_cast<CDiskRecordingDlg*>(QApplication::activeModalWidget())) dlg->reject();
            });
            controller_->OnCommand(c::StartDiskRecording);
            // Shown with the platform's line break.
            QCOMPARE(no.texts.value(0),
                     QString::fromStdString(base + ".kst" + RecordingText::ReplaceQuestion).replace('\r', '\n'));
        }
        // Nothing was recorded and nothing written: the earlier file keeps its 20 bytes.
        QVERIFY(!doc.Flags().diskRecording);
        QCOMPARE(std::filesystem::file_size(base + ".kst"), std::uintmax_t{20});

        BoxAnswerer yes(QMessageBox::Yes);
        // Data must be flowing before recording starts, so that the limit can be reached.
        controller_->OnCommand(c::StartDataCollection);
        QVERIFY(doc.Flags().collecting);
        controller_->OnCommand(c::StartDiskRecording);
        QVERIFY(doc.Flags().diskRecording);
        // Five samples at the simulator's rate, then the limit stops it.
        QTRY_VERIFY_WITH_TIMEOUT(!doc.Flags().diskRecording, 20000);
        // The limit stop leaves its own text in pane 1, not the plain off text.
        QCOMPARE(Pane1(), QString::fromLatin1(app::text::RecordingLimitStop));
        controller_->Frame().UpdateCommands();
        // After the limit stop, the commands are back in their stopped state.
        QVERIFY(controller_->Frame().Action(c::StartDiskRecording)->isEnabled());
        QVERIFY(!controller_->Frame().Action(c::StopDiskRecording)->isEnabled());
        // The earlier 20-byte content was replaced by records and the file grew well past that
        // size.
        QVERIFY(std::filesystem::file_size(base + ".kst") > 784);
        controller_->OnCommand(c::StopDataCollection);
        QVERIFY(!doc.Flags().collecting);
    }
};

QTEST_MAIN(TabularViewTest)
#include "TabularViewTest.moc"
