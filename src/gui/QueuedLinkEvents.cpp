/*
 * Hands each link event to the document on the thread of the `context` object. Every handler
 * copies its arguments into a lambda, and `Post` queues that lambda through Qt's event loop. If
 * the context object is already destroyed, `Post` drops the event instead.
 */
#include "gui/QueuedLinkEvents.h"

#include "app/DeployDoc.h"

namespace kestra::gui {

CQueuedLinkEvents::CQueuedLinkEvents(QObject& context, app::CDeployDoc& doc) : context_(&context), doc_(doc) {}

template <typename F> void CQueuedLinkEvents::Post(F&& f)
{
    // `QPointer` turns null once the context is destroyed, so an event that arrives after that is
    // silently lost rather than queued to a dead object.
    QObject* context = context_.data();
    if (context == nullptr) return;
    QMetaObject::invokeMethod(context, std::forward<F>(f), Qt::QueuedConnection);
}

void CQueuedLinkEvents::RecordDecoded(std::uint8_t recordId)
{
    Post([this, recordId] { doc_.OnRecord(recordId); });
}

void CQueuedLinkEvents::StreamFault(int code, bool showTime)
{
    Post([this, code, showTime] { doc_.OnStreamFault(code, showTime); });
}

void CQueuedLinkEvents::TextLine(const std::string& text, int colour)
{
    // The link's second colour marks the lines that carry a time stamp.
    Post([this, text, colour] { doc_.OnTextLine(text, colour != 0); });
}

void CQueuedLinkEvents::PortLost(const std::string& text)
{
    Post([this, text] { doc_.OnPortLost(text); });
}

void CQueuedLinkEvents::ContactReestablished()
{
    Post([this] { doc_.OnContactReestablished(); });
}

} // namespace kestra::gui
