#pragma once
// Fixed-length character fields of the binary layouts: not necessarily
// NUL-terminated when read, zero-padded when written.

#include "formats/ByteOrder.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace kestra {

// The `len` bytes at `off` up to the first NUL.
inline std::string GetFixedText(ByteSpan b, std::size_t off, std::size_t len)
{
    const auto first = b.begin() + static_cast<std::ptrdiff_t>(off);
    const auto last = first + static_cast<std::ptrdiff_t>(len);
    return std::string(first, std::find(first, last, std::uint8_t{0}));
}

// Truncates to the field and pads it with zeros.
inline void PutFixedText(MutableByteSpan b, std::size_t off, std::size_t len, std::string_view text)
{
    const std::size_t n = std::min(text.size(), len);
    std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(off), len, std::uint8_t{0});
    std::copy_n(text.begin(), n, b.begin() + static_cast<std::ptrdiff_t>(off));
}

} // namespace kestra
