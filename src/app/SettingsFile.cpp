/*
 * Reads and writes the registry-export-like settings text. ParseSettingsFile turns each valid line
 * into an entry of a map keyed by "section/key", and FormatSettingsFile writes such a map back,
 * grouped by section. LoadSettingsFile reads a file from disk, parses it and copies each entry
 * into an ISettingsStore, turning the '/' separators into '\'. Escape and ReadQuoted are inverses
 * over backslash, quote, CR, LF and tab, so any text value round-trips. UserSettingsFilePath only
 * works out where the file lives.
 */
#include "app/SettingsFile.h"

#include "app/AppTexts.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kestra::app {

namespace {

constexpr std::string_view kDwordPrefix = "dword:";
constexpr const char* kFileExtension = ".settings";

// Escapes only the five characters that ReadQuoted decodes; every other byte, including non-ASCII,
// passes through unchanged, so a"b is written as a\"b.
std::string Escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out;
}

// Reads a quoted text starting at `pos` (at the opening quote); advances past
// the closing quote. False when the text is not closed.
bool ReadQuoted(std::string_view line, std::size_t& pos, std::string& out)
{
    if (pos >= line.size() || line[pos] != '"') return false;
    ++pos;
    out.clear();
    while (pos < line.size()) {
        const char c = line[pos++];
        if (c == '"') return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash as the last character leaves the escape unfinished, so the text counts as
        // unclosed.
        if (pos >= line.size()) return false;
        const char e = line[pos++];
        switch (e) {
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        default: out += e; // \\ and \"
        }
    }
    return false;
}

// A value is either a quoted text that must end exactly at the end of the line, so "x"junk is
// rejected, or dword: followed by one to eight hex digits in either case.
bool ParseValue(std::string_view text, SettingsValue& value)
{
    if (!text.empty() && text.front() == '"') {
        std::size_t pos = 0;
        std::string s;
        if (!ReadQuoted(text, pos, s) || pos != text.size()) return false;
        value = std::move(s);
        return true;
    }
    if (text.substr(0, kDwordPrefix.size()) != kDwordPrefix) return false;
    const std::string_view hex = text.substr(kDwordPrefix.size());
    if (hex.empty() || hex.size() > 8) return false;
    std::uint32_t v = 0;
    for (char c : hex) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return false;
        // Eight digits fill exactly 32 bits, so no digit is shifted out; for example "1a" gives
        // 0x1a, which is 26.
        v = (v << 4) | static_cast<std::uint32_t>(digit);
    }
    // The bits are reinterpreted as signed, so dword:ffffffff reads as -1, which matches how
    // FormatSettingsFile writes negative numbers.
    value = static_cast<std::int32_t>(v);
    return true;
}

std::string_view Trim(std::string_view s)
{
    // The newline is not among the blanks because lines are already split on it; the trailing '\r'
    // of a CRLF file is trimmed here.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

} // namespace

SettingsFileMap ParseSettingsFile(std::string_view text)
{
    SettingsFileMap map;
    std::string section;
    while (!text.empty()) {
        const std::size_t eol = text.find('\n');
        const std::string_view line = Trim(text.substr(0, eol));
        // Steps past the newline, or to the end when the last line has none, so the loop always
        // ends.
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        // Blank lines and lines starting with ';' are skipped.
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            // A header without a closing bracket is ignored and keeps the current section; "[]"
            // resets it to none, so later keys are stored without a prefix.
            if (line.back() == ']') section = std::string(line.substr(1, line.size() - 2));
            continue;
        }
        std::size_t pos = 0;
        std::string key;
        // Keys must be quoted, non-empty and free of '/', because '/' separates section from key
        // in the map's path and a key containing it would split wrongly on the way back.
        if (!ReadQuoted(line, pos, key) || key.empty() || key.find('/') != std::string::npos) continue;
        // The '=' must follow the closing quote directly; a blank around it drops the line.
        if (pos >= line.size() || line[pos] != '=') continue;
        SettingsValue value;
        if (!ParseValue(line.substr(pos + 1), value)) continue;
        // A repeated key in the same section overwrites the earlier value, so the last line wins.
        map[section.empty() ? key : section + '/' + key] = std::move(value);
    }
    return map;
}

std::string FormatSettingsFile(const SettingsFileMap& map)
{
    // Group the keys by their section, sections in order.
    std::map<std::string, std::string> sections;
    for (const auto& [path, value] : map) {
        // The last '/' separates the key, so "Settings/CTSensor/CommPort" gives section
        // "Settings/CTSensor" and key "CommPort".
        const std::size_t slash = path.rfind('/');
        const std::string section = slash == std::string::npos ? std::string() : path.substr(0, slash);
        const std::string_view key = slash == std::string::npos ? std::string_view(path)
                                                                : std::string_view(path).substr(slash + 1);
        std::string line = '"' + Escape(key) + "\"=";
        if (const auto* number = std::get_if<std::int32_t>(&value)) {
            char hex[16];
            // Numbers are written as their unsigned bit pattern in eight lowercase hex digits, so
            // -1 becomes ffffffff, which ParseValue reads back as -1.
            std::snprintf(hex, sizeof hex, "%08x", static_cast<std::uint32_t>(*number));
            line += std::string(kDwordPrefix) + hex;
        } else {
            line += '"' + Escape(std::get<std::string>(value)) + '"';
        }
        sections[section] += line + '\n';
    }
    std::string out;
    // std::map orders sections by name, so the keys with no section (empty name) come first and
    // get no header; each section ends with a blank line.
    for (const auto& [section, lines] : sections) {
        if (!section.empty()) out += '[' + section + "]\n";
        out += lines + '\n';
    }
    return out;
}

std::filesystem::path UserSettingsFilePath()
{
#ifdef _WIN32
    return {};
#else
    std::filesystem::path folder;
    // A relative folder counts from the current one, as the desktop program's
    // settings library takes it.
    std::error_code ec;
    // An empty XDG_CONFIG_HOME counts as unset and falls back to HOME.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] != '\0') {
        folder = std::filesystem::absolute(xdg, ec);
        // Returns empty when the absolute path cannot be formed, so callers treat it like an
        // unknown home folder.
        if (ec) return {};
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        folder = std::filesystem::path(home) / ".config";
    } else {
        return {};
    }
    return folder / text::CompanyKey / (std::string(text::ApplicationName) + kFileExtension);
#endif
}

bool LoadSettingsFile(const std::filesystem::path& path, ISettingsStore& store, std::string& error)
{
    std::error_code ec;
    // A missing path or file is not an error: nothing is copied and the store keeps its values.
    if (path.empty() || !std::filesystem::exists(path, ec)) return true;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    std::ifstream in(path, std::ios::binary);
    // file_size returns a sentinel value on error, so ec must be checked before the size limit, or
    // an unreadable file would be reported as too large.
    if (ec || !in) {
        error = path.string() + ": the settings file cannot be read";
        return false;
    }
    // The limit is checked before reading, so an oversized file is never loaded into memory.
    if (size > kMaxSettingsFileBytes) {
        error = path.string() + ": the settings file is too large to be read";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    for (const auto& [keyPath, value] : ParseSettingsFile(text.str())) {
        const std::size_t slash = keyPath.rfind('/');
        std::string section = slash == std::string::npos ? std::string() : keyPath.substr(0, slash);
        // The store names nested sections with '\', so "Settings/CTSensor" becomes
        // "Settings\CTSensor"; the key never contains '/' because ParseSettingsFile rejects such
        // keys.
        for (char& c : section)
            if (c == '/') c = '\\';
        const std::string key = slash == std::string::npos ? keyPath : keyPath.substr(slash + 1);
        if (const auto* number = std::get_if<std::int32_t>(&value)) store.SetInt(section, key, *number);
        else store.SetText(section, key, std::get<std::string>(value));
    }
    return true;
}

} // namespace kestra::app
