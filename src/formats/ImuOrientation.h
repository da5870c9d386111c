#pragma once
// Rotation of velocities by the IMU's orientation matrix, and the heading,
// pitch and roll that replace the compass values while the IMU is enabled.

#include "formats/CoordTransMatrix.h"

#include <span>
#include <string>

namespace kestra {

inline constexpr const char* kImuOrientationNotFinite = "Invalid IMU orientation matrix.";

class CImuOrientation {
public:
    // Until an orientation is set, Q is the identity and the angles are 0.
    CImuOrientation() : m_q(CMatrix::Identity(3)) {}

    // The nine orientation floats of an inertial record, which hold the
    // matrix column by column: M[i][j] = f[3j + i]. Refuses non-finite values
    // and keeps the previous orientation then.
    bool SetOrientation(std::span<const float, 9> values);

    // out = Q^T x in (in holds X, Y, Z). On failure `out` is left as it was.
    bool Rotate(std::span<const double, 3> in, std::span<double, 3> out);

    // Degrees; heading in 0-360.
    double Heading() const { return m_heading; }
    double Pitch() const { return m_pitch; }
    double Roll() const { return m_roll; }

    bool HasOrientation() const { return m_hasOrientation; }
    const CMatrix& Q() const { return m_q; }
    const std::string& GetError() const { return m_error; }

private:
    bool Fail(const char* text);
    void DeriveAttitude();

    CMatrix m_q;
    double m_heading = 0.0, m_pitch = 0.0, m_roll = 0.0;
    bool m_hasOrientation = false;
    std::string m_error;
};

} // namespace kestra
