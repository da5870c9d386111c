#pragma once
// What compass calibration does with each sensor record before it keeps the
// sample: with tilt compensation the magnetometer is turned level with the
// record's pitch and roll; without, a sensor upside down has its Y and Z
// turned back. The decoded record is corrected too, so what is shown is what
// is fitted.

#include "formats/SensorData.h"
#include "service/CompassCalib.h"

#include <array>
#include <cstdint>
#include <span>

namespace kestra {

// `headMatrix` is the head's transformation matrix as stored (x 4096).
void CorrectCompassRecord(CSensorData& decoded, bool tilt, std::span<const std::int16_t, 9> headMatrix,
                          CCompassCalib& calib);

// The orientation bit of a sensor record: set with the Z axis pointing down.
inline bool ZAxisDown(const CSensorData& s) { return (s.Status() & SensorStatusBit::ZAxisDown) != 0; }

} // namespace kestra
