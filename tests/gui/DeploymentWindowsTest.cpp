// The recorder deployment in the desktop program against the simulated
// instrument: the deployment dialog and the confirmation driven by clicks on
// the real widgets, to "Successful deployment!" with the log written; the
// stop with its clock comparison; Set Clock to a chosen time.

#include "ModalDriver.h"
#include "app/CommandTable.h"
#include "app/DeployDoc.h"
#include "gui/GuiApp.h"
#include "gui/QtSettingsStore.h"
#include "gui/dialogs/ConfirmDlg.h"
#include "gui/dialogs/DataRetrievalDlg.h"
#include "gui/dialogs/DeploymentDlg.h"
#include "gui/dialogs/SetClockDlg.h"
#include "link/ProtocolConstants.h"
#include "support/AppSimInstrument.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTimer>

#include <memory>

using namespace kestra;
using namespace kestra::gui;
namespace c = kestra::app::cmd;
using Driver = kestra::gui::test::CModalDriver;

namespace {

// The battery index that init puts into every test's plan.
constexpr int kLithium = 4;

QMessageBox::StandardButton YesExceptSaving(const QString& text)
{
    // The save question is checked first, so it is answered No even if its text also holds a '?'.
    // No save dialog then interrupts the deployment.
    if (text.contains(QLatin1String("save the deployment"))) return QMessageBox::No;
    // Any other question ending in '?' gets Yes, and plain messages get Ok.
    return text.contains(QLatin1Char('?')) ? QMessageBox::Yes : QMessageBox::Ok;
}

} // namespace

class DeploymentWindowsTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString formerDir_;
    std::unique_ptr<kestra::test::AppSimInstrument> sim_;
    std::unique_ptr<CQtSettingsStore> store_;
    std::unique_ptr<CGuiController> gui_;

    protocol::Mode InstrumentMode()
    {
        // WithEngine runs the callback on the simulator's engine. The callback copies the mode
        // into this local, which is returned afterwards.
        protocol::Mode mode{};
        sim_->WithEngine([&](sim::SimEngine& e) { mode = e.Mode(); });
        return mode;
    }

    // A command to its end: those that talk to the instrument run as jobs.
    void Run(int command)
    {
        // Triggering the action takes the same route as a menu click.
        gui_->Frame().Action(command)->trigger();
        // Commands that talk to the instrument run as jobs, so trigger returns early. The test
        // polls for up to two minutes until the document reports no running command.
        QTRY_VERIFY_WITH_TIMEOUT(!gui_->Doc().CommandRunning(), 120000);
    }

private slots:
    void init()
    {
        QVERIFY(dir_.isValid());
        // The working folder is saved here and restored in cleanup, so each test leaves the
        // process where it found it.
        formerDir_ = QDir::currentPath();
        QDir::setCurrent(dir_.path()); // an unsaved plan logs into the working folder
        sim_ = std::make_unique<kestra::test::AppSimInstrument>();
        store_ = std::make_unique<CQtSettingsStore>(dir_.filePath(QStringLiteral("settings.ini")));
        // The port and baud settings are stored before the controller is built, because the
        // controller receives this store when it is constructed.
        store_->SetText("Settings", "SerialPort", "sim:");
        store_->SetText("Settings", "BaudRate", std::to_string(protocol::kDefaultBaud));
        gui_ = std::make_unique<CGuiController>(*store_, app::CCmdLineInfo{}, 0);
        gui_->Start();
        app::CDeployDoc& doc = gui_->Doc();
        doc.Plan().deploymentName = "GUI01";
        doc.Plan().batteryIndex = kLithium;
        doc.Plan().assumedDuration = 0.1; // fits the simulated recorder
        // The plan is recomputed after its fields change, so its derived values match the new
        // name, battery and duration.
        doc.Plan().Compute();
    }

    void cleanup()
    {
        // Objects are torn down in reverse order. The controller holds a reference to *store_, so
        // it must go first.
        gui_.reset();
        store_.reset();
        sim_.reset();
        QDir::setCurrent(formerDir_);
    }

    void deploymentFromTheMenuToTheLog()
    {
        QString confirmed;
        bool fixedFont = false;
        Driver driver(
            [&](QWidget* w) {
                if (auto* d = qobject_cast<CDeploymentDlg*>(w)) {
                    d->NameEdit()->selectAll();
                    // The name field takes only six characters, so the name becomes "GUI01X". Both
                    // the log file name and its contents confirm this later.
                    QTest::keyClicks(d->NameEdit(), QStringLiteral("GUI01X7")); // the seventh is refused
                    d->CommentEdit()->selectAll();
                    QTest::keyClicks(d->CommentEdit(), QStringLiteral("tank test"));
                    Driver::Click(d->StartAtButton());
                    // Wickmark takes the serial output with it and holds its box.
                    Driver::Click(d->WickmarkBox());
                    // Ticking Wickmark must leave serial output checked and disabled. If not, the
                    // handler returns false and does not handle the dialog.
                    if (!d->SerialOutputBox()->isChecked() || d->SerialOutputBox()->isEnabled()) return false;
                    Driver::Click(d->WickmarkBox());
                    // The log must later read Wickmark OFF and Serial output ON, which is the
                    // state these two clicks leave.
                    Driver::Click(d->SerialOutputBox());
                    auto* box = d->findChild<QDialogButtonBox*>();
                    Driver::Click(box->button(QDialogButtonBox::Ok));
                    return true;
                }
                if (auto* d = qobject_cast<CSetClockDlg*>(w)) {
                    // On this path the clock dialog must offer "&Yes". When a time is chosen by
                    // hand, the accept text is "OK" instead, as setClockToAChosenTime checks.
                    if (d->AcceptButton()->text() != QLatin1String("&Yes")) return false;
                    Driver::Click(d->AcceptButton());
                    return true;
                }
                if (auto* d = qobject_cast<CConfirmDlg*>(w)) {
                    // The dialog's text is kept so it can be compared with the log file written
                    // afterwards.
                    confirmed = d->LogEdit()->toPlainText();
                    fixedFont = QFontInfo(d->LogEdit()->font()).fixedPitch();
                    Driver::Click(d->ConfirmButton());
                    return true;
                }
                return false;
            },
            YesExceptSaving);
        Run(c::StartRecorderDeployment);

        QVERIFY2(driver.unexpected.isEmpty(), qPrintable(driver.unexpected.join(',')));
        QVERIFY(!driver.messages.isEmpty());
        const QString success = driver.messages.last();
        QVERIFY2(success.startsWith(QLatin1String("Successful deployment!")), qPrintable(success));
        QVERIFY(fixedFont);
        QVERIFY(gui_->Doc().DeploymentStarted());
        QCOMPARE(InstrumentMode(), protocol::Mode::Measurement);

        const QString logPath = QDir(dir_.path()).filePath(QStringLiteral("GUI01X.log"));
        // The log is named after the six-character deployment name and lies in the working folder
        // that init set.
        QVERIFY2(success.endsWith(QLatin1String("Deployment log file:\nGUI01X.log")), qPrintable(success));
        QFile log(logPath);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString written = QString::fromLatin1(log.readAll());
        // The file uses CRLF line ends. After converting them to LF, it must equal exactly what
        // the confirmation dialog showed.
        QCOMPARE(QString(written).replace(QLatin1String("\r\n"), QLatin1String("\n")), confirmed);
        QVERIFY(written.contains(QLatin1String("Deployment   : GUI01X\r\n")));
        QVERIFY(written.contains(QLatin1String("tank test\r\n")));
        QVERIFY(written.contains(QLatin1String("Wickmark                  : OFF\r\n")));
        QVERIFY(written.contains(QLatin1String("Serial output             : ON\r\n")));

        // The stop finds it recording, asks on top, stops and compares the clocks.
        driver.Stop();
        Driver stopper(nullptr, [](const QString& text) {
            return text.contains(QLatin1String("Are you sure you want to stop?")) ? QMessageBox::Yes
                                                                                  : QMessageBox::Ok;
        });
        Run(c::StopRecorderDeployment);
        QVERIFY2(stopper.unexpected.isEmpty(), qPrintable(stopper.unexpected.join(',')));
        // Two messages come in order: the "Are you sure" question and the stop result with the
        // clock comparison.
        QCOMPARE(stopper.messages.size(), 2);
        QVERIFY(stopper.messages.last().startsWith(QLatin1String("Deployment stopped!\n\nComputer time: \t")));
        QVERIFY(stopper.messages.last().contains(QLatin1String("\nTime difference: \t")));
        // The stop returns the simulated instrument to command mode.
        QCOMPARE(InstrumentMode(), protocol::Mode::Command);
    }

    // Collect, stop, then set the clock and deploy in one run of the program:
    // the stopped collection's leftover port error must not fail the clock
    // step. While the clock dialog is up, no second command can start, and
    // the questions show the ordinary arrow, not the command's wait cursor.
    void clockIsSetAfterAStoppedCollection()
    {
        Driver stopper(nullptr, [](const QString& text) {
            return text.contains(QLatin1Char('?')) ? QMessageBox::Yes : QMessageBox::Ok;
        });
        Run(c::StartDataCollection);
        QVERIFY(gui_->Doc().Flags().collecting);
        // A short pause lets data flow before the collection is stopped.
        QTest::qWait(300);
        Run(c::StopDataCollection);
        QVERIFY(!gui_->Doc().Flags().collecting);
        QVERIFY(gui_->Doc().Link().LastError() != 0); // what used to fail the clock step
        stopper.Stop();

        bool othersRefused = false, dialogArrow = false;
        Driver clock(
            [&](QWidget* w) {
                auto* d = qobject_cast<CSetClockDlg*>(w);
                if (d == nullptr) return false;
                // While the clock dialog is open, Connect, deployment and Set Clock must all be
                // disabled.
                othersRefused = !gui_->Frame().Action(c::Connect)->isEnabled() &&
                                !gui_->Frame().Action(c::StartRecorderDeployment)->isEnabled() &&
                                !gui_->Frame().Action(c::SetClock)->isEnabled();
                // An accelerator fired now is refused: nothing nests in this command.
                gui_->OnCommand(c::Connect);
                // No override cursor at all also counts as the ordinary arrow.
                dialogArrow = QApplication::overrideCursor() == nullptr ||
                              QApplication::overrideCursor()->shape() == Qt::ArrowCursor;
                Driver::Click(d->AcceptButton());
                return true;
            },
            [](const QString&) { return QMessageBox::Ok; });
        Run(c::SetClock);
        QVERIFY(othersRefused);
        QVERIFY(dialogArrow);
        QVERIFY2(clock.unexpected.isEmpty(), qPrintable(clock.unexpected.join(',')));
        // Exactly one message, the clock result, so the refused Connect added nothing.
        QCOMPARE(clock.messages.size(), 1);
        QVERIFY2(clock.messages[0].startsWith(QLatin1String("Instrument clock set to ")),
                 qPrintable(clock.messages[0]));
        clock.Stop();
        // The action states are refreshed by hand before checking that Connect is enabled again.
        gui_->Frame().UpdateCommands();
        QVERIFY(gui_->Frame().Action(c::Connect)->isEnabled()); // free again

        QStringList cursorsWhileAsked;
        Driver deploy(
            [&](QWidget* w) {
                if (auto* d = qobject_cast<CDeploymentDlg*>(w)) {
                    Driver::Click(d->StartNowButton());
                    Driver::Click(d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok));
                    return true;
                }
                if (auto* d = qobject_cast<CSetClockDlg*>(w)) {
                    Driver::Click(d->AcceptButton());
                    return true;
                }
                if (auto* d = qobject_cast<CConfirmDlg*>(w)) {
                    const QCursor* shown = QApplication::overrideCursor();
                    // Records the cursor shown at each confirmation. The test expects exactly one
                    // confirmation, shown with the arrow.
                    cursorsWhileAsked << (shown == nullptr || shown->shape() == Qt::ArrowCursor ? QStringLiteral("arrow")
                                                                                         : QStringLiteral("wait"));
                    Driver::Click(d->ConfirmButton());
                    return true;
                }
                return false;
            },
            YesExceptSaving);
        Run(c::StartRecorderDeployment);
        QVERIFY2(deploy.unexpected.isEmpty(), qPrintable(deploy.unexpected.join(',')));
        // Even after the stopped collection, deployment must not warn that the clock is unset. The
        // clock must also be set exactly once.
        QVERIFY2(!deploy.messages.contains(QStringLiteral("Warning\nInstrument clock not set!")),
                 qPrintable(deploy.messages.join('|')));
        QVERIFY(deploy.messages.filter(QStringLiteral("Instrument clock set to ")).size() == 1);
        QVERIFY2(deploy.messages.last().startsWith(QLatin1String("Successful deployment!")),
                 qPrintable(deploy.messages.last()));
        QCOMPARE(cursorsWhileAsked, QStringList{QStringLiteral("arrow")});
        QVERIFY(gui_->Doc().DeploymentStarted());
    }

    void cancelledConfirmationSaysSo()
    {
        Driver driver(
            [&](QWidget* w) {
                if (auto* d = qobject_cast<CConfirmDlg*>(w)) {
                    // Cancel is clicked on the confirmation. Earlier dialogs are accepted with
                    // Return below, so the deployment reaches this point.
                    Driver::Click(d->CancelButton());
                    return true;
                }
                // Any dialog that is not a message box takes its default button. Message boxes go
                // to YesExceptSaving instead.
                if (auto* d = qobject_cast<QDialog*>(w); d && !qobject_cast<QMessageBox*>(w)) {
                    QTest::keyClick(w, Qt::Key_Return); // the defaults of the other dialogs
                    return true;
                }
                return false;
            },
            YesExceptSaving);
        Run(c::StartRecorderDeployment);
        QVERIFY(!gui_->Doc().DeploymentStarted());
        QVERIFY(!driver.messages.isEmpty());
        QVERIFY2(driver.messages.last().startsWith(QLatin1String("Deployment not started.")),
                 qPrintable(driver.messages.last()));
        // A cancelled confirmation leaves the instrument in command mode.
        QCOMPARE(InstrumentMode(), protocol::Mode::Command);
    }

    void setClockToAChosenTime()
    {
        bool pickersFollowTheBox = false;
        QString acceptText;
        Qt::CursorShape frameCursor = Qt::ArrowCursor;
        Driver driver(
            [&](QWidget* w) {
                auto* d = qobject_cast<CSetClockDlg*>(w);
                if (d == nullptr) return false;
                frameCursor = gui_->Frame().cursor().shape();
                // While "PC time" is checked, the date and time pickers must be disabled.
                // Unchecking it must enable both.
                const bool lockedWhileChecked = !d->DateEdit()->isEnabled() && !d->TimeEdit()->isEnabled();
                Driver::Click(d->PcTimeBox());
                pickersFollowTheBox = lockedWhileChecked && d->DateEdit()->isEnabled() && d->TimeEdit()->isEnabled();
                // A leap day. The expected message shows it as "02/29/28 23:59:"
                // (month/day/two-digit year) and leaves the seconds unchecked.
                d->DateEdit()->setDate(QDate(2028, 2, 29));
                d->TimeEdit()->setTime(QTime(23, 59, 0));
                acceptText = d->AcceptButton()->text();
                Driver::Click(d->AcceptButton());
                return true;
            },
            [](const QString&) { return QMessageBox::Ok; });
        Run(c::SetClock);
        QVERIFY(pickersFollowTheBox);
        QCOMPARE(acceptText, QStringLiteral("OK"));
        // The frame shows the busy cursor while the command runs and the arrow once Run has
        // returned.
        QCOMPARE(frameCursor, Qt::BusyCursor); // the window is busy while the command runs
        QCOMPARE(gui_->Frame().cursor().shape(), Qt::ArrowCursor);
        QVERIFY2(driver.unexpected.isEmpty(), qPrintable(driver.unexpected.join(',')));
        QCOMPARE(driver.messages.size(), 1);
        QVERIFY2(driver.messages[0].startsWith(QLatin1String("Instrument clock set to 02/29/28 23:59:")),
                 qPrintable(driver.messages[0]));
    }

    void saveChangesQuestionGuardsAModifiedPlan()
    {
        app::CDeployDoc& doc = gui_->Doc();
        QMessageBox::StandardButton answer = QMessageBox::Cancel;
        // The answer is captured by reference, so changing answer between steps changes what the
        // next question gets.
        Driver driver(nullptr, [&](const QString&) { return answer; });

        doc.SetModifiedFlag();
        Run(c::FileNew); // Cancel keeps the plan
        QCOMPARE(driver.messages, QStringList{QStringLiteral("Save changes to Untitled?")});
        QVERIFY(doc.Modified());
        QCOMPARE(doc.Plan().deploymentName, std::string("GUI01"));

        // Closing with a modified plan asks the same question. Cancel keeps the window visible and
        // adds a second message.
        gui_->Frame().close(); // Cancel keeps the window open
        QVERIFY(gui_->Frame().isVisible());
        QCOMPARE(driver.messages.size(), 2);

        answer = QMessageBox::No; // No drops the changes
        Run(c::FileNew);
        QCOMPARE(driver.messages.size(), 3);
        QVERIFY(!doc.Modified());
        // Answering No drops the changes: the plan is reset and is no longer modified.
        QVERIFY(doc.Plan().deploymentName != "GUI01");

        // A saved plan is in the File menu and opens from there.
        const std::string path = dir_.filePath(QStringLiteral("kept.dep")).toStdString();
        doc.Plan().deploymentName = "KEPT1";
        // Saving clears the modified state, so the following FileNew asks nothing and the message
        // count stays at 3.
        QVERIFY(doc.SaveDocument(path));
        Run(c::FileNew);
        QCOMPARE(driver.messages.size(), 3); // nothing to save: no question
        QAction* recent = gui_->Frame().Action(c::RecentFirst);
        QVERIFY2(recent->text().endsWith(QStringLiteral("kept.dep")), qPrintable(recent->text()));
        // The enabled state is refreshed before it is checked.
        gui_->Frame().UpdateCommands();
        QVERIFY(recent->isEnabled());
        recent->trigger();
        // The plan is checked straight after trigger, without Run's wait, so opening a recent file
        // completes within the trigger call.
        QCOMPARE(doc.Plan().deploymentName, std::string("KEPT1"));
        QCOMPARE(doc.Path().string(), path);
        QVERIFY2(driver.unexpected.isEmpty(), qPrintable(driver.unexpected.join(',')));
    }

    // Every command has its window now: the recorder retrieval is enabled and
    // opens its window on the connected instrument; "Done" hands the
    // choices back to the document.
    void retrievalCommandOpensItsWindow()
    {
        gui_->Frame().UpdateCommands();
        QVERIFY(gui_->HasHandler(c::RecorderDataRetrieval));
        QVERIFY(gui_->Frame().Action(c::RecorderDataRetrieval)->isEnabled());
        for (int id : {c::TerminalEmulator, c::SetPressureOffset, c::CompassCalibration, c::MagnetometerCalibration,
                       c::TemperatureCalibration})
            QVERIFY2(gui_->HasHandler(id), qPrintable(QString::number(id)));
        QVERIFY(gui_->Frame().Action(c::SetClock)->isEnabled());
        QVERIFY(gui_->Frame().Action(c::StartRecorderDeployment)->isEnabled());

        // fileSplit starts at 0, so a later value of 1 can only come from the dialog's split box.
        gui_->Doc().Settings().fileSplit = 0;
        bool opened = false;
        // The poll reads the driver's messages, but the driver does not exist when the lambda is
        // written. The pointer is captured by reference and assigned once the driver is built.
        Driver* self = nullptr;
        Driver driver(
            [&](QWidget* w) {
                auto* d = qobject_cast<kestra::gui::CDataRetrievalDlg*>(w);
                if (d == nullptr) return false;
                opened = true;
                // Once the (empty) recorder has been read: split on, "Done".
                auto* poll = new QTimer(d);
                QObject::connect(poll, &QTimer::timeout, d, [d, poll, &self] {
                    if (d->Busy() || !self->messages.contains(QStringLiteral("No files on recorder!"))) return;
                    // The timer stops before the clicks, so split and Done are clicked only once.
                    poll->stop();
                    Driver::Click(d->SplitBox());
                    Driver::Click(d->DoneButton());
                });
                poll->start(20);
                return true;
            },
            [](const QString&) { return QMessageBox::Ok; });
        self = &driver;
        Run(c::RecorderDataRetrieval);
        QVERIFY(opened);
        // Done must hand the ticked split box back to the document settings as 1.
        QCOMPARE(gui_->Doc().Settings().fileSplit, 1);
        QVERIFY2(driver.unexpected.isEmpty(), qPrintable(driver.unexpected.join(',')));
    }
};

QTEST_MAIN(DeploymentWindowsTest)
#include "DeploymentWindowsTest.moc"
