/*
 * Turns a sample index into a range: up to kMinRange, the square root of kRangeSquare, the
 * formula's numerator is not positive and kNoDistance is returned.
 */
#include "conversion/ProbeDistance.h"

namespace kestra {

namespace {
constexpr double kSampleRateFactor = 480.0;
constexpr double kMinRange = 76.0327560989341; // sqrt(5780.98)
constexpr double kRangeSquare = 5780.98;
constexpr double kRangeOffset = 25.3;
} // namespace

double ProbeDistance(double x, double soundSpeed)
{
    const double f = x * soundSpeed / kSampleRateFactor;
    if (f > kMinRange) return (f * f - kRangeSquare) * 0.5 / (f - kRangeOffset);
    return kNoDistance;
}

} // namespace kestra
