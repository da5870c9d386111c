#pragma once
// The instrument's transmit side of the serial line: bytes leave one after
// the other, each taking the ten bit times of its rate when pacing is on, and
// a receiver set to another rate than the sender's sees garbage.

#include "formats/ByteOrder.h"
#include "sim/SimClock.h"

#include <cstdint>
#include <deque>
#include <random>
#include <vector>

namespace kestra::sim {

// What a UART at `receiverBaud` makes of bytes sent at `senderBaud`.
std::vector<std::uint8_t> Garble(ByteSpan bytes, std::int32_t senderBaud, std::int32_t receiverBaud,
                                 std::mt19937_64& rng);

// Bits one byte takes on the line: start bit, eight data bits, stop bit.
inline constexpr unsigned long long kBitsPerByte = 10;

class SimLine {
public:
    SimLine(bool pace, std::uint64_t seed);

    // Queues bytes sent at `baud`, not before `earliest`.
    void Send(ByteSpan bytes, std::int32_t baud, SimTime earliest);
    // Bytes that have arrived by `now`, as a receiver at `receiverBaud` reads them.
    std::vector<std::uint8_t> Take(SimTime now, std::int32_t receiverBaud);
    // When the next byte arrives; `now` when nothing waits.
    SimTime NextArrival(SimTime now) const;
    std::size_t Pending() const { return queue_.size(); }
    // Bytes still in the transmitter when the instrument changes rate or resets.
    SimTime IdleAt() const { return lineFreeAt_; }
    bool Pacing() const { return pace_; }

private:
    struct OutByte {
        std::uint8_t byte;
        std::int32_t baud;
        SimTime at;
    };
    bool pace_;
    std::deque<OutByte> queue_;
    SimTime lineFreeAt_{0};
    std::mt19937_64 rng_;
};

} // namespace kestra::sim
