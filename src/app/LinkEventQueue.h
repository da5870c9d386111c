#pragma once
// The link's events queued for the thread that runs the document: the worker
// posts and returns at once; the owner drains the queue into the document.

#include "link/LinkEvents.h"

#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace kestra::app {

class CDeployDoc;

class CLinkEventQueue final : public ILinkEvents
{
public:
    void RecordDecoded(std::uint8_t recordId) override;
    void StreamFault(int code, bool showTime) override;
    void TextLine(const std::string& text, int colour) override;
    void ContactReestablished() override;
    void PortLost(const std::string& text) override;

    // Hands every queued event to the document, oldest first; returns how many.
    std::size_t DrainInto(CDeployDoc& doc);

private:
    struct Event {
        enum class Kind { Record, Fault, Text, Contact, PortLost } kind;
        int value = 0;
        bool flag = false;
        std::string text;
    };
    void Push(Event e);

    std::mutex mutex_;
    std::deque<Event> events_;
};

} // namespace kestra::app
