/*
 * Builds the text line for one velocity sample by appending formatted pieces to a fixed buffer.
 * The pieces are reception time, sample counter, sensor error and status, sensor readings,
 * pressure, temperature and analog inputs, then velocity, amplitude and correlation per beam. A
 * small helper keeps the running length and stops at the buffer's capacity.
 */
#include "online/AsciiRecordingLine.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace kestra {

namespace {

// Appends with snprintf, never past the end of the buffer.
class LineBuffer {
public:
    explicit LineBuffer(char* out) : m_out(out) {}

    __attribute__((format(printf, 2, 3))) void Add(const char* format, ...)
    {
        if (m_length >= kAsciiLineCapacity) return;
        std::va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(m_out + m_length, kAsciiLineCapacity - m_length, format, args);
        va_end(args);
        // vsnprintf returns the length the piece wanted, which can exceed the room left; clamping
        // to capacity - 1 keeps the length at the terminating NUL, so a cut line reports exactly
        // the bytes in the buffer.
        if (n > 0) m_length = std::min(m_length + static_cast<std::size_t>(n), kAsciiLineCapacity - 1);
    }
    std::size_t Length() const { return m_length; }

private:
    char* m_out;
    std::size_t m_length = 0;
};

} // namespace

std::size_t FormatAsciiLine(const CCurrentData& current, const CSensorData& sensor, char* out)
{
    LineBuffer line(out);
    const CSystemTime& t = current.ReceptionTime();
    line.Add("%2.2d %2.2d %4.4d %2.2d %2.2d %2.2d", t.Month(), t.Day(), t.Year(), t.Hour(), t.Minute(), t.Second());
    line.Add(" %5d", current.SampleCounter());
    line.Add(" %4d %4d", sensor.Error(), sensor.Status());
    line.Add(" %5.1f %6.1f %5.1f %5.1f %5.1f", sensor.Battery(), sensor.SoundSpeed(), sensor.Heading(), sensor.Pitch(),
             sensor.Roll());
    line.Add(" %7.3f", current.Pressure());
    line.Add(" %6.2f", sensor.Temperature());
    line.Add(" %5d %5d", static_cast<int>(sensor.AnalogInput1()), static_cast<int>(sensor.AnalogInput2()));
    // Between one and kRecordBeamSlots beam columns are printed, so a bad beam count can neither
    // drop the columns nor index past the cell arrays.
    const int beams = std::clamp(current.Beams(), 1, kRecordBeamSlots);
    const CurrentCell& cell = current.Cell();
    for (int b = 0; b < beams; ++b) line.Add(" %7.3f", cell.velocity[static_cast<std::size_t>(b)]);
    for (int b = 0; b < beams; ++b) line.Add(" %3d", static_cast<int>(cell.amplitude[static_cast<std::size_t>(b)]));
    for (int b = 0; b < beams; ++b) line.Add(" %3d", static_cast<int>(cell.correlation[static_cast<std::size_t>(b)]));
    line.Add("\r\n");
    return line.Length();
}

} // namespace kestra
