// The instrument's transmit side: a paced run of bytes takes exactly its
// line time at every rate, however many bytes it holds.
#include "sim/SimLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestra::sim {
namespace {

TEST(SimLine, PacedRunsTakeTheirExactLineTime)
{
    struct Case {
        std::int32_t baud;
        std::size_t bytes;
        long long lastArrivalUs; // start + bytes * 10 bits / baud, rounded down
    } const cases[] = {
        {1200000, 120000, 1'000'000}, // 8.33 us a byte: whole microseconds would give 960 ms
        {115200, 11520, 1'000'000},
        {9600, 3, 3125},
        {921600, 1, 10},
    };
    for (const Case& c : cases) {
        SimLine line(true, 1);
        const SimTime start{500};
        line.Send(std::vector<std::uint8_t>(c.bytes, 0x55), c.baud, start);
        const SimTime last = start + SimTime{c.lastArrivalUs};
        EXPECT_EQ(line.IdleAt(), last) << c.baud;
        EXPECT_EQ(line.Take(last - SimTime{1}, c.baud).size(), c.bytes - 1) << c.baud;
        EXPECT_EQ(line.Take(last, c.baud).size(), 1u) << c.baud;
    }
}

TEST(SimLine, ARunStartsWhenTheLineIsFreeAndUnpacedRunsArriveAtOnce)
{
    SimLine paced(true, 1);
    paced.Send(std::vector<std::uint8_t>(96, 1), 9600, SimTime{0});     // busy until 100 ms
    paced.Send(std::vector<std::uint8_t>(1, 2), 9600, SimTime{40'000}); // waits for the line
    EXPECT_EQ(paced.IdleAt(), SimTime{101'041});

    SimLine unpaced(false, 1);
    unpaced.Send(std::vector<std::uint8_t>(1000, 3), 9600, SimTime{7});
    EXPECT_EQ(unpaced.Take(SimTime{7}, 9600).size(), 1000u);
}

} // namespace
} // namespace kestra::sim
