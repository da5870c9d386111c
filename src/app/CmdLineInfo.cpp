/*
 * Turns the program's argument list into a CCmdLineInfo. ParseCommandLine feeds each argument to
 * ParseParam. An argument that is not a switch, or that NamesPlanFile accepts, is kept as the file
 * to open. Any other argument loses its leading "/" or "-", is lowercased and then walks an
 * ordered chain of tests, where exact words and longer prefixes come before the single-letter
 * branches that would otherwise take them. Small helpers read numbers, letter masks and value
 * lists into the struct's fields, and a field keeps its default when its switch is absent.
 */
#include "app/CmdLineInfo.h"

#include "files/Utf8Path.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <filesystem>
#include <string_view>

namespace kestra::app {

namespace {

// The whole-word switches, matched without regard to case.
constexpr std::string_view kOtherProductSwitch = "ferrul";

std::string Lower(std::string_view s)
{
    std::string out(s);
    // The cast to unsigned char keeps tolower defined for bytes above 127.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// When s is shorter than prefix, substr yields all of s and the comparison fails, so no bounds
// check is needed.
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// A plain text-to-number reading: leading blanks, a sign, digits; whatever
// follows is ignored and no digits read as 0. Saturates instead of overflowing.
long PlainNumber(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    long value = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
        // Clamped at INT_MAX after every digit, so the later casts to int keep the value in range:
        // "99999999999" reads as INT_MAX.
        value = std::min<long>(value * 10 + (s[i] - '0'), INT_MAX);
    }
    return negative ? -value : value;
}

bool AllDigits(std::string_view s)
{
    // An empty string does not count as all digits, so "/tm" or "/pc" with nothing after them fall
    // through to later branches.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

bool MatchWord(CCmdLineInfo& info, std::string_view w)
{
    struct Word {
        std::string_view name;
        bool CCmdLineInfo::*flag;
    };
    // Each entry pairs a whole word with the member it sets. Only an exact match on the lowercased
    // switch counts, so "/dvl" sets dvl but "/dvlx" goes on to the letter branches.
    static const std::array<Word, 19> words{{{"imu", &CCmdLineInfo::imu},
                                            {"test", &CCmdLineInfo::test},
                                            {"prod", &CCmdLineInfo::prod},
                                            {kOtherProductSwitch, &CCmdLineInfo::otherProduct},
                                            {"diag", &CCmdLineInfo::diag},
                                            {"beta", &CCmdLineInfo::beta},
                                            {"dvl", &CCmdLineInfo::dvl},
                                            {"qw208", &CCmdLineInfo::qw208},
                                            {"dist", &CCmdLineInfo::dist},
                                            {"ss", &CCmdLineInfo::ss},
                                            {"rs", &CCmdLineInfo::rs},
                                            {"fs", &CCmdLineInfo::fs},
                                            {"so", &CCmdLineInfo::so},
                                            {"da", &CCmdLineInfo::da},
                                            {"do", &CCmdLineInfo::doFlag},
                                            {"dh", &CCmdLineInfo::dh},
                                            {"b4", &CCmdLineInfo::b4},
                                            {"wl", &CCmdLineInfo::wl},
                                            {"aw", &CCmdLineInfo::aw}}};
    for (const Word& word : words) {
        if (w == word.name) {
            info.*(word.flag) = true;
            return true;
        }
    }
    return false;
}

void ParseTestTriple(CCmdLineInfo& info, std::string_view values)
{
    info.testTriple = true;
    // Comma-separated values fill testValues in order, missing ones keep their defaults and
    // anything past the third is ignored: "500,2,800" gives {500,2,800} and "5" gives {5,1,1000}.
    for (int& v : info.testValues) {
        const auto comma = values.find(',');
        v = static_cast<int>(PlainNumber(values.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        values.remove_prefix(comma + 1);
    }
}

void ParseConfigMask(CCmdLineInfo& info, std::string_view letters)
{
    int mask = 0;
    for (char c : letters) {
        if (c == 'p') mask |= 1;
        else if (c == 'h') mask |= 2;
        else if (c == 'u') mask |= 4;
    }
    // Unknown letters are ignored, and no known letter selects all three files: "/cph" gives 3 and
    // "/c" gives 7.
    info.configFileMask = mask == 0 ? 7 : mask;
}

void ParseAutoStart(CCmdLineInfo& info, std::string_view number)
{
    info.autoStart = true;
    if (number.empty()) return; // keeps the default
    // Clamped to 1..59 minutes: "/r15" gives 15, "/r0" or "/rx" gives 1 and "/s99" gives 59.
    info.autoStartMinutes =
        static_cast<int>(std::clamp<long>(PlainNumber(number), 1, CCmdLineInfo::kMaxAutoStartMinutes));
}

void ParseBuffer(CCmdLineInfo& info, std::string_view number)
{
    const long n = PlainNumber(number);
    // N counts kilobytes with a floor of 65536 bytes: "/b100" gives 102400 and "/b10" gives 65536.
    // A result not above the 8192 default leaves bufferBytes unchanged.
    const std::uint32_t bytes = n < 65 ? CCmdLineInfo::kSmallestLargeBuffer : static_cast<std::uint32_t>(n) * 1024u;
    if (bytes > CCmdLineInfo::kDefaultBufferBytes) info.bufferBytes = bytes;
}

} // namespace

bool NamesPlanFile(const std::string& argument)
{
    // An absolute path starts with the switch character on Linux; a file
    // manager passes one when it opens a plan.
    constexpr std::string_view kPlanExtension = ".dep";
    const std::string lower = Lower(argument);
    // The extension test ignores case and needs at least one character before it, so ".DEP" alone
    // fails but "a.DEP" passes.
    if (lower.size() > kPlanExtension.size() &&
        lower.compare(lower.size() - kPlanExtension.size(), kPlanExtension.size(), kPlanExtension) == 0)
        return true;
    std::error_code ec;
    // The error_code overload reports a missing or unreadable path as false instead of throwing.
    return std::filesystem::is_regular_file(PathFromUtf8(argument), ec);
}

void ParseParam(CCmdLineInfo& info, const std::string& argument)
{
    if (argument.empty()) return;
    if ((argument[0] != '/' && argument[0] != '-') || NamesPlanFile(argument)) {
        // Only the first file argument is kept; later ones are dropped.
        if (info.fileName.empty()) info.fileName = argument;
        return;
    }
    const std::string original = argument.substr(1);
    const std::string s = Lower(original);
    // A bare "/" or "-" is ignored.
    if (s.empty()) return;
    const std::string_view v = s;

    // Any switch that begins with x, however long, only sets extended.
    if (v[0] == 'x') {
        info.extended = true;
    } else if (StartsWith(v, "test:")) {
        ParseTestTriple(info, v.substr(5));
    } else if (v == "aw") {
        info.aw = true;
    } else if (v[0] == 'a') {
        if (StartsWith(v, "am")) {
            info.am = true;
            const long n = PlainNumber(v.substr(2));
            // "/am5" gives modem 5, and "/am", "/am0" or "/am1" give 1; without am the default of
            // 30 stays.
            info.modemNumber = n < 2 ? 1 : static_cast<int>(n);
        } else {
            info.aFlag = true;
        }
    } else if (v[0] == 'z') {
        info.z = true;
    } else if (MatchWord(info, v)) {
    } else if (StartsWith(v, "tm") && AllDigits(v.substr(2))) {
        info.tm = true;
        // Only digits after "tm" make this switch; "/tmx" falls through to the t branch and sets
        // the clock flag.
        info.tmNumber = static_cast<int>(PlainNumber(v.substr(2)));
    } else if (v[0] == 'c') {
        ParseConfigMask(info, v.substr(1));
    } else if (v[0] == 'd') {
        info.recorderAutoStart = true;
    } else if (v[0] == 'f') {
        info.recordOnAutoStart = true;
    } else if (v[0] == 'h') {
        info.h = true;
    } else if (v[0] == 'l') {
        info.listenOnly = true;
    } else if (v[0] == 'p') {
        // "pc N" shares the letter: a "c" followed by a number is the probe check's count.
        if (StartsWith(v, "pc") && AllDigits(v.substr(2))) {
            info.pc = true;
            info.probeAverage = static_cast<int>(PlainNumber(v.substr(2)));
        } else {
            info.p = true;
            // The name comes from the text before lowercasing, so "/pMyProbe" stores "MyProbe"
            // with its case.
            info.pName = original.substr(1);
        }
    } else if (v[0] == 'r' || v[0] == 's') {
        // r and s share the same auto-start reading of the number that follows them.
        ParseAutoStart(info, v.substr(1));
    } else if (v[0] == 't') {
        info.setClockOnAutoStart = true;
    } else if (v == "mag") {
        info.mag = true;
    } else if (v == "wp") {
        info.wp = true;
    } else if (v[0] == 'b' && AllDigits(v.substr(1))) {
        // Reached only when digits follow the b ("/b4" was already taken by the word table); "/bx"
        // matches nothing and is ignored.
        ParseBuffer(info, v.substr(1));
    } else if (v == "eb") {
        info.eb = true;
    } else if (StartsWith(v, "ws")) {
        info.ws = true;
        // "/ws" with no digits gives 0.
        info.wsNumber = static_cast<int>(PlainNumber(v.substr(2)));
    }
}

CCmdLineInfo ParseCommandLine(const std::vector<std::string>& arguments)
{
    CCmdLineInfo info;
    for (const std::string& a : arguments) ParseParam(info, a);
    // Set after the loop, so it is on no matter what the arguments said.
    info.aFlag = true;
    return info;
}

} // namespace kestra::app
