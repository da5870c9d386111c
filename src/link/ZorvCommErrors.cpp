/*
 * Builds the user-facing message strings that carry a number: a hex word, a failed operation's
 * name, an unknown mode code, a baud rate or two head frequencies. Every builder formats into a
 * fixed local buffer with snprintf and returns a std::string, so an over-long result is cut short
 * rather than overrunning the buffer.
 */
#include "link/ZorvCommErrors.h"

#include <cstdio>

namespace kestra {

std::string HexWordText(std::int16_t word)
{
    char buf[16];
    // The word is sign-extended before the unsigned cast, so a negative word prints as eight hex
    // digits (-1 gives " (ffffffff)") and a non-negative one as four; both fit the 16-byte buffer.
    std::snprintf(buf, sizeof buf, " (%4.4x)", static_cast<unsigned>(static_cast<std::int32_t>(word)));
    return buf;
}

// With the default empty reason the result is "Command failed! (operation)". State code passes
// "\r" so that the next text starts on a new line.
std::string CommandFailedText(std::string_view operation, std::string_view reason)
{
    std::string text(CommText::CommandFailed);
    text += " (";
    text += operation;
    text += ')';
    text += reason;
    return text;
}

std::string UnknownStateText(std::uint16_t code)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "\rUnknown state (%4.4x).", static_cast<unsigned>(code));
    return buf;
}

namespace {

// The format must contain exactly one %d and nothing else that reads an argument. Results longer
// than 95 characters are truncated.
std::string WithRate(const char* format, std::int32_t baud)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, format, static_cast<int>(baud));
    return buf;
}

} // namespace

std::string ConnectingAtText(std::int32_t baud) { return WithRate("Connecting at %d bps.", baud); }

std::string SearchingText(std::int32_t baud) { return WithRate("Searching (%d bps)", baud); }

std::string FoundInstrumentText(std::int32_t baud, bool lineBreak)
{
    // "(HB)" tells the user the instrument answers only the line (hardware) break.
    return WithRate("Found instrument (%d bps)", baud) + (lineBreak ? " (HB) ..." : " ...");
}

std::string ReadingConfigurationText(std::int32_t baud)
{
    return WithRate("Reading system configuration (%d bps)\rPlease wait...", baud);
}

std::string HeadFrequencyMismatchText(int headKHz, int planKHz)
{
    char buf[200];
    std::snprintf(buf, sizeof buf,
                  "The instrument head frequency is %d kHz\rbut the configuration is specified for\ra %d kHz "
                  "instrument.\r\rPlease check your configuration parameters.",
                  headKHz, planKHz);
    return buf;
}

} // namespace kestra
