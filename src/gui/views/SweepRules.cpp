/*
 * Holds the fixed rules the sweep graphs share. These are a page table giving each kind its
 * caption, unit and default y range, which kinds follow the velocity rate, rate codes, the default
 * velocity range for a lag, point counts and redraw strides for a span, and velocity labels. Every
 * function is pure, and the only stored data is static tables.
 */
#include "gui/views/SweepRules.h"

#include <algorithm>
#include <cmath>

namespace kestra::gui::views {

const std::array<GraphPage, 13>& GraphPages()
{
    static const std::array<GraphPage, 13> pages{{
        {GraphKind::Velocity, "Velocity", "m/s", -1.0, 1.0},
        {GraphKind::Amplitude, "Amplitude", "counts", 0.0, 256.0},
        {GraphKind::Snr, "SNR", "dB", 0.0, 50.0},
        {GraphKind::Correlation, "Correlation", "%", 0.0, 100.0},
        {GraphKind::SoundSpeed, "Sound speed", "m/s", 1450.0, 1550.0},
        {GraphKind::Temperature, "Temperature", "deg C", -5.0, 30.0},
        {GraphKind::Pressure, "Pressure", "dbar", 0.0, 100.0},
        {GraphKind::Battery, "Battery", "Volts", 5.0, 20.0},
        {GraphKind::Pitch, "Pitch", "deg", -45.0, 45.0},
        {GraphKind::Roll, "Roll", "deg", -45.0, 45.0},
        {GraphKind::Heading, "Heading", "deg", 0.0, 360.0},
        {GraphKind::AnalogInputs, "Analog inputs", "", 0.0, 65535.0},
        {GraphKind::Imu, "IMU", "m/s", -2.0, 2.0},
    }};
    return pages;
}

const GraphPage& PageOf(GraphKind kind)
{
    // The lookup is a linear search. An unlisted kind falls back to the first page, Velocity.
    for (const GraphPage& p : GraphPages())
        if (p.kind == kind) return p;
    return GraphPages().front();
}

bool FollowsVelocityRate(GraphKind kind)
{
    switch (kind) {
    case GraphKind::Velocity:
    case GraphKind::Amplitude:
    case GraphKind::Snr:
    case GraphKind::Correlation:
    case GraphKind::Pressure:
    case GraphKind::AnalogInputs:
    case GraphKind::Imu: return true;
    default: return false;
    }
}

double RateFromCode(int rateCode)
{
    // Codes 1..6 give 2^code Hz, so code 3 gives 8 Hz. Any other code gives 1 Hz.
    if (rateCode >= 1 && rateCode <= 6) return static_cast<double>(1 << rateCode);
    return 1.0;
}

double VelocityRange(int lag1)
{
    struct Step {
        int lag;
        double range;
    };
    static constexpr Step steps[] = {{12, 7}, {20, 4}, {30, 2}, {50, 1}, {130, 0.3}, {300, 0.1}, {2000, 0.01}};
    // The first step whose lag is at least lag1 wins: lag1 25 gives 2, and lag1 above 2000 falls
    // back to 0.3.
    for (const Step& s : steps)
        if (lag1 <= s.lag) return s.range;
    return 0.3;
}

std::size_t SweepPoints(unsigned spanSeconds, double rateHz)
{
    const double n = std::trunc(static_cast<double>(spanSeconds) * rateHz);
    // For example, 60 s at 8 Hz gives 480 points. Fewer than 2 points, or NaN, gives 1.
    if (!(n >= 2.0)) return 1;
    return static_cast<std::size_t>(n);
}

int RedrawStride(double rateHz, double spanSeconds, int plotWidthPixels)
{
    const long long points = static_cast<long long>(std::trunc(rateHz * spanSeconds));
    // The stride is the larger of points per pixel and rate / 50 for rates of 100 Hz and up. For
    // example, 512 Hz over 60 s at 600 px gives 30720 points, e = 51 and b = 10, so the stride is
    // 51.
    const long long e = std::max<long long>(points / std::max(plotWidthPixels, 1), 1);
    const long long whole = static_cast<long long>(std::trunc(rateHz));
    const long long b = whole < 100 ? 1 : whole / 50;
    return static_cast<int>(std::max(b, e));
}

bool ImuDeltas(int imuEnabled, int imuDataType) { return imuEnabled != 0 && (imuDataType == 2 || imuDataType == 3); }

std::vector<std::string> VelocityLabels(int coordinateSystem, int beams, bool imuDeltas)
{
    using Row = std::array<const char*, 6>;
    static const std::array<Row, 3> plain{{
        {"East", "North", "Up", "Up2", "", ""},
        {"X", "Y", "Z", "Z2", "", ""},
        {"Beam 1", "Beam 2", "Beam 3", "Beam 4", "", ""},
    }};
    static const std::array<Row, 3> imu{{
        {"East", "North", "Up", "dVelX", "dVelY", "dVelZ"},
        {"East", "North", "Up", "X", "Y", "Z"},
        {"Beam 1", "Beam 2", "Beam 3", "dVelX", "dVelY", "dVelZ"},
    }};
    // The coordinate system is clamped to a row 0..2. With IMU deltas the count is six; otherwise
    // it is the beam count clamped to 1..4.
    const std::size_t row = static_cast<std::size_t>(std::clamp(coordinateSystem, 0, 2));
    const Row& r = imuDeltas ? imu[row] : plain[row];
    const int count = imuDeltas ? 6 : std::clamp(beams, 1, 4);
    return std::vector<std::string>(r.begin(), r.begin() + count);
}

} // namespace kestra::gui::views
