#pragma once
// The text forms of values kept in the settings store: fonts, the window
// position and numbers written as text.

#include <array>
#include <cstdint>
#include <string>

namespace kestra::app {

// A platform font description, in the order the store keeps it.
struct FontDescription {
    static constexpr std::size_t kMaxFaceName = 31;
    std::int32_t height = 0, width = 0, escapement = 0, orientation = 0, weight = 0;
    std::uint8_t italic = 0, underline = 0, strikeOut = 0, charSet = 0, outPrecision = 0, clipPrecision = 0,
                 quality = 0, pitchAndFamily = 0;
    std::string faceName;
    bool operator==(const FontDescription&) const = default;
};

// "%d ... %d %s": 13 numbers then the face name.
std::string FormatFont(const FontDescription& font);
// `fallback` unless the text yields exactly 13 leading numbers; the face name
// is the text from its first character that is not a blank, '+', '-' or digit,
// cut to 31 characters (the fallback's name when there is none).
FontDescription ParseFont(const std::string& text, const FontDescription& fallback);

// The main window's placement and the upper pane's heights.
struct WindowPosition {
    int showCommand = 1, flags = 0;
    int minX = -1, minY = -1, maxX = -1, maxY = -1;
    int left = 0, top = 0, right = 0, bottom = 0;
    int splitterIdeal = 0, splitterMinimum = 0;
    bool operator==(const WindowPosition&) const = default;
};

inline constexpr int kOldSplitterHeight = 240;
inline constexpr int kSplitterHeight = 260;

std::string FormatWindowPosition(const WindowPosition& pos);
// `current` unless the text yields exactly 12 numbers; a stored splitter
// height of 240 becomes 260.
WindowPosition ParseWindowPosition(const std::string& text, const WindowPosition& current);

// A plain text-to-number conversion: leading blanks, sign and digits; no
// digits read as 0; saturates at the 32-bit limits.
std::int32_t TextToInt(const std::string& text);
// The same for a real number with a decimal point, whatever the process
// locale; non-numeric reads as 0. A decimal comma ("5,00", as a decimal-comma
// locale once had it written) reads as the point.
double TextToDouble(const std::string& text);
std::string IntText(std::int64_t value);
// A real number with `decimals` digits after a decimal point, as "%.2lf" or
// "%lf" (6) give it in the C locale, whatever the process locale.
std::string RealText(int decimals, double value);

} // namespace kestra::app
