#pragma once
// The water and the instrument's own motion: a mean flow with tide, waves and
// turbulence sized to the velocity range; tide and waves in the pressure; a
// slowly drifting attitude; a magnetometer with a hard-iron offset; echo
// profiles with a boundary at a set distance. Seeded, so a run replays.

#include <array>
#include <optional>
#include <cstdint>
#include <random>
#include <vector>

namespace kestra::sim {

struct FlowSample {
    std::array<double, 3> xyz{}; // m/s
    std::array<std::uint8_t, 3> amplitude{};
    std::array<std::uint8_t, 3> correlation{};
};

struct Attitude {
    double heading = 0, pitch = 0, roll = 0; // degrees
};

class SimPhysics {
public:
    explicit SimPhysics(std::uint64_t seed, double batteryVolts = 13.4);

    // One velocity sample at time t (seconds), dt after the previous one.
    FlowSample Flow(double t, double dt, double rangeMs);
    double PressureDbar(double t);
    double TemperatureC(double t);
    double BatteryV(double t) const;
    void SetBatteryVolts(double v) { batteryVolts_ = v; }
    double SoundSpeed(double temperatureC, double pressureDbar) const;
    Attitude AttitudeAt(double t, bool turning) const;
    // Magnetometer counts for an attitude as the instrument reports them: the
    // sensor's hard and soft iron, turned upright when the Z axis points down.
    std::array<std::int16_t, 3> Magnetometer(const Attitude& a);
    // A calm bench: a fixed depth (no tide or waves) and water temperature.
    void SetDepth(std::optional<double> dbar) { depth_ = dbar; }
    void SetWaterTemperature(std::optional<double> c) { waterTemperature_ = c; }
    void SetZAxisDown(bool down) { zAxisDown_ = down; }
    bool ZAxisDown() const { return zAxisDown_; }
    // Amplitude profile of one beam with the boundary echo.
    std::vector<std::uint8_t> Profile(int samples, double boundarySample);
    std::array<std::uint8_t, 4> NoiseAmplitude() const { return {32, 31, 33, 0}; }

    static constexpr std::array<double, 3> kHardIron{48.0, -31.0, 22.0};
    // The soft iron: Y reads the field larger, X picks up some of Z.
    static constexpr double kSoftIronY = 1.08;
    static constexpr double kZIntoX = 0.04;
    static constexpr double kHorizontalField = 320.0, kVerticalField = 540.0; // counts
    static constexpr double kMagnetometerNoise = 1.5;                         // counts, one sigma
    static constexpr double kCalibrationTurnRate = 36.0;                      // degrees per second

private:
    double Gauss() { return normal_(rng_); }

    std::mt19937_64 rng_;
    std::normal_distribution<double> normal_{0.0, 1.0};
    std::array<double, 3> turbulence_{};
    double batteryVolts_;
    std::optional<double> depth_;
    std::optional<double> waterTemperature_;
    bool zAxisDown_ = false;
};

// Beam velocities from XYZ with the head's beam-to-XYZ matrix (elements ×4096).
std::array<double, 3> XyzToBeam(const std::array<double, 3>& xyz, const std::array<std::int16_t, 9>& t);
std::array<double, 3> XyzToEnu(const std::array<double, 3>& xyz, const Attitude& a);

} // namespace kestra::sim
