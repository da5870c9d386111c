#pragma once
// The link's events, taken on the worker thread and handed to the document on
// the main thread through Qt's event queue. Nothing here touches a window
// from the worker.

#include "link/LinkEvents.h"

#include <QObject>
#include <QPointer>

namespace kestra::app {
class CDeployDoc;
}

namespace kestra::gui {

class CQueuedLinkEvents final : public ILinkEvents
{
public:
    // `context` lives on the main thread; events arriving after it is gone
    // are dropped.
    CQueuedLinkEvents(QObject& context, app::CDeployDoc& doc);

    void RecordDecoded(std::uint8_t recordId) override;
    void StreamFault(int code, bool showTime) override;
    void TextLine(const std::string& text, int colour) override;
    void ContactReestablished() override;
    void PortLost(const std::string& text) override;

private:
    template <typename F> void Post(F&& f);

    QPointer<QObject> context_;
    app::CDeployDoc& doc_;
};

} // namespace kestra::gui
