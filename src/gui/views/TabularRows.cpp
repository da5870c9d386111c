/*
 * Turns the document state gathered in a TabularInput into the strings of TabularTexts, group by
 * group: beam headings, per-beam current values from the display filter, then status, system,
 * distance, sensor, analog, logger and SD card rows. Put replaces a target string with formatted
 * text, while PutAnalog appends to one, so the analog row builds as "first, second". Every pointer
 * in the input must be set, since ComposeTabular dereferences current, sensor, filter and conf,
 * and PutAnalog dereferences scaling.
 */
#include "gui/views/TabularRows.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace kestra::gui {

namespace {

constexpr double kDefaultSoundSpeed = 1500.0;
constexpr std::uint64_t kBytesPerMb = 1024u * 1024u;

// Board flag bits of the SD card rows, in row order.
constexpr std::array<int, kSdCardRows> kSdCardBits{10, 11, 9, 12, 13};
constexpr int kSdhcRow = 3;
constexpr int kHardwareLetterShift = 5;
constexpr unsigned kHardwareLetterMask = 0xF;

// vsnprintf returns the length it wanted, so the clamp to 0..95 keeps the first 95 characters of a
// long text and turns an encoding error into an empty string; assign lets the string keep its
// storage.
__attribute__((format(printf, 2, 3))) void Put(std::string& out, const char* format, ...)
{
    char buf[96];
    std::va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    out.assign(buf, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof buf) - 1)));
}

// Strips spaces at both ends only, so "  A12 " becomes "A12" and an empty or all-space text
// becomes empty.
std::string Trimmed(const std::string& s)
{
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// A None mode shows "N/A"; Fast takes the raw count from the current record, any other mode from
// the sensor record, then converts it with that input's scaling, the sensor temperature and the
// salinity.
void PutAnalog(std::string& out, const TabularInput& in, int input)
{
    const AnalogInputMode mode = input == 0 ? in.current->Input1Mode() : in.current->Input2Mode();
    if (mode == AnalogInputMode::None) {
        out += tabular::NotSampled;
        return;
    }
    const std::uint16_t raw =
        mode == AnalogInputMode::Fast ? (input == 0 ? in.current->AnalogInput1() : in.current->AnalogInput2())
                                      : (input == 0 ? in.sensor->AnalogInput1() : in.sensor->AnalogInput2());
    const double value = (*in.scaling)[static_cast<std::size_t>(input)].Convert(raw, in.sensor->Temperature(),
                                                                                in.salinity);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%5.1lf", value);
    out += buf;
}

} // namespace

// Code 2 gives beam headings and 1 without the IMU transform gives XYZ; everything else, including
// 1 with the transform and unknown codes, gives ENU.
std::array<const char*, kTabularBeams> BeamHeadings(int coordinateSystem, bool imuTransform)
{
    if (coordinateSystem == 2) return {" Beam 1 ", " Beam 2 ", " Beam 3 "};
    if (coordinateSystem == 1 && !imuTransform) return {" X ", " Y ", " Z "};
    return {" East ", " North ", " Up "};
}

// Only the low eight bits count; 5 gives "00000101".
std::string BinaryDigits(int value)
{
    std::string s(8, '0');
    for (int bit = 0; bit < 8; ++bit)
        if (value & (1 << bit)) s[static_cast<std::size_t>(7 - bit)] = '1';
    return s;
}

void ComposeTabular(const TabularInput& in, TabularTexts& out)
{
    const CCurrentData& cur = *in.current;
    const CSensorData& sen = *in.sensor;
    const DisplayFilter& f = *in.filter;
    const CZorvConf& conf = *in.conf;
    // Clamped to 1..3, so 0 becomes 1 and 4 becomes 3; the loop below still fills all three
    // columns.
    out.beams = std::clamp(in.beams, 1, kTabularBeams);
    out.headings = BeamHeadings(in.coordinateSystem, in.imuTransform);
    for (std::size_t b = 0; b < kTabularBeams; ++b) {
        Put(out.current[0][b], "%8.4lf", f.velocity[b].mean);
        Put(out.current[1][b], "%6.4lf", f.velocity[b].deviation);
        Put(out.current[2][b], "%5.1lf", f.amplitude[b].mean);
        Put(out.current[3][b], "%5.1lf", f.snr[b].mean);
        Put(out.current[4][b], "%5.1lf", f.correlation[b].mean);
        Put(out.current[5][b], "%d", static_cast<int>(cur.NoiseAmplitude()[b]));
        // The noise correlation row is emptied on every refresh.
        out.current[6][b].clear();
    }

    const CSystemTime& t = cur.ReceptionTime();
    // Two-digit year from the year modulo 100.
    Put(out.status[0], "%2.2d/%2.2d/%2.2d  %2.2d:%2.2d:%2.2d", t.Year() % 100, t.Month(), t.Day(), t.Hour(),
        t.Minute(), t.Second());
    out.status[1] = BinaryDigits(sen.Status());
    out.status[2] = BinaryDigits(sen.Error());
    // Shown in whole kB, rounded down: 5000 bytes gives 4; when no file is recording, 0 is shown.
    Put(out.status[3], "%lld", in.diskRecording ? static_cast<long long>(in.diskBytes / 1024) : 0LL);

    out.system[0] = Trimmed(conf.GetSerialNumber());
    out.system[1] = Trimmed(conf.GetHeadSerialNumber());
    out.system[2] = Trimmed(conf.GetFirmwareVersionText());
    // Integer division by 1 MiB rounds down: 3,145,727 bytes gives 2.
    Put(out.system[3], "%lld", static_cast<long long>(conf.GetRecorderSize() / kBytesPerMb));

    // A non-positive sound speed is replaced by 1500 m/s for the distances only; the sensor row
    // below still shows the raw value.
    const double c = sen.SoundSpeed() > 0 ? sen.SoundSpeed() : kDefaultSoundSpeed;
    const double b = cur.Boundary();
    Put(out.distance[0], "%8.1f", DistanceFromProbe(b, c));
    Put(out.distance[1], "%8.1lf", DistanceFromSamplingVolume(b, conf.GetSamplingVolumePosition(), c));

    Put(out.sensors[0], "%8.2lf", sen.Temperature());
    Put(out.sensors[1], "%8.3lf", f.pressure.mean);
    Put(out.sensors[2], "%8.1lf", sen.Battery());
    Put(out.sensors[3], "%8.1lf", sen.SoundSpeed());
    Put(out.sensors[4], "%6.2lf", sen.Pitch());
    Put(out.sensors[5], "%6.2lf", sen.Roll());
    Put(out.sensors[6], "%6.2lf", sen.Heading());
    // The slot after the seven sensor rows is the "AI1,2" row.
    std::string& ai = out.sensors[kSensorRows];
    ai.clear();
    PutAnalog(ai, in, 0);
    ai += ", ";
    PutAnalog(ai, in, 1);

    out.loggerModule = in.loggerModule;
    out.extended = in.extended;
    const std::uint16_t flags = conf.GetBoardFlags();
    Put(out.ferrul[0], "%d", static_cast<int>(conf.GetLoggerModuleId()));
    out.ferrul[1] = conf.GetLoggerFirmwareVersion();
    // Four flag bits from bit 5 pick the letter: flags 0x0060 give (0x60 >> 5) & 0xF = 3, so 'D'.
    Put(out.ferrul[2], "%c", static_cast<char>('A' + ((flags >> kHardwareLetterShift) & kHardwareLetterMask)));
    // Row 3 (Type) shows SDHC or SD; the others show YES or NO for their bit.
    for (std::size_t row = 0; row < kSdCardRows; ++row) {
        const bool set = (flags >> kSdCardBits[row]) & 1u;
        out.sdCard[row] = row == kSdhcRow ? (set ? "SDHC" : "SD") : (set ? "YES" : "NO");
    }
}

} // namespace kestra::gui
