/*
 * Builds both analog input scalings from the stored settings, channel 1 from analogScaling[0] and
 * channel 2 from analogScaling[1].
 */
#include "app/AnalogInputs.h"

namespace kestra::app {

CAnalogInput MakeAnalogInput(const AnalogChannelScaling& s)
{
    // Only the exact text "1" selects the oxygen conversion.
    const int conversion = s.conversion == "1" ? CAnalogInput::kConversionOxygen : CAnalogInput::kConversionNone;
    return CAnalogInput(conversion, s.sensorMin, s.sensorMax, s.unitMin, s.unitMax, s.offset);
}

std::array<CAnalogInput, 2> MakeAnalogInputs(const AppSettings& settings)
{
    return {MakeAnalogInput(settings.analogScaling[0]), MakeAnalogInput(settings.analogScaling[1])};
}

} // namespace kestra::app
