#pragma once
// The application core's user interface on Qt: message boxes with the core's
// exact texts, questions, file dialogs, the status panes of the main window,
// the progress window and the wait cursor.

#include "app/UserInterfacePort.h"

#include <functional>
#include <memory>

class QWidget;

namespace kestra::app {
class CJobUserInterface;
}

namespace kestra::gui {

class CMainFrame;
class CProgressWindow;

// Dialogs that other parts of the program supply; until one is installed
// the core's request is answered as a Cancel.
struct DialogProviders {
    std::function<bool(app::ClockDialogData&)> clock;
    std::function<bool(const std::string&)> confirmDeployment;
    std::function<app::SheetEnd(CConfig&, bool)> planningSheet;
    // The full deployment dialog (start time and outputs); without it the
    // name-and-comment dialog serves.
    std::function<bool(app::DeploymentDialogData&)> deployment;
    std::function<std::optional<app::SerialPortDialogData>(const app::SerialPortDialogData&)> serialPort;
};

class CQtUserInterface final : public app::IUserInterface
{
public:
    explicit CQtUserInterface(CMainFrame& frame);
    ~CQtUserInterface() override;

    void SetDialogProviders(DialogProviders providers) { providers_ = std::move(providers); }
    void SetRefresh(std::function<void()> refresh) { refresh_ = std::move(refresh); }
    // The program's jobs: dialogs opened by a job run their exchanges on
    // the job's thread and their flows against the job's user interface.
    void SetJobUserInterface(app::CJobUserInterface* jobs) { jobs_ = jobs; }
    // The "prod" switch shows the pressure coefficients.
    void SetProdSwitch(bool on) { prod_ = on; }

    void Message(const std::string& text) override;
    app::Answer Ask(const std::string& text, app::Buttons buttons, bool topMost = false) override;
    std::optional<std::string> ChooseOpenFile(const app::FileRequest& request) override;
    std::optional<std::string> ChooseSaveFile(const app::FileRequest& request) override;
    bool DeploymentDialog(app::DeploymentDialogData& data) override;
    bool ClockDialog(app::ClockDialogData& data) override;
    bool ConfirmDeployment(const std::string& logText) override;
    app::SheetEnd PlanningSheet(CConfig& working, bool extended) override;
    std::optional<app::SerialPortDialogData> SerialPortDialog(const app::SerialPortDialogData& current) override;
    std::optional<app::RetrievalSettings> RetrievalDialog(CZorvComm& link,
                                                          const app::RetrievalSettings& settings) override;
    void TerminalDialog(CZorvComm& link) override;
    void RunCalibrationDialog(app::CalibrationDialog which, CZorvComm& link) override;
    app::RecordingDialogEnd DiskRecordingDialog(DiskRecordingOptions& options) override;
    bool OpenWithPlatform(const std::string& path) override;
    void SetStatus(app::StatusPane pane, const std::string& text) override;
    void SetColoredStatus(const std::string& text) override;
    void RefreshViews() override;
    void ShowLowerView(app::LowerView view) override;
    void WidenFrame(bool enable) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    IProgressPort& Progress() override;

    // Hook calls refused because they came from another thread than the
    // window's (each is also logged).
    static int OffThreadCalls();

private:
    bool OnGuiThread(const char* hook) const;

    CMainFrame& frame_;
    std::unique_ptr<CProgressWindow> progress_;
    DialogProviders providers_;
    std::function<void()> refresh_;
    bool prod_ = false;
    app::CJobUserInterface* jobs_ = nullptr;
};

} // namespace kestra::gui
