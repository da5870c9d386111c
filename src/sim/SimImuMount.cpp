#include "sim/SimImuMount.h"

#include <cmath>
#include <numbers>

namespace kestra::sim {

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

Matrix Product(const Matrix& l, const Matrix& r)
{
    Matrix m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) m[i][j] += l[i][k] * r[k][j];
    return m;
}

// How the IMU is mounted: the sensor's axes against the instrument's, on
// each side of the rotation it measures.
constexpr Matrix kMountBefore{{{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}};
constexpr Matrix kMountAfter{{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};

} // namespace

std::array<float, 9> ImuOrientationFloats(const Attitude& a)
{
    const double d = std::numbers::pi / 180.0;
    // Instrument to earth (east, north, up): about Z by 90 - heading (east is
    // heading 90), about Y by -pitch, about X by roll.
    const double z = (90.0 - a.heading) * d, y = -a.pitch * d, x = a.roll * d;
    const Matrix rz{{{std::cos(z), -std::sin(z), 0}, {std::sin(z), std::cos(z), 0}, {0, 0, 1}}};
    const Matrix ry{{{std::cos(y), 0, std::sin(y)}, {0, 1, 0}, {-std::sin(y), 0, std::cos(y)}}};
    const Matrix rx{{{1, 0, 0}, {0, std::cos(x), -std::sin(x)}, {0, std::sin(x), std::cos(x)}}};
    const Matrix toEarth = Product(rz, Product(ry, rx));
    const Matrix sensor = Product(kMountBefore, Product(toEarth, kMountAfter));
    std::array<float, 9> f{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) f[static_cast<std::size_t>(3 * j + i)] = static_cast<float>(sensor[i][j]);
    return f;
}

} // namespace kestra::sim
