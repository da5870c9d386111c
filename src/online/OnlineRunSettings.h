#pragma once
// What the online path needs to know about the running configuration, taken
// once when collection starts.

#include "formats/DecodeSettings.h"
#include "formats/ZorvConf.h"

namespace kestra {

struct OnlineRunSettings {
    RecordDecodeSettings decode;
    int beams = 3;  // the splitter's length rules, at most 3
    int cells = 1;  // updated from each decoded velocity record
    // Velocities rotated and attitude taken from the IMU.
    bool imuTransform = false;
    // A probe check run keeps the raw 0x07 record for its view.
    bool probeCheckRun = false;
};

// The IMU transform is on only when the configuration enables the IMU and its
// packets carry the orientation matrix ("dAng dVel Orient").
bool ImuTransformWanted(const CZorvConf& conf);

// Settings from a holder whose user configuration is the one running.
OnlineRunSettings MakeOnlineRunSettings(const CZorvConf& conf);

} // namespace kestra
