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

    void Append(std::string_view text);
    void Append(char c)
    {
        Reserve(1);
        m_data[m_size++] = c;
    }
    // The text files of the program end their lines with CR LF.
    void AppendNewline() { Append(std::string_view("\r\n")); }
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
