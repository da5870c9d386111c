#pragma once
// Exact printf-equivalent field formatting into a growable character buffer.
// Conversion writes millions of lines; snprintf per field is the bottleneck,
// so integers are formatted by hand and doubles through std::to_chars, which
// rounds exactly as printf does. Every function here gives byte for byte the
// text of the printf conversion named beside it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestra {

// Raw writers for hot loops: each writes one field at `p` and returns the end.
// The caller has claimed enough room (see CTextBuffer::Claim).
namespace fastfmt {

// "%<width>d"
inline char* PutInt(char* p, long long value, int width)
{
    char tmp[24];
    char* const end = tmp + sizeof tmp;
    char* s = end;
    const bool neg = value < 0;
    unsigned long long m = neg ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do {
        *--s = static_cast<char>('0' + m % 10);
        m /= 10;
    } while (m != 0);
    if (neg) *--s = '-';
    const int n = static_cast<int>(end - s);
    for (int i = n; i < width; ++i) *p++ = ' ';
    for (char* q = s; q < end; ++q) *p++ = *q;
    return p;
}

// "%<width>.<precision>f" of value / 10^scaleDigits (precision >= scaleDigits,
// scaleDigits 0..9).
inline char* PutScaled(char* p, long long value, int scaleDigits, int width, int precision)
{
    char tmp[48];
    char* const end = tmp + sizeof tmp;
    char* s = end;
    for (int i = scaleDigits; i < precision; ++i) *--s = '0';
    const bool neg = value < 0;
    unsigned long long m = neg ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    for (int i = 0; i < scaleDigits; ++i) {
        *--s = static_cast<char>('0' + m % 10);
        m /= 10;
    }
    if (precision > 0) *--s = '.';
    do {
        *--s = static_cast<char>('0' + m % 10);
        m /= 10;
    } while (m != 0);
    if (neg) *--s = '-';
    const int n = static_cast<int>(end - s);
    for (int i = n; i < width; ++i) *p++ = ' ';
    for (char* q = s; q < end; ++q) *p++ = *q;
    return p;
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
