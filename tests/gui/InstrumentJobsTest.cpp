// Instrument commands of the window run as jobs off the GUI thread, against
// the simulated instrument: while one runs the window keeps its events going
// and refuses every other command; Cancel in the progress window ends an
// erase or a firmware load and the instrument answers the next command; and
// whatever a job shows reaches the widgets on the GUI thread only.

#include "ModalDriver.h"
#include "app/CommandTable.h"
#include "app/DeployDoc.h"
#include "app/JobRunner.h"
#include "app/JobUserInterface.h"
#include "gui/GuiApp.h"
#include "gui/ProgressWindow.h"
#include "gui/QtSettingsStore.h"
#include "gui/QtUserInterface.h"
#include "gui/StatusPanes.h"
#include "gui/dialogs/DataRetrievalDlg.h"
#include "gui/dialogs/SetClockDlg.h"
#include "link/ProtocolConstants.h"
#include "planning/Config.h"
#include "support/AppSimInstrument.h"
#include "support/RecorderSimHost.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <memory>
#include <thread>

using namespace kestra;
using namespace kestra::gui;
namespace c = kestra::app::cmd;
using Driver = kestra::gui::test::CModalDriver;

namespace {

constexpr int kJobLimitMs = 120000;

QMessageBox::StandardButton YesOrOk(const QString& text)
{
    return text.contains(QLatin1Char('?')) ? QMessageBox::Yes : QMessageBox::Ok;
}

} // namespace

class InstrumentJobsTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir_;
    std::unique_ptr<kestra::test::AppSimInstrument> sim_;
    std::unique_ptr<CQtSettingsStore> store_;
    std::unique_ptr<CGuiController> gui_;

    CProgressWindow* ProgressWindow() const { return gui_->Frame().findChild<CProgressWindow*>(); }

    void PressCancel()
    {
        CProgressWindow* w = ProgressWindow();
        QVERIFY(w != nullptr);
        Driver::Click(w->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel));
    }

    void WaitForCommandEnd() { QTRY_VERIFY_WITH_TIMEOUT(!gui_->Doc().CommandRunning(), kJobLimitMs); }

    void RunToEnd(int command)
    {
        gui_->Frame().Action(command)->trigger();
        WaitForCommandEnd();
    }

    void Silence(protocol::Command command, bool silent)
    {
        sim_->WithEngine([&](sim::SimEngine& e) { e.SilenceCommand(command, silent); });
    }

private slots:
    void init()
    {
        QVERIFY(dir_.isValid());
        sim_ = std::make_unique<kestra::test::AppSimInstrument>();
        store_ = std::make_unique<CQtSettingsStore>(dir_.filePath(QStringLiteral("settings.ini")));
        store_->SetText("Settings", "SerialPort", "sim:");
        store_->SetText("Settings", "BaudRate", std::to_string(protocol::kDefaultBaud));
        gui_ = std::make_unique<CGuiController>(*store_, app::CCmdLineInfo{}, 0);
        gui_->Start();
    }

    void cleanup()
    {
        gui_.reset();
        store_.reset();
        sim_.reset();
    }

    // An erase the instrument never acknowledges: the job waits on its own
    // thread while the window's timers run, every other command is refused,
    // and Cancel ends it; the next erase then succeeds.
    void eraseRunsAsAJobThatRefusesOthersAndCancels()
    {
        Silence(protocol::cmd::Format, true);
        // Cancel is pressed once the instrument has the erase command (the
        // connection's own exchanges before it have Cancel too).
        auto heard = std::make_shared<std::atomic<bool>>(false);
        sim_->WithEngine([heard](sim::SimEngine& e) {
            e.onEvent = [heard](const std::string& event) {
                if (event == "fault: silent") *heard = true;
            };
        });
        Driver driver(nullptr, YesOrOk);
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
        ticker.start(10);

        gui_->Frame().Action(c::EraseRecorder)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(ProgressWindow() != nullptr && ProgressWindow()->isVisible(), 20000);
        QVERIFY(gui_->Jobs().Running());
        QVERIFY(gui_->Doc().CommandRunning());

        // The window goes on while the link waits.
        const int before = ticks;
        QTRY_VERIFY(ticks > before + 5);

        // Menus, toolbar and accelerators show the link's commands disabled ...
        gui_->Frame().UpdateCommands();
        for (int id : {c::Connect, c::LoadFromInstrument, c::SetClock, c::EraseRecorder, c::FirmwareUpgrade,
                       c::SensorHead, c::StartRecorderDeployment, c::RecorderDataRetrieval, c::SetPressureOffset})
            QVERIFY2(!gui_->Frame().Action(id)->isEnabled(), qPrintable(QString::number(id)));
        // ... and a command that comes anyway (an accelerator before the
        // next idle tick) is refused: no window of its own, nothing sent.
        const int opens = sim_->Opens();
        gui_->OnCommand(c::SetClock);
        QVERIFY(!gui_->Jobs().Start([] {}));
        QTest::qWait(100);
        QVERIFY(gui_->Doc().CommandRunning());
        QCOMPARE(sim_->Opens(), opens);
        QVERIFY(QApplication::activeModalWidget() == nullptr);

        QTRY_VERIFY_WITH_TIMEOUT(heard->load(), 20000);
        PressCancel();
        WaitForCommandEnd();
        QVERIFY2(driver.unexpected.isEmpty(), qPrintable(driver.unexpected.join(',')));
        QVERIFY(driver.messages.contains(QStringLiteral("Are you sure you want to Cancel?")));
        QVERIFY2(driver.messages.last().startsWith(QLatin1String("Unable to erase recorder!")),
                 qPrintable(driver.messages.last()));
        QVERIFY(!ProgressWindow()->isVisible());

        // The instrument is still usable.
        Silence(protocol::cmd::Format, false);
        const qsizetype shown = driver.messages.size();
        RunToEnd(c::EraseRecorder);
        QCOMPARE(driver.messages.size(), shown + 2);
        QCOMPARE(driver.messages.last(), QStringLiteral("Recorder erased."));
        gui_->Frame().UpdateCommands();
        QVERIFY(gui_->Frame().Action(c::EraseRecorder)->isEnabled());
    }

    // Cancel in the middle of the image leaves the instrument in its boot
    // loader, where the next load finds it: that load goes through, and the
    // instrument answers in command mode again (the clock is set).
    void cancelledFirmwareLoadLeavesTheInstrumentUsable()
    {
        const QString image = dir_.filePath(QStringLiteral("kestra_341.bin"));
        auto writeImage = [&](std::size_t size) {
            const auto bytes = kestra::test::RecorderPattern(size, 7);
            QFile f(image);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        };
        writeImage(256 * 1024);
        bool cancelled = false;
        Driver driver(
            [&](QWidget* w) {
                if (auto* files = qobject_cast<QFileDialog*>(w)) {
                    files->selectFile(image);
                    QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
                    return true;
                }
                return false;
            },
            YesOrOk);
        QTimer canceller;
        connect(&canceller, &QTimer::timeout, this, [&] {
            CProgressWindow* w = ProgressWindow();
            if (cancelled || w == nullptr || !w->isVisible() || !w->StatusText().startsWith("Transmitting")) return;
            if (w->Position() <= 0) return; // a block or more has gone
            cancelled = true;
            PressCancel();
        });
        canceller.start(10);
        RunToEnd(c::FirmwareUpgrade);
        canceller.stop();
        QVERIFY(cancelled);
        QVERIFY2(driver.unexpected.isEmpty(), qPrintable(driver.unexpected.join(',')));
        QVERIFY(driver.messages.contains(QStringLiteral("Are you sure you want to Cancel?")));
        QVERIFY(ProgressWindow()->StatusText() != QStringLiteral("Successful firmware upgrade!"));
        protocol::Mode mode{};
        sim_->WithEngine([&](sim::SimEngine& e) { mode = e.Mode(); });
        QCOMPARE(mode, protocol::Mode::FirmwareUpgrade);

        writeImage(8192);
        RunToEnd(c::FirmwareUpgrade);
        QVERIFY2(driver.unexpected.isEmpty(), qPrintable(driver.unexpected.join(',')));
        QCOMPARE(ProgressWindow()->StatusText(), QStringLiteral("Successful firmware upgrade!"));
        sim_->WithEngine([&](sim::SimEngine& e) { mode = e.Mode(); });
        QCOMPARE(mode, protocol::Mode::Command);
        driver.Stop();

        QStringList clockMessages;
        Driver clock(
            [&](QWidget* w) {
                auto* d = qobject_cast<CSetClockDlg*>(w);
                if (d == nullptr) return false;
                Driver::Click(d->AcceptButton());
                return true;
            },
            [](const QString&) { return QMessageBox::Ok; });
        RunToEnd(c::SetClock);
        QVERIFY2(clock.unexpected.isEmpty(), qPrintable(clock.unexpected.join(',')));
        QCOMPARE(clock.messages.size(), 1);
        QVERIFY2(clock.messages[0].startsWith(QLatin1String("Instrument clock set to ")), qPrintable(clock.messages[0]));
    }

    // Every hook of the user-interface port called from a job reaches the
    // window on the GUI thread; one called straight from another thread is
    // refused and counted, and touches no widget.
    void everyHookOfAJobRunsOnTheGuiThread()
    {
        // Every window a hook opens is closed as soon as it shows.
        int windows = 0;
        Driver driver(
            [&](QWidget* w) {
                if (qobject_cast<QMessageBox*>(w) != nullptr) return false;
                ++windows;
                // Closed once it is idle (the retrieval reads the recorder first).
                auto* closer = new QTimer(w);
                connect(closer, &QTimer::timeout, w, [w, closer] {
                    auto* retrieval = qobject_cast<CDataRetrievalDlg*>(w);
                    if (retrieval != nullptr && retrieval->Busy()) return;
                    if (QApplication::activeModalWidget() != w) return;
                    closer->stop();
                    QTest::keyClick(w, Qt::Key_Escape);
                });
                closer->start(20);
                return true;
            },
            [](const QString& text) {
                return text.contains(QLatin1Char('?')) ? QMessageBox::No : QMessageBox::Ok;
            });
        const int offThreadBefore = CQtUserInterface::OffThreadCalls();
        app::CJobUserInterface& ui = gui_->JobUi();
        CZorvComm& link = gui_->Doc().Link();
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QByteArray()); // nothing to open a document with
        std::vector<bool> answers;
        bool done = false;
        QVERIFY(gui_->Jobs().Start(
            [&] {
                ui.BeginWaitCursor();
                ui.SetStatus(app::StatusPane::Recording, "from a job");
                ui.SetColoredStatus("coloured from a job");
                ui.SetStatus(app::StatusPane::Link, "link from a job");
                ui.Message("a message");
                answers.push_back(ui.Ask("a question?", app::Buttons::YesNo) == app::Answer::No);
                answers.push_back(!ui.ChooseOpenFile(app::FileRequest{}).has_value());
                answers.push_back(!ui.ChooseSaveFile(app::FileRequest{}).has_value());
                app::DeploymentDialogData deployment;
                answers.push_back(!ui.DeploymentDialog(deployment));
                deployment.nameAndCommentOnly = true;
                answers.push_back(!ui.DeploymentDialog(deployment));
                app::ClockDialogData clockData;
                answers.push_back(!ui.ClockDialog(clockData));
                answers.push_back(!ui.ConfirmDeployment("log"));
                CConfig working;
                answers.push_back(ui.PlanningSheet(working, false) == app::SheetEnd::Cancel);
                answers.push_back(!ui.SerialPortDialog(app::SerialPortDialogData{}).has_value());
                DiskRecordingOptions recording;
                answers.push_back(ui.DiskRecordingDialog(recording) == app::RecordingDialogEnd::Cancel);
                answers.push_back(!ui.RetrievalDialog(link, app::RetrievalSettings{}).has_value());
                ui.TerminalDialog(link);
                ui.RunCalibrationDialog(app::CalibrationDialog::PressureOffset, link);
                answers.push_back(!ui.OpenWithPlatform("/nonexistent/kestra-job-test.txt"));
                ui.ShowLowerView(app::LowerView::ProbeCheck);
                ui.ShowLowerView(app::LowerView::Graphs);
                ui.WidenFrame(false);
                ui.RefreshViews();
                ui.Progress().Show();
                ui.Progress().SetStatus("progress from a job");
                ui.Progress().SetRange(0, 10);
                ui.Progress().SetStep(2);
                ui.Progress().SetPos(3);
                ui.Progress().StepIt();
                answers.push_back(!ui.Progress().TakeCancelPress());
                ui.Progress().Message("progress message");
                answers.push_back(!ui.Progress().Ask("progress question?"));
                answers.push_back(ui.Progress().IsShown());
                ui.Progress().Close();
                ui.EndWaitCursor();
            },
            [&] { done = true; }));
        QTRY_VERIFY_WITH_TIMEOUT(done, kJobLimitMs);
        qputenv("PATH", path);
        QCOMPARE(CQtUserInterface::OffThreadCalls(), offThreadBefore);
        QCOMPARE(int(answers.size()), 15);
        for (std::size_t i = 0; i < answers.size(); ++i) QVERIFY2(answers[i], qPrintable(QString::number(i)));
        // What the job set is on the widgets.
        QCOMPARE(gui_->Frame().Panes().Text(int(app::StatusPane::Link)), QStringLiteral("link from a job"));
        QCOMPARE(ProgressWindow()->StatusText(), QStringLiteral("progress from a job"));
        QCOMPARE(ProgressWindow()->Position(), 5);
        QVERIFY(driver.messages.contains(QStringLiteral("a message")));
        QVERIFY(driver.messages.contains(QStringLiteral("progress message")));
        QVERIFY(windows >= 10);
        QVERIFY2(driver.unexpected.isEmpty(), qPrintable(driver.unexpected.join(',')));

        // Straight from another thread: refused, counted, the pane unchanged.
        std::thread stray([this] { gui_->Ui().SetStatus(app::StatusPane::Link, "stray"); });
        stray.join();
        QCOMPARE(CQtUserInterface::OffThreadCalls(), offThreadBefore + 1);
        QCOMPARE(gui_->Frame().Panes().Text(int(app::StatusPane::Link)), QStringLiteral("link from a job"));
    }
};

QTEST_MAIN(InstrumentJobsTest)
#include "InstrumentJobsTest.moc"
