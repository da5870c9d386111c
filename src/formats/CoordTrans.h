#pragma once
// Conversion of velocity triples between the beam, XYZ and east-north-up
// frames, from the head's beam-to-XYZ matrix, the attitude and the
// orientation flag (Z axis pointing down).

#include "formats/CoordTransMatrix.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace kestra {

// Frame codes as the user configuration stores them.
enum CoordFrame : int { kFrameENU = 0, kFrameXYZ = 1, kFrameBeam = 2 };

// The head image stores each element of its matrix multiplied by this.
inline constexpr double kHeadMatrixScale = 4096.0;

// Our own failure, outside the matrix errors.
inline constexpr const char* kCoordUnknownFrame = "Unknown coordinate system.";

class CCoordTrans {
public:
    static constexpr int kDimension = 3;

    // Starts as XYZ -> XYZ with the identity head matrix.
    CCoordTrans();

    // `matrix` is the head's nine elements, row-major, as stored (x 4096).
    bool Init(int fromFrame, int toFrame, std::span<const std::int16_t, 9> matrix,
              bool orientationDown);
    // The same with the elements already as numbers.
    bool Init(int fromFrame, int toFrame, std::span<const double, 9> matrix,
              bool orientationDown);

    // Degrees. Rebuilds the heading and tilt matrices when either frame is
    // ENU, then the result matrix.
    bool SetAttitude(double heading, double pitch, double roll);

    // out = R x in. On failure `out` is left as it was.
    bool Transform(std::span<const double, 3> in, std::span<double, 3> out);

    const std::string& GetError() const { return m_error; }

    int FromFrame() const { return m_from; }
    int ToFrame() const { return m_to; }
    int Dimension() const { return kDimension; }
    bool OrientationDown() const { return m_orientationDown; }
    const CMatrix& HeadMatrix() const { return m_t; }        // T
    const CMatrix& FlippedHeadMatrix() const { return m_tFlip; } // T'
    const CMatrix& HeadingMatrix() const { return m_h; }     // H
    const CMatrix& TiltMatrix() const { return m_p; }        // P
    const CMatrix& Result() const { return m_r; }            // R
    bool IsValid() const { return m_valid; }

private:
    bool Fail(const char* text);
    void BuildAttitude(double heading, double pitch, double roll);
    CMatrix BuildResult() const;

    int m_from = kFrameXYZ;
    int m_to = kFrameXYZ;
    bool m_orientationDown = false;
    CMatrix m_t, m_tFlip, m_h, m_p, m_r;
    // False after a failure, so a caller that ignores the return value still
    // cannot transform with a stale or half-built matrix.
    bool m_valid = false;
    std::string m_error;
};

} // namespace kestra
