/*
 * Implements the document's user interface on two streams: messages and questions go to out, and
 * colored status goes to err. Answers come from --yes or from a line of standard input; without a
 * terminal they default to No or Cancel. The dialog methods either fill their data through a
 * callback set by the command or decline.
 */
#include "cli/DeployTerminalUi.h"

#include <iostream>
#include <unistd.h>

namespace kestra::cli {

using app::Answer;
using app::Buttons;

// Whether standard input is a terminal is checked once here, not for each question.
CTerminalUi::CTerminalUi(std::ostream& out, std::ostream& err, bool yes, std::string command)
    : out_(out), err_(err), yes_(yes), command_(std::move(command)), terminal_(isatty(STDIN_FILENO) != 0),
      progress_(*this, err)
{
}

void CTerminalUi::Message(const std::string& text)
{
    messages_.push_back(text);
    out_ << ForTerminal(text) << "\n\n";
    out_.flush();
}

// End of input counts as No. Otherwise only a line starting with y or Y is yes, so "yes" passes
// while an empty line or "n" does not.
bool CTerminalUi::Confirm(const std::string& question)
{
    out_ << ForTerminal(question) << '\n';
    if (yes_) {
        out_ << "(--yes: yes)\n\n";
        return true;
    }
    if (!terminal_) {
        // Without a terminal and without --yes the safe answer is No.
        out_ << "(no terminal: no)\n\n";
        return false;
    }
    out_ << "[y/N] ";
    out_.flush();
    std::string line;
    if (!std::getline(std::cin, line)) return false;
    return !line.empty() && (line[0] == 'y' || line[0] == 'Y');
}

// Every button set maps onto one yes/no Confirm, and Ok only shows the text. A refusal gives
// Cancel for OkCancel and YesNoCancel, so No comes only from the remaining sets.
Answer CTerminalUi::Ask(const std::string& text, Buttons buttons, bool)
{
    if (buttons == Buttons::Ok) {
        Message(text);
        return Answer::Ok;
    }
    const bool yes = Confirm(text);
    if (buttons == Buttons::OkCancel) return yes ? Answer::Ok : Answer::Cancel;
    if (buttons == Buttons::YesNoCancel) return yes ? Answer::Yes : Answer::Cancel;
    return yes ? Answer::Yes : Answer::No;
}

bool CTerminalUi::Pause(const std::string& text)
{
    out_ << ForTerminal(text) << '\n';
    if (noPause_) {
        out_ << "(--no-pause: going on)\n\n";
        return true;
    }
    if (!terminal_) {
        out_ << "(no terminal: stopped here; --no-pause goes on without waiting)\n\n";
        return false;
    }
    out_.flush();
    std::string line;
    // Any line, even an empty one, goes on; end of input returns false.
    return static_cast<bool>(std::getline(std::cin, line));
}

std::optional<std::string> CTerminalUi::ChooseOpenFile(const app::FileRequest&) { return std::nullopt; }

// The plan is saved by `kestra plan --save`; the deployment goes on without a copy.
std::optional<std::string> CTerminalUi::ChooseSaveFile(const app::FileRequest&) { return std::nullopt; }

bool CTerminalUi::DeploymentDialog(app::DeploymentDialogData& data)
{
    return deploymentDialog ? deploymentDialog(data) : false;
}

bool CTerminalUi::ClockDialog(app::ClockDialogData& data)
{
    // The computer's time is always chosen, and a dialog that is not a question is accepted
    // without asking.
    data.usePcTime = true;
    if (!data.asQuestion) return true;
    return Confirm("Set the instrument clock to the computer's time?");
}

bool CTerminalUi::ConfirmDeployment(const std::string& logText)
{
    // The log's lines end in CR LF; the terminal wants one line feed.
    std::string lines;
    // Only a CR followed by LF loses the CR, so "a\r\nb" prints as "a\nb", while a lone CR is
    // kept.
    for (std::size_t i = 0; i < logText.size(); ++i) {
        if (logText[i] == '\r' && i + 1 < logText.size() && logText[i + 1] == '\n') continue;
        lines += logText[i];
    }
    out_ << ForTerminal(lines) << '\n';
    return Confirm("Start the deployment?");
}

app::SheetEnd CTerminalUi::PlanningSheet(CConfig&, bool) { return app::SheetEnd::Cancel; }

void CTerminalUi::SetStatus(app::StatusPane, const std::string&) {}

void CTerminalUi::SetColoredStatus(const std::string& text) { err_ << "kestra " << command_ << ": " << text << '\n'; }

} // namespace kestra::cli
