#include "sim/SimClock.h"

#include <cmath>

namespace kestra::sim {

namespace {

std::uint8_t Bcd(int v) { return static_cast<std::uint8_t>(((v / 10) % 10) << 4 | (v % 10)); }

std::optional<int> FromBcd(std::uint8_t b)
{
    if ((b >> 4) > 9 || (b & 0xF) > 9) return std::nullopt;
    return (b >> 4) * 10 + (b & 0xF);
}

} // namespace

ClockBytes EncodeClock(InstrumentMs t)
{
    using namespace std::chrono;
    const sys_time<milliseconds> tp{milliseconds{t}};
    const auto day = floor<days>(tp);
    const year_month_day ymd{day};
    const hh_mm_ss hms{floor<seconds>(tp - day)};
    return {Bcd(static_cast<int>(hms.minutes().count())), Bcd(static_cast<int>(hms.seconds().count())),
            Bcd(static_cast<int>(static_cast<unsigned>(ymd.day()))),
            Bcd(static_cast<int>(hms.hours().count())),
            Bcd(((static_cast<int>(ymd.year()) % 100) + 100) % 100),
            Bcd(static_cast<int>(static_cast<unsigned>(ymd.month())))};
}

std::optional<InstrumentMs> DecodeClock(const ClockBytes& b)
{
    using namespace std::chrono;
    int v[6];
    for (int i = 0; i < 6; ++i) {
        const auto d = FromBcd(b[i]);
        if (!d) return std::nullopt;
        v[i] = *d;
    }
    const int minute = v[0], second = v[1], dayOfMonth = v[2], hour = v[3], yy = v[4], month = v[5];
    if (minute > 59 || second > 59 || hour > 23) return std::nullopt;
    const year_month_day ymd{year{yy < 90 ? 2000 + yy : 1900 + yy}, std::chrono::month{static_cast<unsigned>(month)},
                             std::chrono::day{static_cast<unsigned>(dayOfMonth)}};
    if (!ymd.ok()) return std::nullopt;
    const auto tp = sys_days{ymd} + hours{hour} + minutes{minute} + seconds{second};
    return duration_cast<milliseconds>(tp.time_since_epoch()).count();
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
    return EncodeClock(At(now));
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
