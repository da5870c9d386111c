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

// The axis the user turns the instrument about in a calibration: Z (level,
// upright or turned over), or a horizontal Y or X axis held east-west, so
// that the field sweeps the other two axes.
enum class TurnAxis { Z, Y, X };

// The correction held in the head configuration: the matrix words (x 1/32767,
// row by row) and the offset words (counts, added after the matrix). A first
// matrix word of 0 means never calibrated: the sensor is reported as it reads.
struct MagneticCorrection {
    std::array<std::int16_t, 9> matrix{};
    std::array<std::int16_t, 3> offsets{};
};

struct MagnetometerSample {
    std::array<std::int16_t, 3> counts{};
    bool zAxisDown = false; // the record's orientation bit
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
    // sensor's hard and soft iron, the stored correction applied in the
    // sensor's frame, then turned upright when the Z axis points down. With a
    // horizontal turn axis the heading is the angle turned about it.
    MagnetometerSample Magnetometer(const Attitude& a, const MagneticCorrection& stored);
    // The field the sensor reads (counts, no noise) for an attitude.
    std::array<double, 3> SensorField(const Attitude& a) const;
    bool ZAxisDownAt(const Attitude& a) const;
    // A calm bench: a fixed depth (no tide or waves) and water temperature.
    void SetDepth(std::optional<double> dbar) { depth_ = dbar; }
    void SetWaterTemperature(std::optional<double> c) { waterTemperature_ = c; }
    void SetZAxisDown(bool down) { zAxisDown_ = down; }
    bool ZAxisDown() const { return zAxisDown_; }
    void SetTurnAxis(TurnAxis axis) { turnAxis_ = axis; }
    // Amplitude profile of one beam with the boundary echo.
    std::vector<std::uint8_t> Profile(int samples, double boundarySample);
    std::array<std::uint8_t, 4> NoiseAmplitude() const { return {32, 31, 33, 0}; }

    static constexpr std::array<double, 3> kHardIron{48.0, -31.0, 22.0};
    // The soft iron: Y reads the field larger, X picks up some of Z.
    static constexpr double kSoftIronY = 1.08;
    static constexpr double kZIntoX = 0.04;
    // Z reads the field 0.94 times and picks up some of X and Y.
    static constexpr double kSoftIronZ = 0.94;
    static constexpr double kXIntoZ = 0.03, kYIntoZ = -0.02;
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
    TurnAxis turnAxis_ = TurnAxis::Z;
};

// Beam velocities from XYZ with the head's beam-to-XYZ matrix (elements ×4096).
std::array<double, 3> XyzToBeam(const std::array<double, 3>& xyz, const std::array<std::int16_t, 9>& t);

// The rotation from the instrument's X, Y, Z to east, north, up at an
// attitude: about Z by 90 - heading (east is heading 90), about Y by -pitch,
// about X by roll. The instrument's own ENU records and its IMU's orientation
// both come from it, so the two agree as on a real instrument.
using Rotation = std::array<std::array<double, 3>, 3>;
Rotation InstrumentToEarth(const Attitude& a);
std::array<double, 3> XyzToEnu(const std::array<double, 3>& xyz, const Attitude& a);

} // namespace kestra::sim
