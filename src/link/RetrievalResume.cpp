/*
 * Writes, reads and parses the one-line resume note kept beside a download. The line holds the
 * magic text, then index, start, end and the first time stamp as lowercase hex, with single spaces
 * between them. FormatResumeNote and ParseResumeNote mirror each other, and the parser accepts
 * only that exact shape. A truncated, edited or foreign file therefore reads as no note. Notes are
 * reached through UTF-8 paths, and removing one ignores any error.
 */
#include "link/RetrievalResume.h"

#include "files/Utf8Path.h"

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <algorithm>

namespace kestra {

namespace {

constexpr std::string_view kMagic = "kestra-download 1";
constexpr std::string_view kSuffix = ".resume";
// A note is one short line; anything longer is not ours.
constexpr std::size_t kMaxNoteBytes = 256;
constexpr int kMaxIndex = 30;

// Only digits of `base` are taken, with no sign, space or uppercase hex. The length cap and the
// per-digit check against `max` stop oversize values early: "ff" in base 16 with max 0xFF gives
// 255, while "FF" or "100" fails.
bool ParseUnsigned(std::string_view word, int base, std::uint64_t max, std::uint64_t& out)
{
    if (word.empty() || word.size() > 16) return false;
    std::uint64_t v = 0;
    for (const char c : word) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (digit < 0 || digit >= base) return false;
        v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        if (v > max) return false;
    }
    out = v;
    return true;
}

} // namespace

std::string ResumeNotePath(const std::string& path) { return path + std::string(kSuffix); }

std::string FormatResumeNote(const RetrievalIdentity& id)
{
    char stamp[2 * kClockBytes + 1] = {};
    // Each byte becomes two lowercase hex digits; snprintf with size 3 also writes a NUL, which
    // the next byte's digits overwrite.
    for (std::size_t i = 0; i < kClockBytes; ++i) std::snprintf(stamp + 2 * i, 3, "%02x", id.firstTimeStamp[i]);
    char line[128];
    std::snprintf(line, sizeof line, "%s %d %" PRIu32 " %" PRIu32 " %s\n", std::string(kMagic).c_str(), id.index,
                  id.start, id.end, stamp);
    return line;
}

std::optional<RetrievalIdentity> ParseResumeNote(std::string_view text)
{
    // Longer text is rejected rather than cut. ReadResumeNote reads one byte past the limit, so an
    // oversize file arrives here too long.
    if (text.size() > kMaxNoteBytes || !text.starts_with(kMagic)) return std::nullopt;
    text.remove_prefix(kMagic.size());
    // Only one trailing newline is dropped. A carriage return before it stays in the stamp word,
    // gives it the wrong length and rejects the note.
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    std::string_view words[4];
    for (auto& w : words) {
        if (text.empty() || text.front() != ' ') return std::nullopt;
        text.remove_prefix(1);
        // find gives npos when no space is left, and min turns that into the rest of the text, so
        // the last word runs to the end.
        const std::size_t n = std::min(text.find(' '), text.size());
        w = text.substr(0, n);
        text.remove_prefix(n);
    }
    // Leftover text means a fifth word or a trailing space, and either one rejects the note.
    if (!text.empty()) return std::nullopt;
    RetrievalIdentity id;
    std::uint64_t index = 0, start = 0, end = 0;
    if (!ParseUnsigned(words[0], 10, kMaxIndex, index) || !ParseUnsigned(words[1], 10, 0xFFFFFFFFu, start) ||
        !ParseUnsigned(words[2], 10, 0xFFFFFFFFu, end) || words[3].size() != 2 * kClockBytes)
        return std::nullopt;
    for (std::size_t i = 0; i < kClockBytes; ++i) {
        std::uint64_t b = 0;
        if (!ParseUnsigned(words[3].substr(2 * i, 2), 16, 0xFF, b)) return std::nullopt;
        id.firstTimeStamp[i] = static_cast<std::uint8_t>(b);
    }
    id.index = static_cast<int>(index);
    id.start = static_cast<std::uint32_t>(start);
    id.end = static_cast<std::uint32_t>(end);
    return id;
}

bool WriteResumeNote(const std::string& path, const RetrievalIdentity& id)
{
    std::ofstream out(PathFromUtf8(ResumeNotePath(path)), std::ios::binary | std::ios::trunc);
    out << FormatResumeNote(id);
    out.flush();
    // The stream state covers a failed open, write and flush alike.
    return static_cast<bool>(out);
}

std::optional<RetrievalIdentity> ReadResumeNote(const std::string& path)
{
    std::ifstream in(PathFromUtf8(ResumeNotePath(path)), std::ios::binary);
    if (!in) return std::nullopt;
    // Asking for kMaxNoteBytes + 1 bytes lets the parser see that an oversize file is too long;
    // gcount then trims the buffer to what was actually read.
    std::string text(kMaxNoteBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return ParseResumeNote(text);
}

void RemoveResumeNote(const std::string& path)
{
    std::error_code ignored;
    std::filesystem::remove(PathFromUtf8(ResumeNotePath(path)), ignored);
}

} // namespace kestra
