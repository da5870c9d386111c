/*
 * Records each link callback as a LinkEvent under mutex_ and wakes waiters through added_. This
 * lets a test thread block in WaitForCount until the link's thread has posted enough events.
 */
#include "LinkEventRecorder.h"

#include <chrono>

namespace kestra::test {

void LinkEventRecorder::Add(LinkEvent e)
{
    {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(e));
    }
    // The notify comes after the lock is released, and waiters recheck the count through their
    // predicate.
    added_.notify_all();
}

void LinkEventRecorder::RecordDecoded(std::uint8_t recordId) { Add({LinkEvent::Kind::Record, recordId, false, {}}); }

void LinkEventRecorder::StreamFault(int code, bool showTime)
{
    // The fault text is looked up with StreamErrorText at the moment the fault is posted.
    Add({LinkEvent::Kind::StreamFault, code, showTime, StreamErrorText(code)});
}

void LinkEventRecorder::TextLine(const std::string& text, int colour)
{
    Add({LinkEvent::Kind::Text, colour, false, text});
}

void LinkEventRecorder::ContactReestablished() { Add({LinkEvent::Kind::Contact, 0, false, {}}); }

std::vector<LinkEvent> LinkEventRecorder::Events() const
{
    std::lock_guard lock(mutex_);
    return events_;
}

bool LinkEventRecorder::WaitForCount(std::size_t count) const
{
    std::unique_lock lock(mutex_);
    // This gives up after ten real seconds and returns false if fewer than count events have
    // arrived. A count that has already been reached returns true at once.
    return added_.wait_for(lock, std::chrono::seconds(10), [&] { return events_.size() >= count; });
}

} // namespace kestra::test
