#pragma once
// The system state log (".ssl"): what the instrument said about its own state
// in its system data records, one event per line.

#include "conversion/ConversionTypes.h"
#include "conversion/OutputFile.h"
#include "formats/ByteOrder.h"

#include <optional>
#include <string>

namespace kestra {

class CStateLog {
public:
    // Creates the file and writes its header line; false when it cannot.
    bool Open(const std::string& path, bool inMemory = false);
    bool IsOpen() const { return m_file.IsOpen(); }
    const std::string& Path() const { return m_file.Path(); }

    // Every record that survived the checksum step; only system data is logged.
    void LogRecord(ByteSpan record, const std::optional<RecordTime>& from);

    // Writes the "Last measurement" line and closes. Returns the warning to
    // show the user, or empty. `good` turns false on a write error.
    std::string Finish(bool& good);

private:
    void Event(const RecordTime& t, const char* level, const char* text);

    COutputFile m_file;
    std::optional<RecordTime> m_lastTime;
    bool m_firstDone = false;
    bool m_suspicious = false;
    std::uint8_t m_prevError = 0;
    std::uint8_t m_prevStatus = 0;
    std::uint8_t m_prevWakeup = 0;
    std::uint8_t m_curError = 0;
    std::uint8_t m_curStatus = 0;
};

} // namespace kestra
