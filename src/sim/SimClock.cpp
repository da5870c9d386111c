#include "sim/SimClock.h"

#include <cmath>

namespace kestra::sim {

namespace {
const CSystemTime kUnixEpoch(1970, 1, 1);
} // namespace

ClockBytes ClockBytesOf(InstrumentMs t)
{
    CSystemTime time;
    time.SetFromUnixMs(t);
    return EncodeClock(time);
}

std::optional<InstrumentMs> InstrumentMsOf(ByteSpan clock)
{
    // The codec reads a byte that is not BCD as 99, which no field takes.
    const CSystemTime time = DecodeClock(clock);
    if (!time.IsValid()) return std::nullopt;
    return time.DiffMs(kUnixEpoch);
}

SimClock::SimClock(InstrumentMs start, double rate, bool stopped)
    : base_(start), rate_(rate > 0 ? rate : 1.0), stopped_(stopped)
{
}

InstrumentMs SimClock::At(SimTime now) const
{
    if (stopped_) return base_;
    const double elapsedMs = static_cast<double>((now - baseAt_).count()) / 1000.0 * rate_;
    return base_ + static_cast<InstrumentMs>(std::floor(elapsedMs));
}

ClockBytes SimClock::BytesAt(SimTime now) const
{
    // A stopped clock has never been set: it reads all zeros.
    if (stopped_) return ClockBytes{};
    return ClockBytesOf(At(now));
}

void SimClock::Set(InstrumentMs t, SimTime now)
{
    base_ = t;
    baseAt_ = now;
}

InstrumentMs WallClockNowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace kestra::sim
