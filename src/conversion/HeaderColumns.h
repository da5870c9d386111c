#pragma once
// Tables of the header file: raw configuration words and the column lists of
// each data file.

#include "conversion/TextFormat.h"

#include <cstddef>

namespace kestra {

class CZorvFile;

struct RawWord {
    const char* label;
    std::size_t offset;
    bool isSigned;
};
// System22 is a 32-bit value; System31 prints four words.
inline constexpr std::size_t kUserWord32Offset = 54;
inline constexpr std::size_t kUserWordQuadOffset = 76;
inline constexpr RawWord kUserRawWords[] = {
    {"System1", 4, false},   {"System2", 6, false},   {"System3", 8, false},   {"System4", 10, false},
    {"System5", 12, false},  {"System9", 20, false},  {"System10", 22, false}, {"System11", 24, true},
    {"System12", 26, true},  {"System13", 28, true},  {"System14", 30, false}, {"System16", 34, false},
    {"System17", 36, false}, {"System22", 54, false}, {"System28", 62, false}, {"System29", 64, false},
    {"System30", 66, false}, {"System31", 76, false}, {"System32", 436, false}, {"System33", 438, false},
    {"System34", 440, false}, {"System35", 442, false}, {"System36", 444, false}, {"System37", 446, false},
    {"System38", 448, false}, {"System39", 450, false}, {"System40", 452, false}, {"System41", 454, false},
    {"System42", 456, false}, {"System43", 458, false}, {"System44", 460, false}, {"System45", 462, false},
};

struct RawBlock {
    const char* label;
    std::size_t offset;
    int words;
    int perRow;
    bool isSigned;
};
inline constexpr RawBlock kHeadRawBlocks[] = {
    {"System5", 22, 4, 4, true},    {"System7", 48, 8, 4, true},    {"System8", 66, 9, 3, true},
    {"System9", 84, 9, 3, true},    {"System10", 102, 4, 4, true},  {"System11", 110, 4, 4, true},
    {"System13", 126, 4, 4, true},  {"System14", 134, 8, 4, true},  {"System15", 150, 16, 4, true},
    {"System16", 182, 4, 4, true},  {"System17", 190, 1, 1, true},  {"System18", 192, 1, 1, false},
    {"System19", 194, 1, 1, false}, {"System20", 196, 1, 1, false},
};

// The column description block of the data file with this ending (lines
// joined by CR LF, no line end after the last).
void AppendColumnDescription(CTextBuffer& out, const char* ending, const CZorvFile& file, bool enuActive);

} // namespace kestra
