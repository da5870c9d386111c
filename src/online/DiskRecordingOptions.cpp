/*
 * Gives the rules around the user's recording options. It strips a typed extension from the base
 * name, rejects options that select no format and applies the dialog's couplings between options.
 * It converts the limit to samples or seconds, finds the file a start would empty so the user can
 * be asked, and formats the status line.
 */
#include "online/DiskRecordingOptions.h"

#include "files/Utf8Path.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace kestra {

std::string NormaliseBaseName(std::string name)
{
    // Typed as "run.KST", the name must not become "run.KST.kst".
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // Only the first matching extension is removed, compared against the name lowercased:
    // "run.kst.KSA" becomes "run.kst".
    for (const std::string ext : {kBinaryRecordingExtension, kAsciiRecordingExtension}) {
        if (name.size() < ext.size()) continue;
        const std::size_t at = name.size() - ext.size();
        if (std::equal(ext.begin(), ext.end(), name.begin() + static_cast<std::ptrdiff_t>(at),
                       [&](char e, char c) { return e == lower(c); })) {
            name.resize(at);
            break;
        }
    }
    return name;
}

std::string RecordingOptionsProblem(const DiskRecordingOptions& o)
{
    return o.binaryFormat || o.asciiFormat ? std::string() : std::string(RecordingText::NoFormat);
}

DiskRecordingOptions ApplyOptionRules(DiskRecordingOptions o)
{
    o.baseName = NormaliseBaseName(std::move(o.baseName));
    // A limit of zero or below becomes 1.
    o.maxLength = std::max(o.maxLength, 1);
    if (!o.append) o.fileMark = false;
    if (o.maxSizeEnabled) {
        o.append = false;
        o.fileMark = false;
        // Each new file needs a name of its own, which the start-time suffix gives.
        if (o.onMaxSize == OnMaxSize::CreateNewFile) o.appendDateTime = true;
    }
    return o;
}

std::int64_t LimitValue(const DiskRecordingOptions& o)
{
    // Example: maxLength 3 in minutes gives 180; a stored 0 counts as 1.
    const std::int64_t v = std::max(o.maxLength, 1);
    switch (o.maxSizeUnit) {
    case RecordingLimitUnit::Hours: return v * 3600;
    case RecordingLimitUnit::Minutes: return v * 60;
    case RecordingLimitUnit::Samples:
    case RecordingLimitUnit::Seconds: break;
    }
    return v;
}

namespace {

// The first file the start would empty: the binary one, or the text one
// when only that is written or only that exists.
std::string FileToReplace(const DiskRecordingOptions& o)
{
    // With a timed name, with append, or with no name, no existing file is emptied, so there is
    // nothing to ask.
    if (o.appendDateTime || o.append || o.baseName.empty()) return {};
    std::error_code ec;
    const std::string base = NormaliseBaseName(o.baseName);
    for (const auto& [wanted, ext] : {std::pair{o.binaryFormat, kBinaryRecordingExtension},
                                      std::pair{o.asciiFormat, kAsciiRecordingExtension}})
        if (wanted && std::filesystem::exists(PathFromUtf8(base + ext), ec)) return base + ext;
    return {};
}

} // namespace

bool NeedsReplaceQuestion(const DiskRecordingOptions& o) { return !FileToReplace(o).empty(); }

std::string ReplaceQuestion(const DiskRecordingOptions& o)
{
    std::string file = FileToReplace(o);
    // With no existing file found, the question still names the binary file.
    if (file.empty()) file = NormaliseBaseName(o.baseName) + kBinaryRecordingExtension;
    return file + RecordingText::ReplaceQuestion;
}

std::string RecordingStatusText(const std::string& baseName, std::int64_t bytes)
{
    const long long kb = bytes / 1024;
    // Example: 1,572,864 bytes is 1536 kB, above the 1024 kB limit, so it shows as 1 MB by integer
    // division; 1024 kB still shows in kB.
    const bool inKb = kb <= kStatusKbLimit;
    const long long value = inKb ? kb : bytes / (1024 * 1024);
    const char* format = inKb ? RecordingText::StatusKb : RecordingText::StatusMb;
    // A first call with no buffer measures the text, so the second fills a string of exactly that
    // length.
    const int n = std::snprintf(nullptr, 0, format, baseName.c_str(), value);
    if (n <= 0) return {};
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, baseName.c_str(), value);
    text.resize(static_cast<std::size_t>(n));
    return text;
}

} // namespace kestra
