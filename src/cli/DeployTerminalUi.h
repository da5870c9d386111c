#pragma once
// The document's user interface on a terminal: messages as text lines,
// questions answered by --yes, asked on a terminal, or answered No/Cancel
// without one; the dialogs filled from the command's options.

#include "app/UserInterfacePort.h"
#include "cli/CliLink.h"

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kestra::cli {

class CTerminalUi final : public app::IUserInterface
{
public:
    CTerminalUi(std::ostream& out, std::ostream& err, bool yes, std::string command);

    // What the deployment dialog returns; unset: Cancel.
    std::function<bool(app::DeploymentDialogData&)> deploymentDialog;
    // The calibration run on the terminal; unset: nothing is offered.
    std::function<void(app::CalibrationDialog, CZorvComm&)> calibrationDialog;

    void Message(const std::string& text) override;
    app::Answer Ask(const std::string& text, app::Buttons buttons, bool topMost = false) override;
    // Waits for Enter; with SetNoPause (scripts that turn the instrument by
    // other means) goes on at once; without a terminal it stops.
    bool Pause(const std::string& text);
    void SetNoPause(bool noPause) { noPause_ = noPause; }
    std::optional<std::string> ChooseOpenFile(const app::FileRequest& request) override;
    std::optional<std::string> ChooseSaveFile(const app::FileRequest& request) override;
    bool DeploymentDialog(app::DeploymentDialogData& data) override;
    bool ClockDialog(app::ClockDialogData& data) override;
    bool ConfirmDeployment(const std::string& logText) override;
    app::SheetEnd PlanningSheet(CConfig& working, bool extended) override;
    // The tool has commands of its own for these (recorder, firmware, ...):
    // the document's dialogs are not offered here.
    std::optional<app::SerialPortDialogData> SerialPortDialog(const app::SerialPortDialogData&) override
    {
        return std::nullopt;
    }
    std::optional<app::RetrievalSettings> RetrievalDialog(CZorvComm&, const app::RetrievalSettings&) override
    {
        return std::nullopt;
    }
    void TerminalDialog(CZorvComm&) override {}
    void RunCalibrationDialog(app::CalibrationDialog which, CZorvComm& link) override
    {
        if (calibrationDialog) calibrationDialog(which, link);
    }
    bool OpenWithPlatform(const std::string&) override { return false; }
    void SetStatus(app::StatusPane pane, const std::string& text) override;
    void SetColoredStatus(const std::string& text) override;
    void RefreshViews() override {}
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    IProgressPort& Progress() override { return progress_; }

    const std::vector<std::string>& Messages() const { return messages_; }
    void SetYes(bool yes) { yes_ = yes; }

private:
    // The link's progress lines go to the terminal; its messages and
    // questions take the same road as the document's.
    class LinkProgress final : public IProgressPort
    {
    public:
        LinkProgress(CTerminalUi& ui, std::ostream& err) : ui_(ui), terminal_(err) {}
        bool IsShown() const override { return terminal_.IsShown(); }
        void Show() override { terminal_.Show(); }
        void Close() override { terminal_.Close(); }
        void SetStatus(const std::string& text) override { terminal_.SetStatus(text); }
        void SetRange(int, int) override {}
        void SetStep(int) override {}
        void SetPos(int) override {}
        void StepIt() override {}
        void Pump() override {}
        bool TakeCancelPress() override { return terminal_.TakeCancelPress(); }
        void Message(const std::string& text) override { ui_.Message(text); }
        bool Ask(const std::string& question) override
        {
            return ui_.Ask(question, app::Buttons::YesNo) == app::Answer::Yes;
        }

    private:
        CTerminalUi& ui_;
        CTerminalProgress terminal_;
    };

    bool Confirm(const std::string& question);

    std::ostream& out_;
    std::ostream& err_;
    bool yes_;
    bool noPause_ = false;
    std::string command_;
    bool terminal_;
    std::vector<std::string> messages_;
    LinkProgress progress_;
};

} // namespace kestra::cli
