#pragma once
// The user interface as a job sees it: every call of the port is carried out
// on the user-interface thread and waited for, so a flow written against the
// port runs unchanged on the job runner's thread. On the user-interface thread
// it calls straight through. Once the runner is abandoned nothing is shown and
// every question gets its safe answer (No, Cancel).

#include "app/JobProgress.h"
#include "app/UserInterfacePort.h"

namespace kestra::app {

class CJobUserInterface final : public IUserInterface
{
public:
    CJobUserInterface(CJobRunner& runner, IUserInterface& ui)
        : runner_(runner), ui_(ui), progress_(runner, ui.Progress())
    {
    }

    CJobRunner& Runner() { return runner_; }

    void Message(const std::string& text) override;
    Answer Ask(const std::string& text, Buttons buttons, bool topMost = false) override;
    std::optional<std::string> ChooseOpenFile(const FileRequest& request) override;
    std::optional<std::string> ChooseSaveFile(const FileRequest& request) override;
    bool DeploymentDialog(DeploymentDialogData& data) override;
    bool ClockDialog(ClockDialogData& data) override;
    bool ConfirmDeployment(const std::string& logText) override;
    SheetEnd PlanningSheet(CConfig& working, bool extended) override;
    std::optional<SerialPortDialogData> SerialPortDialog(const SerialPortDialogData& current) override;
    std::optional<RetrievalSettings> RetrievalDialog(CZorvComm& link, const RetrievalSettings& settings) override;
    void TerminalDialog(CZorvComm& link) override;
    void RunCalibrationDialog(CalibrationDialog which, CZorvComm& link) override;
    RecordingDialogEnd DiskRecordingDialog(DiskRecordingOptions& options) override;
    bool OpenWithPlatform(const std::string& path) override;
    void SetStatus(StatusPane pane, const std::string& text) override;
    void SetColoredStatus(const std::string& text) override;
    void RefreshViews() override;
    void ShowLowerView(LowerView view) override;
    void WidenFrame(bool enable) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    IProgressPort& Progress() override { return progress_; }

private:
    CJobRunner& runner_;
    IUserInterface& ui_;
    CJobProgress progress_;
};

// The answer a question gets when nobody can answer it.
Answer SafeAnswer(Buttons buttons);

} // namespace kestra::app
