/*
 * Keeps the IMU orientation as a 3x3 matrix Q. SetOrientation builds the matrix from an inertial
 * record's floats, re-expresses it in the instrument's axes and derives heading, pitch and roll
 * from it. Rotate then applies Q's transpose to a vector. Errors thrown by CMatrix are caught, and
 * their text is kept for GetError.
 */
#include "formats/ImuOrientation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestra {

namespace {

constexpr int kDim = 3;

double Degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

// atan2 that gives 0 for (0, 0) whatever the signs of the zeros.
double Atan2OrZero(double y, double x) { return (y == 0.0 && x == 0.0) ? 0.0 : std::atan2(y, x); }

// Copies a row-major literal into a new 3x3 CMatrix.
CMatrix FromRows(const double (&rows)[kDim][kDim])
{
    CMatrix m = CMatrix::Zero(kDim, kDim);
    for (int r = 0; r < kDim; ++r)
        for (int c = 0; c < kDim; ++c) m.At(r, c) = rows[r][c];
    return m;
}

// The IMU's axes against the instrument's.
CMatrix AxesA() { return FromRows({{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}); }
CMatrix AxesB() { return FromRows({{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}); }

} // namespace

// Stores the message and returns false, so failure paths can end with `return Fail(...)`.
bool CImuOrientation::Fail(const char* text)
{
    m_error = text;
    return false;
}

bool CImuOrientation::SetOrientation(std::span<const float, 9> values)
{
    try {
        CMatrix m = CMatrix::Zero(kDim, kDim);
        for (int i = 0; i < kDim; ++i)
            for (int j = 0; j < kDim; ++j)
                m.At(i, j) = static_cast<double>(values[static_cast<std::size_t>(kDim * j + i)]);
        // Checked before m_q is assigned, so a rejected record keeps the previous Q and angles.
        if (!m.AllFinite()) return Fail(kImuOrientationNotFinite);
        // Q = A x M^T x B, the record's matrix expressed in the instrument's axes.
        m_q = AxesA() * m.Transpose() * AxesB();
    } catch (const CMatrixError& e) {
        return Fail(e.what());
    }
    // The angles are derived only after Q has changed, so they always describe the current Q.
    DeriveAttitude();
    m_hasOrientation = true;
    return true;
}

void CImuOrientation::DeriveAttitude()
{
    m_roll = Degrees(Atan2OrZero(m_q.At(1, 2), m_q.At(2, 2)));
    // A matrix from a noisy or corrupt record need not be orthonormal; keep
    // asin inside its domain rather than produce NaN.
    m_pitch = Degrees(std::asin(std::clamp(m_q.At(0, 2), -1.0, 1.0)));
    // Folds into [0, 360): an atan2 of 120 degrees gives -30, which becomes 330.
    double heading = 90.0 - Degrees(Atan2OrZero(m_q.At(0, 1), m_q.At(0, 0)));
    if (heading < 0.0)
        heading += 360.0;
    else if (heading >= 360.0)
        heading -= 360.0;
    m_heading = heading;
}

bool CImuOrientation::Rotate(std::span<const double, 3> in, std::span<double, 3> out)
{
    try {
        CMatrix v = CMatrix::Zero(kDim, 1);
        for (int i = 0; i < kDim; ++i) v.At(i, 0) = in[static_cast<std::size_t>(i)];
        // Both finiteness checks come before `out` is written, so it stays untouched on failure.
        if (!v.AllFinite()) return Fail(kCoordNotFinite);
        const CMatrix w = m_q.Transpose() * v;
        if (!w.AllFinite()) return Fail(kCoordNotFinite);
        for (int i = 0; i < kDim; ++i) out[static_cast<std::size_t>(i)] = w.At(i, 0);
    } catch (const CMatrixError& e) {
        return Fail(e.what());
    }
    return true;
}

} // namespace kestra
