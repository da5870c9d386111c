/*
 * Implements the out-of-line appenders of CTextBuffer. Integer fields are built right to left in a
 * 32-character stack buffer by Digits, then right-aligned by AppendPadded. AppendInt and
 * AppendScaled instead write straight into claimed tail room through fastfmt. AppendFixed uses
 * that integer path when rounding is unambiguous, and std::to_chars otherwise. FormatText is a
 * separate printf-to-std::string helper.
 */
#include "conversion/TextFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace kestra {

namespace {

// Digits of `mag` in `base`, least significant last, at least `minDigits`.
// Returns the number written into the end of `buf`.
std::size_t Digits(unsigned long long mag, unsigned base, int minDigits, char* end)
{
    // For example, mag 255 in base 16 with minDigits 4 yields "00ff" and returns 4; mag 0 with
    // minDigits 0 writes nothing, matching printf's "%.0d" of zero.
    static constexpr char kDigits[] = "0123456789abcdef";
    char* p = end;
    while (mag != 0) {
        *--p = kDigits[mag % base];
        mag /= base;
    }
    while (end - p < minDigits) *--p = '0';
    return static_cast<std::size_t>(end - p);
}

} // namespace

void CTextBuffer::Grow(std::size_t more)
{
    // Growth is at least doubling, or the need plus 256, so repeated appends cost amortised
    // constant time; an empty buffer needing 10 grows to 266.
    m_data.resize(std::max(m_data.size() * 2, m_size + more + 256));
}

void CTextBuffer::Append(std::string_view text)
{
    Reserve(text.size());
    // An empty text copies nothing.
    if (!text.empty()) std::memcpy(Tail(), text.data(), text.size());
    m_size += text.size();
}

void CTextBuffer::AppendPadded(std::string_view text, int width)
{
    // A negative width is treated as no width.
    const std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 0;
    const std::size_t pad = w > text.size() ? w - text.size() : 0;
    Reserve(pad + text.size());
    if (pad > 0) std::memset(Tail(), ' ', pad);
    m_size += pad;
    Append(text);
}

void CTextBuffer::AppendLeft(std::string_view text, int width)
{
    Append(text);
    const std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 0;
    if (w > text.size()) {
        const std::size_t pad = w - text.size();
        Reserve(pad);
        std::memset(Tail(), ' ', pad);
        m_size += pad;
    }
}

void CTextBuffer::AppendInt(long long value, int width)
{
    // Clamping the width bounds the claimed room to at most 256 + kSlack characters.
    const int w = std::clamp(width, 0, 256);
    Release(fastfmt::PutInt(Claim(static_cast<std::size_t>(w) + fastfmt::kSlack), value, w));
}

void CTextBuffer::AppendIntPrecision(long long value, int width, int precision)
{
    char buf[32];
    char* end = buf + sizeof buf;
    const bool neg = value < 0;
    // Subtracting in unsigned arithmetic gives the magnitude even of the most negative value,
    // whose signed negation would overflow.
    const unsigned long long mag =
        neg ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    // Capping the minimum at 24 digits leaves room for the sign within the 32-character buffer.
    std::size_t n = Digits(mag, 10, std::min(precision, 24), end);
    // The sign goes just before the first digit, and n then counts it.
    if (neg) buf[sizeof buf - ++n] = '-';
    AppendPadded(std::string_view(end - n, n), width);
}

void CTextBuffer::AppendUnsigned(unsigned long long value, int width)
{
    char buf[32];
    char* end = buf + sizeof buf;
    // A minimum of one digit makes zero print as "0".
    const std::size_t n = Digits(value, 10, 1, end);
    AppendPadded(std::string_view(end - n, n), width);
}

void CTextBuffer::AppendHex(unsigned long long value, int width, int precision)
{
    char buf[32];
    char* end = buf + sizeof buf;
    const std::size_t n = Digits(value, 16, std::min(precision, 24), end);
    AppendPadded(std::string_view(end - n, n), width);
}

void CTextBuffer::AppendFixed(double value, int width, int precision)
{
    // Most values are small with few decimals: round value * 10^precision and
    // write that integer. Below 1e12 the product is within 1e-3 of the exact
    // one, so unless it sits near a half (where its own rounding could decide
    // the digit) the integer is the correctly rounded result; the rest, and
    // a negative value that rounds to zero ("-0.00"), go through to_chars.
    static constexpr double kPow10[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    if (precision >= 0 && precision <= 9) {
        const double scaled = value * kPow10[precision];
        if (std::fabs(scaled) < 1e12) {
            const double rounded = std::nearbyint(scaled);
            // For example, 3.14159 at precision 2 scales to 314.159 and rounds to 314, giving
            // "3.14". For 1.25 at precision 1, 12.5 is exactly half, so to_chars decides. For
            // -0.001 at precision 2, the rounded value is zero with the sign bit set, so to_chars
            // writes "-0.00".
            if (std::fabs(scaled - rounded) < 0.499 && (rounded != 0 || !std::signbit(value))) {
                const int w = std::clamp(width, 0, 256);
                Release(fastfmt::PutScaled(Claim(static_cast<std::size_t>(w) + 2 * fastfmt::kSlack + 20),
                                           static_cast<long long>(rounded), precision, w, precision));
                return;
            }
        }
    }
    // The largest double in fixed notation has 309 integer digits.
    char buf[400];
    // 400 characters hold 309 integer digits, the point, 60 decimals and a sign.
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed,
                                 std::clamp(precision, 0, 60));
    // If to_chars reports an error, snprintf writes the same field; a negative return leaves it
    // empty.
    if (r.ec != std::errc()) {
        const int n = std::snprintf(buf, sizeof buf, "%.*f", std::clamp(precision, 0, 60), value);
        AppendPadded(std::string_view(buf, n > 0 ? static_cast<std::size_t>(n) : 0), width);
        return;
    }
    AppendPadded(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)), width);
}

void CTextBuffer::AppendScaled(long long value, int scaleDigits, int width, int precision)
{
    scaleDigits = std::clamp(scaleDigits, 0, 9);
    // Precision is raised to at least scaleDigits, since PutScaledBy writes all scaleDigits
    // fraction digits.
    precision = std::clamp(precision, scaleDigits, 20);
    const int w = std::clamp(width, 0, 256);
    Release(fastfmt::PutScaled(Claim(static_cast<std::size_t>(w) + 2 * fastfmt::kSlack + 20), value, scaleDigits, w, precision));
}

void CTextBuffer::AppendBinary8(std::uint8_t value)
{
    Reserve(8);
    char* p = Tail();
    // For example, 5 gives "00000101".
    for (int bit = 7; bit >= 0; --bit) *p++ = (value >> bit) & 1 ? '1' : '0';
    m_size += 8;
}

std::string FormatText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // A null buffer only measures the length. The copy is needed because a va_list can be walked
    // only once, and the original is kept for the real write.
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        // One extra character gives vsnprintf room for its terminating NUL, which is then cut off;
        // a result of zero or an error leaves the string empty.
        out.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), format, args);
        out.resize(static_cast<std::size_t>(n));
    }
    va_end(args);
    return out;
}

} // namespace kestra
