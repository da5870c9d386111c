/*
 * Implements the core's user-interface port with Qt message boxes, file dialogs, the main window's
 * status panes and the progress window. Every hook first checks OnGuiThread; a call from another
 * thread is refused, logged and counted, and returns a cancel-like result. Some dialogs are built
 * here. The planning sheet, clock, deployment confirmation and serial-port dialogs, and the full
 * deployment dialog, come from installed providers, and a missing provider answers as a cancel. An
 * attached job user interface supplies the runner and the user interface that retrieval and
 * calibration dialogs work against.
 */
#include "gui/QtUserInterface.h"

#include "gui/dialogs/DiskRecordingDlg.h"

#include "app/AppTexts.h"
#include "app/JobUserInterface.h"
#include "gui/MainFrame.h"
#include "gui/ProgressWindow.h"
#include "gui/QtText.h"
#include "gui/StartWithRecorderDlg.h"
#include "gui/StatusPanes.h"
#include "gui/dialogs/TermDlg.h"
#include "gui/dialogs/DataRetrievalDlg.h"
#include "gui/dialogs/MagneticCalibDlg.h"
#include "gui/dialogs/PressureCalibDlg.h"
#include "gui/dialogs/TemperatureCalibDlg.h"

#include <QApplication>
#include <QThread>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

#include <atomic>

namespace kestra::gui {

namespace {

// The count is process-wide and atomic because it is incremented from whichever non-GUI thread
// made the refused call.
std::atomic<int> g_offThreadCalls{0};

QString Title() { return QString::fromLatin1(app::text::ApplicationName); }

// A command's wait cursor is for its waits: a question or dialog it opens
// shows the ordinary arrow while the user answers.
class ArrowWhileAsking
{
public:
    // The arrow is pushed only when an override cursor, such as a command's wait cursor, is
    // active. The destructor pops exactly that one entry, so the outer cursor returns afterwards.
    ArrowWhileAsking() : lifted_(QApplication::overrideCursor() != nullptr)
    {
        if (lifted_) QApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~ArrowWhileAsking()
    {
        if (lifted_) QApplication::restoreOverrideCursor();
    }
    ArrowWhileAsking(const ArrowWhileAsking&) = delete;
    ArrowWhileAsking& operator=(const ArrowWhileAsking&) = delete;

private:
    bool lifted_;
};

QFileDialog::Options DialogOptions(const app::FileRequest& r)
{
    QFileDialog::Options o;
    // When the request does not ask for an overwrite prompt, the save dialog accepts an existing
    // file without asking.
    if (!r.promptOverwrite) o |= QFileDialog::DontConfirmOverwrite;
    return o;
}

} // namespace

CQtUserInterface::CQtUserInterface(CMainFrame& frame)
    : frame_(frame), progress_(std::make_unique<CProgressWindow>(&frame))
{
}

CQtUserInterface::~CQtUserInterface() = default;

void CQtUserInterface::Message(const std::string& text)
{
    // A refused call simply returns without showing anything.
    if (!OnGuiThread("Message")) return;
    const ArrowWhileAsking arrow;
    QMessageBox box(QMessageBox::NoIcon, Title(), MessageText(text), QMessageBox::Ok, &frame_);
    box.setIcon(QMessageBox::Information);
    box.exec();
}

app::Answer CQtUserInterface::Ask(const std::string& text, app::Buttons buttons, bool topMost)
{
    // A refused question is answered with the core's SafeAnswer for these buttons instead of a
    // user choice.
    if (!OnGuiThread("Ask")) return app::SafeAnswer(buttons);
    const ArrowWhileAsking arrow;
    QMessageBox box(&frame_);
    box.setWindowTitle(Title());
    box.setText(MessageText(text));
    if (topMost) box.setWindowFlag(Qt::WindowStaysOnTopHint);
    switch (buttons) {
    case app::Buttons::Ok:
        box.setIcon(QMessageBox::Information);
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        // The Ok box always reports Ok, however it was dismissed.
        return app::Answer::Ok;
    case app::Buttons::YesNo:
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        // Any result other than Yes, including Escape or the close box, counts as No.
        return box.exec() == QMessageBox::Yes ? app::Answer::Yes : app::Answer::No;
    case app::Buttons::YesNoCancel: {
        box.setIcon(QMessageBox::Warning);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Yes);
        const int r = box.exec();
        // Yes and No map directly; every other result, for example Escape, becomes Cancel.
        return r == QMessageBox::Yes ? app::Answer::Yes : r == QMessageBox::No ? app::Answer::No : app::Answer::Cancel;
    }
    case app::Buttons::OkCancel:
        box.setIcon(QMessageBox::Warning);
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        return box.exec() == QMessageBox::Ok ? app::Answer::Ok : app::Answer::Cancel;
    }
    // This is reached only for a button set that none of the cases names.
    return app::Answer::Cancel;
}

std::optional<std::string> CQtUserInterface::ChooseOpenFile(const app::FileRequest& r)
{
    if (!OnGuiThread("ChooseOpenFile")) return std::nullopt;
    const QString name = QFileDialog::getOpenFileName(&frame_, QString::fromStdString(r.title),
                                                      QString::fromStdString(r.defaultName),
                                                      FileDialogFilter(r.filter), nullptr, DialogOptions(r));
    // An empty name means the dialog was cancelled.
    if (name.isEmpty()) return std::nullopt;
    return name.toStdString();
}

std::optional<std::string> CQtUserInterface::ChooseSaveFile(const app::FileRequest& r)
{
    if (!OnGuiThread("ChooseSaveFile")) return std::nullopt;
    QFileDialog dialog(&frame_, QString::fromStdString(r.title), QString::fromStdString(r.defaultName),
                       FileDialogFilter(r.filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOptions(DialogOptions(r));
    // For example, ".bin" is trimmed to "bin". Qt appends it when the typed name has no suffix.
    if (!r.defaultExtension.empty()) {
        QString ext = QString::fromStdString(r.defaultExtension);
        if (ext.startsWith('.')) ext.remove(0, 1);
        dialog.setDefaultSuffix(ext);
    }
    // Rejection, or acceptance with no selected file, gives nullopt; otherwise the first selected
    // file is returned.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first().toStdString();
}

bool CQtUserInterface::DeploymentDialog(app::DeploymentDialogData& data)
{
    if (!OnGuiThread("DeploymentDialog")) return false;
    const ArrowWhileAsking arrow;
    // The full provider dialog is used only when one is installed and more than the name and
    // comment is wanted. Otherwise the name-and-comment dialog runs, and data is changed only when
    // the user accepts.
    if (!data.nameAndCommentOnly && providers_.deployment) return providers_.deployment(data);
    CStartWithRecorderDlg dlg(&frame_);
    dlg.SetValues(QString::fromStdString(data.name), QString::fromStdString(data.comment));
    if (dlg.exec() != QDialog::Accepted) return false;
    data.name = dlg.Name().toStdString();
    data.comment = dlg.Comment().toStdString();
    return true;
}

bool CQtUserInterface::ClockDialog(app::ClockDialogData& data)
{
    if (!OnGuiThread("ClockDialog")) return false;
    const ArrowWhileAsking arrow;
    // Without a provider the dialog counts as cancelled and data stays untouched.
    return providers_.clock ? providers_.clock(data) : false;
}

bool CQtUserInterface::ConfirmDeployment(const std::string& logText)
{
    if (!OnGuiThread("ConfirmDeployment")) return false;
    const ArrowWhileAsking arrow;
    return providers_.confirmDeployment ? providers_.confirmDeployment(logText) : false;
}

app::SheetEnd CQtUserInterface::PlanningSheet(CConfig& working, bool extended)
{
    if (!OnGuiThread("PlanningSheet")) return app::SheetEnd::Cancel;
    // Without a provider the sheet ends as Cancel.
    return providers_.planningSheet ? providers_.planningSheet(working, extended) : app::SheetEnd::Cancel;
}

std::optional<app::SerialPortDialogData> CQtUserInterface::SerialPortDialog(const app::SerialPortDialogData& current)
{
    if (!OnGuiThread("SerialPortDialog")) return std::nullopt;
    return providers_.serialPort ? providers_.serialPort(current) : std::nullopt;
}

std::optional<app::RetrievalSettings> CQtUserInterface::RetrievalDialog(CZorvComm& link,
                                                                       const app::RetrievalSettings& settings)
{
    if (!OnGuiThread("RetrievalDialog")) return std::nullopt;
    DataRetrievalHooks hooks;
    // The hooks call back into this object, so each of their calls passes the same thread check.
    hooks.chooseSaveFile = [this](const app::FileRequest& r) { return ChooseSaveFile(r); };
    hooks.linkStatus = [this](const std::string& text) { SetStatus(app::StatusPane::Link, text); };
    // With no job user interface attached, the dialog gets no runner.
    hooks.runner = jobs_ != nullptr ? &jobs_->Runner() : nullptr;
    CDataRetrievalDlg dlg(link, settings, std::move(hooks), &frame_);
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    return dlg.Settings();
}

void CQtUserInterface::TerminalDialog(CZorvComm& link)
{
    if (!OnGuiThread("TerminalDialog")) return;
    TermDlgHooks hooks;
    hooks.message = [this](const std::string& text) { Message(text); };
    hooks.chooseOpenFile = [this](const app::FileRequest& r) { return ChooseOpenFile(r); };
    hooks.chooseSaveFile = [this](const app::FileRequest& r) { return ChooseSaveFile(r); };
    hooks.connectionStatus = [this](const std::string& text) { SetStatus(app::StatusPane::Connection, text); };
    CTermDlg dlg(link, std::move(hooks), &frame_);
    dlg.exec();
}

void CQtUserInterface::RunCalibrationDialog(app::CalibrationDialog which, CZorvComm& link)
{
    if (!OnGuiThread("RunCalibrationDialog")) return;
    QWidget* parent = &frame_;
    // The flows ask through the job's user interface: their steps may run on the job's thread.
    app::IUserInterface& flowUi = jobs_ != nullptr ? static_cast<app::IUserInterface&>(*jobs_) : *this;
    // A runner is available only when a job user interface is attached.
    app::CJobRunner* runner = jobs_ != nullptr ? &jobs_->Runner() : nullptr;
    switch (which) {
    case app::CalibrationDialog::Compass:
    case app::CalibrationDialog::Magnetometer: {
        CMagneticCalibDlg dlg(flowUi, link, which == app::CalibrationDialog::Compass, parent);
        dlg.exec();
        break;
    }
    case app::CalibrationDialog::PressureOffset: {
        // Only the pressure dialog receives the prod switch and the runner.
        CPressureCalibDlg dlg(flowUi, link, prod_, parent, runner);
        dlg.exec();
        break;
    }
    case app::CalibrationDialog::Temperature: {
        CTemperatureCalibDlg dlg(flowUi, link, parent);
        dlg.exec();
        break;
    }
    }
}

bool CQtUserInterface::OpenWithPlatform(const std::string& path)
{
    if (!OnGuiThread("OpenWithPlatform")) return false;
    // The result is whatever QDesktopServices reports for opening the local path with its
    // associated program.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

void CQtUserInterface::SetStatus(app::StatusPane pane, const std::string& text)
{
    if (!OnGuiThread("SetStatus")) return;
    // The pane enum's value is used directly as the pane index.
    frame_.Panes().SetStatusText(static_cast<int>(pane), QString::fromStdString(text));
}

void CQtUserInterface::SetColoredStatus(const std::string& text)
{
    if (!OnGuiThread("SetColoredStatus")) return;
    // The coloured status is always white text on red.
    frame_.Panes().SetColoredStatusText(QString::fromStdString(text), Qt::white, Qt::red);
}

app::RecordingDialogEnd CQtUserInterface::DiskRecordingDialog(DiskRecordingOptions& options)
{
    if (!OnGuiThread("DiskRecordingDialog")) return app::RecordingDialogEnd::Cancel;
    return CDiskRecordingDlg::Run(options, &frame_);
}

void CQtUserInterface::RefreshViews()
{
    if (!OnGuiThread("RefreshViews")) return;
    // The installed refresh callback runs first, then the frame is repainted; with no callback
    // only the repaint happens.
    if (refresh_) refresh_();
    frame_.update();
}

void CQtUserInterface::ShowLowerView(app::LowerView view)
{
    if (!OnGuiThread("ShowLowerView")) return;
    // Any lower view other than ProbeCheck shows the graph view.
    frame_.ShowLowerView(view == app::LowerView::ProbeCheck ? kLowerProbeView : kLowerGraphView);
}
void CQtUserInterface::WidenFrame(bool enable)
{
    if (OnGuiThread("WidenFrame")) frame_.WidenFrame(enable);
}

void CQtUserInterface::BeginWaitCursor()
{
    if (OnGuiThread("BeginWaitCursor")) frame_.BeginWaitCursor();
}

void CQtUserInterface::EndWaitCursor()
{
    if (OnGuiThread("EndWaitCursor")) frame_.EndWaitCursor();
}

IProgressPort& CQtUserInterface::Progress()
{
    // Handed out once, on the GUI thread: jobs reach the window through
    // their own proxy of it.
    OnGuiThread("Progress");
    // The check's result is ignored here: an off-thread call is logged and counted but still
    // receives the reference.
    return *progress_;
}

int CQtUserInterface::OffThreadCalls() { return g_offThreadCalls; }

bool CQtUserInterface::OnGuiThread(const char* hook) const
{
    // "GUI thread" means the thread the main frame lives on.
    if (QThread::currentThread() == frame_.thread()) return true;
    // A job must come through app::CJobUserInterface; a direct call would
    // touch widgets from another thread, so it is refused and counted.
    ++g_offThreadCalls;
    // Each refusal is logged under the hook's name, so the offending call can be identified.
    qCritical("kestra: %s called off the GUI thread; ignored", hook);
    return false;
}

} // namespace kestra::gui
