#pragma once
// The pressure offset procedure: one step corrects the offset so that the
// reading agrees with the known depth, either in the instrument's offset
// register ("OG"/"OS") or in the head configuration's offset word.

#include "service/CalibrationLink.h"

#include <cstdint>
#include <string>

namespace kestra {

inline constexpr double kMaxCalibrationDepth = 30000.0; // m

// One step with the measured pressure `measured` (dbar) at depth `depth`
// (m, taken as dbar). The flags in `state` tell the outcome.
bool PressureOffsetStep(ICalibrationLink& link, SensorRunState& state, double measured, double depth);

// The head-configuration step's arithmetic (no instrument involved).
struct HeadOffsetStep {
    std::uint16_t newOffset = 0; // A0 to write
    bool offsetOk = false;
};
// `scale` is L, A1 times A2 when A2 is not 0; `offset` is A0.
HeadOffsetStep ComputeHeadOffsetStep(std::uint16_t offset, double scale, double measured, double depth,
                                     int stepCount, bool offsetOk);

// What the pressure dialog shows: chart title, button text and subtitle.
struct PressureStatus {
    std::string title;
    std::string button;
    std::string subtitle;
};
PressureStatus DescribePressureStatus(bool running, const SensorRunState& state, double measured);
// The coefficients the "prod" switch adds to the subtitle.
std::string PressureCoefficients(const CZorvConf& conf, std::int16_t lastOffsetSent);

} // namespace kestra
