#pragma once
// CCompassCalib: the magnetic sensor's calibration from raw magnetometer
// samples collected while the instrument is turned. The compass mode finds a
// horizontal hard-iron correction (and optionally an axis ratio); the
// magnetometer steps (Z axis down, then up) find a three-dimensional one, and
// the hidden steps (turned about a horizontal Y, then X axis) the Z row.
// The result goes into the head configuration's matrix and offset words.

#include "formats/ByteOrder.h"
#include "formats/ZorvConfEncoders.h"

#include <array>
#include <cstdint>
#include <vector>

namespace kestra {

namespace CalibMode {
inline constexpr int MagnetometerZDown = 0;
inline constexpr int MagnetometerZUp = 1;
inline constexpr int MagnetometerY = 2; // hidden steps, never offered
inline constexpr int MagnetometerX = 3;
inline constexpr int Compass = 10;
} // namespace CalibMode

// Head configuration words the calibration reads and writes.
inline constexpr double kMagMatrixUnit = 32767.0;  // matrix word = K x 32767
inline constexpr double kMagOffsetUnit = -100.0;   // offset = word / -100
inline constexpr int kMinCalibSamples = 40;
inline constexpr int kSamplesPerPoint = 8;

using Matrix3 = std::array<std::array<double, 3>, 3>;
using Triple = std::array<double, 3>;

// Rounds half away from zero, limited to a signed 16-bit word.
std::int16_t RoundToInt16(double v);

// Why a result cannot go into the head configuration.
inline constexpr const char* kSingularMatrixText = "Inversion of a singular matrix";
inline constexpr const char* kResultDoesNotFitText =
    "The calibration result does not fit the head configuration's words.\rNothing was written.";

enum class StoreResult { Stored, SingularMatrix, DoesNotFit };
// The text for a result that was not stored; empty for Stored.
const char* StoreResultText(StoreResult r);

struct AxisStats {
    Triple centre{}, min{}, max{};
};

struct CompassCalibResults {
    Matrix3 matrix{};
    Triple offsets{};
    int samples = 0;
    int badSamples = 0;
    double estimatedError = 0; // degrees, compass only
    double zScale = 1.0;       // the hidden steps' Z scale, 1 otherwise
    bool valid = false;        // the last Compute succeeded
};

class CCompassCalib {
public:
    CCompassCalib();

    // K and the offsets from a head configuration image (224 bytes).
    void LoadFrom(ByteSpan head);
    // A new run of `mode`: samples emptied, Z scale 1, counts cleared. K and
    // the offsets stay as loaded for step 1 and the compass; a later
    // magnetometer step starts from what the step before it computed, also
    // when it is run again after a failed or declined attempt.
    void Begin(int mode, bool axisScaling);

    void AddSample(std::int16_t x, std::int16_t y, std::int16_t z);
    void SetFlip(bool down) { flip_ = down; }
    bool Flip() const { return flip_; }

    // The computation for the current mode; false with too few samples or a
    // singular matrix (the results are then not valid).
    bool Compute();
    CompassCalibResults Results() const;

    // Writes the results into the head configuration's words (matrix at 150,
    // offsets at 168); the caller recomputes the checksum. A result whose
    // matrix cannot be inverted or whose words would saturate leaves the
    // image untouched.
    StoreResult StoreInto(MutableByteSpan head) const;

    int Mode() const { return mode_; }
    bool AxisScaling() const { return axisScaling_; }
    std::size_t SampleCount() const { return x_.size(); }
    const std::vector<std::int16_t>& SamplesX() const { return x_; }
    const std::vector<std::int16_t>& SamplesY() const { return y_; }
    const std::vector<std::int16_t>& SamplesZ() const { return z_; }
    // The points (8-sample means x 0.01) of a magnetometer step (0 or 1), raw
    // and corrected with the first two rows of K.
    const std::vector<Triple>& StepPoints(int step) const { return stepPoints_[step == 0 ? 0 : 1]; }
    std::vector<Triple> CorrectedPoints(int step) const;
    const AxisStats& StepStats(int step) const { return stepStats_[step == 0 ? 0 : 1]; }

private:
    std::vector<Triple> Points() const;
    bool ComputeCompass(const std::vector<Triple>& points);
    void ComputeMagnetometerStep2();
    bool ComputeZRow(const std::vector<Triple>& points);
    void NormaliseToLargest();

    int mode_ = CalibMode::Compass;
    bool axisScaling_ = false;
    bool flip_ = false;
    std::vector<std::int16_t> x_, y_, z_;
    int bad_ = 0;
    std::array<AxisStats, 2> stepStats_{};
    std::array<std::vector<Triple>, 2> stepPoints_{};
    Matrix3 k_{};
    Triple offsets_{};
    // K and the offsets each magnetometer step computed, for the next step.
    static constexpr std::size_t kMagnetometerSteps = 4;
    std::array<Matrix3, kMagnetometerSteps> stepK_{};
    std::array<Triple, kMagnetometerSteps> stepOffsets_{};
    std::array<bool, kMagnetometerSteps> stepDone_{};
    double zScale_ = 1.0;
    double estimatedError_ = 0;
    bool valid_ = false;
};

// Inverse of a 3x3 matrix; false when it is singular.
bool Invert(const Matrix3& m, Matrix3& out);
Triple Multiply(const Matrix3& m, const Triple& v);

} // namespace kestra
