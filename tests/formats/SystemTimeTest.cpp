/*
 * Checks the instrument clock codec and CSystemTime. The clock is six BCD bytes ordered minute,
 * second, day, hour, year, month, with years 90 to 99 read as 1990s and 00 to 89 as 2000s. Bad
 * bytes give an invalid time, and invalid sources encode as all 0x99. CSystemTime converts to and
 * from automation dates, file times, Unix milliseconds and time_t; it also compares field by
 * field, adds time, takes differences and formats text.
 */
#include "formats/SystemTime.h"
#include "formats/SystemTimeClock.h"

#include <gtest/gtest.h>

#include <array>

namespace kestra {
namespace {

using Clock6 = std::array<std::uint8_t, 6>;

struct ClockCase {
    Clock6 bytes;
    int year, month, day, hour, minute, second;
};

TEST(InstrumentClock, DecodesBcdFieldsInClockOrder)
{
    // Year byte 0x89 gives 2089 and 0x90 gives 1990; 2000-02-29 confirms that 2000 counts as a
    // leap year.
    const ClockCase cases[] = {
        {{0x30, 0x45, 0x15, 0x12, 0x24, 0x06}, 2024, 6, 15, 12, 30, 45},
        {{0x00, 0x00, 0x01, 0x00, 0x89, 0x01}, 2089, 1, 1, 0, 0, 0},
        {{0x59, 0x59, 0x31, 0x23, 0x90, 0x12}, 1990, 12, 31, 23, 59, 59},
        {{0x00, 0x00, 0x29, 0x00, 0x00, 0x02}, 2000, 2, 29, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const CSystemTime t = DecodeClock(c.bytes);
        EXPECT_TRUE(t.IsValid());
        EXPECT_EQ(t, CSystemTime(c.year, c.month, c.day, c.hour, c.minute, c.second));
    }
}

TEST(InstrumentClock, BytesThatAreNotBcdGiveAnInvalidDate)
{
    const Clock6 cases[] = {
        {0xA7, 0x45, 0x15, 0x12, 0x24, 0x06}, // above 0x99: counts as 99 minutes
        {0x1A, 0x45, 0x15, 0x12, 0x24, 0x06}, // low nibble not a digit
        {0x30, 0x45, 0x15, 0x12, 0xA7, 0x06}, // year byte
        {0x30, 0x45, 0x15, 0x12, 0x24, 0x13}, // month 13: BCD but out of range
    };
    for (const auto& bytes : cases) {
        const CSystemTime t = DecodeClock(bytes);
        EXPECT_FALSE(t.IsValid());
        EXPECT_EQ(t.Format(), kInvalidDateTimeText);
        EXPECT_FALSE(DecodeClockToOleDateTime(bytes).valid);
    }
    // A byte above 0x99, or with a low nibble above 9, decodes as 99.
    EXPECT_EQ(DecodeClockByte(0xA7), 99);
    EXPECT_EQ(DecodeClockByte(0x5F), 99);
}

TEST(InstrumentClock, ShortInputDecodesToEmpty)
{
    // Fewer than six bytes give an empty time, not an invalid one.
    const std::uint8_t five[] = {0x30, 0x45, 0x15, 0x12, 0x24};
    EXPECT_TRUE(DecodeClock(five).IsEmpty());
    EXPECT_FALSE(DecodeClockToOleDateTime(five).valid);
}

TEST(InstrumentClock, EncodesAndRoundTrips)
{
    // 2031-03-07 09:05:02 in clock order: minute 05, second 02, day 07, hour 09, year 31, month
    // 03.
    EXPECT_EQ(EncodeClock(2031, 3, 7, 9, 5, 2), (ClockBytes{0x05, 0x02, 0x07, 0x09, 0x31, 0x03}));
    const CSystemTime times[] = {CSystemTime(1990, 1, 1, 0, 0, 0), CSystemTime(1999, 12, 31, 23, 59, 59),
                                 CSystemTime(2000, 2, 29, 12, 0, 1), CSystemTime(2089, 7, 4, 6, 7, 8)};
    for (const auto& t : times) {
        EXPECT_EQ(DecodeClock(EncodeClock(t)), t);
        EXPECT_EQ(DecodeClock(EncodeClock(t.ToOleDateTime())), t);
    }
}

TEST(InstrumentClock, InvalidSourceEncodesAllNines)
{
    const ClockBytes nines{0x99, 0x99, 0x99, 0x99, 0x99, 0x99};
    // February 30 and year -1 are invalid; an automation date flagged not valid and an empty time
    // also encode as all nines.
    EXPECT_EQ(EncodeClock(2024, 2, 30, 0, 0, 0), nines);
    EXPECT_EQ(EncodeClock(-1, 1, 1, 0, 0, 0), nines);
    EXPECT_EQ(EncodeClock(OleDateTime{45458.0, false}), nines);
    EXPECT_EQ(EncodeClock(CSystemTime{}), nines);
}

struct OleCase {
    CSystemTime time;
    double date;
};

TEST(SystemTime, AutomationDatesOfKnownDays)
{
    // Automation dates count days from 1899-12-30 with the time of day as the fraction, so
    // 1900-01-01 is 2.
    const OleCase cases[] = {
        {CSystemTime(1899, 12, 30), 0.0},
        {CSystemTime(1900, 1, 1), 2.0},
        {CSystemTime(2000, 1, 1), 36526.0},
        {CSystemTime(2024, 6, 15, 12, 0, 0), 45458.5},
        {CSystemTime(1899, 12, 29, 6, 0, 0), -1.25}, // before the epoch the time still counts forward
        {CSystemTime(9999, 12, 31), 2958465.0},
        {CSystemTime(100, 1, 1), -657434.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(c.time.ToOleDate(), c.date);
        CSystemTime back;
        back.SetFromOleDate(c.date);
        EXPECT_EQ(back, c.time);
    }
    // 45458.5 is Saturday noon; DayOfWeek counts Sunday as 0, so Saturday is 6 and Monday 1.
    CSystemTime sat;
    sat.SetFromOleDate(45458.5);
    EXPECT_EQ(sat.DayOfWeek(), 6);
}

TEST(SystemTime, OleDateOutsideRangeOrInvalidStatus)
{
    CSystemTime t(2024, 1, 1);
    // A date flagged not valid empties the time, while a date far outside the range marks it
    // invalid with year 0xFFFF instead.
    t.SetFromOleDateTime(45458.0, false);
    EXPECT_TRUE(t.IsEmpty());
    t.SetFromOleDate(1.0e7);
    EXPECT_FALSE(t.IsEmpty());
    EXPECT_FALSE(t.IsValid());
    EXPECT_EQ(t.Year(), 0xFFFF);
    EXPECT_FALSE(t.ToOleDateTime().valid);
}

TEST(SystemTime, OleDateWithMilliseconds)
{
    const double day = CSystemTime(2024, 6, 15).ToOleDate();
    const double second = 1.0 / 86400.0;
    struct Case {
        double secondFraction;
        int expectSecond, expectMs;
    } cases[] = {{0.2504, 45, 250}, {0.0003, 45, 0}, {0.9996, 46, 0}, {0.001, 45, 1}, {0.999, 45, 999}};
    for (const auto& c : cases) {
        CSystemTime t;
        t.SetFromOleDateMs(day + (12 * 3600 + 30 * 60 + 45 + c.secondFraction) * second);
        EXPECT_EQ(t.Hour(), 12);
        EXPECT_EQ(t.Minute(), 30);
        EXPECT_EQ(t.Second(), c.expectSecond) << c.secondFraction;
        EXPECT_EQ(t.Milliseconds(), c.expectMs) << c.secondFraction;
    }
    const CSystemTime withMs(2024, 6, 15, 1, 2, 3, 456);
    CSystemTime back;
    back.SetFromOleDateMs(withMs.ToOleDateMs());
    EXPECT_EQ(back, withMs);
}

TEST(SystemTime, MillisecondRoundTripOverADay)
{
    CSystemTime t(2031, 12, 31, 23, 0, 0, 0);
    // Steps of 997 ms move the millisecond field through many values across nearly an hour.
    for (int step = 0; step < 3600; ++step) {
        CSystemTime back;
        back.SetFromOleDateMs(t.ToOleDateMs());
        ASSERT_EQ(back, t) << t.Format("%H:%M:%S") << "." << t.Milliseconds();
        ASSERT_TRUE(t.AddMs(997));
    }
}

TEST(SystemTime, CompareIgnoresDayOfWeekAndOrdersFields)
{
    // Fields are year, month, dayOfWeek, day, hour, minute, second and milliseconds; only
    // dayOfWeek differs.
    SystemTimeFields a{2024, 6, 0, 15, 12, 30, 45, 0};
    SystemTimeFields b = a;
    b.dayOfWeek = 3;
    CSystemTime ta, tb;
    ta.SetFromSystemTime(&a);
    tb.SetFromSystemTime(&b);
    EXPECT_EQ(ta.Compare(tb), 0);
    EXPECT_TRUE(ta == tb);
    const CSystemTime base(2024, 6, 15, 12, 30, 45, 500);
    // Each later time exceeds base in one field, from year down to milliseconds.
    const CSystemTime later[] = {CSystemTime(2025, 1, 1), CSystemTime(2024, 7, 1), CSystemTime(2024, 6, 16),
                                 CSystemTime(2024, 6, 15, 13, 0, 0), CSystemTime(2024, 6, 15, 12, 31, 0),
                                 CSystemTime(2024, 6, 15, 12, 30, 46), CSystemTime(2024, 6, 15, 12, 30, 45, 501)};
    for (const auto& l : later) {
        EXPECT_TRUE(l > base);
        EXPECT_TRUE(base < l);
        EXPECT_EQ(base.Compare(l), -1);
        EXPECT_TRUE(base != l);
    }
}

TEST(SystemTime, DifferencesAndAdditions)
{
    EXPECT_EQ(CSystemTime(2024, 6, 15, 0, 0, 1, 0).DiffMs(CSystemTime(2024, 6, 15, 0, 0, 0, 250)), 750);
    EXPECT_EQ(CSystemTime(2024, 6, 15, 0, 0, 0, 250).DiffMs(CSystemTime(2024, 6, 15, 0, 0, 1, 0)), -750);
    // 2024 is a leap year, so February 28 to March 1 spans two days.
    EXPECT_EQ(CSystemTime(2024, 3, 1).DiffSeconds(CSystemTime(2024, 2, 28)), 2 * 86400);

    CSystemTime t(2023, 12, 31, 23, 59, 59, 900);
    // 100 ms carries across second, minute, hour, day, month and year.
    ASSERT_TRUE(t.AddMs(100));
    EXPECT_EQ(t, CSystemTime(2024, 1, 1));
    EXPECT_EQ(t.DayOfWeek(), 1); // Monday
    // 2023 has 365 days, so one year back lands on 2023-01-01.
    ASSERT_TRUE(t.AddSeconds(-86400LL * 365));
    EXPECT_EQ(t, CSystemTime(2023, 1, 1));

    CSystemTime empty;
    // An empty time refuses additions and stays empty, and differences against it are 0.
    EXPECT_FALSE(empty.AddMs(1));
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.DiffMs(t), 0);
    // 1601-01-01 is the earliest time: stepping before it, or forward by INT64_MAX seconds, fails,
    // and the failed step leaves the time unchanged.
    CSystemTime edge(1601, 1, 1);
    EXPECT_FALSE(edge.AddMs(-1));
    EXPECT_EQ(edge, CSystemTime(1601, 1, 1));
    EXPECT_FALSE(edge.AddSeconds(INT64_MAX));
}

TEST(SystemTime, FileTimes)
{
    // File times count 100-nanosecond ticks from 1601-01-01. This value is the Unix epoch, so 1 ms
    // adds 10000 ticks.
    const FileTime unixEpoch = 116444736000000000ULL;
    CSystemTime t;
    t.SetFromFileTime(&unixEpoch);
    EXPECT_EQ(t, CSystemTime(1970, 1, 1));
    EXPECT_EQ(t.DayOfWeek(), 4);
    FileTime back = 0;
    ASSERT_TRUE(CSystemTime(1970, 1, 1, 0, 0, 0, 1).ToFileTime(back));
    EXPECT_EQ(back, unixEpoch + 10000);
    t.SetFromFileTime(nullptr);
    EXPECT_TRUE(t.IsEmpty());
    // A tick count with the top bit set is refused and empties the time.
    const FileTime tooLarge = 0x8000000000000000ULL;
    CSystemTime u(2024, 1, 1);
    u.SetFromFileTime(&tooLarge);
    EXPECT_TRUE(u.IsEmpty());
    // FromFileTime returns the object itself, so calls can be chained.
    EXPECT_EQ(&u.FromFileTime(&unixEpoch), &u);

    t.SetFromUnixMs(0);
    EXPECT_EQ(t, CSystemTime(1970, 1, 1));
    // Negative Unix milliseconds step back before 1970.
    t.SetFromUnixMs(-1);
    EXPECT_EQ(t, CSystemTime(1969, 12, 31, 23, 59, 59, 999));
}

TEST(SystemTime, TimeTRoundTripsThroughLocalTime)
{
    const std::int64_t seconds = 1718454645; // mid-June 2024
    CSystemTime t;
    // SetFromTimeT and ToTimeT round-trip, and an empty time converts to -1.
    t.SetFromTimeT(seconds);
    EXPECT_TRUE(t.IsValid());
    EXPECT_EQ(t.ToTimeT(), seconds);
    EXPECT_EQ(CSystemTime{}.ToTimeT(), -1);
}

TEST(SystemTime, NowIsAValidTime)
{
    CSystemTime now;
    now.SetNowUtc();
    EXPECT_TRUE(now.IsValid());
    EXPECT_GE(now.Year(), 2024);
}

TEST(SystemTime, Format)
{
    // An empty time formats as empty text, an invalid date as kInvalidDateTimeText, and the
    // default format includes milliseconds.
    EXPECT_EQ(CSystemTime{}.Format(), "");
    const CSystemTime t(2024, 6, 15, 14, 3, 7, 250);
    EXPECT_EQ(t.Format("%Y-%m-%d %H:%M:%S"), "2024-06-15 14:03:07");
    const std::string text = t.Format();
    EXPECT_NE(text.find("14:03:07.250"), std::string::npos) << text;
    EXPECT_EQ(CSystemTime(2024, 2, 30).Format(), kInvalidDateTimeText);
}

} // namespace
} // namespace kestra
