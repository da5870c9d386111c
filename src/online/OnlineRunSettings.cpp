#include "online/OnlineRunSettings.h"

#include "formats/INSData.h"
#include "formats/RecordIds.h"

#include <algorithm>

namespace kestra {

namespace {
// The user configuration's start command of a probe check.
constexpr std::uint16_t kProbeCheckStartCommand = 6;
} // namespace

bool ImuTransformWanted(const CZorvConf& conf)
{
    return conf.IsImuEnabled() && (conf.GetImuDataTypeWord() & 0xFF) == InertialKind::AhrsC3;
}

OnlineRunSettings MakeOnlineRunSettings(const CZorvConf& conf)
{
    OnlineRunSettings s;
    s.decode = MakeDecodeSettings(conf);
    // A holder with no user configuration yet: the Kestra's three beams.
    const int beams = conf.GetBeams();
    s.beams = beams <= 0 ? kMaxBeams : std::min(beams, kMaxBeams);
    s.cells = std::max<int>(conf.GetCells(), 1);
    s.imuTransform = ImuTransformWanted(conf);
    s.probeCheckRun = conf.GetStartCommand() == kProbeCheckStartCommand;
    return s;
}

} // namespace kestra
