#pragma once
// The arithmetic of a sweep graph, apart from any widget: pages and their
// quantities, default ranges, rates, point counts and the redraw stride.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kestra::gui::views {

// Quantity kinds, numbered as the graph pages know them.
enum class GraphKind : int {
    Velocity = 0,
    Amplitude = 1,
    Snr = 2,
    Correlation = 3,
    Battery = 4,
    SoundSpeed = 5,
    Temperature = 6,
    Pressure = 7,
    Heading = 8,
    Pitch = 9,
    Roll = 10,
    AnalogInputs = 15,
    Imu = 21,
};

struct GraphPage {
    GraphKind kind;
    const char* caption; // tab caption and chart title
    const char* yLabel;  // left axis ("" for the analog page: from its settings)
    double minimum, maximum;
};

// The thirteen pages in tab order.
const std::array<GraphPage, 13>& GraphPages();
const GraphPage& PageOf(GraphKind kind);

inline constexpr const char* kTimeAxisLabel = "Time (s)";
inline constexpr const char* kImuRightLabel = "deg";
inline constexpr double kImuRightMinimum = -180.0, kImuRightMaximum = 180.0;
inline constexpr double kRadiansToDegrees = 57.29577951308232;

// Pages whose samples come with the velocity data (the plan's sampling rate).
bool FollowsVelocityRate(GraphKind kind);

// The plan's sampling rate from its rate code; any other code is 1 Hz.
double RateFromCode(int rateCode);
// Default velocity range from the plan's lag1 (m/s, symmetric).
double VelocityRange(int lag1);
// Points of a sweep of `spanSeconds` at `rateHz`: never 0.
std::size_t SweepPoints(unsigned spanSeconds, double rateHz);
// Samples between partial redraws: more points per pixel, fewer redraws.
// A plot without width counts as one pixel wide.
int RedrawStride(double rateHz, double spanSeconds, int plotWidthPixels);

// Whether the IMU delivers delta velocities and angles (data type 2 or 3).
bool ImuDeltas(int imuEnabled, int imuDataType);
std::vector<std::string> VelocityLabels(int coordinateSystem, int beams, bool imuDeltas);

} // namespace kestra::gui::views
