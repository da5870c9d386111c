// How the terminal shows bytes: the text form, the dump, the colours and the
// bytes of a command line.
#include "service/TerminalText.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kestra {
namespace {

// Copies each character of the view into a byte vector, so that literal test strings can be given
// to Render and to the dump tests as received bytes.
std::vector<std::uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// One text-form case: the runs in before are rendered first to build up what is already on screen,
// then bytes is rendered and its update is checked against erase and text.
struct TextCase {
    const char* name;
    std::vector<std::string> before; // shown first, received
    std::string bytes;
    // How many characters already on screen the update removes before its own text is added.
    std::size_t erase;
    std::string text;
};

class TerminalTextForm : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(TerminalTextForm, ShowsTheBytes)
{
    const TextCase& c = GetParam();
    CTerminalRenderer r;
    for (const std::string& b : c.before) r.Render(Bytes(b), TerminalColour::Received);
    const std::size_t shownBefore = r.Shown();
    const TerminalUpdate u = r.Render(Bytes(c.bytes), TerminalColour::Received);
    EXPECT_EQ(u.erase, c.erase);
    EXPECT_EQ(u.Text(), c.text);
    // Shown counts characters, not UTF-8 bytes, so CharCount is needed for expected text such as
    // the two-byte marks shown for acknowledge; in backspace_removes_shown, 3 shown minus 2 erased
    // plus "X" leaves 2.
    EXPECT_EQ(r.Shown(), shownBefore - c.erase + CharCount(c.text));
}

// Each case's name becomes its test name through the lambda. A bare line feed is dropped while CR
// LF gives one line end, and a backspace inside new text deletes the new character before it. A
// backspace reaching into earlier text raises erase instead, but never beyond what is on screen:
// "A" followed by three backspaces erases only 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalTextForm,
    ::testing::Values(
        TextCase{"acknowledge", {}, "\x06\x06", 0, "\u00b6\u00b6"},
        TextCase{"refusal", {}, "\x15\x15", 0, "\u00a7\u00a7"},
        TextCase{"crlf", {}, "A\r\nB", 0, "A\nB"},
        TextCase{"bare_line_feed", {}, "A\nB", 0, "AB"},
        TextCase{"tab", {}, "a\tb", 0, "a\tb"},
        TextCase{"escape_sequence", {}, "\x1b[2J\x07", 0, ".[2J."},
        TextCase{"nul_and_delete", {}, std::string("\0\x7f", 2), 0, ".."},
        TextCase{"code_page", {}, "\x80\x9b\x81\xe9", 0, "\u20ac\u203a.\u00e9"},
        TextCase{"backspace_in_new_text", {}, "AB\bC", 0, "AC"},
        TextCase{"backspace_removes_shown", {"ABC"}, "\b\bX", 2, "X"},
        TextCase{"backspace_not_past_shown", {"A"}, "\b\b\b", 1, ""},
        TextCase{"backspace_removes_line_end", {"A\r"}, "\bB", 1, "B"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalDump, SixteenBytesALineWithTheCharactersFromColumn51)
{
    CTerminalRenderer r;
    r.SetBinaryMode(true);
    std::vector<std::uint8_t> bytes;
    // The 20 bytes 0x3c to 0x4f fill one 16-byte line and leave 4 bytes for an unfinished second
    // line.
    for (int i = 0; i < 20; ++i) bytes.push_back(static_cast<std::uint8_t>(0x3c + i));
    const TerminalUpdate u = r.Render(bytes, TerminalColour::Received);
    EXPECT_EQ(u.erase, 0u);
    const std::string text = u.Text();
    // Each byte takes three characters, with one extra space after each group of eight: 8*3 + 1 +
    // 8*3 = 49, then two spaces put the characters at offset 51.
    const std::string first = " 3c 3d 3e 3f 40 41 42 43  44 45 46 47 48 49 4a 4b  <=>?@ABCDEFGHIJK\n";
    ASSERT_EQ(first.size(), 68u); // 67 characters and the line end
    EXPECT_EQ(text.substr(0, first.size()), first);
    // The unfinished line is padded with spaces so its characters still start at offset 51 (12 +
    // 39), and it has no line end yet.
    EXPECT_EQ(text.substr(first.size()), " 4c 4d 4e 4f" + std::string(39, ' ') + "LMNO");
}

TEST(TerminalDump, ContinuesAcrossCallsByRewritingTheUnfinishedLine)
{
    CTerminalRenderer r;
    r.SetBinaryMode(true);
    r.Render(Bytes("AB\x06"), TerminalColour::Received);
    const TerminalUpdate u = r.Render(Bytes("C"), TerminalColour::Sent);
    // The second call erases the whole unfinished line, 51 columns plus its 3 characters, and
    // writes it again with the new byte, giving 51 + 4 shown.
    EXPECT_EQ(u.erase, 51u + 3u);
    EXPECT_EQ(u.Text(), " 41 42 06 43" + std::string(39, ' ') + "AB.C");
    // Each byte keeps its own colour in both columns.
    ASSERT_EQ(u.pieces.size(), 4u);
    EXPECT_EQ(u.pieces[0], (TerminalPiece{TerminalColour::Received, " 41 42 06"}));
    EXPECT_EQ(u.pieces[1].colour, TerminalColour::Sent);
    EXPECT_EQ(u.pieces[2], (TerminalPiece{TerminalColour::Received, "AB."}));
    EXPECT_EQ(u.pieces[3], (TerminalPiece{TerminalColour::Sent, "C"}));
    EXPECT_EQ(r.Shown(), 51u + 4u);

    // Completing the line ends it; the next call starts a fresh one.
    const TerminalUpdate full = r.Render(std::vector<std::uint8_t>(12, 0x20), TerminalColour::Received);
    EXPECT_EQ(full.erase, 51u + 4u);
    EXPECT_EQ(full.Text().back(), '\n');
    // A finished line is never rewritten, so the next byte starts a new line with nothing to
    // erase.
    EXPECT_EQ(r.Render(Bytes("Z"), TerminalColour::Received).erase, 0u);
}

TEST(TerminalDump, SwitchingTheFormClears)
{
    CTerminalRenderer r;
    r.Render(Bytes("hello"), TerminalColour::Received);
    // Changing the form empties the screen count, so the first dump erases none of the earlier
    // text.
    r.SetBinaryMode(true);
    EXPECT_EQ(r.Shown(), 0u);
    EXPECT_EQ(r.Render(Bytes("A"), TerminalColour::Received).erase, 0u);
}

TEST(TerminalColours, ReceivedDarkGreenSentBlue)
{
    EXPECT_EQ(ColourOf(TerminalColour::Received), (Rgb{0, 128, 0}));
    EXPECT_EQ(ColourOf(TerminalColour::Sent), (Rgb{0, 0, 255}));
}

// Decodes UTF-8 to code points; fails the test on a malformed sequence.
std::u32string Decode(const std::string& s)
{
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The lead byte alone gives the sequence length: below 0x80 one byte, below 0xE0 two,
        // otherwise three.
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : 3;
        // Keeps the payload bits of the lead byte; for C2 B6, 0xC2 & 0x1F is 2, and (2 << 6) |
        // 0x36 gives 0xB6.
        char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : (b & 0x0F);
        for (int k = 1; k < n; ++k) {
            // Flags a multi-byte sequence that is cut off at the end of the text.
            EXPECT_LT(i + k, s.size());
            c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
        out += c;
        i += static_cast<std::size_t>(n);
    }
    return out;
}

TEST(TerminalGarbage, NoControlCharacterOfTheInstrumentReachesTheScreen)
{
    // The fixed seed makes the noise repeatable; appending every value from 0 to 255 makes sure
    // each byte value occurs at least once, for 4352 bytes in all.
    std::mt19937 rng(7);
    std::vector<std::uint8_t> noise(4096);
    for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
    for (int i = 0; i < 256; ++i) noise.push_back(static_cast<std::uint8_t>(i));
    for (bool binary : {false, true}) {
        CTerminalRenderer r;
        r.SetBinaryMode(binary);
        std::size_t lines = 0;
        // Chunks of 97 bytes make dump lines and multi-byte text cross call boundaries; the last
        // chunk holds 4352 - 44*97 = 84 bytes.
        for (std::size_t at = 0; at < noise.size(); at += 97) {
            const std::size_t n = std::min<std::size_t>(97, noise.size() - at);
            const TerminalUpdate u = r.Render(ByteSpan(noise).subspan(at, n), TerminalColour::Received);
            for (char32_t c : Decode(u.Text())) {
                // The text form may pass tab, vertical tab and form feed, the dump only line ends;
                // C0 controls and 0x7F to 0x9F are rejected in both forms.
                const bool allowedSpace = c == '\n' || (!binary && (c == '\t' || c == '\v' || c == '\f'));
                EXPECT_FALSE((c < 0x20 && !allowedSpace) || (c >= 0x7F && c < 0xA0)) << std::hex << unsigned(c);
                if (c == '\n') ++lines;
            }
        }
        if (binary) {
            // Rewritten unfinished lines carry no line end, so each newline is counted once: 4352
            // / 16 = 272 complete lines.
            EXPECT_EQ(lines, noise.size() / 16);
        }
    }
}

TEST(CommandText, HexPairsOrTheTextAsTyped)
{
    struct Case {
        std::string text;
        bool hex;
        std::vector<std::uint8_t> bytes;
    };
    // In hex mode spaces, dashes and CR LF between pairs are skipped, an odd final digit stands
    // alone ("4d4" gives 0x04), and non-hex text gives no bytes; in text mode the characters are
    // sent as typed.
    const Case cases[] = {
        {"4d 43", true, {0x4D, 0x43}},  {"4d4", true, {0x4D, 0x04}},   {"4D-43\r\n", true, {0x4D, 0x43}},
        {"zz", true, {}},               {"", true, {}},                {"MC", false, {'M', 'C'}},
        {"4d 43", false, {'4', 'd', ' ', '4', '3'}},
    };
    for (const Case& c : cases) EXPECT_EQ(CommandTextBytes(c.text, c.hex), c.bytes) << c.text << ' ' << c.hex;
}

} // namespace
} // namespace kestra
