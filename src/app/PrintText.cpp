// What the data views print: the deployment log of the plan as it stands,
// stamped with the current time.
#include "app/AppClock.h"
#include "app/DeployDoc.h"
#include "planning/DeploymentLog.h"

namespace kestra::app {

std::string CDeployDoc::ComposePrintText() { return ComposeLogText(LocalNow(*clock_)); }

std::string CDeployDoc::ComposeLogText(const CSystemTime& currentTime) const
{
    DeploymentLogInputs in;
    in.currentTime = currentTime.Format();
    CSystemTime start;
    start.SetFromOleDate(plan_.startTime);
    in.startTime = start.Format();
    in.wickmark = settings_.wickmark != 0;
    in.acousticModem = settings_.acousticModem != 0;
    in.serialOutput = settings_.serialOutput != 0;
    in.baudRate = settings_.baudRate;
    in.batteryLevel = batteryLevel_;
    in.recorderFreeSpace = static_cast<double>(freeBytes_);
    SetLogInstrument(in, link_.Conf());
    return ComposeDeploymentLog(plan_, in);
}

} // namespace kestra::app
