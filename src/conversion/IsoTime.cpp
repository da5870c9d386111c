/*
 * Turns seconds since 1970 into proleptic Gregorian date and time text, with no time zone.
 * CivilFromEpochSeconds splits the count into whole days and the second of the day, then turns the
 * days into year, month and day using 400-year eras counted from March. The text helpers floor a
 * fractional time to its second and format it with a chosen separator and suffix.
 */
#include "conversion/IsoTime.h"

#include "conversion/TextFormat.h"

#include <chrono>
#include <cmath>

namespace kestra {

CivilTime CivilFromEpochSeconds(long long secs)
{
    // Floor division, so negative times fall on the day before: -1 gives day -1 and second 86399
    // (23:59:59).
    long long days = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
    const int daySecs = static_cast<int>(secs - days * 86400);
    // Counts days from 0000-03-01, so each counted year ends with February and its leap day.
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    CivilTime c{};
    c.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    c.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the March-based year before, so they add one. For 0 s this
    // gives era 4, yoe 369, doy 306 and mp 10, which is 1970-01-01.
    c.year = yoe + era * 400 + (c.month <= 2 ? 1 : 0);
    c.hour = daySecs / 3600;
    c.minute = daySecs / 60 % 60;
    c.second = daySecs % 60;
    return c;
}

namespace {

std::string Text(double epochSeconds, char separator, const char* suffix)
{
    // Floor, so 59.9 s still prints :59 and -0.5 s falls in the last second of 1969.
    const CivilTime c = CivilFromEpochSeconds(static_cast<long long>(std::floor(epochSeconds)));
    return FormatText("%4.4lld-%2.2d-%2.2d%c%2.2d:%2.2d:%2.2d%s", c.year, c.month, c.day, separator, c.hour, c.minute,
                      c.second, suffix);
}

} // namespace

std::string IsoTimeText(double epochSeconds, const char* suffix) { return Text(epochSeconds, 'T', suffix); }

std::string SpacedTimeText(double epochSeconds) { return Text(epochSeconds, ' ', ""); }

std::string UtcNowText()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return IsoTimeText(static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(now).count()), "Z");
}

} // namespace kestra
