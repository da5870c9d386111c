/*
 * Lets a job thread use the user-interface port: each method runs the wrapped call on the
 * user-interface thread through CJobRunner::OnUi and returns what it produced. Results start at a
 * safe or empty value, so an abandoned runner, which skips the call, returns No, Cancel, false or
 * nothing.
 */
#include "app/JobUserInterface.h"

namespace kestra::app {

// Picks the answer that does least: Ok when that is the only button, No for a yes-or-no question,
// Cancel wherever Cancel is offered.
Answer SafeAnswer(Buttons buttons)
{
    switch (buttons) {
    case Buttons::Ok: return Answer::Ok;
    case Buttons::YesNo: return Answer::No;
    case Buttons::OkCancel:
    case Buttons::YesNoCancel: return Answer::Cancel;
    }
    // Reached only with a value outside the listed buttons, which falls back to Cancel.
    return Answer::Cancel;
}

void CJobUserInterface::Message(const std::string& text)
{
    // Capturing by reference holds because OnUi does not return while a started call is still
    // running.
    runner_.OnUi([&] { ui_.Message(text); });
}

Answer CJobUserInterface::Ask(const std::string& text, Buttons buttons, bool topMost)
{
    Answer answer = SafeAnswer(buttons);
    runner_.OnUi([&] { answer = ui_.Ask(text, buttons, topMost); });
    return answer;
}

std::optional<std::string> CJobUserInterface::ChooseOpenFile(const FileRequest& request)
{
    std::optional<std::string> file;
    // An empty optional stands both for no file chosen and for an abandoned runner.
    runner_.OnUi([&] { file = ui_.ChooseOpenFile(request); });
    return file;
}

std::optional<std::string> CJobUserInterface::ChooseSaveFile(const FileRequest& request)
{
    std::optional<std::string> file;
    runner_.OnUi([&] { file = ui_.ChooseSaveFile(request); });
    return file;
}

bool CJobUserInterface::DeploymentDialog(DeploymentDialogData& data)
{
    bool ok = false;
    // The dialog edits data in place on the user-interface thread while this thread waits, so data
    // is read only after OnUi returns.
    runner_.OnUi([&] { ok = ui_.DeploymentDialog(data); });
    return ok;
}

bool CJobUserInterface::ClockDialog(ClockDialogData& data)
{
    bool ok = false;
    runner_.OnUi([&] { ok = ui_.ClockDialog(data); });
    return ok;
}

bool CJobUserInterface::ConfirmDeployment(const std::string& logText)
{
    bool ok = false;
    runner_.OnUi([&] { ok = ui_.ConfirmDeployment(logText); });
    return ok;
}

SheetEnd CJobUserInterface::PlanningSheet(CConfig& working, bool extended)
{
    SheetEnd end = SheetEnd::Cancel;
    // working is edited in place; Cancel is the end reported when the sheet never ran.
    runner_.OnUi([&] { end = ui_.PlanningSheet(working, extended); });
    return end;
}

std::optional<SerialPortDialogData> CJobUserInterface::SerialPortDialog(const SerialPortDialogData& current)
{
    std::optional<SerialPortDialogData> edited;
    runner_.OnUi([&] { edited = ui_.SerialPortDialog(current); });
    return edited;
}

std::optional<RetrievalSettings> CJobUserInterface::RetrievalDialog(CZorvComm& link, const RetrievalSettings& settings)
{
    std::optional<RetrievalSettings> out;
    // While this thread waits in OnUi, exchanges the dialog lends back through the runner run
    // here, on the job's thread.
    runner_.OnUi([&] { out = ui_.RetrievalDialog(link, settings); });
    return out;
}

void CJobUserInterface::TerminalDialog(CZorvComm& link)
{
    runner_.OnUi([&] { ui_.TerminalDialog(link); });
}

void CJobUserInterface::RunCalibrationDialog(CalibrationDialog which, CZorvComm& link)
{
    runner_.OnUi([&] { ui_.RunCalibrationDialog(which, link); });
}

RecordingDialogEnd CJobUserInterface::DiskRecordingDialog(DiskRecordingOptions& options)
{
    RecordingDialogEnd end = RecordingDialogEnd::Cancel;
    runner_.OnUi([&] { end = ui_.DiskRecordingDialog(options); });
    return end;
}

bool CJobUserInterface::OpenWithPlatform(const std::string& path)
{
    bool opened = false;
    runner_.OnUi([&] { opened = ui_.OpenWithPlatform(path); });
    return opened;
}

void CJobUserInterface::SetStatus(StatusPane pane, const std::string& text)
{
    runner_.OnUi([&] { ui_.SetStatus(pane, text); });
}

void CJobUserInterface::SetColoredStatus(const std::string& text)
{
    runner_.OnUi([&] { ui_.SetColoredStatus(text); });
}

void CJobUserInterface::RefreshViews()
{
    runner_.OnUi([this] { ui_.RefreshViews(); });
}

void CJobUserInterface::ShowLowerView(LowerView view)
{
    runner_.OnUi([&] { ui_.ShowLowerView(view); });
}

void CJobUserInterface::WidenFrame(bool enable)
{
    runner_.OnUi([&] { ui_.WidenFrame(enable); });
}

void CJobUserInterface::BeginWaitCursor()
{
    // The wait cursor calls also pass through OnUi, so Begin and End reach the user-interface
    // thread in the order the job makes them.
    runner_.OnUi([this] { ui_.BeginWaitCursor(); });
}

void CJobUserInterface::EndWaitCursor()
{
    runner_.OnUi([this] { ui_.EndWaitCursor(); });
}

} // namespace kestra::app
