#pragma once
// Seconds since 1970-01-01 (no time zone) as ISO 8601 text.

#include <string>

namespace kestra {

// A whole second since 1970-01-01 as a civil date and time (proleptic
// Gregorian, no time zone).
struct CivilTime {
    long long year;
    int month, day, hour, minute, second;
};
CivilTime CivilFromEpochSeconds(long long epochSeconds);

// "YYYY-MM-DDTHH:MM:SS" with `suffix` appended (e.g. "Z"); the whole second
// the time falls in.
std::string IsoTimeText(double epochSeconds, const char* suffix = "");
// "YYYY-MM-DD HH:MM:SS", as a CF units text wants its origin.
std::string SpacedTimeText(double epochSeconds);
// The computer's clock now, in UTC, as IsoTimeText with "Z".
std::string UtcNowText();

} // namespace kestra
