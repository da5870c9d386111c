// Documents the program opens with the platform's own application: the
// deployment log, the quick guide and the release notes.
#include "app/AppTexts.h"
#include "app/DeployDoc.h"
#include "app/HelpFolder.h"
#include "files/Utf8Path.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace kestra::app {

namespace {

constexpr const char* kQuickGuideSuffix = ".pdf";       // "*.pdf"
constexpr const char* kReleaseNotesSuffix = "ReadMe.txt"; // "*ReadMe.txt"

bool EndsWithNoCase(const std::string& name, const std::string& suffix)
{
    if (name.size() < suffix.size()) return false;
    return std::equal(suffix.rbegin(), suffix.rend(), name.rbegin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

// The first file (by name) of `folder` whose name ends in `suffix`, as the
// wildcard "*" + suffix finds it; empty when there is none.
std::filesystem::path FirstMatch(const std::filesystem::path& folder, const std::string& suffix)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        const std::string name = Utf8FromPath(it->path().filename());
        if (EndsWithNoCase(name, suffix)) names.push_back(name);
    }
    if (names.empty()) return {};
    return folder / PathFromUtf8(*std::min_element(names.begin(), names.end()));
}

} // namespace

void CDeployDoc::OnViewLog()
{
    // Opened by the platform as a document: the path never becomes part of a command line.
    const std::filesystem::path log = ViewLogPath();
    std::error_code ec;
    if (!std::filesystem::exists(log, ec)) {
        ui_.Message(log.string() + text::FileNotFoundSuffix);
        return;
    }
    if (!ui_.OpenWithPlatform(log.string())) ui_.Message(log.string() + text::UnableToOpenFileSuffix);
}

void CDeployDoc::OpenHelpDocument(const std::string& suffix, const char* missingText)
{
    // The help file's documents lie beside it.
    const std::string help = HelpFolder(env_.programFolder);
    const std::filesystem::path folder = help.empty() ? std::filesystem::path(".") : PathFromUtf8(help);
    const std::filesystem::path file = FirstMatch(folder, suffix);
    if (file.empty()) {
        ui_.Message(missingText);
        return;
    }
    const std::string name = file.filename().string();
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        ui_.Message(name + text::FileNotFoundSuffix);
        return;
    }
    if (!ui_.OpenWithPlatform(file.string())) ui_.Message(name + text::UnableToOpenFileSuffix);
}

void CDeployDoc::OnQuickGuide() { OpenHelpDocument(kQuickGuideSuffix, text::QuickGuideMissing); }

void CDeployDoc::OnReleaseNotes() { OpenHelpDocument(kReleaseNotesSuffix, text::ReleaseNotesMissing); }

} // namespace kestra::app
