/*
 * Models the simulated water and instrument: tidal and wave flow with turbulence, pressure,
 * temperature, battery, sound speed, attitude, magnetometer counts and echo profiles. Free
 * functions rotate velocities into ENU or beam coordinates. Noise is drawn through Gauss from a
 * generator seeded at construction, so for one seed the values depend on the order and number of
 * calls. Turbulence carries from one Flow call to the next. Bench settings for depth, water
 * temperature, turn axis and z-down replace the modelled values where set.
 */
#include "sim/SimPhysics.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestra::sim {

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kTidePeriod = 44712.0; // M2, seconds
constexpr double kWavePeriod = 7.5;
constexpr double kDegree = kPi / 180.0;

std::uint8_t ClampByte(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }
} // namespace

SimPhysics::SimPhysics(std::uint64_t seed, double batteryVolts) : rng_(seed), batteryVolts_(batteryVolts) {}

FlowSample SimPhysics::Flow(double t, double dt, double range)
{
    FlowSample s;
    const double tide = std::cos(2 * kPi * t / kTidePeriod);
    const double wave = 2 * kPi * t / kWavePeriod;
    const std::array<double, 3> mean{0.35 * range * tide, 0.1 * range * tide, 0.0};
    const std::array<double, 3> orbital{0.15 * range * std::cos(wave), 0.03 * range * std::sin(wave * 0.9),
                                        0.08 * range * std::sin(wave)};
    // Turbulence as a first-order process with a one-second memory.
    const double a = std::exp(-std::max(dt, 0.0) / 1.0);
    const double sigma = 0.04 * range;
    double energy = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        turbulence_[i] = a * turbulence_[i] + std::sqrt(1 - a * a) * sigma * (i == 2 ? 0.5 : 1.0) * Gauss();
        // Each component stays within 98% of the velocity range.
        s.xyz[i] = std::clamp(mean[i] + orbital[i] + turbulence_[i], -0.98 * range, 0.98 * range);
        energy += turbulence_[i] * turbulence_[i];
    }
    const double intensity = std::sqrt(energy) / std::max(range, 1e-6);
    for (std::size_t b = 0; b < 3; ++b) {
        s.amplitude[b] = ClampByte(118 + 6 * Gauss() - 2.0 * b);
        // Correlation drops as turbulence grows relative to the range: an intensity of 0.05
        // centres it at 91, clamped to 30..99. Amplitude centres on 118, 2 lower per beam.
        s.correlation[b] = static_cast<std::uint8_t>(std::clamp(std::lround(94 - 60 * intensity + 2 * Gauss()), 30L, 99L));
    }
    return s;
}

double SimPhysics::PressureDbar(double t)
{
    // A bench depth replaces tide and waves, leaving only the small noise.
    if (depth_) return *depth_ + 0.004 * Gauss();
    return 8.0 + 0.8 * std::sin(2 * kPi * t / kTidePeriod) + 0.25 * std::sin(2 * kPi * t / kWavePeriod) +
           0.004 * Gauss();
}

double SimPhysics::TemperatureC(double t)
{
    if (waterTemperature_) return *waterTemperature_ + 0.01 * Gauss();
    return 11.5 + 0.8 * std::sin(2 * kPi * t / 86400.0) + 0.01 * Gauss();
}

// Falls 0.6 V per 30 days, never below 9 V: from 12 V, 15 days gives 11.7 V.
double SimPhysics::BatteryV(double t) const { return std::max(9.0, batteryVolts_ - 0.6 * t / (30 * 86400.0)); }

double SimPhysics::SoundSpeed(double T, double p) const
{
    // Medwin's formula at 35 ppt; depth in metres taken as dbar.
    return 1449.2 + 4.6 * T - 0.055 * T * T + 0.00029 * T * T * T + 0.016 * p;
}

Attitude SimPhysics::AttitudeAt(double t, bool turning) const
{
    Attitude a;
    // During a compass calibration the user turns the instrument round.
    a.heading = turning ? std::fmod(123.4 + kCalibrationTurnRate * t, 360.0) : 123.4 + 3.0 * std::sin(2 * kPi * t / 600.0);
    a.pitch = 1.2 + 0.3 * std::sin(2 * kPi * t / kWavePeriod);
    a.roll = -0.8 + 0.4 * std::cos(2 * kPi * t / kWavePeriod);
    return a;
}

bool SimPhysics::ZAxisDownAt(const Attitude& a) const
{
    const double c = std::cos(a.heading * kDegree);
    // For a horizontal turn axis, z-down flips with the sign of cos(heading) every half turn; only
    // about Z does the bench flag decide.
    switch (turnAxis_) {
    case TurnAxis::Y: return c < 0;
    case TurnAxis::X: return c > 0;
    case TurnAxis::Z: break;
    }
    return zAxisDown_;
}

std::array<double, 3> SimPhysics::SensorField(const Attitude& a) const
{
    // The earth field in the sensor's frame: turned to the heading about Z
    // (over about X when the Z axis points down), or about a horizontal axis.
    const double hd = a.heading * kDegree;
    const double H = kHorizontalField, V = kVerticalField;
    std::array<double, 3> field{};
    switch (turnAxis_) {
    case TurnAxis::Y:
        field = {H * std::cos(hd) - V * std::sin(hd), 0.0, -H * std::sin(hd) - V * std::cos(hd)};
        break;
    case TurnAxis::X:
        field = {0.0, H * std::cos(hd) - V * std::sin(hd), H * std::sin(hd) + V * std::cos(hd)};
        break;
    case TurnAxis::Z: {
        const double flip = zAxisDown_ ? -1.0 : 1.0;
        field = {H * std::cos(hd), -flip * H * std::sin(hd), -flip * V};
        break;
    }
    }
    // Adds the modelled cross-axis coupling, soft-iron scaling and hard-iron offsets to the ideal
    // field.
    return {field[0] + kZIntoX * field[2] + kHardIron[0], kSoftIronY * field[1] + kHardIron[1],
            kSoftIronZ * field[2] + kXIntoZ * field[0] + kYIntoZ * field[1] + kHardIron[2]};
}

MagnetometerSample SimPhysics::Magnetometer(const Attitude& a, const MagneticCorrection& stored)
{
    std::array<double, 3> sensor = SensorField(a);
    for (double& v : sensor) v += kMagnetometerNoise * Gauss();
    std::array<double, 3> corrected = sensor;
    // A stored matrix whose first entry is zero leaves the raw field. Otherwise the entries are
    // scaled by 1/32767 and the stored offsets added.
    if (stored.matrix[0] != 0)
        for (std::size_t r = 0; r < 3; ++r) {
            corrected[r] = stored.offsets[r];
            for (std::size_t c = 0; c < 3; ++c) corrected[r] += stored.matrix[3 * r + c] / 32767.0 * sensor[c];
        }
    MagnetometerSample out;
    out.zAxisDown = ZAxisDownAt(a);
    // The instrument reports upright: Y and Z back when upside down.
    const double flip = out.zAxisDown ? -1.0 : 1.0;
    const std::array<double, 3> reported{corrected[0], flip * corrected[1], flip * corrected[2]};
    for (std::size_t i = 0; i < 3; ++i)
        out.counts[i] = static_cast<std::int16_t>(std::clamp(std::lround(reported[i]), -32768L, 32767L));
    return out;
}

std::vector<std::uint8_t> SimPhysics::Profile(int samples, double boundary)
{
    // A negative sample count gives an empty profile.
    std::vector<std::uint8_t> p(static_cast<std::size_t>(std::max(samples, 0)));
    for (std::size_t i = 0; i < p.size(); ++i) {
        const double x = static_cast<double>(i);
        const double ring = 160.0 * std::exp(-x / 25.0);
        const double volume = 70.0 * std::exp(-std::pow((x - 170.0) / 25.0, 2));
        const double echo = 95.0 * std::exp(-std::pow((x - boundary) / 3.5, 2));
        // Each sample is a base of 30 plus a ring-down from sample 0, a weak volume return near
        // sample 170, a sharp echo 3.5 samples wide at boundary, and noise.
        p[i] = ClampByte(30.0 + ring + volume * 0.3 + echo + 1.5 * Gauss());
    }
    return p;
}

std::array<double, 3> XyzToBeam(const std::array<double, 3>& xyz, const std::array<std::int16_t, 9>& t)
{
    // Invert the 3x3 matrix by cofactors; a singular matrix leaves XYZ as is.
    double m[9];
    // Matrix entries are fixed point with 4096 as one.
    for (int i = 0; i < 9; ++i) m[i] = t[static_cast<std::size_t>(i)] / 4096.0;
    const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                       m[2] * (m[3] * m[7] - m[4] * m[6]);
    if (std::abs(det) < 1e-9) return xyz;
    const double inv[9] = {(m[4] * m[8] - m[5] * m[7]) / det, (m[2] * m[7] - m[1] * m[8]) / det,
                           (m[1] * m[5] - m[2] * m[4]) / det, (m[5] * m[6] - m[3] * m[8]) / det,
                           (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
                           (m[3] * m[7] - m[4] * m[6]) / det, (m[1] * m[6] - m[0] * m[7]) / det,
                           (m[0] * m[4] - m[1] * m[3]) / det};
    std::array<double, 3> b{};
    for (std::size_t r = 0; r < 3; ++r) b[r] = inv[3 * r] * xyz[0] + inv[3 * r + 1] * xyz[1] + inv[3 * r + 2] * xyz[2];
    return b;
}

Rotation InstrumentToEarth(const Attitude& a)
{
    // Heading is clockwise from north, so 90 minus heading gives the angle from east. The product
    // applies roll first, then pitch, then heading.
    const double z = (90.0 - a.heading) * kDegree, y = -a.pitch * kDegree, x = a.roll * kDegree;
    const Rotation rz{{{std::cos(z), -std::sin(z), 0}, {std::sin(z), std::cos(z), 0}, {0, 0, 1}}};
    const Rotation ry{{{std::cos(y), 0, std::sin(y)}, {0, 1, 0}, {-std::sin(y), 0, std::cos(y)}}};
    const Rotation rx{{{1, 0, 0}, {0, std::cos(x), -std::sin(x)}, {0, std::sin(x), std::cos(x)}}};
    const auto product = [](const Rotation& l, const Rotation& r) {
        Rotation m{};
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t j = 0; j < 3; ++j)
                for (std::size_t k = 0; k < 3; ++k) m[i][j] += l[i][k] * r[k][j];
        return m;
    };
    return product(rz, product(ry, rx));
}

std::array<double, 3> XyzToEnu(const std::array<double, 3>& xyz, const Attitude& a)
{
    const Rotation r = InstrumentToEarth(a);
    std::array<double, 3> enu{};
    for (std::size_t i = 0; i < 3; ++i) enu[i] = r[i][0] * xyz[0] + r[i][1] * xyz[1] + r[i][2] * xyz[2];
    return enu;
}

} // namespace kestra::sim
