/*
 * Stands in for the program's user interface. It answers questions and file, dialog and
 * confirmation requests from fields the test sets beforehand, and it records what the program
 * showed or asked in public fields the test inspects afterwards. Lists and counters grow in call
 * order, and no method of the class clears them. One progress adapter, built with the object and
 * bound to it, serves every Progress() call and shares the question rules and the shown list.
 */
#pragma once
// A user interface that answers from a script and records every text it was
// shown: messages, questions, status pane texts, dialogs opened.

#include "app/UserInterfacePort.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestra::test {

class ScriptedUi final : public app::IUserInterface
{
public:
    struct Shown {
        // The Link kinds come through the progress adapter, the others through the interface
        // itself.
        enum class Kind { Message, Question, LinkMessage, LinkQuestion } kind;
        std::string text;
    };

    ScriptedUi();

    // Answers the first question containing `fragment` (once each, in order);
    // questions without a rule get the safe answer (No / Cancel).
    void AnswerWhen(const std::string& fragment, app::Answer answer);
    // Every unscripted question is answered `answer`.
    void SetDefaultAnswer(std::optional<app::Answer> answer) { defaultAnswer_ = answer; }

    std::function<bool(app::DeploymentDialogData&)> onDeploymentDialog;
    std::function<bool(app::ClockDialogData&)> onClockDialog;
    // The answer ConfirmDeployment returns after recording the log text.
    bool confirmDeployment = true;
    std::function<void()> onConfirmDeployment; // runs before the answer (the start comes next)
    std::function<app::SheetEnd(CConfig&)> onPlanningSheet; // unset: Cancel
    // Counts PlanningSheet calls; the working configuration is not recorded.
    int planningSheets = 0;
    std::vector<std::optional<std::string>> openFiles; // answers of ChooseOpenFile, in order
    std::vector<std::optional<std::string>> saveFiles; // answers of ChooseSaveFile, in order
    // Read by the progress adapter on every TakeCancelPress, so it stays pressed until the test
    // resets it.
    bool pressCancelInProgress = false;
    // The service dialogs; unset answers are Cancel (and nothing done).
    std::function<std::optional<app::SerialPortDialogData>(const app::SerialPortDialogData&)> onSerialPortDialog;
    std::function<std::optional<app::RetrievalSettings>(CZorvComm&, const app::RetrievalSettings&)> onRetrievalDialog;
    std::function<void(CZorvComm&)> onTerminalDialog;
    std::function<app::RecordingDialogEnd(DiskRecordingOptions&)> onRecordingDialog; // unset: Cancel
    // Counts DiskRecordingDialog calls; the options are not recorded.
    int recordingDialogs = 0;
    std::function<void(app::CalibrationDialog, CZorvComm&)> onCalibrationDialog;
    // What OpenWithPlatform returns after recording the path.
    bool openWithPlatformSucceeds = true;

    // IUserInterface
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
    app::RecordingDialogEnd DiskRecordingDialog(DiskRecordingOptions& options) override
    {
        ++recordingDialogs;
        return onRecordingDialog ? onRecordingDialog(options) : app::RecordingDialogEnd::Cancel;
    }
    void RunCalibrationDialog(app::CalibrationDialog which, CZorvComm& link) override;
    bool OpenWithPlatform(const std::string& path) override;
    void SetStatus(app::StatusPane pane, const std::string& text) override;
    void SetColoredStatus(const std::string& text) override;
    void RefreshViews() override { ++refreshes; }
    void WidenFrame(bool enable) override { widenRequests.push_back(enable); }
    // One entry per WidenFrame call, in order.
    std::vector<bool> widenRequests;
    void BeginWaitCursor() override { ++waitDepth; }
    void EndWaitCursor() override { --waitDepth; }
    IProgressPort& Progress() override { return progress_; }

    // What was shown.
    std::vector<Shown> shown;
    std::vector<std::string> Messages() const;  // message boxes, the link's included
    std::vector<std::string> Questions() const; // questions, the link's included
    bool WasShown(const std::string& exact) const;
    bool WasShownContaining(const std::string& fragment) const;
    // Every text per pane, in order; Status gives the last.
    std::map<app::StatusPane, std::vector<std::string>> statusHistory;
    std::string Status(app::StatusPane pane) const;
    // Only the latest SetColoredStatus text is kept.
    std::string coloredStatus;
    // Filled by both file choosers, open and save alike.
    std::vector<app::FileRequest> fileRequests;
    std::vector<app::DeploymentDialogData> deploymentDialogs;
    std::vector<app::ClockDialogData> clockDialogs;
    std::vector<std::string> confirmations;
    std::vector<app::SerialPortDialogData> serialPortDialogs;
    std::vector<app::RetrievalSettings> retrievalDialogs;
    int terminalDialogs = 0;
    std::vector<app::CalibrationDialog> calibrationDialogs;
    std::vector<std::string> openedWithPlatform;
    int refreshes = 0;
    // Rises on BeginWaitCursor and falls on EndWaitCursor; zero after balanced calls.
    int waitDepth = 0;
    // Texts of questions asked with topMost set; they also appear in `shown`.
    std::vector<std::string> topMostQuestions;

private:
    class ProgressAdapter final : public IProgressPort
    {
    public:
        explicit ProgressAdapter(ScriptedUi& ui) : ui_(ui) {}
        // Show and Close only toggle this flag; the range, step and position calls are ignored.
        bool IsShown() const override { return shown_; }
        void Show() override { shown_ = true; }
        void Close() override { shown_ = false; }
        void SetStatus(const std::string& text) override { status = text; }
        void SetRange(int, int) override {}
        void SetStep(int) override {}
        void SetPos(int) override {}
        void StepIt() override {}
        void Pump() override {}
        bool TakeCancelPress() override { return ui_.pressCancelInProgress; }
        void Message(const std::string& text) override;
        bool Ask(const std::string& question) override;
        // Latest text from the adapter's SetStatus, kept apart from the interface's statusHistory.
        std::string status;

    private:
        // Refers to its owner, which constructs it with *this and holds it as a member.
        ScriptedUi& ui_;
        bool shown_ = false;
    };

    app::Answer Decide(const std::string& text, app::Buttons buttons);

    // A one-shot rule: `used` is set when it answers, and it never matches again.
    struct Rule {
        std::string fragment;
        app::Answer answer;
        bool used = false;
    };
    std::vector<Rule> rules_;
    // Used for unmatched questions when set; unset restores the No or Cancel fallback.
    std::optional<app::Answer> defaultAnswer_;
    ProgressAdapter progress_;
};

} // namespace kestra::test
