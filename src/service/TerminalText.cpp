/*
 * Turns bytes into coloured TerminalUpdates: an erase count followed by text pieces.
 * CTerminalRenderer keeps shown_, which bounds how far a backspace may erase, and partial_, the
 * unfinished dump line that the next Render erases and draws again. ByteGlyph maps each byte to
 * one UTF-8 character from a table built once. CommandTextBytes turns a typed command line into
 * bytes, either as text or as hexadecimal pairs.
 */
#include "service/TerminalText.h"

#include <array>
#include <cstdio>

namespace kestra {

namespace {

constexpr std::uint8_t kBackspace = 0x08;
constexpr std::uint8_t kTab = 0x09;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kVerticalTab = 0x0B;
constexpr std::uint8_t kFormFeed = 0x0C;
constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kNak = 0x15;
constexpr const char* kAckSign = "\u00b6"; // pilcrow
constexpr const char* kNakSign = "\u00a7"; // section sign

// Windows-1252 from 0x80 to 0x9F; 0 where the code page has no character.
constexpr std::array<char32_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Encodes at most three UTF-8 bytes, which is enough for every code point MakeGlyphs produces. For
// example, 0xE9 becomes C3 A9.
std::string Utf8(char32_t c)
{
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

std::array<std::string, 256> MakeGlyphs()
{
    std::array<std::string, 256> g;
    for (unsigned b = 0; b < 256; ++b) {
        char32_t c = b;
        // Control bytes and DEL become a full stop. Bytes from 0xA0 upward keep their own value as
        // the code point.
        if (b < 0x20 || b == 0x7F) c = '.';
        else if (b >= 0x80 && b < 0xA0) c = kCp1252High[b - 0x80] != 0 ? kCp1252High[b - 0x80] : U'.';
        else if (b == 0xAD) c = '-'; // the soft hyphen would take no room in the dump
        g[b] = Utf8(c);
    }
    return g;
}

void Add(TerminalUpdate& u, TerminalColour colour, std::string_view text)
{
    if (text.empty()) return;
    // A piece with the same colour as the last one is merged into it, so an update holds one piece
    // per colour run. Empty text adds nothing.
    if (!u.pieces.empty() && u.pieces.back().colour == colour) u.pieces.back().text += text;
    else u.pieces.push_back({colour, std::string(text)});
}

std::size_t UpdateChars(const TerminalUpdate& u)
{
    std::size_t n = 0;
    // Counts code points rather than bytes, so shown_ is measured in characters.
    for (const TerminalPiece& p : u.pieces) n += CharCount(p.text);
    return n;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::string_view ByteGlyph(std::uint8_t byte)
{
    // The table is built on the first call and reused after that.
    static const std::array<std::string, 256> glyphs = MakeGlyphs();
    return glyphs[byte];
}

std::size_t CharCount(std::string_view utf8)
{
    std::size_t n = 0;
    for (char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

std::string TerminalUpdate::Text() const
{
    std::string s;
    for (const TerminalPiece& p : pieces) s += p.text;
    return s;
}

void CTerminalRenderer::SetBinaryMode(bool on)
{
    binary_ = on;
    Clear();
}

void CTerminalRenderer::Clear()
{
    shown_ = 0;
    partial_.clear();
}

TerminalUpdate CTerminalRenderer::Render(ByteSpan bytes, TerminalColour colour)
{
    TerminalUpdate u = binary_ ? RenderDump(bytes, colour) : RenderText(bytes, colour);
    // For example, 100 characters shown, an erase of 2 and 5 new characters leave 103.
    shown_ = shown_ - u.erase + UpdateChars(u);
    return u;
}

TerminalUpdate CTerminalRenderer::RenderText(ByteSpan bytes, TerminalColour colour)
{
    TerminalUpdate u;
    std::vector<std::uint8_t> kept;
    kept.reserve(bytes.size());
    // A backspace first removes a byte from this same chunk. Only when the chunk has nothing left
    // does it erase a shown character, and never more than shown_. With "ab" followed by three
    // backspaces and 5 shown, the erase is 1.
    for (std::uint8_t b : bytes) {
        if (b != kBackspace) kept.push_back(b);
        else if (!kept.empty()) kept.pop_back();
        else if (u.erase < shown_) ++u.erase;
    }
    std::string text;
    text.reserve(kept.size() + 8);
    for (std::uint8_t b : kept) {
        switch (b) {
        // LF is dropped and CR starts a new line, so CR LF gives one line end.
        case kLineFeed: break;
        case kCarriageReturn: text += '\n'; break;
        case kAck: text += kAckSign; break;
        case kNak: text += kNakSign; break;
        case kTab:
        case kVerticalTab:
        case kFormFeed: text += static_cast<char>(b); break;
        default: text += ByteGlyph(b);
        }
    }
    Add(u, colour, text);
    return u;
}

TerminalUpdate CTerminalRenderer::RenderDump(ByteSpan bytes, TerminalColour colour)
{
    TerminalUpdate u;
    if (bytes.empty()) return u;
    // The unfinished line is written again with the new bytes.
    if (!partial_.empty()) u.erase = kDumpCharColumn + partial_.size();
    auto line = [&u](const std::vector<DumpByte>& row, bool complete) {
        char hex[8];
        std::size_t width = 0;
        for (std::size_t i = 0; i < row.size(); ++i) {
            std::snprintf(hex, sizeof hex, " %2.2x", row[i].value);
            std::string cell = hex;
            // Each cell is " xx". The eighth cell gets an extra space, so a full row is 49 wide
            // and is padded by 2. Three bytes are 9 wide and padded by 42.
            if (i == kDumpBytesPerLine / 2 - 1) cell += ' ';
            width += cell.size();
            Add(u, row[i].colour, cell);
        }
        // The padding takes the colour of the row's last byte.
        Add(u, row.back().colour, std::string(kDumpCharColumn - width, ' '));
        for (const DumpByte& d : row) Add(u, d.colour, ByteGlyph(d.value));
        if (complete) Add(u, row.back().colour, "\n");
    };
    for (std::uint8_t b : bytes) {
        partial_.push_back({b, colour});
        if (partial_.size() == kDumpBytesPerLine) {
            line(partial_, true);
            partial_.clear();
        }
    }
    if (!partial_.empty()) line(partial_, false);
    return u;
}

std::vector<std::uint8_t> CommandTextBytes(std::string_view text, bool hex)
{
    if (!hex) return {text.begin(), text.end()};
    std::vector<std::uint8_t> out;
    int high = -1;
    for (char c : text) {
        const int v = HexValue(c);
        // Characters that are not hexadecimal digits are skipped, so "4 1-0d" gives 0x41 and 0x0D.
        if (v < 0) continue;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    // A digit left without a partner becomes one byte: "abc" gives 0xAB and 0x0C.
    if (high >= 0) out.push_back(static_cast<std::uint8_t>(high));
    return out;
}

} // namespace kestra
