/*
 * Builds a 3 x 3 result matrix R that maps a velocity triple from one frame to another. Init
 * stores the head matrix T and its Y/Z-negated copy T', then calls SetAttitude, which builds the
 * heading matrix H and tilt matrix P when ENU is involved and combines them in BuildResult;
 * Transform then multiplies by R. Init must come before SetAttitude so the frames and T are set. A
 * failure in Init or SetAttitude stores its text for GetError and clears m_valid, so Transform
 * refuses until a later call succeeds.
 */
#include "formats/CoordTrans.h"

#include <cmath>
#include <numbers>

namespace kestra {

namespace {

bool IsFrame(int code) { return code == kFrameENU || code == kFrameXYZ || code == kFrameBeam; }

double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

} // namespace

CCoordTrans::CCoordTrans()
    : m_t(CMatrix::Identity(kDimension)),
      m_tFlip(CMatrix::Identity(kDimension)),
      m_h(CMatrix::Identity(kDimension)),
      m_p(CMatrix::Identity(kDimension)),
      m_r(CMatrix::Identity(kDimension)),
      m_valid(true)
{
}

bool CCoordTrans::Fail(const char* text)
{
    m_error = text;
    return false;
}

bool CCoordTrans::Init(int fromFrame, int toFrame, std::span<const std::int16_t, 9> matrix,
                       bool orientationDown)
{
    std::array<double, 9> scaled{};
    // Example: a stored 4096 becomes 1.0 and -2048 becomes -0.5.
    for (std::size_t i = 0; i < scaled.size(); ++i) scaled[i] = matrix[i] / kHeadMatrixScale;
    return Init(fromFrame, toFrame, std::span<const double, 9>(scaled), orientationDown);
}

bool CCoordTrans::Init(int fromFrame, int toFrame, std::span<const double, 9> matrix,
                       bool orientationDown)
{
    m_valid = false;
    if (!IsFrame(fromFrame) || !IsFrame(toFrame)) return Fail(kCoordUnknownFrame);
    for (double v : matrix)
        if (!std::isfinite(v)) return Fail(kCoordNotFinite);

    m_from = fromFrame;
    m_to = toFrame;
    m_orientationDown = orientationDown;
    try {
        m_t = CMatrix::Zero(kDimension, kDimension);
        for (int r = 0; r < kDimension; ++r)
            for (int c = 0; c < kDimension; ++c)
                m_t.At(r, c) = matrix[static_cast<std::size_t>(r * kDimension + c)];
        // T' points Y and Z the other way, for an instrument mounted Z-down.
        m_tFlip = m_t;
        for (int r = 1; r < kDimension; ++r)
            for (int c = 0; c < kDimension; ++c) m_tFlip.At(r, c) = -m_tFlip.At(r, c);
    } catch (const CMatrixError& e) {
        return Fail(e.what());
    }
    // Zero attitude gives a usable R at once; its success or failure is Init's result.
    return SetAttitude(0.0, 0.0, 0.0);
}

void CCoordTrans::BuildAttitude(double heading, double pitch, double roll)
{
    double cosH = 0.0;
    // These are exactly cos and sin of -90 degrees, the angle heading - 90 gives at heading 0.
    double sinH = -1.0;
    // At heading 0 the rounding of cos(-90 deg) would leave a tiny east
    // component in a pure north vector; take the exact values there.
    if (heading != 0.0) {
        // The heading is turned by -90 degrees; example: heading 90 gives angle 0, so the upper 2
        // x 2 of H is the identity.
        const double h = Radians(heading - 90.0);
        cosH = std::cos(h);
        sinH = std::sin(h);
    }
    m_h = CMatrix::Zero(kDimension, kDimension);
    m_h.At(0, 0) = cosH;
    m_h.At(0, 1) = sinH;
    m_h.At(1, 0) = -sinH;
    m_h.At(1, 1) = cosH;
    m_h.At(2, 2) = 1.0;

    const double p = Radians(pitch);
    const double r = Radians(roll);
    const double cp = std::cos(p), sp = std::sin(p), cr = std::cos(r), sr = std::sin(r);
    m_p = CMatrix::Zero(kDimension, kDimension);
    m_p.At(0, 0) = cp;
    // With pitch and roll both zero every off-diagonal term is zero and P is the identity.
    m_p.At(0, 1) = -sp * sr;
    m_p.At(0, 2) = -cr * sp;
    m_p.At(1, 1) = cr;
    m_p.At(1, 2) = -sr;
    m_p.At(2, 0) = sp;
    m_p.At(2, 1) = sr * cp;
    m_p.At(2, 2) = cr * cp;
}

CMatrix CCoordTrans::BuildResult() const
{
    // The same frame in and out gives the identity, whatever T and the attitude are.
    if (m_from == m_to) return CMatrix::Identity(kDimension);

    CMatrix flip = CMatrix::Identity(kDimension);
    // Without the orientation flag the flip stays the identity and the unflipped T is used.
    if (m_orientationDown) {
        flip.At(1, 1) = -1.0;
        flip.At(2, 2) = -1.0;
    }
    const CMatrix& head = m_orientationDown ? m_tFlip : m_t;

    switch (m_from) {
    case kFrameENU:
        // ENU to a head frame inverts the forward product, so a singular product throws and
        // SetAttitude fails.
        return m_to == kFrameXYZ ? (m_h * m_p * flip).Inverse() : (m_h * m_p * head).Inverse();
    case kFrameXYZ:
        // XYZ to beam inverts T alone; a singular T makes it fail.
        return m_to == kFrameENU ? m_h * m_p * flip : m_t.Inverse();
    default: // beam; beam <-> XYZ never uses the orientation flag
        return m_to == kFrameENU ? m_h * m_p * head : m_t;
    }
}

bool CCoordTrans::SetAttitude(double heading, double pitch, double roll)
{
    m_valid = false;
    if (!std::isfinite(heading) || !std::isfinite(pitch) || !std::isfinite(roll))
        return Fail(kCoordNotFinite);
    try {
        // Without ENU, H and P keep their last values, which BuildResult does not use then.
        if (m_from == kFrameENU || m_to == kFrameENU) BuildAttitude(heading, pitch, roll);
        CMatrix r = BuildResult();
        // Catches a product that overflowed, which the inversion checks do not cover.
        if (!r.AllFinite()) return Fail(kCoordNotFinite);
        m_r = r;
    } catch (const CMatrixError& e) {
        return Fail(e.what());
    }
    m_valid = true;
    return true;
}

bool CCoordTrans::Transform(std::span<const double, 3> in, std::span<double, 3> out)
{
    if (!m_valid) return false; // the failure that invalidated R is in GetError
    try {
        CMatrix v = CMatrix::Zero(kDimension, 1);
        for (int i = 0; i < kDimension; ++i) v.At(i, 0) = in[static_cast<std::size_t>(i)];
        // A NaN or infinite input fails here with out unchanged; only the error text is set,
        // m_valid stays true and later calls can still transform.
        if (!v.AllFinite()) return Fail(kCoordNotFinite);
        const CMatrix w = m_r * v;
        if (!w.AllFinite()) return Fail(kCoordNotFinite);
        for (int i = 0; i < kDimension; ++i) out[static_cast<std::size_t>(i)] = w.At(i, 0);
    } catch (const CMatrixError& e) {
        return Fail(e.what());
    }
    return true;
}

} // namespace kestra
