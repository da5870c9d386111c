#include "sim/SimImuMount.h"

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
    const Matrix toEarth = InstrumentToEarth(a);
    const Matrix sensor = Product(kMountBefore, Product(toEarth, kMountAfter));
    std::array<float, 9> f{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) f[static_cast<std::size_t>(3 * j + i)] = static_cast<float>(sensor[i][j]);
    return f;
}

} // namespace kestra::sim
