// The instrument's real-time clock: reading it against the computer's time
// and setting it.
#include "link/ZorvComm.h"

#include "formats/SystemTimeClock.h"

#include <cmath>

namespace kestra {

using namespace commdef;

namespace {
constexpr int kCommandMode = static_cast<int>(protocol::Mode::Command);
constexpr int kRetrievalMode = static_cast<int>(protocol::Mode::DataRetrieval);

CSystemTime FromWall(const WallTime& w)
{
    return CSystemTime(w.year, w.month, w.day, w.hour, w.minute, w.second, w.millisecond);
}
} // namespace

bool CZorvComm::GetClock(CSystemTime& instrumentTime)
{
    instrumentTime.Clear();
    ClearError();
    if (!RequireMode("GetClock", {kCommandMode, kRetrievalMode}, CommError::NotInCommandMode)) return false;
    ClockBytes reply{};
    if (!SendCommand(true, timeoutBase_ + kGetClockExtraMs, protocol::cmd::ReadClock, reply, true)) {
        std::string reason = ConfErrText();
        if (reason.empty()) reason = CommText::AcknowledgeNotReceived;
        return FailOperation("GetClock", reason, CommError::AcknowledgeNotReceived);
    }
    // The instrument sampled its clock before the reply crossed the line.
    CSystemTime atRead = FromWall(Clock().Now(false));
    const double transferS = 80.0 / Baud() + kClockSampleLatencyS;
    atRead.AddMs(-static_cast<std::int64_t>(std::llround(transferS * 1000.0)));
    computerTimeAtClockRead_ = atRead;

    instrumentTime = DecodeClock(reply, 0);
    clockDifference_ = static_cast<double>(atRead.DiffMs(instrumentTime)) / 1000.0;
    // The instrument reports whole seconds.
    instrumentClockFraction_ = instrumentTime.Milliseconds() / 1000.0;
    return true;
}

bool CZorvComm::SetClock(const CSystemTime& time, ClockAlign align)
{
    ClearError();
    if (!RequireMode("SetClock", {kCommandMode, kRetrievalMode}, CommError::NotInCommandMode)) return false;
    CSystemTime t = time;
    // The instrument starts the second it is given when the command arrives;
    // off the second boundary, it is given the next one.
    if (align == ClockAlign::ComputerSecond) {
        const double nowFraction = Clock().Now(UseUtc()).millisecond / 1000.0;
        const double lead = instrumentClockFraction_ - nowFraction;
        if (lead > 0.5 || lead < 0) t.AddSeconds(1);
    }
    const ClockBytes bytes = EncodeClock(t);
    if (!SendCommand(true, timeoutBase_ + kSetClockExtraMs, protocol::cmd::SetClock, {}, true, bytes))
        return FailOperation("SetClock", CommText::AcknowledgeNotReceived, CommError::AcknowledgeNotReceived);
    return true;
}

bool CZorvComm::SetClock(double oleDate, ClockAlign align)
{
    CSystemTime t;
    t.SetFromOleDate(oleDate);
    return SetClock(t, align);
}

} // namespace kestra
