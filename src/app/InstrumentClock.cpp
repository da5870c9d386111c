/*
 * Reads the instrument's clock into a ClockReading, and writes it followed by a read back, so the
 * caller sees what the instrument holds afterwards.
 */
#include "app/InstrumentClock.h"

namespace kestra::app {

ClockReading ReadInstrumentClock(CZorvComm& link)
{
    ClockReading r;
    r.read = link.GetClock(r.instrument);
    // The computer time and difference are fetched only after a successful read; otherwise they
    // keep their defaults.
    if (r.read) {
        r.computer = link.ComputerTimeAtClockRead();
        r.differenceS = link.ClockDifference();
    }
    return r;
}

bool WriteInstrumentClock(CZorvComm& link, const CSystemTime& time, bool pcTime, ClockReading& readBack)
{
    if (!link.SetClock(time, pcTime ? CZorvComm::ClockAlign::ComputerSecond : CZorvComm::ClockAlign::Exact))
        return false;
    readBack = ReadInstrumentClock(link);
    if (!readBack.read) readBack.instrument = time;
    return true;
}

} // namespace kestra::app
