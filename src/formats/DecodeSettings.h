#pragma once
// The few user-configuration values the data record decoders depend on,
// gathered once so that decoding needs no configuration holder.

#include "formats/ZorvConfEncoders.h"

namespace kestra {

class CZorvConf;

inline constexpr double kVelocityScaleMm = 0.001;       // m/s per count
inline constexpr double kVelocityScaleTenthMm = 0.0001; // m/s per count, mode bit 4
inline constexpr double kDefaultFixedSoundSpeed = 1500.0; // m/s
inline constexpr double kDefaultSalinity = 35.0;         // ppt

struct RecordDecodeSettings {
    double velocityScale = kVelocityScaleMm;
    int beams = 3; // effective beams, 1..3
    AnalogInputMode input1 = AnalogInputMode::None;
    AnalogInputMode input2 = AnalogInputMode::None;
    bool fixedSoundSpeed = false; // false: computed from temperature, salinity, pressure
    double soundSpeed = kDefaultFixedSoundSpeed; // the fixed value, m/s
    double salinity = kDefaultSalinity; // ppt
};

// Beams clamped into 1..3, the number of beams every decoder lays records out for.
int DecodeBeams(const RecordDecodeSettings& settings);

// From the user and head configuration of the holder: velocity scale by mode
// bit 4, beams as the smaller of user and head beams (at most 3), analog
// input modes from the select word, sound speed mode bit 0 with the fixed
// value, and the salinity.
RecordDecodeSettings MakeDecodeSettings(const CZorvConf& conf);

} // namespace kestra
