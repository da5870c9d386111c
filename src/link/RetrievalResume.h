#pragma once
// What a single-file download notes beside its output so that a cut
// download can go on later: which recorder file it is (table index, start,
// end, first time stamp). The note is one text line in "<file>.resume"; it
// is removed when the download completes.

#include "formats/SystemTimeClock.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestra {

struct RetrievalIdentity {
    int index = 0;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    ClockBytes firstTimeStamp{};

    bool operator==(const RetrievalIdentity&) const = default;
};

std::string ResumeNotePath(const std::string& path);
std::string FormatResumeNote(const RetrievalIdentity& id);
// nullopt for anything that is not exactly a note this program wrote.
std::optional<RetrievalIdentity> ParseResumeNote(std::string_view text);

bool WriteResumeNote(const std::string& path, const RetrievalIdentity& id);
std::optional<RetrievalIdentity> ReadResumeNote(const std::string& path);
void RemoveResumeNote(const std::string& path);

} // namespace kestra
