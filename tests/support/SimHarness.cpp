/*
 * Thin helpers over the simulated engine: every exchange feeds bytes at programBaud, advances
 * simulated time, then drains output at that same baud. Command joins letters and parameters into
 * one send, and EnterCommandMode chains SoftBreak and an "MC" command.
 */
#include "SimHarness.h"

#include <algorithm>

namespace kestra::test {

SimHarness::SimHarness(sim::SimOptions options) : engine(options), programBaud(options.baud) {}

std::vector<std::uint8_t> SimHarness::Exchange(ByteSpan bytes, sim::SimTime wait)
{
    engine.Receive(bytes, programBaud);
    return Collect(wait);
}

std::vector<std::uint8_t> SimHarness::Collect(sim::SimTime wait)
{
    engine.Advance(wait);
    return engine.TakeOutput(programBaud);
}

std::vector<std::uint8_t> SimHarness::Command(std::string_view letters, ByteSpan params, sim::SimTime wait)
{
    std::vector<std::uint8_t> b(letters.begin(), letters.end());
    b.insert(b.end(), params.begin(), params.end());
    return Exchange(b, wait);
}

std::vector<std::uint8_t> SimHarness::SoftBreak()
{
    std::vector<std::uint8_t> filler(protocol::kSoftBreakFillerCount, protocol::kSoftBreakFiller);
    engine.Receive(filler, programBaud);
    // The filler's reply is never collected, so only output after the break code is returned.
    engine.Advance(sim::SimTime{110'000});
    return Exchange(protocol::kSoftBreakCode, sim::SimTime{200'000});
}

void SimHarness::EnterCommandMode()
{
    SoftBreak();
    // The "MC" reply is discarded.
    Command("MC");
}

bool IsAckedReply(const std::vector<std::uint8_t>& reply, std::size_t dataBytes)
{
    // The size test runs first so indexing stays in range; dataBytes 3 needs five bytes, with acks
    // at indices 3 and 4.
    return reply.size() == dataBytes + 2 && reply[dataBytes] == protocol::kAck && reply[dataBytes + 1] == protocol::kAck;
}

bool Contains(const std::vector<std::uint8_t>& bytes, std::string_view text)
{
    // An empty text matches any non-empty buffer, since search returns begin.
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

} // namespace kestra::test
