/*
 * Implements the user-interface port for tests. Every text shown is appended to `shown`, and every
 * dialog request is recorded before its optional hook runs. Questions are answered by one-shot
 * fragment rules, then a default, then No or Cancel, and the file choosers consume scripted
 * answers front first. The progress adapter writes into the same list and answers through the same
 * rules, so link questions consume rules too.
 */
#include "ScriptedUi.h"

namespace kestra::test {

using app::Answer;
using app::Buttons;

ScriptedUi::ScriptedUi() : progress_(*this) {}

void ScriptedUi::AnswerWhen(const std::string& fragment, Answer answer) { rules_.push_back({fragment, answer}); }

Answer ScriptedUi::Decide(const std::string& text, Buttons buttons)
{
    for (Rule& r : rules_) {
        // Rules are tried in the order added and a used rule is skipped: two rules for "Erase"
        // answer the first and the second such question in turn.
        if (!r.used && text.find(r.fragment) != std::string::npos) {
            r.used = true;
            return r.answer;
        }
    }
    if (defaultAnswer_) return *defaultAnswer_;
    // Without a rule or default, OkCancel and YesNoCancel get Cancel and every other button set
    // gets No.
    return buttons == Buttons::OkCancel || buttons == Buttons::YesNoCancel ? Answer::Cancel : Answer::No;
}

void ScriptedUi::Message(const std::string& text) { shown.push_back({Shown::Kind::Message, text}); }

Answer ScriptedUi::Ask(const std::string& text, Buttons buttons, bool topMost)
{
    shown.push_back({Shown::Kind::Question, text});
    if (topMost) topMostQuestions.push_back(text);
    // An Ok-only question is recorded but neither consumes a rule nor uses the default.
    if (buttons == Buttons::Ok) return Answer::Ok;
    return Decide(text, buttons);
}

std::optional<std::string> ScriptedUi::ChooseOpenFile(const app::FileRequest& request)
{
    fileRequests.push_back(request);
    // An empty list means the user cancelled; a scripted nullopt cancels just that turn.
    if (openFiles.empty()) return std::nullopt;
    auto answer = openFiles.front();
    openFiles.erase(openFiles.begin());
    return answer;
}

std::optional<std::string> ScriptedUi::ChooseSaveFile(const app::FileRequest& request)
{
    fileRequests.push_back(request);
    if (saveFiles.empty()) return std::nullopt;
    auto answer = saveFiles.front();
    saveFiles.erase(saveFiles.begin());
    return answer;
}

bool ScriptedUi::DeploymentDialog(app::DeploymentDialogData& data)
{
    // The data is copied before the hook runs, so the record shows what the program passed in, not
    // the hook's edits.
    deploymentDialogs.push_back(data);
    return onDeploymentDialog ? onDeploymentDialog(data) : false;
}

bool ScriptedUi::ClockDialog(app::ClockDialogData& data)
{
    clockDialogs.push_back(data);
    return onClockDialog ? onClockDialog(data) : false;
}

bool ScriptedUi::ConfirmDeployment(const std::string& logText)
{
    confirmations.push_back(logText);
    if (onConfirmDeployment) onConfirmDeployment();
    return confirmDeployment;
}

app::SheetEnd ScriptedUi::PlanningSheet(CConfig& working, bool)
{
    ++planningSheets;
    return onPlanningSheet ? onPlanningSheet(working) : app::SheetEnd::Cancel;
}

std::optional<app::SerialPortDialogData> ScriptedUi::SerialPortDialog(const app::SerialPortDialogData& current)
{
    serialPortDialogs.push_back(current);
    return onSerialPortDialog ? onSerialPortDialog(current) : std::nullopt;
}

std::optional<app::RetrievalSettings> ScriptedUi::RetrievalDialog(CZorvComm& link,
                                                                   const app::RetrievalSettings& settings)
{
    retrievalDialogs.push_back(settings);
    return onRetrievalDialog ? onRetrievalDialog(link, settings) : std::nullopt;
}

void ScriptedUi::TerminalDialog(CZorvComm& link)
{
    ++terminalDialogs;
    if (onTerminalDialog) onTerminalDialog(link);
}

void ScriptedUi::RunCalibrationDialog(app::CalibrationDialog which, CZorvComm& link)
{
    calibrationDialogs.push_back(which);
    if (onCalibrationDialog) onCalibrationDialog(which, link);
}

bool ScriptedUi::OpenWithPlatform(const std::string& path)
{
    openedWithPlatform.push_back(path);
    return openWithPlatformSucceeds;
}

void ScriptedUi::SetStatus(app::StatusPane pane, const std::string& text) { statusHistory[pane].push_back(text); }

void ScriptedUi::SetColoredStatus(const std::string& text) { coloredStatus = text; }

std::string ScriptedUi::Status(app::StatusPane pane) const
{
    const auto it = statusHistory.find(pane);
    // An unseen pane or an empty history gives an empty string.
    return it == statusHistory.end() || it->second.empty() ? std::string() : it->second.back();
}

std::vector<std::string> ScriptedUi::Messages() const
{
    std::vector<std::string> out;
    for (const Shown& s : shown)
        if (s.kind == Shown::Kind::Message || s.kind == Shown::Kind::LinkMessage) out.push_back(s.text);
    return out;
}

std::vector<std::string> ScriptedUi::Questions() const
{
    std::vector<std::string> out;
    for (const Shown& s : shown)
        if (s.kind == Shown::Kind::Question || s.kind == Shown::Kind::LinkQuestion) out.push_back(s.text);
    return out;
}

bool ScriptedUi::WasShown(const std::string& exact) const
{
    // Matches message, question and link texts alike.
    for (const Shown& s : shown)
        if (s.text == exact) return true;
    return false;
}

bool ScriptedUi::WasShownContaining(const std::string& fragment) const
{
    for (const Shown& s : shown)
        if (s.text.find(fragment) != std::string::npos) return true;
    return false;
}

void ScriptedUi::ProgressAdapter::Message(const std::string& text)
{
    ui_.shown.push_back({Shown::Kind::LinkMessage, text});
}

bool ScriptedUi::ProgressAdapter::Ask(const std::string& question)
{
    ui_.shown.push_back({Shown::Kind::LinkQuestion, question});
    // Asked as YesNo, so without a rule or default the answer is No and this returns false.
    return ui_.Decide(question, Buttons::YesNo) == Answer::Yes;
}

} // namespace kestra::test
