#pragma once
// The user-interface thread of the job runner on Qt: calls are queued to the
// event loop of the thread `context` lives on.

#include "app/UiThread.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace kestra::gui {

class CQtUiThread final : public app::IUiThread
{
public:
    explicit CQtUiThread(QObject& context) : context_(context) {}

    bool IsUiThread() const override { return QThread::currentThread() == context_.thread(); }
    void Post(std::function<void()> call) override
    {
        QMetaObject::invokeMethod(&context_, [call = std::move(call)] { call(); }, Qt::QueuedConnection);
    }

private:
    QObject& context_;
};

} // namespace kestra::gui
