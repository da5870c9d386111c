#include "gui/dialogs/WorkerProgress.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace kestra::gui {

void CWorkerProgress::OnGui(const std::function<void()>& f) const
{
    if (QThread::currentThread() == context_.thread()) {
        f();
        return;
    }
    QMetaObject::invokeMethod(&context_, f, Qt::BlockingQueuedConnection);
}

bool CWorkerProgress::IsShown() const
{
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
    if (QThread::currentThread() == context_.thread()) window_.Pump();
}

bool CWorkerProgress::TakeCancelPress()
{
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
    bool yes = false;
    OnGui([&] { yes = window_.Ask(question); });
    return yes;
}

} // namespace kestra::gui
