#pragma once
// The orientation matrix the instrument's IMU reports for an attitude. The
// IMU sits turned in the housing: its own axes are not the instrument's, so
// a level instrument does not report the identity.

#include "sim/SimPhysics.h"

#include <array>

namespace kestra::sim {

// The nine floats of an inertial record, column by column, for an instrument
// at this heading, pitch and roll (degrees).
std::array<float, 9> ImuOrientationFloats(const Attitude& a);

} // namespace kestra::sim
