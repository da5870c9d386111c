#pragma once
// Exact printf-equivalent field formatting into a growable character buffer.
// Conversion writes millions of lines; snprintf per field is the bottleneck,
// so integers are formatted by hand and doubles through std::to_chars, which
// rounds exactly as printf does. Every function here gives byte for byte the
// text of the printf conversion named beside it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace kestra {

// Raw writers for hot loops: each writes one field at `p` and returns the end.
// The caller has claimed the field's width plus kSlack characters (see
// CTextBuffer::Claim): padding is stored sixteen spaces at a time, so short
// fields cost no loop and no library call.
namespace fastfmt {

inline constexpr std::size_t kSlack = 24;

struct DigitPairs {
    char text[200];
    constexpr DigitPairs() : text()
    {
        for (int i = 0; i < 100; ++i) {
            text[2 * i] = static_cast<char>('0' + i / 10);
            text[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
    }
};
inline constexpr DigitPairs kDigitPairs{};

inline int DigitCount(unsigned long long m)
{
    for (int n = 1;; n += 4, m /= 10000) {
        if (m < 10) return n;
        if (m < 100) return n + 1;
        if (m < 1000) return n + 2;
        if (m < 10000) return n + 3;
    }
}

// The decimal digits of `m` ending just before `end`, two at a time.
inline void PutDigitsBefore(char* end, unsigned long long m)
{
    while (m >= 100) {
        end -= 2;
        std::memcpy(end, kDigitPairs.text + 2 * (m % 100), 2);
        m /= 100;
    }
    if (m >= 10) std::memcpy(end - 2, kDigitPairs.text + 2 * m, 2);
    else end[-1] = static_cast<char>('0' + m);
}

inline char* PutSpaces(char* p, int count)
{
    static constexpr char kSpaces[] = "                ";
    for (; count >= 16; count -= 16, p += 16) std::memcpy(p, kSpaces, 16);
    std::memcpy(p, kSpaces, 16);
    return p + (count > 0 ? count : 0);
}

inline unsigned long long Magnitude(long long value)
{
    return value < 0 ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
}

// "%<width>d"
inline char* PutInt(char* p, long long value, int width)
{
    const unsigned long long m = Magnitude(value);
    const int digits = DigitCount(m);
    p = PutSpaces(p, width - digits - (value < 0));
    if (value < 0) *p++ = '-';
    PutDigitsBefore(p + digits, m);
    return p + digits;
}

// PutScaled with the scale known at compile time: dividing by a constant
// power of ten is a multiplication, by a variable one a slow division.
template <int ScaleDigits>
inline char* PutScaledBy(char* p, long long value, int width, int precision)
{
    constexpr unsigned long long kScale = [] {
        unsigned long long v = 1;
        for (int i = 0; i < ScaleDigits; ++i) v *= 10;
        return v;
    }();
    const unsigned long long m = Magnitude(value);
    const unsigned long long whole = m / kScale;
    unsigned long long fraction = m % kScale;
    const int digits = DigitCount(whole);
    p = PutSpaces(p, width - digits - (value < 0) - (precision > 0 ? precision + 1 : 0));
    if (value < 0) *p++ = '-';
    PutDigitsBefore(p + digits, whole);
    p += digits;
    if (precision <= 0) return p;
    *p++ = '.';
    // The fraction's digits, leading zeros included, two at a time.
    int i = ScaleDigits;
    for (; i >= 2; i -= 2, fraction /= 100) std::memcpy(p + i - 2, kDigitPairs.text + 2 * (fraction % 100), 2);
    if (i == 1) p[0] = static_cast<char>('0' + fraction);
    p += ScaleDigits;
    for (int k = ScaleDigits; k < precision; ++k) *p++ = '0';
    return p;
}

// "%<width>.<precision>f" of value / 10^scaleDigits (precision >= scaleDigits,
// scaleDigits 0..9).
inline char* PutScaled(char* p, long long value, int scaleDigits, int width, int precision)
{
    switch (scaleDigits) {
    case 0: return PutScaledBy<0>(p, value, width, precision);
    case 1: return PutScaledBy<1>(p, value, width, precision);
    case 2: return PutScaledBy<2>(p, value, width, precision);
    case 3: return PutScaledBy<3>(p, value, width, precision);
    case 4: return PutScaledBy<4>(p, value, width, precision);
    case 5: return PutScaledBy<5>(p, value, width, precision);
    case 6: return PutScaledBy<6>(p, value, width, precision);
    case 7: return PutScaledBy<7>(p, value, width, precision);
    case 8: return PutScaledBy<8>(p, value, width, precision);
    default: return PutScaledBy<9>(p, value, width, precision);
    }
}

} // namespace fastfmt

class CTextBuffer {
public:
    explicit CTextBuffer(std::size_t reserve = 0) { m_data.resize(reserve); }

    const char* Data() const { return m_data.data(); }
    std::size_t Size() const { return m_size; }
    bool Empty() const { return m_size == 0; }
    void Clear() { m_size = 0; }
    // Cuts the text back to `size` characters (no-op when it is shorter).
    void Truncate(std::size_t size)
    {
        if (size < m_size) m_size = size;
    }
    std::string_view View() const { return {m_data.data(), m_size}; }
    std::string Str() const { return std::string(View()); }

    // Room for `max` characters written through fastfmt; Release the end.
    char* Claim(std::size_t max)
    {
        Reserve(max);
        return Tail();
    }
    void Release(char* end) { m_size = static_cast<std::size_t>(end - m_data.data()); }

    void Append(std::string_view text);
    void Append(char c)
    {
        Reserve(1);
        m_data[m_size++] = c;
    }
    // The text files of the program end their lines with CR LF.
    void AppendNewline()
    {
        Reserve(2);
        m_data[m_size++] = '\r';
        m_data[m_size++] = '\n';
    }
    // "%*s" with the text padded on the left to `width`.
    void AppendPadded(std::string_view text, int width);
    // The text followed by spaces up to `width` characters ("%-*s").
    void AppendLeft(std::string_view text, int width);

    // "%<width>d"
    void AppendInt(long long value, int width);
    // "%<width>.<precision>d" (zero-padded digits, e.g. "%2.2d", "%4.4d")
    void AppendIntPrecision(long long value, int width, int precision);
    // "%<width>u" of an unsigned 64-bit value ("%I64u" on the maker's platform)
    void AppendUnsigned(unsigned long long value, int width);
    // "%<width>.<precision>x"
    void AppendHex(unsigned long long value, int width, int precision);
    // "%<width>.<precision>f" of a double (also nan and inf as printf prints them)
    void AppendFixed(double value, int width, int precision);
    // "%<width>.<precision>f" of value / 10^scaleDigits, computed from the
    // integer exactly; precision must be at least scaleDigits. Gives the same
    // text as printf of value * 10^-scaleDigits in double, because that double
    // lies far closer to the exact decimal than any rounding boundary.
    void AppendScaled(long long value, int scaleDigits, int width, int precision);
    // The byte as eight binary digits, most significant first.
    void AppendBinary8(std::uint8_t value);

private:
    void Reserve(std::size_t more)
    {
        if (m_size + more > m_data.size()) Grow(more);
    }
    void Grow(std::size_t more);
    char* Tail() { return m_data.data() + m_size; }

    std::vector<char> m_data;
    std::size_t m_size = 0;
};

// printf of one conversion into a std::string, for the rare texts (header
// file lines, messages) where speed does not matter.
std::string FormatText(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

} // namespace kestra
