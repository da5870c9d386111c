/*
 * Converts fonts, the window position and numbers to and from the text the settings store keeps
 * them in. All integer parsing goes through LeadingNumbers, a scanf-like reader. Each parse
 * function keeps a fallback given by the caller unless the text supplies every expected number.
 */
#include "app/SettingsText.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <vector>

namespace kestra::app {

namespace {

// Reads whitespace-separated integers from the start of `text` as scanf's
// "%d" would, stopping at the first that does not parse.
std::vector<long long> LeadingNumbers(const std::string& text, std::size_t limit)
{
    std::vector<long long> out;
    std::size_t i = 0;
    // The limit stops reading once enough numbers are found, so text after them, such as the
    // font's face name, is never parsed as numbers.
    while (out.size() < limit) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        std::size_t j = i;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        const std::size_t digits = j;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
        // A lone sign or any non-digit ends the scan; for example "12 7x 9" gives 12 and 7, then
        // stops at the 'x'.
        if (j == digits) break;
        long long v = 0;
        // The magnitude is capped at INT_MAX while it accumulates, so long runs of digits cannot
        // overflow; the sign is applied afterwards, so "-99999999999" gives -2147483647.
        for (std::size_t k = digits; k < j; ++k) v = std::min<long long>(v * 10 + (text[k] - '0'), INT_MAX);
        out.push_back(text[i] == '-' ? -v : v);
        i = j;
    }
    return out;
}

} // namespace

std::string FormatFont(const FontDescription& f)
{
    char buf[256];
    // The byte fields print as their unsigned values; snprintf cuts off any output longer than the
    // buffer.
    std::snprintf(buf, sizeof buf, "%d %d %d %d %d %d %d %d %d %d %d %d %d %s", f.height, f.width, f.escapement,
                  f.orientation, f.weight, f.italic, f.underline, f.strikeOut, f.charSet, f.outPrecision,
                  f.clipPrecision, f.quality, f.pitchAndFamily, f.faceName.c_str());
    return buf;
}

FontDescription ParseFont(const std::string& text, const FontDescription& fallback)
{
    if (text.empty()) return fallback;
    const auto n = LeadingNumbers(text, 13);
    // LeadingNumbers never returns more than 13, so this check rejects only texts with too few
    // numbers.
    if (n.size() != 13) return fallback;
    FontDescription f;
    f.height = static_cast<std::int32_t>(n[0]);
    f.width = static_cast<std::int32_t>(n[1]);
    f.escapement = static_cast<std::int32_t>(n[2]);
    f.orientation = static_cast<std::int32_t>(n[3]);
    f.weight = static_cast<std::int32_t>(n[4]);
    std::uint8_t* bytes[8] = {&f.italic, &f.underline, &f.strikeOut, &f.charSet,
                              &f.outPrecision, &f.clipPrecision, &f.quality, &f.pitchAndFamily};
    // Byte fields keep the low eight bits, so a stored 300 becomes 44.
    for (int i = 0; i < 8; ++i) *bytes[i] = static_cast<std::uint8_t>(n[5 + i]);
    // The face name starts at the first character that is not a space, sign or digit, and runs to
    // the end of the text, trailing blanks included, up to 31 characters.
    const auto start = text.find_first_not_of(" +-0123456789");
    f.faceName = start == std::string::npos ? fallback.faceName
                                            : text.substr(start, FontDescription::kMaxFaceName);
    return f;
}

std::string FormatWindowPosition(const WindowPosition& p)
{
    char buf[256];
    std::snprintf(buf, sizeof buf, "%d %d %d %d %d %d %d %d %d %d %d %d", p.showCommand, p.flags, p.minX, p.minY,
                  p.maxX, p.maxY, p.left, p.top, p.right, p.bottom, p.splitterIdeal, p.splitterMinimum);
    return buf;
}

WindowPosition ParseWindowPosition(const std::string& text, const WindowPosition& current)
{
    WindowPosition p = current;
    const auto n = LeadingNumbers(text, 12);
    // A partial text changes nothing, so the caller's current placement is never left
    // half-updated.
    if (n.size() == 12) {
        int* fields[12] = {&p.showCommand, &p.flags, &p.minX, &p.minY,  &p.maxX,          &p.maxY,
                           &p.left,        &p.top,   &p.right, &p.bottom, &p.splitterIdeal, &p.splitterMinimum};
        for (int i = 0; i < 12; ++i) *fields[i] = static_cast<int>(n[i]);
        // Checked after parsing, so only a stored ideal height of 240 is moved to 260.
        if (p.splitterIdeal == kOldSplitterHeight) p.splitterIdeal = kSplitterHeight;
    }
    return p;
}

std::int32_t TextToInt(const std::string& text)
{
    const auto n = LeadingNumbers(text, 1);
    if (n.empty()) return 0;
    // LeadingNumbers caps magnitudes at INT_MAX, so the value lies between -2147483647 and
    // 2147483647 and the cast cannot overflow.
    return static_cast<std::int32_t>(std::max<long long>(n[0], INT_MIN));
}

double TextToDouble(const std::string& text)
{
    // strtod and printf follow the process locale, which the desktop program
    // takes from the user: the file's numbers must not.
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    // from_chars rejects a leading '+', so it is dropped, except before '-', where "+-" must stay
    // invalid and read as 0.
    if (i < text.size() && text[i] == '+' && i + 1 < text.size() && text[i + 1] != '-') ++i;
    std::string number = text.substr(i);
    const std::size_t comma = number.find(',');
    const auto isDigit = [&](std::size_t k) {
        return k < number.size() && std::isdigit(static_cast<unsigned char>(number[k]));
    };
    // A comma becomes the decimal point only with a digit on each side and no '.' anywhere: "5,00"
    // reads as 5.0, while in "1,234.5" the comma stays and parsing stops at it, giving 1.
    if (comma != std::string::npos && comma > 0 && isDigit(comma - 1) && isDigit(comma + 1) &&
        number.find('.') == std::string::npos)
        number[comma] = '.';
    double v = 0.0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
    // Text after the number is ignored; no number, an out-of-range number, infinity and NaN all
    // give 0.
    if (ec != std::errc() || end == number.data() || !std::isfinite(v)) return 0.0;
    return v;
}

std::string IntText(std::int64_t value) { return std::to_string(value); }

std::string RealText(int decimals, double value)
{
    char buf[512];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    // to_chars fails when the fixed form does not fit the buffer, for example a huge value with
    // many decimals; the text is then "0".
    if (ec != std::errc()) return "0";
    return std::string(buf, end);
}

} // namespace kestra::app
