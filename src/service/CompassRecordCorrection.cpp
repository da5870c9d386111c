/*
 * Turns one decoded record's magnetometer reading into a calibration sample and adds it to the
 * calibration. The reading is either levelled through the record's pitch and roll at a fixed
 * heading, or, without tilt, has Y and Z negated for a Z-down instrument.
 */
#include "service/CompassRecordCorrection.h"

#include "formats/CoordTrans.h"

namespace kestra {

namespace {
// The heading is fixed so that only the tilt turns the field.
constexpr double kLevelHeading = 90.0;
} // namespace

void CorrectCompassRecord(CSensorData& decoded, bool tilt, std::span<const std::int16_t, 9> headMatrix,
                          CCompassCalib& calib)
{
    const bool down = ZAxisDown(decoded);
    std::array<std::int16_t, 3> m = decoded.Magnetometer();
    // ComputeCompass uses this flag to negate the Y centre.
    calib.SetFlip(down);
    if (tilt) {
        CCoordTrans trans;
        const std::array<double, 3> in{double(m[0]), double(m[1]), double(m[2])};
        std::array<double, 3> out = in;
        // If any of the three calls fails, the record keeps its raw reading, and that raw reading
        // is still added as a sample.
        if (trans.Init(kFrameXYZ, kFrameENU, headMatrix, down) &&
            trans.SetAttitude(kLevelHeading, decoded.Pitch(), decoded.Roll()) && trans.Transform(in, out)) {
            for (std::size_t i = 0; i < 3; ++i) m[i] = RoundToInt16(out[i]);
            decoded.SetMagnetometer(m);
        }
    } else if (down) {
        m[1] = static_cast<std::int16_t>(-m[1]);
        m[2] = static_cast<std::int16_t>(-m[2]);
        decoded.SetMagnetometer(m);
    }
    calib.AddSample(m[0], m[1], m[2]);
}

} // namespace kestra
