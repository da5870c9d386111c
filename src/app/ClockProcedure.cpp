// Setting the instrument's clock, to the computer's time or a chosen one.
#include "app/AppClock.h"
#include "app/AppTexts.h"
#include "app/DeployDoc.h"
#include "app/InstrumentClock.h"
#include "formats/SystemTimeClock.h"

#include <cstdio>

namespace kestra::app {

// Returns NotConnected when the link cannot be opened and Declined when the user cancels the
// dialog; asQuestion is passed to the dialog unchanged.
ClockProcedureResult CDeployDoc::RunClockProcedure(bool asQuestion)
{
    if (!ConnectInstrument(true, false)) return ClockProcedureResult::NotConnected;
    ClockDialogData d;
    d.asQuestion = asQuestion;
    {
        CWaitCursor wait(ui_);
        const ClockReading now = ReadInstrumentClock(link_);
        // When the reading failed or its time is invalid, the dialog opens on the computer's local
        // time instead.
        d.time = now.read && now.instrument.IsValid() ? now.instrument : LocalNow(*clock_);
    }
    for (;;) {
        if (!ui_.ClockDialog(d)) return ClockProcedureResult::Declined;
        // The dialog returns until the user either picks the computer's time or chooses a year the
        // clock can hold.
        if (d.usePcTime || ClockHoldsYear(d.time.Year())) break;
        ui_.Message(text::ClockYearRange); // the clock keeps two digits of the year
    }

    // A chosen time is rebuilt from its fields down to whole seconds.
    CSystemTime time = d.usePcTime ? LocalNow(*clock_)
                                   : CSystemTime(d.time.Year(), d.time.Month(), d.time.Day(), d.time.Hour(),
                                                 d.time.Minute(), d.time.Second());
    ClockReading readBack;
    if (!WriteInstrumentClock(link_, time, d.usePcTime, readBack)) return ClockProcedureResult::Failed;
    std::string message = std::string(text::ClockSetTo) + readBack.instrument.Format();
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
    // Only Failed shows the error, and only after the link is closed; Declined and NotConnected
    // end silently.
    const bool failed = RunClockProcedure(false) == ClockProcedureResult::Failed;
    DisconnectInstrument();
    if (failed) ui_.Message(text::UnableToSetClock);
}

} // namespace kestra::app
