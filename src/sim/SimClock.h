#pragma once
// The instrument's real-time clock: runs with simulated time, optionally
// faster than real time, or not at all (a flat clock battery).

#include "formats/ByteOrder.h"
#include "formats/SystemTimeClock.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace kestra::sim {

using SimTime = std::chrono::microseconds; // since the engine started

// Milliseconds since 1970-01-01 00:00 of the instrument's own (zone-less) time.
using InstrumentMs = std::int64_t;

// The instrument's time in its six clock bytes.
ClockBytes ClockBytesOf(InstrumentMs t);
// Nullopt for bytes that are not a valid date and time (any byte not BCD included).
std::optional<InstrumentMs> InstrumentMsOf(ByteSpan clock);

class SimClock {
public:
    SimClock(InstrumentMs start, double rate, bool stopped);

    InstrumentMs At(SimTime now) const;
    ClockBytes BytesAt(SimTime now) const;
    void Set(InstrumentMs t, SimTime now);
    bool Stopped() const { return stopped_; }

private:
    InstrumentMs base_;
    SimTime baseAt_{0};
    double rate_;
    bool stopped_;
};

InstrumentMs WallClockNowMs();

} // namespace kestra::sim
