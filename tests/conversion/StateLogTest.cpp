// The system state log: events of system data records, as a table of record
// sequences and the lines they give.

#include "ConversionTestSupport.h"

using namespace kestra;
using namespace kestra::test;

namespace {

// One system data record for a case: the error and status bytes go into the record as given, and
// battery is passed to SystemData unchanged. In these cases a battery of 79 yields the depleted
// warning, while 80 and 120 do not.
struct Rec {
    std::uint8_t error;
    std::uint8_t status;
    std::uint16_t battery;
};

// Events are the expected log lines with the header line dropped. Warning says whether Convert
// must return a non-empty warning text.
struct LogCase {
    const char* name;
    std::vector<Rec> records;
    std::vector<std::string> events; // "second level description" per line, header excluded
    bool warning;
};

// Builds one expected line from a fixed date, the record index as seconds, the error and status
// bytes, the level column and the text. Each byte is printed as hex, right-aligned in six places
// with at least two digits. For example, Event(1, 0, 0x30, kInfo, ...) gives "06/15/2024
// 12:00:01.000    00    30" followed by the level and the text.
std::string Event(int second, std::uint8_t e, std::uint8_t s, const char* level, const char* text)
{
    return Printf("06/15/2024 12:00:%2.2d.000%6.2x%6.2x%s%s", second, e, s, level, text);
}

// Each level string carries its own padding, so the event text follows it directly.
constexpr const char* kInfo = "    Info       ";
constexpr const char* kWarning = "    Warning    ";
constexpr const char* kError = "    Error      ";

} // namespace

TEST_F(ConversionTest, StateLogEventsAndWarning)
{
    // A compass error is logged for every record that has it. A CT sensor error is logged once for
    // each run of consecutive records: records 0 and 1 give one line, and the clear record 2 lets
    // record 3 log again. The first record never reports an orientation or wake-up change.
    // Power-on and battery lines are warnings, yet that case expects no conversion warning. The
    // error byte 0x80 is expected as "ff80", which Event's unsigned byte argument cannot produce,
    // so those lines are written out in full.
    const std::vector<LogCase> cases = {
        {"quiet", {{0, 0x30, 120}, {0, 0x30, 80}},
         {Event(0, 0, 0x30, kInfo, "First measurement"), Event(1, 0, 0x30, kInfo, "Last measurement")}, false},
        {"compass twice", {{1, 0x30, 120}, {1, 0x30, 120}},
         {Event(0, 1, 0x30, kInfo, "First measurement"), Event(0, 1, 0x30, kError, "Compass failure"),
          Event(1, 1, 0x30, kError, "Compass failure"), Event(1, 1, 0x30, kInfo, "Last measurement")},
         true},
        {"ct sensor once per run", {{0x40, 0x30, 120}, {0x40, 0x30, 120}, {0, 0x30, 120}, {0x40, 0x30, 120}},
         {Event(0, 0x40, 0x30, kInfo, "First measurement"), Event(0, 0x40, 0x30, kError, "CT sensor read failure"),
          Event(3, 0x40, 0x30, kError, "CT sensor read failure"), Event(3, 0x40, 0x30, kInfo, "Last measurement")},
         true},
        {"orientation", {{0, 0x31, 120}, {0, 0x30, 120}},
         {Event(0, 0, 0x31, kInfo, "First measurement"),
          Event(1, 0, 0x30, kWarning, "Orientation changed to Up (probe pointing Down)"),
          Event(1, 0, 0x30, kInfo, "Last measurement")},
         true},
        {"wake-up changes", {{0, 0x30, 120}, {0, 0x20, 120}, {0, 0x30, 120}},
         {Event(0, 0, 0x30, kInfo, "First measurement"), Event(1, 0, 0x20, kWarning, "Wakeup state: Break"),
          Event(2, 0, 0x30, kInfo, "Wakeup state: RTC Alarm"), Event(2, 0, 0x30, kInfo, "Last measurement")},
         true},
        {"power on and low battery", {{0, 0x10, 79}, {0, 0x10, 120}},
         {Event(0, 0, 0x10, kInfo, "First measurement"), Event(0, 0, 0x10, kWarning, "Wakeup state: Power On"),
          Event(0, 0, 0x10, kWarning, "Battery depleted (may cause irregular sampling)"),
          Event(1, 0, 0x10, kWarning, "Wakeup state: Power On"), Event(1, 0, 0x10, kInfo, "Last measurement")},
         false},
        {"bad power, tilt, error bit 7", {{0x80, 0x0C, 120}},
         {Printf("06/15/2024 12:00:00.000  ff80    0c%sFirst measurement", kInfo),
          Printf("06/15/2024 12:00:00.000  ff80    0c%sPitch out of range", kError),
          Printf("06/15/2024 12:00:00.000  ff80    0c%sRoll out of range", kError),
          Printf("06/15/2024 12:00:00.000  ff80    0c%sWakeup state: Bad Power", kError),
          Printf("06/15/2024 12:00:00.000  ff80    0c%sLast measurement", kInfo)},
         true},
    };
    // Each case starts a new file: a configuration header followed by one system data record per
    // entry.
    for (const LogCase& c : cases) {
        Bytes f = ConfigHeader(MakeFixtureConf({}));
        for (std::size_t i = 0; i < c.records.size(); ++i) {
            const Rec& r = c.records[i];
            // The record's seconds field is its index, which is why the expected events carry the
            // index as their second.
            Append(f, SystemData({2024, 6, 15, 12, 0, static_cast<int>(i)}, r.battery, 15000, 0, 0, 0, 2000, r.error,
                                 r.status));
        }
        // The conversion writes the state log to out.ssl, which is read back below.
        const ConversionResult result = Convert(f);
        ASSERT_TRUE(result.ok) << c.name;
        std::vector<std::string> lines = Lines("out.ssl");
        ASSERT_FALSE(lines.empty());
        // The first line is the header, which the cases exclude.
        lines.erase(lines.begin());
        EXPECT_EQ(lines, c.events) << c.name;
        // Only the presence of a warning is compared, not its text.
        EXPECT_EQ(!result.warning.empty(), c.warning) << c.name;
    }
}
