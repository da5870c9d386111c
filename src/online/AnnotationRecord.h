#pragma once
// The annotation record (0x0F) the program writes into its own binary files:
// a time stamp in the instrument clock layout and a text, such as a file mark.

#include "formats/ByteOrder.h"
#include "formats/SystemTimeClock.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace kestra {

// Longest text an annotation carries; longer texts are cut.
inline constexpr std::size_t kMaxAnnotationText = 256;
// Header, clock and checksum around the text, plus the slack the size word
// rounds away.
inline constexpr std::size_t kAnnotationOverhead = 16;
inline constexpr std::size_t kAnnotationClockOffset = 4;
inline constexpr std::size_t kAnnotationTextOffset = 10;

// Builds the annotation into `out` and returns how many bytes to write:
// text length + 16. The size word counts (text length + 16) / 2 words, so
// an odd text length leaves one zero byte after the record that the size
// word does not count.
std::size_t BuildAnnotationRecord(std::string_view text, const ClockBytes& clock,
                                  std::array<std::uint8_t, kMaxAnnotationText + kAnnotationOverhead>& out);

} // namespace kestra
