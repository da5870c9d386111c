#pragma once
// What the link tells the user interface. The worker thread posts these; an
// implementation must queue them and return at once (the GUI queues them to
// its main thread, the command-line tool to its own queue), never call into
// a window from the worker.

#include <cstdint>
#include <string>

namespace kestra {

// Codes of a fault in the received stream.
namespace StreamError {
inline constexpr int Checksum = 1;
inline constexpr int BufferOverflow = 2;
} // namespace StreamError

inline const char* StreamErrorText(int code)
{
    switch (code) {
    case StreamError::Checksum: return "Checksum error";
    case StreamError::BufferOverflow: return "Data buffer overflow";
    default: return "Unknown error";
    }
}

class ILinkEvents
{
public:
    virtual ~ILinkEvents() = default;

    // A complete record has been decoded; `recordId` is the byte after the sync byte.
    virtual void RecordDecoded(std::uint8_t recordId) = 0;

    // A fault in the received stream (StreamError codes); `showTime` asks the
    // user interface to add the time to the text.
    virtual void StreamFault(int code, bool showTime) = 0;

    // A line of text for the status bar and the communication log; `colour`
    // selects one of two text colours (0 or 1).
    virtual void TextLine(const std::string& text, int colour) = 0;

    // Contact with the instrument came back while connecting.
    virtual void ContactReestablished() = 0;

    // The port went away while the worker read it (an adapter unplugged);
    // the worker has ended. `text` says which port and why.
    virtual void PortLost(const std::string& /*text*/) {}
};

} // namespace kestra
