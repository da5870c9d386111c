/*
 * Checks that CTextBuffer's append methods produce exactly what snprintf gives for the matching
 * conversion. The cases cover fixed-point doubles, over chosen edge values and 20000 seeded random
 * ones, and scaled integers compared with printf of the scaled double. They also cover signed,
 * unsigned and hex integers across widths and precisions, and binary, padding and truncation
 * helpers. Each check builds a fresh buffer and compares its Str() with the local Printf.
 */
#include "conversion/TextFormat.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

using kestra::CTextBuffer;

namespace {

// The string length is the count snprintf returns, so every expected text must fit in the
// 1024-byte buffer. The widest case here, -1.7e308 with five decimals, is about 316 characters.
std::string Printf(const char* fmt, auto... args)
{
    char buf[1024];
    const int n = std::snprintf(buf, sizeof buf, fmt, args...);
    return std::string(buf, static_cast<std::size_t>(n));
}

// One value with the width and precision passed to "%*.*f".
struct FixedCase {
    double value;
    int width;
    int precision;
};

} // namespace

TEST(TextFormat, FixedMatchesPrintf)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Exact binary ties such as 0.125, 2.5 and 3.5 check that the buffer rounds the same way
    // snprintf does. 0.05 and 0.15 are not exact in binary, so their rounding must follow the
    // stored value rather than the decimal spelling. -0.0 and -0.00001 check the sign of a zero
    // result. 123456789.5 at width 8 and -123.456789 at width 3 check that output wider than the
    // width is not cut.
    const FixedCase cases[] = {
        {0.0, 8, 4},       {-0.0, 8, 4},        {-0.00001, 8, 4},   {1.23455, 8, 4},
        {0.125, 5, 2},     {0.375, 5, 2},       {2.5, 3, 0},        {3.5, 3, 0},
        {-2.5, 3, 0},      {0.05, 5, 1},        {0.15, 5, 1},       {0.25, 5, 1},
        {-19.35, 6, 1},    {43.0, 6, 1},        {1e300, 8, 4},      {-1.7e308, 9, 5},
        {DBL_MIN, 8, 4},   {1e-320, 8, 4},      {123456789.5, 8, 1}, {-99999.0, 8, 2},
        {nan, 8, 4},       {-nan, 8, 4},        {inf, 9, 5},        {-inf, 9, 5},
        {9.999995, 10, 5}, {0.5, 1, 0},         {1.5, 1, 0},        {-0.5, 4, 0},
        {57.29577951308232, 8, 4}, {9.80665 * 1.25, 9, 5}, {1e15 + 0.5, 3, 0},
        // Near a half after scaling, negatives that round to zero, and both
        // sides of the magnitude where the integer shortcut stops.
        {0.004999999999999999, 8, 2}, {0.0050000000000000001, 8, 2}, {-0.004, 8, 2},
        {-0.0049, 3, 0},   {1.0000000005, 14, 9}, {-1.2345678915, 14, 9},
        {99999999999.95, 16, 1}, {999999999999.4, 16, 0}, {1e12 - 0.25, 16, 0},
        {-123.456789, 3, 9}, {0.1 + 0.2, 6, 9},
    };
    for (const auto& c : cases) {
        CTextBuffer b;
        b.AppendFixed(c.value, c.width, c.precision);
        EXPECT_EQ(b.Str(), Printf("%*.*f", c.width, c.precision, c.value))
            << c.value << " %" << c.width << "." << c.precision << "f";
    }
}

TEST(TextFormat, FixedMatchesPrintfOnRandomValues)
{
    // The fixed seed makes every run use the same values, so a failure repeats.
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<std::uint64_t> bits;
    std::uniform_real_distribution<double> small(-2000.0, 2000.0);
    for (int i = 0; i < 20000; ++i) {
        double v = small(rng);
        // One value in four is snapped to a multiple of 1/1024. Its decimal expansion ends within
        // ten places, so rounding to fewer places often lands on an exact tie.
        if (i % 4 == 0) {
            // Decimal ties at every precision: k/8 and k/1024.
            v = std::round(v * 1024.0) / 1024.0;
        } else if (i % 4 == 1) {
            // Raw 64-bit patterns also produce NaNs, infinities and subnormals.
            const std::uint64_t raw = bits(rng);
            std::memcpy(&v, &raw, sizeof v);
            // Scaling by 2^-900 brings any finite value down to at most about 2^124, keeping
            // printf's output well inside the buffer. Infinities stay infinite, and NaN fails the
            // comparison and is left as is.
            if (std::fabs(v) > 1e30) v = std::ldexp(v, -900);
        }
        for (int precision : {0, 1, 2, 3, 4, 5, 7, 9}) {
            CTextBuffer b;
            b.AppendFixed(v, 8, precision);
            ASSERT_EQ(b.Str(), Printf("%8.*f", precision, v)) << v;
        }
    }
}

// AppendScaled(v, digits, ...) is held to printf of v times 10^-digits computed in double. The
// factor such as 0.001 is inexact, so the buffer must match that double product, not the exact
// decimal.
TEST(TextFormat, ScaledIntegersMatchPrintfOfTheScaledDouble)
{
    // Velocity counts at both scalings, pressures, battery and angles.
    struct Scale {
        int digits;
        double factor;
        int width, precision;
    };
    const Scale scales[] = {{3, 0.001, 8, 4}, {4, 0.0001, 8, 4}, {3, 0.001, 7, 3},
                            {1, 0.1, 5, 1},   {1, 0.1, 6, 1},    {2, 0.01, 6, 2}};
    for (const auto& s : scales) {
        // Every value in (-1100, 1100) is checked, and the wider range in steps of 37.
        for (long long v = -70000; v <= 70000; v += (v > -1100 && v < 1100) ? 1 : 37) {
            CTextBuffer b;
            b.AppendScaled(v, s.digits, s.width, s.precision);
            ASSERT_EQ(b.Str(), Printf("%*.*f", s.width, s.precision, static_cast<double>(v) * s.factor))
                << v << " x " << s.factor;
        }
        for (long long v : {16777215LL, 255LL * 65536 + 65535, -32768LL, 32767LL}) {
            CTextBuffer b;
            b.AppendScaled(v, s.digits, s.width, s.precision);
            EXPECT_EQ(b.Str(), Printf("%*.*f", s.width, s.precision, static_cast<double>(v) * s.factor));
        }
    }
}

TEST(TextFormat, IntegersMatchPrintf)
{
    // LLONG_MIN has no positive counterpart in long long, so it checks the sign handling at the
    // very edge.
    const long long values[] = {0, 1, -1, 9, 10, 99, 100, -100, 12345, -12345, 65535, 65536,
                                INT_MAX, INT_MIN, LLONG_MAX, LLONG_MIN};
    for (long long v : values) {
        for (int width : {0, 2, 5, 10}) {
            CTextBuffer b;
            b.AppendInt(v, width);
            EXPECT_EQ(b.Str(), Printf("%*lld", width, v));
            // The precision pads the digits with zeros, for example 12 at precision 4 gives
            // "0012". With precision 0 and value 0, printf prints no digits at all, leaving only
            // the width's spaces.
            for (int precision : {0, 2, 4}) {
                CTextBuffer p;
                p.AppendIntPrecision(v, width, precision);
                EXPECT_EQ(p.Str(), Printf("%*.*lld", width, precision, v)) << v;
            }
        }
    }
    // Every digit-count boundary, and widths past the sixteen-space stride.
    for (long long p = 1; p <= LLONG_MAX / 10; p *= 10) {
        for (long long v : {p - 1, p, -p, -(p - 1), p * 10 - 1}) {
            for (int width : {1, 7, 16, 17, 33}) {
                CTextBuffer b;
                b.AppendInt(v, width);
                ASSERT_EQ(b.Str(), Printf("%*lld", width, v));
                if (p > 1000000000) continue; // beyond that v / 10^4 is no longer exact in a double
                CTextBuffer s;
                // Four scale digits printed with six decimals need two trailing zeros, for example
                // 12345 becomes "1.234500".
                s.AppendScaled(v, 4, width, 6);
                ASSERT_EQ(s.Str(), Printf("%*.6f", width, static_cast<double>(v) / 10000.0)) << v;
            }
        }
    }
    // The largest value is wider than the width of 6 and must print all sixteen hex digits.
    for (unsigned long long v : {0ull, 1ull, 0x31ull, 0xFFull, 0xFFFFull, 0xFFFFFFFFFFFFFFFFull}) {
        CTextBuffer h;
        h.AppendHex(v, 6, 2);
        EXPECT_EQ(h.Str(), Printf("%6.2llx", v));
        CTextBuffer u;
        u.AppendUnsigned(v, 4);
        EXPECT_EQ(u.Str(), Printf("%4llu", v));
    }
}

TEST(TextFormat, BinaryPaddingAndTruncation)
{
    // The binary form is written most significant bit first, so 0x05 gives "00000101". AppendLeft
    // pads "Label" on the right to 8, and AppendPadded pads "x" on the left to 3.
    CTextBuffer b;
    b.AppendBinary8(0x05);
    b.Append(' ');
    b.AppendLeft("Label", 8);
    b.AppendPadded("x", 3);
    EXPECT_EQ(b.Str(), "00000101 Label     x");
    // Truncate(8) cuts back to the binary digits only, and AppendNewline then adds CR LF.
    b.Truncate(8);
    b.AppendNewline();
    EXPECT_EQ(b.Str(), "00000101\r\n");
    EXPECT_EQ(kestra::FormatText("%d.%2.2d.%2.2d", 1, 2, 3), "1.02.03");
}
