#pragma once
// The two analog input scalings as the stored settings describe them.

#include "app/AppSettings.h"
#include "service/AnalogInput.h"

#include <array>

namespace kestra::app {

// A conversion text other than "1" is no conversion.
CAnalogInput MakeAnalogInput(const AnalogChannelScaling& scaling);
std::array<CAnalogInput, 2> MakeAnalogInputs(const AppSettings& settings);

} // namespace kestra::app
