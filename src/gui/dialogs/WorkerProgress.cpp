/*
 * Forwards each progress call to the wrapped window on context_'s thread: it runs directly when
 * the caller is already on that thread, and otherwise through a blocking queued call that makes
 * the worker wait until the GUI thread has run it. Results come back through captured locals,
 * which stay valid because the caller waits. Once abandoned_ is set, the window is left alone:
 * IsShown and TakeCancelPress report true, and Ask answers yes only to the cancel question.
 */
#include "gui/dialogs/WorkerProgress.h"

#include "link/ZorvCommErrors.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace kestra::gui {

void CWorkerProgress::OnGui(const std::function<void()>& f) const
{
    if (abandoned_) return;
    if (QThread::currentThread() == context_.thread()) {
        f();
        return;
    }
    // Checked again on the GUI thread: a call already queued when the
    // window was abandoned must not open a question there.
    QMetaObject::invokeMethod(&context_, [this, &f] {
        if (!abandoned_) f();
    }, Qt::BlockingQueuedConnection);
}

bool CWorkerProgress::IsShown() const
{
    // Abandoned: shown as far as the exchange knows, so that it polls Cancel.
    if (abandoned_) return true;
    bool shown = false;
    OnGui([&] { shown = window_.IsShown(); });
    return shown;
}

void CWorkerProgress::Show()
{
    OnGui([this] { window_.Show(); });
}

void CWorkerProgress::Close()
{
    OnGui([this] { window_.Close(); });
}

void CWorkerProgress::SetStatus(const std::string& text)
{
    OnGui([&] { window_.SetStatus(text); });
}

void CWorkerProgress::SetRange(int lower, int upper)
{
    OnGui([&] { window_.SetRange(lower, upper); });
}

void CWorkerProgress::SetStep(int step)
{
    OnGui([&] { window_.SetStep(step); });
}

void CWorkerProgress::SetPos(int pos)
{
    OnGui([&] { window_.SetPos(pos); });
}

void CWorkerProgress::StepIt()
{
    OnGui([this] { window_.StepIt(); });
}

void CWorkerProgress::Pump()
{
    // From a worker thread this does nothing, since the GUI thread runs its own events.
    if (QThread::currentThread() == context_.thread()) window_.Pump();
}

bool CWorkerProgress::TakeCancelPress()
{
    if (abandoned_) return true;
    bool pressed = false;
    OnGui([&] { pressed = window_.TakeCancelPress(); });
    return pressed;
}

void CWorkerProgress::Message(const std::string& text)
{
    OnGui([&] { window_.Message(text); });
}

bool CWorkerProgress::Ask(const std::string& question)
{
    // Abandoned: the cancel question is confirmed, and every other question is answered no.
    if (abandoned_) return question == CommText::CancelQuestion;
    bool yes = false;
    OnGui([&] { yes = window_.Ask(question); });
    return yes;
}

} // namespace kestra::gui
