// Arbitrary numbers through the frame transformations and the IMU rotation:
// nothing may crash, and a reported success never carries NaN or infinity.

#include "formats/ByteOrder.h"
#include "formats/CoordTrans.h"
#include "formats/ImuOrientation.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace kestra;

namespace {

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : m_bytes(data, size) {}

    // Once the input is used up, every read yields zero, so the calls below never run past the
    // data and short inputs still drive every step.
    std::uint8_t Byte() { return m_pos < m_bytes.size() ? m_bytes[m_pos++] : 0; }
    std::uint32_t U32()
    {
        // With fewer than four bytes left, only one byte is taken, e.g. two left give two
        // single-byte values and then zeros.
        if (m_bytes.size() - m_pos < 4) return Byte();
        const std::uint32_t v = GetU32(m_bytes, m_pos);
        m_pos += 4;
        return v;
    }
    double Double()
    {
        // Low word first; any bit pattern can come out, NaN, infinity and subnormals included.
        const std::uint64_t lo = U32();
        const std::uint64_t hi = U32();
        return std::bit_cast<double>(lo | (hi << 32));
    }
    float Float() { return std::bit_cast<float>(U32()); }

private:
    ByteSpan m_bytes;
    std::size_t m_pos = 0;
};

// Aborting makes the fuzzer report the broken property as a crash.
void Require(bool ok)
{
    if (!ok) std::abort();
}

bool Finite(const std::array<double, 3>& v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader in(data, size);
    const std::uint8_t mode = in.Byte();
    // Mostly valid frame codes, sometimes anything.
    const int from = (mode & 0x80) ? static_cast<std::int8_t>(in.Byte()) : in.Byte() % 3;
    // Mode bit 0x40 lets any signed byte (-128..127) through as the target frame; otherwise it is
    // 0..2.
    const int to = (mode & 0x40) ? static_cast<std::int8_t>(in.Byte()) : in.Byte() % 3;
    const bool down = mode & 1;

    CCoordTrans ct;
    bool ok;
    if (mode & 2) {
        std::array<double, 9> head{};
        for (double& v : head) v = in.Double();
        ok = ct.Init(from, to, head, down);
    } else {
        std::array<std::int16_t, 9> head{};
        // The low byte comes first, so each pair reads as a little-endian int16.
        for (auto& v : head) v = static_cast<std::int16_t>(in.Byte() | (in.Byte() << 8));
        ok = ct.Init(from, to, head, down);
    }
    // A failed Init must leave an error text behind.
    Require(ok || !ct.GetError().empty());

    // Two rounds, so a second attitude replaces an earlier one, and transforms still run after a
    // refused attitude.
    for (int round = 0; round < 2; ++round) {
        const double h = in.Double(), p = in.Double(), r = in.Double();
        if (!ct.SetAttitude(h, p, r)) Require(!ct.GetError().empty());
        std::array<double, 3> v{in.Double(), in.Double(), in.Double()};
        std::array<double, 3> out{};
        if (ct.Transform(v, out)) Require(Finite(out));
    }

    CImuOrientation imu;
    std::array<float, 9> orient{};
    for (float& f : orient) f = in.Float();
    if (imu.SetOrientation(orient)) {
        Require(std::isfinite(imu.Pitch()) && std::isfinite(imu.Roll()));
        // Both ends, 0 and 360, are accepted.
        Require(imu.Heading() >= 0.0 && imu.Heading() <= 360.0);
    }
    std::array<double, 3> v{in.Double(), in.Double(), in.Double()};
    std::array<double, 3> out{};
    // Rotate runs even when SetOrientation refused the matrix.
    if (imu.Rotate(v, out)) Require(Finite(out));
    return 0;
}
