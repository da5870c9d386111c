#pragma once
// The display filter: a first-order low-pass over each displayed quantity,
// y <- a*y + b*x, with N = samples per second * time constant samples.

#include <cstddef>
#include <vector>

namespace kestra::app {

struct FilterCoefficients {
    int n = 0;
    double a = 0.0;
    double b = 1.0;
};

// N truncated to an integer; a = (N - 1) / N for N >= 2, else 0; b = 1 - a.
FilterCoefficients ComputeFilterCoefficients(double samplesPerSecond, double timeConstantSeconds);

class CDisplayFilter
{
public:
    void SetCoefficients(const FilterCoefficients& c);
    const FilterCoefficients& Coefficients() const { return c_; }
    // Every quantity starts again from its next sample.
    void Reset();
    // Filters quantity `index` (grown on demand) and returns its new value.
    double Apply(std::size_t index, double x);

private:
    FilterCoefficients c_;
    std::vector<double> y_;
    std::vector<bool> started_;
};

} // namespace kestra::app
