#pragma once
// The retrieval window's rules as pure functions: which controls are
// enabled, what "All" and "Include FAT" set, and whether the numbers typed
// are usable.

#include <cstdint>
#include <optional>
#include <string>

namespace kestra::gui {

struct RetrievalChoices {
    bool split = false;
    bool dump = false;
    bool all = false;
    bool includeFat = false;
    bool cardRecorder = false; // no raw memory to dump
    bool busy = false;         // a transfer runs
};

struct RetrievalEnables {
    bool maxSize = false; // "Max size:", its field and "Include header"
    bool dump = true;
    bool all = false;
    bool includeFat = false;
    bool amount = false;
    bool offset = false;
    bool offsetReadOnly = false;
    bool list = true;
    bool retrieve = true;
    bool done = true;
};

RetrievalEnables RetrievalControlRules(const RetrievalChoices& c);

// What "All" puts in the dump fields when it is turned on or off.
struct DumpFields {
    double amountKb = 100;
    double offsetKb = 0;
    bool includeFat = false;
};
DumpFields DumpFieldsForAll(bool allOn, std::uint64_t capacityBytes);

// The typed values, already read as numbers (nullopt: not a number).
struct RetrievalNumbers {
    std::optional<double> maxSizeMb;
    std::optional<double> amountKb;
    std::optional<double> offsetKb;
};
// The first problem with the fields in use, or nullopt when they are fine.
std::optional<std::string> CheckRetrievalNumbers(const RetrievalNumbers& n, bool split, bool dump);

} // namespace kestra::gui
