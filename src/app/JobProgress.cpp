/*
 * Forwards each progress call to the wrapped window through CJobRunner::OnUi, waiting until it has
 * run. When the runner is abandoned the call is skipped and the value preset before it is
 * returned.
 */
#include "app/JobProgress.h"

#include "link/ZorvCommErrors.h"

namespace kestra::app {

bool CJobProgress::IsShown() const
{
    bool shown = true; // abandoned: shown as far as the exchange knows, so that it polls Cancel
    runner_.OnUi([&] { shown = window_.IsShown(); });
    return shown;
}

void CJobProgress::Show()
{
    runner_.OnUi([this] { window_.Show(); });
}

void CJobProgress::Close()
{
    runner_.OnUi([this] { window_.Close(); });
}

void CJobProgress::SetStatus(const std::string& text)
{
    runner_.OnUi([&] { window_.SetStatus(text); });
}

void CJobProgress::SetRange(int lower, int upper)
{
    runner_.OnUi([&] { window_.SetRange(lower, upper); });
}

void CJobProgress::SetStep(int step)
{
    runner_.OnUi([&] { window_.SetStep(step); });
}

void CJobProgress::SetPos(int pos)
{
    runner_.OnUi([&] { window_.SetPos(pos); });
}

void CJobProgress::StepIt()
{
    runner_.OnUi([this] { window_.StepIt(); });
}

void CJobProgress::Pump()
{
    // Off the user-interface thread this does nothing; on it, the window pumps its own events.
    if (runner_.OnUiThread()) window_.Pump();
}

bool CJobProgress::TakeCancelPress()
{
    bool pressed = true; // abandoned: nobody is left to wait for
    runner_.OnUi([&] { pressed = window_.TakeCancelPress(); });
    return pressed;
}

void CJobProgress::Message(const std::string& text)
{
    runner_.OnUi([&] { window_.Message(text); });
}

bool CJobProgress::Ask(const std::string& question)
{
    // Abandoned, only the cancel question itself is answered yes, so Cancel stays confirmed; every
    // other question gets no.
    bool yes = question == CommText::CancelQuestion;
    runner_.OnUi([&] { yes = window_.Ask(question); });
    return yes;
}

} // namespace kestra::app
