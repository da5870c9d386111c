/*
 * Keeps the four colour schemes in one table built on first use and hands out references to its
 * entries by number. Any number outside the table is sent to the default scheme.
 */
#include "gui/ColorSchemes.h"

namespace kestra::gui {

namespace {

constexpr int kDefaultScheme = 2;

// Slots 0 to 5 of subsets come from first, and slots 6 to 9 take four colours shared by every
// scheme, filling all ten.
ColorScheme Make(QRgb a, QRgb b, QRgb c, QRgb d, std::array<QRgb, 6> first)
{
    ColorScheme s{QColor(a), QColor(b), QColor(c), QColor(d), {}};
    for (std::size_t i = 0; i < first.size(); ++i) s.subsets[i] = QColor(first[i]);
    const std::array<QRgb, 4> rest{0x800000, 0x008000, 0x000080, 0x800080};
    for (std::size_t i = 0; i < rest.size(); ++i) s.subsets[first.size() + i] = QColor(rest[i]);
    return s;
}

constexpr std::array<QRgb, 6> kBright{0xFFFFFF, 0xFFFF00, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF};

const std::array<ColorScheme, kColorSchemeCount>& Schemes()
{
    // A function-local static, built once on the first call, so the references SchemeColors
    // returns stay valid for the rest of the run.
    static const std::array<ColorScheme, kColorSchemeCount> schemes{
        Make(0x1A304D, 0xF3F3F3, 0xBDC3C7, 0x2C3E50, kBright),
        Make(0x575757, 0xF3F3F3, 0x000000, 0x3C3C3C, kBright),
        Make(0xF3F3F3, 0x000000, 0x808080, 0xFFFFFF, {0x000080, 0xFF0000, 0x008000, 0xFF00FF, 0x00FFFF, 0xFFFF00}),
        Make(0x1E1E1E, 0xF3F3F3, 0x000000, 0x3C3C3C, kBright),
    };
    return schemes;
}

} // namespace

const ColorScheme& SchemeColors(int scheme)
{
    // For example, -1 and 4 both give index 2.
    if (scheme < 0 || scheme >= kColorSchemeCount) scheme = kDefaultScheme;
    return Schemes()[static_cast<std::size_t>(scheme)];
}

} // namespace kestra::gui
