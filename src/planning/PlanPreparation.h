#pragma once
// The plan meets the configuration holder: the user configuration prepared
// before every configuration write, and the plan taken over from an instrument.

#include <functional>
#include <string>

namespace kestra {

class CConfig;
class CZorvConf;

// The link's compatibility check of a prepared configuration against the
// connected instrument. It may change the coordinate system in the holder's
// user configuration; false refuses the configuration.
using AcceptConfigurationFn = std::function<bool(CZorvConf&)>;

// Computes the plan, converts it into `holder` (a copy of the link's holder),
// runs the check (the plan's coordinate system follows any change it made),
// then marks the user configuration with the program version and serial
// output. Returns the check's result. Handing the modem settings and the data
// file extension to the link is the caller's part.
bool PrepareConfiguration(CConfig& plan, CZorvConf& holder, const AcceptConfigurationFn& accept);

enum class LoadFromInstrumentResult {
    Loaded,      // taken over, no message
    Warning,     // taken over; show the message
    UsedDefaults // refused: the plan holds the defaults; show the message
};

// Takes the instrument's configuration over into the plan. The version check
// lets a different program version through with the "x" switch (`extended`)
// or when the instrument's word is 100.
LoadFromInstrumentResult LoadFromInstrument(CConfig& plan, const CZorvConf& holder, bool extended,
                                            std::string& message);

} // namespace kestra
