/*
 * Stores each link callback as an Event under a mutex and later replays them, in arrival order, as
 * calls on the document.
 */
#include "app/LinkEventQueue.h"

#include "app/DeployDoc.h"

namespace kestra::app {

void CLinkEventQueue::Push(Event e)
{
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(e));
}

void CLinkEventQueue::RecordDecoded(std::uint8_t recordId) { Push({Event::Kind::Record, recordId, false, {}}); }
void CLinkEventQueue::StreamFault(int code, bool showTime) { Push({Event::Kind::Fault, code, showTime, {}}); }
// A text line keeps its colour in value and always sets flag, which the document receives as the
// second argument of OnTextLine.
void CLinkEventQueue::TextLine(const std::string& text, int colour) { Push({Event::Kind::Text, colour, true, text}); }
void CLinkEventQueue::ContactReestablished() { Push({Event::Kind::Contact, 0, false, {}}); }
void CLinkEventQueue::PortLost(const std::string& text) { Push({Event::Kind::PortLost, 0, false, text}); }

std::size_t CLinkEventQueue::DrainInto(CDeployDoc& doc)
{
    std::deque<Event> taken;
    {
        std::lock_guard lock(mutex_);
        // The queue is swapped out under the lock, so the document runs without the mutex held and
        // events pushed during the drain wait for the next one.
        taken.swap(events_);
    }
    for (const Event& e : taken) {
        switch (e.kind) {
        case Event::Kind::Record: doc.OnRecord(static_cast<std::uint8_t>(e.value)); break;
        case Event::Kind::Fault: doc.OnStreamFault(e.value, e.flag); break;
        case Event::Kind::Text: doc.OnTextLine(e.text, e.flag); break;
        case Event::Kind::Contact: doc.OnContactReestablished(); break;
        case Event::Kind::PortLost: doc.OnPortLost(e.text); break;
        }
    }
    return taken.size();
}

} // namespace kestra::app
