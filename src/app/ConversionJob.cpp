/*
 * Turns the conversion dialog's choices into output flags and output base paths, refuses a batch
 * in which two inputs would share one base, checks the time span, and lists the converted files
 * found beside a base, grouped by kind. The base built by ConversionOutputBase is what
 * ConversionOutputClash compares and what ExistingConversionOutputs searches from, while
 * kViewKinds fixes the labels and order of the listed views.
 */
#include "app/ConversionJob.h"

#include "files/Utf8Path.h"

#include <algorithm>
#include <filesystem>
#include <map>

namespace kestra::app {

namespace {

struct ViewKind {
    const char* label;
    const char* ending;
};
// The order here is the order of the returned views; each file goes into every view whose ending
// it has, and a kind with no file is left out.
constexpr ViewKind kViewKinds[] = {
    {"Header (.hdr)", ".hdr"},     {"System state (.ssl)", ".ssl"}, {"Velocity (.dat)", ".dat"},
    {"Sensor (.sen)", ".sen"},     {"Vel header (.khd)", ".khd"},   {"Probe (.pck)", ".pck"},
    {"CSV tables (.csv)", ".csv"}, {"NetCDF (.nc)", ".nc"},
};

bool EndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

std::uint32_t ConversionOutputFlags(const ConversionChoices& c, bool extendedMode)
{
    // Example: header chosen, velocity and sensors not, extendedMode false gives StateLog |
    // Header.
    std::uint32_t flags = OutputFlag::StateLog;
    if (c.header) flags |= OutputFlag::Header;
    if (c.velocity) flags |= OutputFlag::Velocity;
    if (c.sensors) flags |= OutputFlag::Sensors;
    if (extendedMode) flags |= OutputFlag::Extended;
    return flags;
}

std::string ConversionOutputBase(const std::string& input, const ConversionChoices& c)
{
    const std::filesystem::path in = PathFromUtf8(input);
    const std::string name = Utf8FromPath(in.filename());
    const std::size_t dot = name.rfind('.');
    // Only the part from the last dot is cut: "/data/run.1.kst" with an empty folder, prefix "A_"
    // and postfix "_x" gives "/data/A_run.1_x"; a name with no dot is kept whole.
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::filesystem::path folder = c.folder.empty() ? in.parent_path() : PathFromUtf8(c.folder);
    return Utf8FromPath(folder / PathFromUtf8(c.prefix + stem + c.postfix));
}

std::optional<std::string> ConversionOutputClash(const std::vector<std::string>& inputs,
                                                 const ConversionChoices& c)
{
    std::map<std::string, std::string> bases;
    for (const std::string& input : inputs) {
        // Normalized so that two spellings of one folder, such as "out/./" and "out/", collide;
        // the map keeps the first input that claimed each base, for the message.
        const std::string base = Utf8FromPath(PathFromUtf8(ConversionOutputBase(input, c)).lexically_normal());
        const auto [at, added] = bases.emplace(base, input);
        if (!added)
            return at->second + " and " + input + " would both write " + base + ConversionText::OutputClashAdvice;
    }
    return std::nullopt;
}

bool ValidTimeSpan(const std::optional<RecordTime>& from, const std::optional<RecordTime>& to)
{
    // Equal keys are refused; when either end is unset, any span passes.
    return !from || !to || to->Key() > from->Key();
}

std::vector<ConversionOutputView> ExistingConversionOutputs(const std::string& base)
{
    const std::filesystem::path b = PathFromUtf8(base);
    const std::string stem = Utf8FromPath(b.filename());
    std::vector<std::string> names;
    std::error_code ec;
    // A base with no folder part is searched in the current directory; an unreadable folder sets
    // ec and yields no views instead of throwing.
    for (const auto& e : std::filesystem::directory_iterator(b.parent_path().empty() ? "." : b.parent_path(), ec)) {
        const std::string name = Utf8FromPath(e.path().filename());
        if (name.rfind(stem, 0) == 0 && e.is_regular_file(ec)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    std::vector<ConversionOutputView> views;
    for (const ViewKind& k : kViewKinds) {
        ConversionOutputView v{k.label, {}};
        for (const std::string& name : names)
            if (EndsWith(name, k.ending)) v.paths.push_back(Utf8FromPath(b.parent_path() / PathFromUtf8(name)));
        if (!v.paths.empty()) views.push_back(std::move(v));
    }
    return views;
}

} // namespace kestra::app
