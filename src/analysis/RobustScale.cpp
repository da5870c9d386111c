/*
 * Computes a median by partial sorting and a robust sigma from the median absolute deviation. When
 * the MAD is zero, the population standard deviation is used instead. Both functions write into
 * the caller's scratch, which must hold at least x.size() values.
 */
#include "analysis/RobustScale.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestra {

double MedianInPlace(std::span<double> x)
{
    const std::size_t n = x.size();
    if (n == 0) return std::numeric_limits<double>::quiet_NaN();
    const auto mid = x.begin() + static_cast<std::ptrdiff_t>(n / 2);
    std::nth_element(x.begin(), mid, x.end());
    const double upper = *mid;
    if (n % 2 == 1) return upper;
    // nth_element leaves every value before mid no greater than *mid, so the largest of them is
    // the lower middle value. For {4,1,3,2}, *mid is 3, the lower value is 2 and the median is
    // 2.5.
    const double lower = *std::max_element(x.begin(), mid);
    return 0.5 * (lower + upper);
}

double Median(std::span<const double> x, std::span<double> scratch)
{
    std::copy(x.begin(), x.end(), scratch.begin());
    return MedianInPlace(scratch.first(x.size()));
}

double RobustSigma(std::span<const double> x, std::span<double> scratch)
{
    const std::size_t n = x.size();
    if (n == 0) return 0.0;
    const double med = Median(x, scratch);
    // The median's copy in scratch is overwritten with absolute deviations, which the second
    // median then reorders.
    for (std::size_t i = 0; i < n; ++i) scratch[i] = std::fabs(x[i] - med);
    const double mad = MedianInPlace(scratch.first(n));
    if (mad > 0.0) return kMadToSigma * mad;
    double sum = 0.0, sum2 = 0.0;
    for (double v : x) sum += v;
    const double mean = sum / static_cast<double>(n);
    for (double v : x) sum2 += (v - mean) * (v - mean);
    return std::sqrt(sum2 / static_cast<double>(n));
}

} // namespace kestra
