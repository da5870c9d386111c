/*
 * Walks the main window through a fixed script of menus, dialogs, a data viewer, the terminal, a
 * deployment, calibrations, live collection and the graph pages. It saves one numbered PNG per
 * scene into a folder and then quits. `StartScreenshotTour` only queues the steps into a `CTour`,
 * then calls `Run`. `Next` runs the steps one by one, with a settle delay before each step and
 * another before the step after it. Steps that spin a nested event loop (modal dialogs,
 * `QEventLoop`) hold back the rest of the queue until they return. Steps pass windows and values
 * to later steps through shared `QPointer`s and ints. A watchdog ends the program with status 1 if
 * the whole tour exceeds its limit.
 */
#include "gui/ScreenshotTour.h"

#include "app/CommandTable.h"
#include "app/DeployDoc.h"
#include "gui/AboutDlg.h"
#include "gui/CommDlg.h"
#include "gui/FilterDlg.h"
#include "gui/GuiApp.h"
#include "gui/MainFrame.h"
#include "gui/MenuLayout.h"
#include "gui/QtUserInterface.h"
#include "gui/StartWithRecorderDlg.h"
#include "gui/dialogs/SetupPsh.h"
#include "gui/dialogs/AnalogInputsDlg.h"
#include "gui/dialogs/ConversionDlg.h"
#include "gui/dialogs/TermDlg.h"
#include "gui/charts/ChartDialogs.h"
#include "gui/views/GraphDlg.h"
#include "gui/views/GraphTabbedView.h"
#include "gui/views/ViewTexts.h"
#include "gui/views/SweepRules.h"
#include "gui/views/ProbeView.h"
#include "gui/dialogs/SetClockDlg.h"
#include "gui/dialogs/MagneticCalibDlg.h"
#include "gui/dialogs/PressureCalibDlg.h"
#include "gui/dialogs/TemperatureCalibDlg.h"
#include "gui/dialogs/DiskRecordingDlg.h"
#include "gui/dialogs/DataRetrievalDlg.h"
#include "gui/ProgressWindow.h"
#include "gui/views/KestraView.h"
#include "gui/views/DataViewerWnd.h"
#include "gui/views/QcPanel.h"
#include "link/SystemPort.h"
#include "link/ZorvComm.h"
#include "sim/SimDataFile.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>

namespace kestra::gui {

namespace {

// Applied twice per step (before it and before its successor), so an empty step `[] {}` is a pause
// of about 0.9 s.
constexpr int kSettleMs = 450;
// 600000 ms is ten minutes; the watchdog started in `Run` uses this limit.
constexpr int kTourLimitMs = 600000; // live collection, zoom, listen-only start and calibrations are part of the tour
// How often `SaveModals` and the retrieval step look for a newly opened modal window.
constexpr int kModalPollMs = 200;
// How long a calibration dialog collects records before it is shot.
constexpr int kCalibrationShotMs = 4000;
// How long a graph page is shown before it is saved, giving it time to draw.
constexpr int kGraphDwellMs = 250;

// The tour is a child of the main frame, so it is deleted with the frame; timers parented to it
// die with it.
class CTour final : public QObject
{
public:
    CTour(CGuiController& controller, const QString& folder) : QObject(&controller.Frame()), c_(controller), dir_(folder)
    {
        QDir().mkpath(dir_);
    }

    // Steps run first-in first-out, in the order they were added.
    void Add(std::function<void()> step) { steps_.push_back(std::move(step)); }
    const QString& Folder() const { return dir_; }

    void Run()
    {
        // The watchdog is parented to the tour, so it cannot fire after the tour is gone; the tour
        // fails with exit status 1 when it fires.
        QTimer::singleShot(kTourLimitMs, this, [] {
            std::fprintf(stderr, "kestra-gui: the screenshot tour took too long\n");
            QApplication::exit(1);
        });
        Next();
    }

    // Once the queue is empty, the tour closes the main frame and quits with status 0.
    void Next()
    {
        if (steps_.empty()) {
            c_.Frame().close();
            QApplication::quit();
            return;
        }
        // The step is moved out before `pop_front` so the callable outlives its queue slot; the
        // timer lambda keeps its own copy.
        auto step = std::move(steps_.front());
        steps_.pop_front();
        QTimer::singleShot(kSettleMs, this, [this, step] {
            step();
            // The follow-up is scheduled only after `step()` returns, so a step that blocks in a
            // nested loop delays everything after it.
            QTimer::singleShot(kSettleMs, this, [this] { Next(); });
        });
    }

    // Saves the screen area that covers the main window and `extra`.
    void Save(const QString& name, const QRect& extra = {})
    {
        // Lets pending paints finish so the grab shows the current state.
        QApplication::processEvents();
        QRect area = c_.Frame().frameGeometry();
        // A default `QRect{}` is invalid, so without `extra` only the frame is grabbed. For
        // example, a frame at (100,100) 800×600 united with a dialog at (850,200) 300×200 gives
        // (100,100) 1050×600.
        if (extra.isValid()) area = area.united(extra);
        QScreen* screen = c_.Frame().screen();
        // Window id 0 grabs from the whole screen, cut down to `area`, so windows that stick out
        // of the frame are included.
        const QPixmap shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        const QString path = QDir(dir_).filePath(name + QStringLiteral(".png"));
        // Each written path is printed on stdout and flushed at once, so a reader sees the files
        // as they appear.
        if (!shot.save(path)) std::fprintf(stderr, "kestra-gui: cannot write %s\n", qPrintable(path));
        else std::printf("%s\n", qPrintable(path));
        std::fflush(stdout);
    }

    // Shows a dialog over the main window, saves it, then closes it.
    void ShowDialog(QDialog* dlg, const QString& name)
    {
        // Closing the dialog deletes it, so callers need not own it.
        dlg->setAttribute(Qt::WA_DeleteOnClose);
        dlg->adjustSize();
        const QRect f = c_.Frame().frameGeometry();
        // Centres the dialog on the frame: a frame centre of (500,400) and a 300×200 dialog give a
        // top-left corner of (350,300).
        dlg->move(f.center() - QPoint(dlg->width() / 2, dlg->height() / 2));
        dlg->show();
        // The guard covers a dialog that is closed and deleted before the delayed shot runs.
        QPointer<QDialog> p(dlg);
        QTimer::singleShot(kSettleMs, this, [this, p, name] {
            if (!p) return;
            Save(name, p->frameGeometry());
            p->close();
        });
    }

    // Runs `command`, saving every modal window it opens and answering it
    // with its default (Yes where it asks, when `answerYes` is set; a file
    // chooser is cancelled).
    void SaveModals(const QString& name, const std::function<void()>& command, bool answerYes = false)
    {
        // `command()` may open modal windows whose `exec` spins a nested loop. This poll timer
        // still fires inside that loop, so it can shoot and answer each modal while `command`
        // blocks.
        auto* poll = new QTimer(this);
        // Shared so that every copy of the poll lambda counts the same modals.
        auto count = std::make_shared<int>(0);
        connect(poll, &QTimer::timeout, this, [this, name, count, answerYes] {
            auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // The property marks a dialog already handled, so later polls during its settle delay
            // do not shoot or answer it twice.
            if (dlg == nullptr || dlg->property("kestraTourSeen").toBool()) return;
            dlg->setProperty("kestraTourSeen", true);
            // The first modal gets `name`, the later ones a suffix: the third seen (count 2) is
            // saved as `name-3`.
            const QString file = *count == 0 ? name : name + QStringLiteral("-%1").arg(*count + 1);
            ++*count;
            QPointer<QDialog> p(dlg);
            QTimer::singleShot(kSettleMs, this, [this, p, file, answerYes] {
                if (!p) return;
                Save(file, p->frameGeometry());
                auto* box = qobject_cast<QMessageBox*>(p.data());
                // Answer order: Yes when asked and present, then the box's default button, then
                // reject a file chooser, else accept.
                if (box != nullptr && answerYes && box->button(QMessageBox::Yes) != nullptr)
                    box->button(QMessageBox::Yes)->click();
                else if (box != nullptr && box->defaultButton() != nullptr) box->defaultButton()->click();
                else if (qobject_cast<QFileDialog*>(p.data()) != nullptr) p->reject();
                else p->accept();
            });
        });
        poll->start(kModalPollMs);
        command();
        // Stopping only after `command` returns covers every modal that the command opened.
        poll->stop();
        poll->deleteLater();
    }

    CGuiController& c_;

private:
    QString dir_;
    std::deque<std::function<void()>> steps_;
};

// Removes mnemonic `&` markers, lower-cases the title and turns spaces into hyphens: "&Data
// Collection" becomes "data-collection".
QString FileNamePart(QString title)
{
    title.remove('&');
    return title.toLower().replace(' ', '-');
}

// A rubber-band drag on a chart's plot, as the user zooms.
void DragOn(QWidget* target, QPoint from, QPoint to)
{
    // Events go straight to `target` through `sendEvent`, so the drag completes synchronously.
    // Positions are in the target's own coordinates, and the global points come from
    // `mapToGlobal`.
    QMouseEvent press(QEvent::MouseButtonPress, from, target->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent move(QEvent::MouseMove, to, target->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, target->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

} // namespace

void StartScreenshotTour(CGuiController& controller, const QString& folder)
{
    // The tour is owned by the frame through its `QObject` parent.
    auto* tour = new CTour(controller, folder);
    CMainFrame& frame = controller.Frame();
    int n = 1;
    // Numbers are handed out while steps are queued, not while they run: the first call gives
    // "01-", the tenth "10-". Past 99 the prefix grows to three digits.
    auto number = [&n] { return QStringLiteral("%1-").arg(n++, 2, 10, QChar('0')); };

    tour->Add([tour, name = number() + "main-window"] { tour->Save(name); });
    // One step per top-level menu: the menu bar opens it, and after a settle delay it is shot
    // together with the popup's geometry and then closed.
    for (QMenu* menu : frame.Popups()) {
        const QString name = number() + "menu-" + FileNamePart(menu->title());
        tour->Add([tour, &frame, menu, name] {
            frame.menuBar()->setActiveAction(menu->menuAction());
            QTimer::singleShot(kSettleMs, tour, [tour, &frame, menu, name] {
                tour->Save(name, menu->geometry());
                menu->hide();
                frame.menuBar()->setActiveAction(nullptr);
            });
        });
    }
    // The colour scheme sub-menu, opened from the View menu.
    tour->Add([tour, &frame, name = number() + "menu-view-color-scheme"] {
        // The step does nothing if the frame has no "View" menu.
        QMenu* view = frame.Popup(QStringLiteral("View"));
        if (view == nullptr) return;
        frame.menuBar()->setActiveAction(view->menuAction());
        QTimer::singleShot(kSettleMs, tour, [tour, &frame, view, name] {
            for (QAction* a : view->actions()) {
                if (a->menu() == nullptr) continue;
                view->setActiveAction(a);
                // Each sub-menu pops up at the top-right corner of its item, in global
                // coordinates; the shot covers both popups.
                a->menu()->popup(view->mapToGlobal(view->actionGeometry(a).topRight()));
                QTimer::singleShot(kSettleMs, tour, [tour, &frame, view, sub = a->menu(), name] {
                    tour->Save(name, view->geometry().united(sub->geometry()));
                    sub->hide();
                    view->hide();
                    frame.menuBar()->setActiveAction(nullptr);
                });
            }
        });
    });

    // The data viewer on a simulator-made recording of ten minutes at 16 Hz,
    // then zoomed to a minute with a stricter correlation threshold.
    auto viewer = std::make_shared<QPointer<views::CDataViewerWnd>>();
    // The recording is written to the temp folder. If it cannot be generated or written, `*viewer`
    // stays null and the later viewer steps do nothing.
    tour->Add([&frame, viewer] {
        sim::DataFileRequest request;
        request.rateHz = 16;
        std::vector<std::uint8_t> bytes;
        std::string error;
        const QString path = QDir::temp().filePath(QStringLiteral("kestra-tour-recording.kst"));
        QFile file(path);
        if (!sim::MakeDataFile(request, bytes, error) || !file.open(QIODevice::WriteOnly)) return;
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        file.close();
        *viewer = new views::CDataViewerWnd(&frame);
        (*viewer)->move(frame.pos());
        (*viewer)->show();
        (*viewer)->OpenFile(path);
    });
    // About 2.7 s for the viewer to load and draw the file.
    for (int wait = 0; wait < 3; ++wait) tour->Add([] {});
    tour->Add([tour, viewer, name = number() + "data-viewer"] {
        if (*viewer) tour->Save(name, (*viewer)->frameGeometry());
    });
    tour->Add([viewer] {
        // A null `Recording()` means the file did not load.
        if (!*viewer || (*viewer)->Recording() == nullptr) return;
        // The spin box is found by its object name; if it is absent, only the span changes.
        if (auto* corr = (*viewer)->QcPanel()->findChild<QDoubleSpinBox*>(QStringLiteral("minCorrelation")))
            corr->setValue(85.0);
        // The span starts 120 s after the first sample and lasts 60 s; with a first time of 0 it
        // shows 120 to 180.
        const double from = (*viewer)->Recording()->time.front() + 120.0;
        (*viewer)->ShowSpan(from, from + 60.0);
    });
    for (int wait = 0; wait < 2; ++wait) tour->Add([] {});
    tour->Add([tour, viewer, name = number() + "data-viewer-zoomed"] {
        if (!*viewer) return;
        tour->Save(name, (*viewer)->frameGeometry());
        (*viewer)->close();
        // Removes the temporary recording made for the viewer.
        QFile::remove(QDir::temp().filePath(QStringLiteral("kestra-tour-recording.kst")));
    });

    tour->Add([tour, &controller, name = number() + "dialog-serial-port"] {
        const app::AppSettings& s = controller.Doc().Settings();
        CommValues v;
        v.port = s.serialPort;
        v.baudRate = static_cast<std::uint32_t>(s.baudRate);
        v.highBaudRate = static_cast<std::uint32_t>(s.highBaudRate);
        // A hard break is shown when the link's break method is 0.
        v.hardBreak = controller.Doc().Link().BreakMethod() == 0;
        v.latency = s.latencyTimer;
        v.timeout = s.commTimeout;
        v.baudSearch = s.baudSearch != 0;
        auto* dlg = new CCommDlg(v, SystemSerialPorts(), UsbAdapterDriverInstalled(),
                                 controller.Doc().CmdLine().extended, &controller.Frame());
        tour->ShowDialog(dlg, name);
    });
    tour->Add([tour, &controller, name = number() + "dialog-filter"] {
        auto* dlg = new CFilterDlg(&controller.Frame());
        dlg->SetTimeConstant(controller.Doc().Settings().timeConst);
        tour->ShowDialog(dlg, name);
    });
    tour->Add([tour, &controller, name = number() + "dialog-analog-inputs"] {
        tour->ShowDialog(new CAnalogInputsDlg(controller.Doc().Settings().analogScaling, &controller.Frame()), name);
    });
    tour->Add([tour, &controller, name = number() + "dialog-data-conversion"] {
        // Two small recordings of the simulated instrument, converted in a folder of their own.
        const QString folder = QDir::temp().filePath(QStringLiteral("kestra-tour-conversion"));
        // Emptying the folder first keeps files from an earlier tour out of the list.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        QStringList files;
        for (const char* base : {"DEMO01", "DEMO02"}) {
            sim::DataFileRequest wanted;
            wanted.minutes = 1;
            wanted.name = base;
            std::vector<std::uint8_t> bytes;
            std::string error;
            // For example `<temp>/kestra-tour-conversion/DEMO01.kst`; a file is listed only if it
            // was both made and written.
            const QString path = folder + QStringLiteral("/") + QString::fromLatin1(base) + QStringLiteral(".kst");
            QFile out(path);
            if (sim::MakeDataFile(wanted, bytes, error) && out.open(QIODevice::WriteOnly)) {
                out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
                files << path;
            }
        }
        ConversionDlgContext context = controller.ConversionContext();
        // Every question the conversion asks gets the answer false.
        context.ask = [](const QString&, bool) { return false; };
        auto* dlg = new CConversionDlg(std::move(context), &controller.Frame());
        dlg->AddFiles(files);
        dlg->InputList()->selectAll();

        // The conversion is started before the dialog is shown, so the shot shows the dialog after
        // the click.
        dlg->ConvertButton()->click();
        tour->ShowDialog(dlg, name);
    });
    tour->Add([tour, &controller, name = number() + "dialog-start-with-recorder"] {
        auto* dlg = new CStartWithRecorderDlg(&controller.Frame());
        dlg->SetValues(QString::fromStdString(controller.Doc().Plan().deploymentName),
                       QString::fromStdString(controller.Doc().Plan().comment));
        tour->ShowDialog(dlg, name);
    });
    // The planning sheet, each page; with the Hardware page as "x" shows it.
    const char* pages[] = {"standard", "advanced", "hardware"};
    // Tab indices 0 to 2 match the `pages` names, so file names end in "standard", "advanced" and
    // "hardware".
    for (int page = 0; page < 3; ++page) {
        tour->Add([tour, &controller, page, name = number() + "sheet-deployment-planning-" + pages[page]] {
            auto* sheet = new CSetupPsh(controller.Doc().Plan(), PlanningSwitches{true, controller.Doc().CmdLine().imu},
                                        &controller.Frame());
            sheet->Tabs()->setCurrentIndex(page);
            tour->ShowDialog(sheet, name);
        });
    }
    tour->Add([tour, &controller, name = number() + "dialog-set-clock"] {
        app::ClockDialogData d;
        // The clock dialog is shown with the PC-time option off.
        d.usePcTime = false;
        tour->ShowDialog(new CSetClockDlg(d, &controller.Frame()), name);
    });
    tour->Add([tour, &controller, name = number() + "dialog-disk-recording"] {
        tour->ShowDialog(new CDiskRecordingDlg(controller.Doc().RecordingOptions(), &controller.Frame()), name);
    });
    tour->Add([tour, &controller, name = number() + "dialog-about"] {
        tour->ShowDialog(new CAboutDlg(&controller.Frame()), name);
    });
    // The terminal on a simulated instrument of its own, after a short exchange.
    auto term = std::make_shared<QPointer<CTermDlg>>();
    tour->Add([&controller, term] {
        // The terminal gets its own simulated link. The `destroyed` handler keeps it alive as long
        // as the dialog and closes it when the dialog goes. If "sim:" fails to open, `*term` stays
        // null and the next two steps skip.
        auto link = std::make_shared<CZorvComm>();
        if (!link->Open("sim:")) return;
        auto* dlg = new CTermDlg(*link, TermDlgHooks{}, &controller.Frame());
        dlg->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(dlg, &QObject::destroyed, [link] { link->Close(); });
        dlg->resize(dlg->sizeHint());
        dlg->move(controller.Frame().frameGeometry().center() - QPoint(dlg->width() / 2, dlg->height() / 2));
        dlg->show();
        dlg->EchoBox()->setChecked(true);
        dlg->CommandEdit()->setText(QStringLiteral("ID"));
        // Echo is turned on and "ID" is sent, so the shot shows an exchange.
        dlg->SendButton()->click();
        *term = dlg;
    });
    tour->Add([term] {
        // The Break button is clicked one step later, after the reply has had time to arrive.
        if (*term) (*term)->BreakButton()->click();
    });
    tour->Add([tour, term, name = number() + "dialog-terminal"] {
        if (!*term) return;
        tour->Save(name, (*term)->frameGeometry());
        (*term)->close();
    });
    tour->Add([tour, &controller, name = number() + "connect"] {
        // Shoots each modal the connect command opens, answering each with its default.
        tour->SaveModals(name, [&controller] { controller.OnCommand(app::cmd::Connect); });
    });
    tour->Add([tour, name = number() + "main-window-after-connect"] { tour->Save(name); });
    // A whole deployment: its dialog, the questions, the clock, the
    // confirmation with the log and the success message.
    tour->Add([tour, &controller, name = number() + "deployment"] {
        CConfig& plan = controller.Doc().Plan();
        // A deployment name is given only when the plan has none.
        if (plan.deploymentName.empty()) plan.deploymentName = "TOUR01";
        plan.comment = "Screenshot tour";
        plan.batteryIndex = 4;       // lithium: no used-battery question
        plan.assumedDuration = 0.1; // fits the simulated recorder
        plan.Compute();
        // The log goes beside the pictures, not into the working folder.
        controller.Doc().SetPath(QDir(tour->Folder()).filePath(QStringLiteral("tour.dep")).toStdString());
        tour->SaveModals(name, [&controller] { controller.OnCommand(app::cmd::StartRecorderDeployment); });
    });
    // And its stop: the simulated instrument keeps the deployment between
    // connections, as one on a cable does.
    tour->Add([tour, &controller, name = number() + "stop-deployment"] {
        // Here `answerYes` is set, so questions asked while stopping are answered Yes.
        tour->SaveModals(name, [&controller] { controller.OnCommand(app::cmd::StopRecorderDeployment); }, true);
    });
    // The recorder retrieval window with the file the deployment left on
    // the recorder, then that file retrieved beside the pictures, with its
    // progress window.
    tour->Add([tour, &controller, name = number() + "dialog-recorder-data-retrieval"] {
        app::CDeployDoc& doc = controller.Doc();
        // Without command mode the whole step is skipped.
        if (!doc.EnterCommandMode(false, false)) return;
        app::RetrievalSettings s;
        s.baudRate = doc.Settings().baudRate;
        s.highBaudRate = doc.Settings().highBaudRate;
        s.portName = doc.Settings().serialPort;
        DataRetrievalHooks hooks;
        const std::string path = QDir(tour->Folder()).filePath(QStringLiteral("tour-retrieved.kst")).toStdString();
        // The hook always returns `path`, so retrieval never opens a file chooser.
        hooks.chooseSaveFile = [path](const app::FileRequest&) -> std::optional<std::string> { return path; };
        auto* dlg = new CDataRetrievalDlg(doc.Link(), s, std::move(hooks), &controller.Frame());
        dlg->setAttribute(Qt::WA_DeleteOnClose);
        dlg->adjustSize();
        dlg->move(controller.Frame().frameGeometry().center() - QPoint(dlg->width() / 2, dlg->height() / 2));
        dlg->show();
        QPointer<CDataRetrievalDlg> p(dlg);
        QEventLoop wait;
        QTimer poll;
        // While waiting, any message box is accepted. The wait ends once the dialog is gone, or it
        // has listed the recorder's files and is no longer busy.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->accept();
            if (!p || (p->Listed() && !p->Busy())) wait.quit();
        });
        poll.start(kModalPollMs);
        wait.exec();
        if (p) {
            tour->Save(name, p->frameGeometry());
            // The progress window once, shot as its bar passes a third (a
            // poll can miss a transfer that the simulated line ends quickly).
            bool shot = false;
            CProgressWindow& w = p->ProgressWindow();
            if (auto* bar = w.findChild<QProgressBar*>()) {
                // The connection's context is `wait`, so it is dropped when the step ends and
                // `wait` is destroyed.
                QObject::connect(bar, &QProgressBar::valueChanged, &wait, [&, bar](int value) {
                    // The shot threshold is a third of the range: 0 to 100 gives 33. A range under
                    // 3 still needs one step, so 0 to 2 gives 1.
                    const int third = bar->minimum() + std::max((bar->maximum() - bar->minimum()) / 3, 1);
                    if (shot || !p || !w.isVisible() || value < third) return;
                    shot = true;
                    tour->Save(name + QStringLiteral("-progress"), w.frameGeometry().united(p->frameGeometry()));
                });
            }
            // The poll is switched from waiting to shooting the end-of-transfer report box, then
            // accepting it.
            QObject::disconnect(&poll, nullptr, nullptr, nullptr);
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    tour->Save(name + QStringLiteral("-report"), box->frameGeometry().united(p->frameGeometry()));
                    box->accept();
                }
            });
            // Checking every 20 ms catches a report box that a short transfer opens soon.
            poll.setInterval(20);
            // The listed file is retrieved only when the recorder listed at least one.
            if (p->List()->topLevelItemCount() > 0) p->RetrieveButton()->click();
            // A short memory dump: long enough for the progress window.
            if (p) {
                // The dump is retrieved with the dump box checked and an amount of 32.
                p->DumpBox()->setChecked(true);
                p->AmountEdit()->setText(QStringLiteral("32"));
                p->RetrieveButton()->click();
            }
            poll.stop();
            if (p) p->close();
        }
        // Runs even when the dialog was gone, so the instrument is always released.
        doc.DisconnectInstrument();
    });
    // The calibration dialogs on the connected link: the compass and the
    // temperature collecting for a few seconds, the others idle.
    auto running = [tour, &controller](QDialog* dlg, QPushButton* start, const QString& name) {
        // Unlike `ShowDialog`, the dialog stays where Qt places it.
        dlg->setAttribute(Qt::WA_DeleteOnClose);
        dlg->adjustSize();
        dlg->show();
        // Collection starts only when command mode is entered; otherwise the idle dialog is shot.
        if (controller.Doc().EnterCommandMode(false, false)) start->click();
        QPointer<QDialog> p(dlg);
        // Records arrive meanwhile; the tour's next step waits for this one.
        QEventLoop wait;
        QTimer::singleShot(kCalibrationShotMs, &wait, &QEventLoop::quit);
        wait.exec();
        if (!p) return;
        tour->Save(name, p->frameGeometry());
        p->close();
        controller.Doc().DisconnectInstrument();
    };
    tour->Add([&controller, running, name = number() + "dialog-compass-calibration"] {
        auto* dlg = new CMagneticCalibDlg(controller.Ui(), controller.Doc().Link(), true, &controller.Frame());
        running(dlg, dlg->StartButton(), name);
    });
    tour->Add([tour, &controller, name = number() + "dialog-magnetometer-calibration"] {
        tour->ShowDialog(new CMagneticCalibDlg(controller.Ui(), controller.Doc().Link(), false, &controller.Frame()),
                         name);
    });
    tour->Add([tour, &controller, name = number() + "dialog-pressure-offset"] {
        tour->ShowDialog(new CPressureCalibDlg(controller.Ui(), controller.Doc().Link(), true, &controller.Frame()),
                         name);
    });
    tour->Add([&controller, running, name = number() + "dialog-temperature-calibration"] {
        auto* dlg = new CTemperatureCalibDlg(controller.Ui(), controller.Doc().Link(), &controller.Frame());
        running(dlg, dlg->StartButton(), name);
    });
    // The tabular view with live data from the instrument, then stopped.
    tour->Add([tour, &controller, name = number() + "collecting"] {
        // Starting collection may open modals; each is shot and answered.
        tour->SaveModals(name, [&controller] { controller.OnCommand(app::cmd::StartDataCollection); });
    });
    // Three empty steps, about 2.7 s.
    tour->Add([] {}); // a few records and one refresh of the view
    tour->Add([] {});
    tour->Add([] {});
    tour->Add([tour, &controller, name = number() + "main-window-tabular-view"] {
        // A redraw tick is forced, when the tabular view exists, so the shot shows the latest
        // records.
        if (CKestraView* view = controller.TabularView()) view->OnRedrawTick();
        tour->Save(name);
    });
    // Stopped for good (Yes to the question), so that closing asks nothing.
    tour->Add([&controller] {
        // This timer lives only while `OnCommand` runs, so it can answer only a modal opened by
        // the stop command.
        QTimer yes;
        QObject::connect(&yes, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                if (QAbstractButton* b = box->button(QMessageBox::Yes)) b->click();
        });
        yes.start(kModalPollMs);
        controller.OnCommand(app::cmd::StopDataCollection);
    });
    // The Blue scheme, then back to the user's own.
    auto scheme = std::make_shared<int>(controller.Doc().Settings().colorScheme);
    tour->Add([&controller, scheme] {
        *scheme = controller.Doc().Settings().colorScheme;
        controller.OnCommand(app::cmd::ColorBlue);
    });
    tour->Add([tour, name = number() + "main-window-blue"] { tour->Save(name); });
    // Relies on the scheme commands being consecutive from `ColorBlue`: scheme 2 restores through
    // `ColorBlue + 2`.
    tour->Add([&controller, scheme] { controller.OnCommand(app::cmd::ColorBlue + *scheme); });

    // The graphs with data: collect from the instrument for a few seconds,
    // with the IMU on (an instrument with one) so that its page has some.
    tour->Add([tour, &controller, name = number() + "start-data-collection"] {
        app::AppSettings& settings = controller.Doc().Settings();
        // Only a port that is exactly "sim:" is switched to the IMU simulator; the link is dropped
        // first so the next start uses the new port.
        if (settings.serialPort == "sim:") {
            controller.Doc().DisconnectInstrument();
            settings.serialPort = "sim:imu";
            settings.baudRate = settings.highBaudRate; // IMU records need the faster line
        }
        CConfig& plan = controller.Doc().Plan();
        plan.imuEnabled = 1;
        plan.imuDataType = 3;
        // Both analog inputs, one fast and one slow, for the analog page
        // (advanced settings: without them the plan keeps both off).
        plan.useAdvanced = 1;
        plan.analogIn1 = static_cast<int>(AnalogInputMode::Fast);
        plan.analogIn2 = static_cast<int>(AnalogInputMode::Slow);
        // The plan is recomputed after its fields change, as in the deployment step.
        plan.Compute();
        tour->SaveModals(name, [&controller] { controller.OnCommand(app::cmd::StartDataCollection); });
    });
    // About 3.6 s of collection before the graph pages are shot.
    for (int wait = 0; wait < 4; ++wait) tour->Add([] {});
    // Every graph page, each shown for a moment so that it has drawn.
    for (int index = 0; index < static_cast<int>(views::GraphPages().size()); ++index) {
        // Each page gets its own number and a name taken from its tab text. A page index beyond
        // the view's tab count is skipped.
        tour->Add([tour, &controller, index, prefix = number() + "graphs-"] {
            auto* graphs = qobject_cast<views::CGraphTabbedView*>(controller.Frame().LowerView());
            if (graphs == nullptr || index >= graphs->count()) return;
            graphs->setCurrentIndex(index);
            QEventLoop dwell;
            QTimer::singleShot(kGraphDwellMs, &dwell, &QEventLoop::quit);
            dwell.exec();
            tour->Save(prefix + FileNamePart(graphs->tabText(index)));
        });
    }
    tour->Add([tour, &controller, name = number() + "dialog-graph-scaling"] {
        views::ScalingData data;
        data.timeSpan = static_cast<unsigned>(controller.Doc().Settings().timeSpan);
        data.minimum = -1.0;
        data.maximum = 1.0;
        tour->ShowDialog(new views::CGraphDlg(data, true, &controller.Frame()), name);
    });
    tour->Add([tour, &controller, name = number() + "dialog-chart-customization"] {
        auto* graphs = qobject_cast<views::CGraphTabbedView*>(controller.Frame().LowerView());
        // Without a graph view, the dialog shows default appearance values.
        const charts::ChartAppearance a = graphs ? graphs->ActivePage()->Chart().Appearance() : charts::ChartAppearance{};
        tour->ShowDialog(new charts::CChartCustomizationDlg(a, &controller.Frame()), name);
    });
    tour->Add([tour, &controller, name = number() + "dialog-chart-export"] {
        tour->ShowDialog(new charts::CChartExportDlg(&controller.Frame()), name);
    });
    // A zoom on the velocity page, then "Undo Zoom": the sweep goes on over
    // the whole span (points right of the zoomed window are drawn).
    tour->Add([&controller] {
        auto* graphs = qobject_cast<views::CGraphTabbedView*>(controller.Frame().LowerView());
        if (graphs == nullptr) return;
        graphs->setCurrentIndex(0);
        // The first `QWidget` child of the chart is taken as the plot to drag on.
        auto* plot = graphs->ActivePage()->Chart().findChild<QWidget*>();
        if (plot == nullptr) return;
        // The drag runs from (w/8, h/4) to (w/3, 3h/4): on an 800×400 plot, from (100,100) to
        // (266,300).
        DragOn(plot, QPoint(plot->width() / 8, plot->height() / 4), QPoint(plot->width() / 3, plot->height() * 3 / 4));
    });
    tour->Add([tour, name = number() + "graphs-zoomed"] { tour->Save(name); });
    tour->Add([&controller] {
        auto* graphs = qobject_cast<views::CGraphTabbedView*>(controller.Frame().LowerView());
        if (graphs == nullptr) return;
        // The context menu is built only to find "Undo Zoom" by its text; `unique_ptr` deletes it
        // after the action is triggered.
        std::unique_ptr<QMenu> menu(graphs->ActivePage()->BuildContextMenu());
        for (QAction* a : menu->actions())
            if (a->text() == QLatin1String(views::text::MenuUndoZoom)) a->trigger();
    });
    for (int wait = 0; wait < 12; ++wait) tour->Add([] {}); // most of a 10 s sweep
    tour->Add([tour, name = number() + "graphs-after-undo-zoom"] { tour->Save(name); });
    // Listen-only: the program lets go of the line while the instrument goes
    // on measuring, then listens to it without commanding it.
    tour->Add([&controller] {
        app::CDeployDoc& doc = controller.Doc();
        // The instrument is released and the collecting flag cleared before listen-only is set, so
        // the start command takes the listen-only path.
        doc.DisconnectInstrument();
        doc.Flags().collecting = false;
        doc.Flags().listenOnly = true;
        controller.OnCommand(app::cmd::StartDataCollection);
    });
    for (int wait = 0; wait < 12; ++wait) tour->Add([] {});
    tour->Add([tour, name = number() + "graphs-listen-only"] { tour->Save(name); });
    tour->Add([&controller] {
        // `listenOnly` is cleared after stopping, so later commands talk to the instrument again.
        controller.OnCommand(app::cmd::StopDataCollection);
        controller.Doc().Flags().listenOnly = false;
    });

    // The probe check: the temperature pre-measurement takes a few seconds.
    tour->Add([tour, &controller, name = number() + "start-probe-check"] {
        tour->SaveModals(name, [&controller] { controller.OnCommand(app::cmd::StartProbeCheck); });
    });
    // About 2.7 s for the probe check's temperature pre-measurement.
    for (int wait = 0; wait < 3; ++wait) tour->Add([] {});
    tour->Add([tour, name = number() + "probe-check-amplitude"] { tour->Save(name); });
    tour->Add([&controller] {
        // Switches the probe view to its second tab, if that view is showing.
        if (auto* probe = qobject_cast<views::CProbeTabbedView*>(controller.Frame().LowerView())) probe->setCurrentIndex(1);
    });
    tour->Add([tour, name = number() + "probe-check-snr"] { tour->Save(name); });
    tour->Add([tour, &controller, name = number() + "stop-probe-check"] {
        // `answerYes` is set, so the stop's question is answered Yes.
        tour->SaveModals(name, [&controller] { controller.OnCommand(app::cmd::StopDataCollection); }, true);
    });
    // Nothing runs until here; every step above has only been queued.
    tour->Run();
}

} // namespace kestra::gui
