/*
 * Writes a per-run event log from system data records: each record's error and status bytes and
 * battery value become Info, Warning or Error lines, some repeated on every record, others only
 * when a bit or state changes from the previous record. Open resets the state and writes the
 * header, LogRecord is called per record, and Finish adds the closing line and reports whether
 * anything suspicious was seen.
 */
#include "conversion/StateLog.h"

#include "conversion/RecordTime.h"
#include "formats/RecordIds.h"

#include <cstring>

namespace kestra {

namespace {

constexpr std::size_t kSystemDataBytes = 28;
constexpr std::size_t kBatteryOffset = 10;
constexpr std::size_t kErrorOffset = 22;
constexpr std::size_t kStatusOffset = 23;
constexpr std::uint16_t kLowBattery = 80; // 8.0 V
constexpr std::uint8_t kWakeupMask = 0x30;
constexpr std::uint8_t kWakeupBadPower = 0x00;
constexpr std::uint8_t kWakeupPowerOn = 0x10;
constexpr std::uint8_t kWakeupBreak = 0x20;
constexpr std::uint8_t kWakeupAlarm = 0x30;

constexpr const char* kInfo = "    Info       ";
constexpr const char* kWarning = "    Warning    ";
constexpr const char* kError = "    Error      ";
constexpr const char* kHeaderTail = "    Ecode Scode Level      Description";
constexpr const char* kHeaderLabel = "Date and Time";
constexpr const char* kInvalidDateTime = "Invalid DateTime";

// The time text of the log: date, time and the milliseconds (always 0 for
// records).
std::string TimeText(const RecordTime& t)
{
    return t.IsValid() ? t.Text() + ".000" : kInvalidDateTime;
}

struct ErrorEvent {
    std::uint8_t bit;
    const char* text;
};
constexpr ErrorEvent kErrorEvents[] = {{0x01, "Compass failure"},
                                       {0x02, "Measurement failure"},
                                       {0x04, "Sensor failure"},
                                       {0x08, "Tag bit error"},
                                       {0x10, "Flash failure"}};
constexpr std::uint8_t kCtSensorBit = 0x40;
constexpr std::uint8_t kOrientationBit = 0x01;
constexpr std::uint8_t kPitchBit = 0x04;
constexpr std::uint8_t kRollBit = 0x08;

} // namespace

bool CStateLog::Open(const std::string& path, bool inMemory)
{
    // Reset first, so one object can log several runs without carrying the previous run's bits
    // over.
    m_lastTime.reset();
    m_firstDone = m_suspicious = false;
    m_prevError = m_prevStatus = m_prevWakeup = 0;
    if (!m_file.Open(path, inMemory)) return false;
    // Pad the label to the width of a time text.
    const std::string sample = TimeText(RecordTime{2000, 1, 1, 0, 0, 0});
    m_file.Text().AppendLeft(kHeaderLabel, static_cast<int>(sample.size()));
    m_file.Text().Append(kHeaderTail);
    m_file.Text().AppendNewline();
    return true;
}

void CStateLog::Event(const RecordTime& t, const char* level, const char* text)
{
    CTextBuffer& b = m_file.Text();
    b.Append(TimeText(t));
    // The error byte is widened as a signed byte, so bit 7 shows as ffxx.
    b.AppendHex(static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<std::int8_t>(m_curError))), 6, 2);
    b.AppendHex(m_curStatus, 6, 2);
    b.Append(level);
    b.Append(text);
    b.AppendNewline();
}

void CStateLog::LogRecord(ByteSpan rec, const std::optional<RecordTime>& from)
{
    // Shorter records or other ids are ignored; every offset read below lies inside the 28 bytes.
    if (!m_file.IsOpen() || rec.size() < kSystemDataBytes || rec[1] != RecordId::SystemData) return;
    const RecordTime t = DecodeRecordClock(rec);
    // Kept even for records skipped below, so Finish stamps the last record seen.
    m_lastTime = t;
    // Records before from are skipped only when both times are valid, and they leave the previous
    // bits untouched.
    if (t.IsValid() && from && from->IsValid() && t.Key() < from->Key()) return;

    const std::uint8_t e = rec[kErrorOffset];
    const std::uint8_t s = rec[kStatusOffset];
    const std::uint16_t battery = GetU16(rec, kBatteryOffset);
    const std::uint8_t w = s & kWakeupMask;
    m_curError = e;
    m_curStatus = s;

    if (!m_firstDone) Event(t, kInfo, "First measurement");
    // These errors are logged on every record that carries them, unlike the CT sensor bit, which
    // is logged only as it turns on.
    for (const auto& ev : kErrorEvents)
        if (e & ev.bit) {
            Event(t, kError, ev.text);
            m_suspicious = true;
        }
    if ((e & kCtSensorBit) && !(m_prevError & kCtSensorBit)) {
        Event(t, kError, "CT sensor read failure");
        m_suspicious = true;
    }
    // An orientation flip is reported only from the second record on, since the first has nothing
    // to compare with.
    if (m_firstDone && ((s ^ m_prevStatus) & kOrientationBit)) {
        Event(t, kWarning, (s & kOrientationBit) ? "Orientation changed to Down (probe pointing Up)"
                                                  : "Orientation changed to Up (probe pointing Down)");
        m_suspicious = true;
    }
    if (s & kPitchBit) {
        Event(t, kError, "Pitch out of range");
        m_suspicious = true;
    }
    if (s & kRollBit) {
        Event(t, kError, "Roll out of range");
        m_suspicious = true;
    }
    // Bad Power and Power On are logged on every record; Break and RTC Alarm only when the wakeup
    // state changed since the previous record.
    const bool reportable = w != m_prevWakeup && m_firstDone;
    if (w == kWakeupBadPower) {
        Event(t, kError, "Wakeup state: Bad Power");
        m_suspicious = true;
    } else if (w == kWakeupPowerOn) {
        Event(t, kWarning, "Wakeup state: Power On");
    } else if (w == kWakeupBreak && reportable) {
        Event(t, kWarning, "Wakeup state: Break");
        m_suspicious = true;
    } else if (w == kWakeupAlarm && reportable) {
        Event(t, kInfo, "Wakeup state: RTC Alarm");
        m_suspicious = true;
    }
    // Battery is in tenths of a volt, so 79 (7.9 V) and below warns.
    if (battery < kLowBattery) Event(t, kWarning, "Battery depleted (may cause irregular sampling)");

    // Updated after all checks, since each comparison above needs the previous record's values.
    m_prevWakeup = w;
    m_prevError = e;
    m_prevStatus = s;
    m_firstDone = true;
    m_file.Commit();
}

std::string CStateLog::Finish(bool& good)
{
    if (m_file.IsOpen() && m_lastTime) {
        m_curError = m_prevError;
        m_curStatus = m_prevStatus;
        // Logged with the codes of the last record that passed the filter.
        Event(*m_lastTime, kInfo, "Last measurement");
    }
    if (!m_file.Close()) good = false;
    return m_suspicious ? ConversionText::SuspiciousEvents : std::string();
}

} // namespace kestra
