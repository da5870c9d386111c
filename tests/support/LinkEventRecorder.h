#pragma once
// An events sink that keeps what the link posted, for tests.

#include "link/LinkEvents.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace kestra::test {

struct LinkEvent {
    enum class Kind { Record, StreamFault, Text, Contact } kind;
    int value = 0;       // record id, fault code or colour
    bool showTime = false;
    std::string text;
};

class LinkEventRecorder final : public ILinkEvents
{
public:
    void RecordDecoded(std::uint8_t recordId) override;
    void StreamFault(int code, bool showTime) override;
    void TextLine(const std::string& text, int colour) override;
    void ContactReestablished() override;

    std::vector<LinkEvent> Events() const;
    // Waits (bounded, real time) until at least `count` events have come.
    bool WaitForCount(std::size_t count) const;

private:
    void Add(LinkEvent e);

    mutable std::mutex mutex_;
    mutable std::condition_variable added_;
    std::vector<LinkEvent> events_;
};

} // namespace kestra::test
