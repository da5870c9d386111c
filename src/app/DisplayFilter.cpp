/*
 * Computes the coefficients of a per-quantity low-pass filter and runs it.
 * ComputeFilterCoefficients turns a rate and a time constant into N, a and b, SetCoefficients
 * installs them and clears all state, and Apply then smooths each quantity independently.
 */
#include "app/DisplayFilter.h"

#include <cmath>
#include <limits>

namespace kestra::app {

FilterCoefficients ComputeFilterCoefficients(double samplesPerSecond, double timeConstantSeconds)
{
    FilterCoefficients c;
    const double product = samplesPerSecond * timeConstantSeconds;
    // A stored time constant may be anything; keep N within an int.
    if (std::isfinite(product) && product >= 0)
        c.n = product >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(product);
    // For example, 8 samples/s × 0.5 s gives N = 4, a = 0.75, b = 0.25; N of 0 or 1 (or a NaN or
    // negative product) gives a = 0, b = 1, so the output equals the input.
    c.a = c.n >= 2 ? static_cast<double>(c.n - 1) / c.n : 0.0;
    c.b = 1.0 - c.a;
    return c;
}

void CDisplayFilter::SetCoefficients(const FilterCoefficients& c)
{
    c_ = c;
    Reset();
}

void CDisplayFilter::Reset()
{
    y_.assign(y_.size(), 0.0);
    started_.assign(started_.size(), false);
}

double CDisplayFilter::Apply(std::size_t index, double x)
{
    if (index >= y_.size()) {
        y_.resize(index + 1, 0.0);
        started_.resize(index + 1, false);
    }
    // A quantity's first sample is taken as it is, so the output does not ramp up from zero.
    if (!started_[index]) {
        started_[index] = true;
        y_[index] = x;
    } else {
        y_[index] = c_.a * y_[index] + c_.b * x;
    }
    return y_[index];
}

} // namespace kestra::app
