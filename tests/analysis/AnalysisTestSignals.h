#pragma once
// Reproducible test signals: normal deviates from the standard-specified
// Mersenne Twister by Box-Muller (the library's normal_distribution differs
// between standard libraries).

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace kestra::testsignals {

class CGauss {
public:
    explicit CGauss(std::uint32_t seed) : m_gen(seed) {}
    double Next()
    {
        const double u1 = (static_cast<double>(m_gen()) + 1.0) / 4294967297.0;
        const double u2 = static_cast<double>(m_gen()) / 4294967296.0;
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
    }

private:
    std::mt19937 m_gen;
};

// Red noise (first-order autoregression) of unit variance: neighbouring
// samples alike, as turbulence sampled fast is.
inline std::vector<double> RedNoise(std::size_t n, double rho, double sigma, std::uint32_t seed)
{
    CGauss g(seed);
    std::vector<double> x(n);
    double v = 0.0;
    const double innovation = std::sqrt(1.0 - rho * rho);
    for (std::size_t i = 0; i < n; ++i) {
        v = rho * v + innovation * g.Next();
        x[i] = sigma * v;
    }
    return x;
}

} // namespace kestra::testsignals
