#pragma once
// Reading and setting the instrument's clock: the document's clock procedure
// and `kestra clock` share these, so both judge a write and its read back
// the same way.

#include "formats/SystemTime.h"
#include "link/ZorvComm.h"

namespace kestra::app {

struct ClockReading {
    bool read = false;   // the instrument answered
    CSystemTime instrument;
    CSystemTime computer; // the computer's time at the read
    double differenceS = 0; // computer minus instrument
};

ClockReading ReadInstrumentClock(CZorvComm& link);

// Writes `time`, to the computer's second when `pcTime`. The write's own
// answer decides: the port's last error may be left over from an earlier
// command. A read back that fails shows the time given.
bool WriteInstrumentClock(CZorvComm& link, const CSystemTime& time, bool pcTime, ClockReading& readBack);

} // namespace kestra::app
