#pragma once
// The four colour schemes of the data views: 0 Blue, 1 Gray, 2 White, 3 Black.

#include <QColor>

#include <array>

namespace kestra::gui {

struct ColorScheme {
    QColor a, b, c, d;               // background, text, grid, graph area
    std::array<QColor, 10> subsets;  // per-beam and per-quantity colours
};

inline constexpr int kColorSchemeCount = 4;

// Out-of-range numbers give scheme 2 (White), the default.
const ColorScheme& SchemeColors(int scheme);

} // namespace kestra::gui
