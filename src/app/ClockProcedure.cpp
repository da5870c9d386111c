// Setting the instrument's clock, to the computer's time or a chosen one.
#include "app/AppClock.h"
#include "app/AppTexts.h"
#include "app/DeployDoc.h"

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
    if (!ui_.ClockDialog(d)) return ClockProcedureResult::Declined;

    CSystemTime time = d.usePcTime ? LocalNow(*clock_)
                                   : CSystemTime(d.time.Year(), d.time.Month(), d.time.Day(), d.time.Hour(),
                                                 d.time.Minute(), d.time.Second());
    link_.SetClock(time, d.usePcTime ? CZorvComm::ClockAlign::ComputerSecond : CZorvComm::ClockAlign::Exact);
    // The instrument's refusal has been reported by the link; only the port
    // failing means the clock was not set.
    if (link_.LastError() != 0) return ClockProcedureResult::Failed;

    CSystemTime readBack;
    link_.GetClock(readBack);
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
    RunClockProcedure(false);
    DisconnectInstrument();
}

} // namespace kestra::app
