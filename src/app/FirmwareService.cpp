/*
 * Gives the front ends a shared title and erase warning for each kind of load, and runs the load
 * itself through CFirmwareUpgrade. The success flag, the cancel flag and the success or error text
 * are packed into a FirmwareOutcome.
 */
#include "app/FirmwareService.h"

#include "app/AppTexts.h"
#include "link/FirmwareUpgrade.h"
#include "link/RecorderTexts.h"

#include <algorithm>

namespace kestra::app {

const char* FirmwareLoadTitle(FirmwareLoad load)
{
    return load == FirmwareLoad::Firmware ? text::FirmwareUpgradeTitle : text::SensorHeadTitle;
}

std::string FirmwareLoadQuestion(FirmwareLoad load)
{
    return std::string(text::RecorderWillBeErased) +
           (load == FirmwareLoad::Firmware ? text::ErasedWhenUpgrading : text::ErasedWhenLoadingHead) +
           text::PressCancelToAbort;
}

FirmwareOutcome LoadFirmware(CZorvComm& link, IClock& clock, const std::string& file, int rate)
{
    // The link's rate is saved before the upgrade, because the upgrade may run the port at a
    // different rate.
    const std::uint32_t normal = link.BaudRate();
    CFirmwareUpgrade upgrade(link, clock);
    FirmwareOutcome out;
    // The rate is capped, so 230400 is sent at 115200.
    out.ok = upgrade.UpgradeFirmware(file, std::min(rate, kHighestUpgradeRate));
    out.cancelled = upgrade.UserCancelled();
    out.text = out.ok ? std::string(FirmwareText::Success) : upgrade.LastErrorText();
    const LineSettings line = link.GetLineSettings();
    // Restores the saved rate and keeps the port's current line settings and timeouts.
    link.Configure(normal, line.byteSize, line.parity, line.stopBits, line.flow, link.GetReadTimeouts().constant,
                   link.GetWriteTimeouts().constant);
    return out;
}

FirmwareOutcome LoadHeadConfiguration(CZorvComm& link, IClock& clock, const std::string& file)
{
    CFirmwareUpgrade upgrade(link, clock);
    FirmwareOutcome out;
    out.ok = upgrade.WriteHeadConfig(file, true);
    out.cancelled = upgrade.UserCancelled();
    out.text = out.ok ? std::string(text::HeadConfigSucceeded) : upgrade.LastErrorText();
    return out;
}

} // namespace kestra::app
