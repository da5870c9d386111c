#pragma once
// Loading a firmware image or a sensor head configuration into a connected
// instrument: one flow for the window and `kestra firmware` / `kestra
// head-config`, with one set of texts. Both erase the recorder, so the front
// ends ask FirmwareLoadQuestion first; connecting is theirs.

#include "link/Clock.h"

#include <string>

namespace kestra {
class CZorvComm;
}

namespace kestra::app {

enum class FirmwareLoad { Firmware, HeadConfiguration };

// The fastest rate the boot loader takes an image at.
inline constexpr int kHighestUpgradeRate = 115200;

// The file chooser's title and the recorder warning asked before the load.
const char* FirmwareLoadTitle(FirmwareLoad load);
std::string FirmwareLoadQuestion(FirmwareLoad load);

struct FirmwareOutcome {
    bool ok = false;
    bool cancelled = false; // the user pressed Cancel in the progress window
    std::string text;       // the success text, or why it failed
};

// Sends a firmware image at `rate` (capped at kHighestUpgradeRate). Whatever
// happens the port goes back to the link's rate, so the instrument stays
// reachable for the next command.
FirmwareOutcome LoadFirmware(CZorvComm& link, IClock& clock, const std::string& file, int rate);
// Writes a head configuration file, reads it back and erases the recorder.
FirmwareOutcome LoadHeadConfiguration(CZorvComm& link, IClock& clock, const std::string& file);

} // namespace kestra::app
