#pragma once
// Drives the simulated instrument engine by hand: send bytes as the program
// would, let time pass, collect what came back.

#include "sim/SimEngine.h"

#include <string_view>
#include <vector>

namespace kestra::test {

class SimHarness {
public:
    explicit SimHarness(sim::SimOptions options = {});

    // Sends bytes at the program's rate, lets `wait` pass and returns the reply.
    std::vector<std::uint8_t> Exchange(ByteSpan bytes, sim::SimTime wait = sim::SimTime{50'000});
    std::vector<std::uint8_t> Command(std::string_view letters, ByteSpan params = {},
                                      sim::SimTime wait = sim::SimTime{50'000});
    std::vector<std::uint8_t> SoftBreak();
    // Everything on the line after `wait`.
    std::vector<std::uint8_t> Collect(sim::SimTime wait);
    // Break, then "MC": the instrument in command mode.
    void EnterCommandMode();

    sim::SimEngine engine;
    std::int32_t programBaud;
};

// True when `reply` ends in 0x06 0x06 after exactly `dataBytes` bytes.
bool IsAckedReply(const std::vector<std::uint8_t>& reply, std::size_t dataBytes);
bool Contains(const std::vector<std::uint8_t>& bytes, std::string_view text);

} // namespace kestra::test
