#include "service/CompassCalib.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace kestra {

namespace {

constexpr std::size_t kMatrixOffset = 150;
constexpr std::size_t kHardIronOffset = 168;
constexpr std::size_t kSampleGrowth = 1000;
constexpr double kPointScale = 0.01;
// A hidden-step sample is bad when its off-axis component exceeds this
// fraction of the field's length.
constexpr double kBadSampleFraction = 0.1;

Eigen::Matrix3d ToEigen(const Matrix3& m)
{
    Eigen::Matrix3d e;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) e(r, c) = m[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
    return e;
}

AxisStats StatsOf(const std::vector<Triple>& points)
{
    AxisStats s;
    for (std::size_t a = 0; a < 3; ++a) {
        s.min[a] = std::numeric_limits<double>::max();
        s.max[a] = std::numeric_limits<double>::lowest();
    }
    for (const Triple& p : points)
        for (std::size_t a = 0; a < 3; ++a) {
            s.min[a] = std::min(s.min[a], p[a]);
            s.max[a] = std::max(s.max[a], p[a]);
        }
    for (std::size_t a = 0; a < 3; ++a) s.centre[a] = (s.max[a] + s.min[a]) / 2.0;
    return s;
}

bool IsMagnetometerStep(int mode) { return mode >= CalibMode::MagnetometerZDown && mode <= CalibMode::MagnetometerX; }

Matrix3 Identity()
{
    Matrix3 m{};
    for (std::size_t i = 0; i < 3; ++i) m[i][i] = 1.0;
    return m;
}

} // namespace

std::int16_t RoundToInt16(double v)
{
    if (std::isnan(v)) return 0;
    return static_cast<std::int16_t>(std::clamp(RoundHalfAway(v), -32768.0, 32767.0));
}

bool Invert(const Matrix3& m, Matrix3& out)
{
    const Eigen::FullPivLU<Eigen::Matrix3d> lu(ToEigen(m));
    if (!lu.isInvertible()) return false;
    const Eigen::Matrix3d inv = lu.inverse();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = inv(r, c);
    return true;
}

Triple Multiply(const Matrix3& m, const Triple& v)
{
    Triple r{};
    for (std::size_t i = 0; i < 3; ++i) r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    return r;
}

CCompassCalib::CCompassCalib() : k_(Identity()) {}

void CCompassCalib::LoadFrom(ByteSpan head)
{
    if (head.size() < kHardIronOffset + 6) return;
    for (std::size_t i = 0; i < 9; ++i)
        k_[i / 3][i % 3] = GetI16(head, kMatrixOffset + 2 * i) / kMagMatrixUnit;
    for (std::size_t i = 0; i < 3; ++i) offsets_[i] = GetI16(head, kHardIronOffset + 2 * i) / kMagOffsetUnit;
}

const char* StoreResultText(StoreResult r)
{
    switch (r) {
    case StoreResult::SingularMatrix: return kSingularMatrixText;
    case StoreResult::DoesNotFit: return kResultDoesNotFitText;
    case StoreResult::Stored: break;
    }
    return "";
}

void CCompassCalib::Begin(int mode, bool axisScaling)
{
    if (mode == CalibMode::MagnetometerZDown) stepDone_.fill(false);
    if (IsMagnetometerStep(mode) && mode > 0) {
        // Not from a previous attempt at this step: its K was never written.
        const auto before = static_cast<std::size_t>(mode - 1);
        if (stepDone_[before]) {
            k_ = stepK_[before];
            offsets_ = stepOffsets_[before];
        }
    }
    mode_ = mode;
    axisScaling_ = axisScaling;
    x_.clear();
    y_.clear();
    z_.clear();
    zScale_ = 1.0;
    bad_ = 0;
    estimatedError_ = 0;
    valid_ = false;
}

void CCompassCalib::AddSample(std::int16_t x, std::int16_t y, std::int16_t z)
{
    if (x_.size() == x_.capacity()) {
        x_.reserve(x_.size() + kSampleGrowth);
        y_.reserve(y_.size() + kSampleGrowth);
        z_.reserve(z_.size() + kSampleGrowth);
    }
    x_.push_back(x);
    y_.push_back(y);
    z_.push_back(z);
    if (mode_ == CalibMode::MagnetometerY || mode_ == CalibMode::MagnetometerX) {
        const double length = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
        const double offAxis = std::abs(double(mode_ == CalibMode::MagnetometerY ? y : x));
        if (offAxis > kBadSampleFraction * length) ++bad_;
    }
}

std::vector<Triple> CCompassCalib::Points() const
{
    const std::size_t n = x_.size() / kSamplesPerPoint;
    std::vector<Triple> points(n);
    for (std::size_t p = 0; p < n; ++p) {
        Triple sum{};
        for (std::size_t i = p * kSamplesPerPoint; i < (p + 1) * kSamplesPerPoint; ++i) {
            sum[0] += x_[i] * kPointScale;
            sum[1] += y_[i] * kPointScale;
            sum[2] += z_[i] * kPointScale;
        }
        for (double& v : sum) v /= kSamplesPerPoint;
        points[p] = sum;
    }
    return points;
}

bool CCompassCalib::Compute()
{
    valid_ = false;
    if (x_.size() < static_cast<std::size_t>(kMinCalibSamples)) return false;
    const std::vector<Triple> points = Points();
    if (mode_ == CalibMode::Compass) {
        valid_ = ComputeCompass(points);
        return valid_;
    }
    const int step = mode_ == CalibMode::MagnetometerZDown ? 0 : 1;
    if (mode_ == CalibMode::MagnetometerZDown || mode_ == CalibMode::MagnetometerZUp) {
        stepPoints_[static_cast<std::size_t>(step)] = points;
        stepStats_[static_cast<std::size_t>(step)] = StatsOf(points);
    }
    if (mode_ == CalibMode::MagnetometerZUp) ComputeMagnetometerStep2();
    if ((mode_ == CalibMode::MagnetometerY || mode_ == CalibMode::MagnetometerX) && !ComputeZRow(points)) return false;
    NormaliseToLargest();
    const auto done = static_cast<std::size_t>(mode_);
    stepK_[done] = k_;
    stepOffsets_[done] = offsets_;
    stepDone_[done] = true;
    valid_ = true;
    return true;
}

bool CCompassCalib::ComputeCompass(const std::vector<Triple>& points)
{
    const AxisStats s = StatsOf(points);
    const double rangeX = s.max[0] - s.min[0];
    const double rangeY = s.max[1] - s.min[1];
    Triple centre = s.centre;
    if (axisScaling_) {
        if (rangeY <= 0 || rangeX <= 0) return false;
        Matrix3 k = k_;
        if (rangeX <= rangeY) k[1][1] = rangeX / rangeY;
        else k[0][0] = rangeY / rangeX;
        Matrix3 inverse{};
        if (!Invert(k, inverse)) return false;
        k_ = k;
        centre = Multiply(inverse, Triple{s.centre[0], s.centre[1], 0.0});
    }
    if (flip_) centre[1] = -centre[1];
    offsets_ = centre;
    estimatedError_ = 0;
    if (rangeY > 0) {
        double r = rangeX / rangeY;
        if (r > 0) {
            if (r < 1) r = 1 / r;
            const double d = r - 1;
            estimatedError_ = 26 * d - 6 * d * d;
        }
    }
    return true;
}

void CCompassCalib::ComputeMagnetometerStep2()
{
    const AxisStats& a = stepStats_[0];
    const AxisStats& b = stepStats_[1];
    const double zSpan = a.max[2] - b.min[2];
    if (zSpan != 0) {
        k_[0][2] = -0.5 * ((a.max[0] + a.min[0]) - (b.max[0] + b.min[0])) / zSpan;
        k_[1][2] = -0.5 * ((a.max[1] + a.min[1]) - (b.max[1] + b.min[1])) / zSpan;
    }
    const double ya = a.max[1] - a.min[1], yb = b.max[1] - b.min[1];
    if (ya != 0 && yb != 0) {
        const double ratio = ((b.max[0] - b.min[0]) / yb + (a.max[0] - a.min[0]) / ya) / 2;
        if (ratio > 1) {
            k_[1][1] = 1;
            k_[0][0] = 1 / ratio;
        } else {
            k_[1][1] = ratio;
        }
    }
    const AxisStats ca = StatsOf(CorrectedPoints(0));
    const AxisStats cb = StatsOf(CorrectedPoints(1));
    offsets_[0] = (ca.max[0] + ca.min[0] + cb.max[0] + cb.min[0]) / 4;
    offsets_[1] = (ca.max[1] + ca.min[1] + cb.max[1] + cb.min[1]) / 4;
    offsets_[2] = 0;
}

// The hidden steps come after the first two have been written, so the
// instrument already sends its samples through K and the offsets: the points
// are corrected ones. Turned about Y (or X), the field sweeps the X-Z (or
// Y-Z) plane, with A the swept horizontal axis: A = R cos t and
// Z = z0 + slope (A - a0) + b R sin t, an ellipse
//   (Z - z0 - slope (A - a0))^2 + b^2 (A - a0)^2 = b^2 R^2.
// A least-squares conic Z^2 + B AZ + C A^2 + D A + E Z + F = 0 through the
// points gives slope = -B/2 (Z's pickup of A), b^2 = C - slope^2 and the
// centre (Z's remaining hard iron); a conic fit needs no whole turns. The
// Z scale is 1/b, and the new Z row s (Z - slope A - (z0 - slope a0)) is
// written back in terms of the raw sensor through the rows already held.
bool CCompassCalib::ComputeZRow(const std::vector<Triple>& points)
{
    const std::size_t a = mode_ == CalibMode::MagnetometerY ? 0 : 1;
    Eigen::MatrixXd m(static_cast<Eigen::Index>(points.size()), 5);
    Eigen::VectorXd rhs(static_cast<Eigen::Index>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double A = points[i][a], Z = points[i][2];
        const auto r = static_cast<Eigen::Index>(i);
        m.row(r) << A * Z, A * A, A, Z, 1.0;
        rhs(r) = -Z * Z;
    }
    const Eigen::VectorXd u = m.colPivHouseholderQr().solve(rhs);
    if (!u.allFinite()) return false;
    const double slope = -u(0) / 2;
    const double across = u(1) - slope * slope; // b^2
    if (!(across > 0)) return false;            // no ellipse: the turn did not sweep the plane
    // Centre: both partial derivatives of the conic vanish.
    //   2C a0 + B z0 = -D,  B a0 + 2 z0 = -E
    const double det = 4 * u(1) - u(0) * u(0);
    if (det == 0) return false;
    const double a0 = (-2 * u(2) + u(0) * u(3)) / det;
    const double z0 = (-2 * u(1) * u(3) + u(0) * u(2)) / det;
    const double intercept = z0 - slope * a0;
    zScale_ = 1 / std::sqrt(across);
    for (std::size_t c = 0; c < 3; ++c) k_[2][c] = zScale_ * (k_[2][c] - slope * k_[a][c]);
    offsets_[2] = zScale_ * (offsets_[2] + intercept - slope * offsets_[a]);
    return true;
}

std::vector<Triple> CCompassCalib::CorrectedPoints(int step) const
{
    std::vector<Triple> out = StepPoints(step);
    for (Triple& p : out) {
        const Triple raw = p;
        p[0] = k_[0][0] * raw[0] + k_[0][1] * raw[1] + k_[0][2] * raw[2];
        p[1] = k_[1][0] * raw[0] + k_[1][1] * raw[1] + k_[1][2] * raw[2];
    }
    return out;
}

void CCompassCalib::NormaliseToLargest()
{
    double m = 0;
    for (const auto& row : k_)
        for (double v : row) m = std::max(m, v);
    if (m <= 0) return;
    for (auto& row : k_)
        for (double& v : row) v /= m;
    for (double& v : offsets_) v /= m;
}

CompassCalibResults CCompassCalib::Results() const
{
    CompassCalibResults r;
    r.matrix = k_;
    r.offsets = offsets_;
    r.samples = static_cast<int>(x_.size());
    r.badSamples = bad_;
    r.estimatedError = estimatedError_;
    r.zScale = zScale_;
    r.valid = valid_;
    return r;
}

namespace {

// Rounded half away from zero; none when a signed 16-bit word cannot hold it.
std::optional<std::int16_t> WordFor(double v)
{
    const double r = RoundHalfAway(v);
    if (!std::isfinite(r) || r < -32768.0 || r > 32767.0) return std::nullopt;
    return static_cast<std::int16_t>(r);
}

} // namespace

StoreResult CCompassCalib::StoreInto(MutableByteSpan head) const
{
    if (head.size() < kHardIronOffset + 6) return StoreResult::DoesNotFit;
    // Every word is worked out before any is written.
    std::array<std::optional<std::int16_t>, 12> words{}; // 9 matrix, 3 offsets
    const bool matrix = mode_ != CalibMode::Compass || axisScaling_;
    for (std::size_t i = 0; i < 9; ++i)
        words[i] = matrix ? WordFor(k_[i / 3][i % 3] * kMagMatrixUnit) : GetI16(head, kMatrixOffset + 2 * i);
    if (mode_ == CalibMode::Compass) {
        Matrix3 inverse{};
        if (!Invert(k_, inverse)) return StoreResult::SingularMatrix;
        const Triple o = Multiply(inverse, Triple{offsets_[0], offsets_[1], 0.0});
        // The correction adds to the hard iron already stored.
        for (std::size_t i = 0; i < 2; ++i)
            words[9 + i] = WordFor(GetI16(head, kHardIronOffset + 2 * i) - RoundHalfAway(o[i] * 100.0));
        words[11] = GetI16(head, kHardIronOffset + 4);
    } else {
        for (std::size_t i = 0; i < 3; ++i) words[9 + i] = WordFor(-RoundHalfAway(offsets_[i] * 100.0));
    }
    for (const auto& w : words)
        if (!w) return StoreResult::DoesNotFit;
    for (std::size_t i = 0; i < 9; ++i) PutI16(head, kMatrixOffset + 2 * i, *words[i]);
    for (std::size_t i = 0; i < 3; ++i) PutI16(head, kHardIronOffset + 2 * i, *words[9 + i]);
    return StoreResult::Stored;
}

} // namespace kestra
