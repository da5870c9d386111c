// Setting the instrument's clock, to the computer's time or a chosen one.
#include "app/AppClock.h"
#include "app/AppTexts.h"
#include "app/DeployDoc.h"
#include "formats/SystemTimeClock.h"

#include <cstdio>

namespace kestra::app {

ClockProcedureResult CDeployDoc::RunClockProcedure(bool asQuestion)
{
    if (!ConnectInstrument(true, false)) return ClockProcedureResult::NotConnected;
    ClockDialogData d;
    d.asQuestion = asQuestion;
    {
        CWaitCursor wait(ui_);
        CSystemTime instrumentTime;
        d.time = link_.GetClock(instrumentTime) && instrumentTime.IsValid() ? instrumentTime : LocalNow(*clock_);
    }
    for (;;) {
        if (!ui_.ClockDialog(d)) return ClockProcedureResult::Declined;
        if (d.usePcTime || ClockHoldsYear(d.time.Year())) break;
        ui_.Message(text::ClockYearRange); // the clock keeps two digits of the year
    }

    CSystemTime time = d.usePcTime ? LocalNow(*clock_)
                                   : CSystemTime(d.time.Year(), d.time.Month(), d.time.Day(), d.time.Hour(),
                                                 d.time.Minute(), d.time.Second());
    // The write's own result decides: the port's last error may be left over
    // from an earlier command (a collection's drain, a burst wait).
    if (!link_.SetClock(time, d.usePcTime ? CZorvComm::ClockAlign::ComputerSecond : CZorvComm::ClockAlign::Exact))
        return ClockProcedureResult::Failed;

    // The write was acknowledged; a failed read back shows the time given.
    CSystemTime readBack;
    if (!link_.GetClock(readBack)) readBack = time;
    std::string message = std::string(text::ClockSetTo) + readBack.Format();
    if (cmd_.prod) {
        char diff[96];
        std::snprintf(diff, sizeof diff, text::ClockDiffFormat, link_.ClockDifference(),
                      static_cast<int>(link_.InstrumentClockFraction() * 1000.0 + 0.5));
        message += diff;
    }
    ui_.Message(message);
    return ClockProcedureResult::Set;
}

void CDeployDoc::OnSetClock()
{
    const bool failed = RunClockProcedure(false) == ClockProcedureResult::Failed;
    DisconnectInstrument();
    if (failed) ui_.Message(text::UnableToSetClock);
}

} // namespace kestra::app
