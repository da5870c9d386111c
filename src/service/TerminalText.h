#pragma once
// How the terminal shows bytes: the text form (backspaces, line ends,
// acknowledge signs, control characters) and the hexadecimal dump, with the
// colour of received and sent bytes as data. The window and the command-line
// tool apply the same updates to their own screens.

#include "formats/ByteOrder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestra {

enum class TerminalColour { Received, Sent };

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

constexpr Rgb ColourOf(TerminalColour c)
{
    return c == TerminalColour::Received ? Rgb{0, 128, 0} : Rgb{0, 0, 255};
}

struct TerminalPiece {
    TerminalColour colour = TerminalColour::Received;
    std::string text; // UTF-8; "\n" ends a line
    friend bool operator==(const TerminalPiece&, const TerminalPiece&) = default;
};

// Remove `erase` characters from the end of what is shown, then append the
// pieces. In the dump an erase never reaches past the start of the current
// line, and what replaces it is never shorter.
struct TerminalUpdate {
    std::size_t erase = 0;
    std::vector<TerminalPiece> pieces;

    std::string Text() const; // the pieces' text without colours
};

class CTerminalRenderer
{
public:
    static constexpr std::size_t kDumpBytesPerLine = 16;
    static constexpr std::size_t kDumpCharColumn = 51;

    // Switching the form clears what is shown.
    void SetBinaryMode(bool on);
    bool BinaryMode() const { return binary_; }
    // The screen was cleared.
    void Clear();

    TerminalUpdate Render(ByteSpan bytes, TerminalColour colour);

    // Characters on the screen since the last clear.
    std::size_t Shown() const { return shown_; }

private:
    TerminalUpdate RenderText(ByteSpan bytes, TerminalColour colour);
    TerminalUpdate RenderDump(ByteSpan bytes, TerminalColour colour);

    bool binary_ = false;
    std::size_t shown_ = 0;
    struct DumpByte {
        std::uint8_t value;
        TerminalColour colour;
    };
    std::vector<DumpByte> partial_; // the dump's unfinished line
};

// One byte as a character of text: itself when printable, its Windows-1252
// character above 0x7F, a full stop for anything without a glyph. UTF-8.
std::string_view ByteGlyph(std::uint8_t byte);

// Number of characters (code points) in UTF-8 text.
std::size_t CharCount(std::string_view utf8);

// The bytes of a command line: the text as typed, or with `hex` the digits
// read in pairs (other characters skipped, a last single digit is one byte).
std::vector<std::uint8_t> CommandTextBytes(std::string_view text, bool hex);

} // namespace kestra
