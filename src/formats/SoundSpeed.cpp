/*
 * Evaluates the sea-water sound speed as polynomials in pressure whose coefficients are themselves
 * polynomials in temperature. It also fills the instrument's table of scaled 16-bit sound speeds
 * at surface pressure for a given salinity.
 */
#include "formats/SoundSpeed.h"

#include "formats/ZorvConfEncoders.h"

#include <cmath>

namespace kestra {

namespace {

// Horner evaluation, coefficients lowest power first.
template <std::size_t N>
double Poly(const double (&c)[N], double x)
{
    double r = 0.0;
    // Counting i down with i-- > 0 visits N-1 to 0 without unsigned wrap; c = {1, 2, 3} at x = 2
    // gives 3, then 8, then 17, which is 1 + 2*2 + 3*4.
    for (std::size_t i = N; i-- > 0;) r = r * x + c[i];
    return r;
}

// Pure water, by powers of P.
constexpr double kCw0[] = {1402.388, 5.03711, -5.80852e-2, 3.3420e-4, -1.47800e-6, 3.1464e-9};
constexpr double kCw1[] = {0.153563, 6.8982e-4, -8.1788e-6, 1.3621e-7, -6.1185e-10};
constexpr double kCw2[] = {3.1260e-5, -1.7107e-6, 2.5974e-8, -2.5335e-10, 1.0405e-12};
constexpr double kCw3[] = {-9.7729e-9, 3.8504e-10, -2.3643e-12};

// Salinity term A, by powers of P.
constexpr double kA0[] = {1.389, -1.262e-2, 7.164e-5, 2.006e-6, -3.21e-8};
constexpr double kA1[] = {9.4742e-5, -1.2580e-5, -6.4885e-8, 1.0507e-8, -2.0122e-10};
constexpr double kA2[] = {-3.9064e-7, 9.1041e-9, -1.6002e-10, 7.988e-12};
constexpr double kA3[] = {1.100e-10, 6.649e-12, -3.389e-13};

// S^1.5 term B and S^2 term D.
constexpr double kB0[] = {-1.922e-2, -4.42e-5};
constexpr double kB1[] = {7.3637e-5, 1.7945e-7};
constexpr double kD0 = 1.727e-3;
constexpr double kD1 = -7.9836e-6;

constexpr double kSoundSpeedWordScale = 16384.0 / 1500.0;

} // namespace

double SoundSpeedUnesco(double t, double s, double p)
{
    // Each line nests the powers of p the same way Poly nests powers of t, starting from the
    // highest power of p.
    const double cw = ((Poly(kCw3, t) * p + Poly(kCw2, t)) * p + Poly(kCw1, t)) * p + Poly(kCw0, t);
    const double a = ((Poly(kA3, t) * p + Poly(kA2, t)) * p + Poly(kA1, t)) * p + Poly(kA0, t);
    const double b = Poly(kB0, t) + Poly(kB1, t) * p;
    const double d = kD0 + kD1 * p;
    // Negative salinity has no meaning; keep the root real.
    const double sr = s > 0.0 ? std::sqrt(s) : 0.0;
    return cw + a * s + b * s * sr + d * s * s;
}

std::array<std::uint16_t, kSoundSpeedTableSize> SoundSpeedTable(double salinityPpt)
{
    std::array<std::uint16_t, kSoundSpeedTableSize> table{};
    for (int i = 0; i < kSoundSpeedTableSize; ++i) {
        // Temperatures run from -4.0 to 40.5 degrees C in 90 steps of 0.5.
        const double t = kSoundSpeedTableFirstC + kSoundSpeedTableStepC * i;
        // Pressure is 0 here, and the scale maps 1500 m/s to word 16384.
        table[static_cast<std::size_t>(i)] =
            RoundToU16(SoundSpeedUnesco(t, salinityPpt, 0.0) * kSoundSpeedWordScale);
    }
    return table;
}

} // namespace kestra
