#pragma once
// Where the worker body reports: one event per announced record and one per
// stream fault (the link forwards them to the user interface as posted
// events). Implementations return at once and never call back.

#include <cstdint>

namespace kestra {

class IOnlineEvents {
public:
    virtual ~IOnlineEvents() = default;
    virtual void RecordDecoded(std::uint8_t recordId) = 0;
    // StreamError codes (link/LinkEvents.h).
    virtual void StreamFault(int code) = 0;
};

} // namespace kestra
