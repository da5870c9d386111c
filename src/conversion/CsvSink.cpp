// CSV outputs: one file per record kind, a header row of names and units,
// ISO 8601 times, fields separated by commas, lines ended by CR LF.

#include "conversion/OutputFile.h"
#include "conversion/IsoTime.h"
#include "conversion/RecordSink.h"

#include <cmath>
#include <string>

namespace kestra {

namespace {

// Each ending is appended to the setup's base path, giving one file per record kind.
constexpr const char* kVelocityEnding = "_velocity.csv";
constexpr const char* kSensorEnding = "_sensor.csv";
constexpr const char* kBurstEnding = "_burst.csv";
constexpr const char* kImuEnding = "_imu.csv";
constexpr const char* kProbeEnding = "_probe.csv";

// Systems 0, 1 and 2 pick their own names. Any other value, such as -1 from OpenSink, gives the
// numbered names. Per-beam quantities pass 2. k must be 0 to 2.
const char* ComponentName(int coordinateSystem, int k)
{
    static constexpr const char* kNames[4][3] = {
        {"east", "north", "up"}, {"x", "y", "z"}, {"beam1", "beam2", "beam3"}, {"1", "2", "3"}};
    const int system = coordinateSystem >= 0 && coordinateSystem <= 2 ? coordinateSystem : 3;
    return kNames[system][k];
}

// "YYYY-MM-DDTHH:MM:SS", with ".mmm" when asked; nothing when unknown.
void AppendIsoTime(CTextBuffer& b, double epoch, bool milliseconds)
{
    // A NaN time leaves the column empty.
    if (std::isnan(epoch)) return;
    long long ms = std::llround(epoch * 1000.0);
    // Without milliseconds the time is rounded to whole seconds before the date is split.
    if (!milliseconds) ms = std::llround(epoch) * 1000;
    // Floor division keeps the fraction non-negative. Example: ms = -1 gives secs = (-1 - 999) /
    // 1000 = -1 and frac = -1 + 1000 = 999.
    long long secs = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    const int frac = static_cast<int>(ms - secs * 1000);
    const CivilTime c = CivilFromEpochSeconds(secs);
    b.AppendIntPrecision(c.year, 4, 4);
    b.Append('-');
    b.AppendIntPrecision(c.month, 2, 2);
    b.Append('-');
    b.AppendIntPrecision(c.day, 2, 2);
    b.Append('T');
    b.AppendIntPrecision(c.hour, 2, 2);
    b.Append(':');
    b.AppendIntPrecision(c.minute, 2, 2);
    b.Append(':');
    b.AppendIntPrecision(c.second, 2, 2);
    if (milliseconds) {
        b.Append('.');
        b.AppendIntPrecision(frac, 3, 3);
    }
}

// Each record kind opens its own file on its first row and writes the header row then. After any
// error, no further file is opened, and rows of kinds not yet opened return false.
class CCsvSink final : public IRecordSink {
public:
    explicit CCsvSink(const SinkSetup& s) : m_setup(s) {}

    bool Velocity(const VelocityRow& r) override
    {
        if (!Open(m_velocity, kVelocityEnding, [this](CTextBuffer& b) {
                b.Append("time,burst,ensemble");
                const char* analogUnit = m_setup.analogScaled ? "(scaled)" : "(counts)";
                // Velocity columns are named after the coordinate system; amplitude, SNR and
                // correlation always use beam names. Each group has m_setup.beams columns.
                for (int k = 0; k < m_setup.beams; ++k) Header(b, "velocity_", ComponentName(m_setup.coordinateSystem, k), "(m/s)");
                for (int k = 0; k < m_setup.beams; ++k) Header(b, "amplitude_", ComponentName(2, k), "(counts)");
                for (int k = 0; k < m_setup.beams; ++k) Header(b, "snr_", ComponentName(2, k), "(dB)");
                for (int k = 0; k < m_setup.beams; ++k) Header(b, "correlation_", ComponentName(2, k), "(%)");
                Header(b, "pressure", "", "(dbar)");
                Header(b, "analog_input_1", "", analogUnit);
                Header(b, "analog_input_2", "", analogUnit);
                b.Append(",checksum_failed");
            }))
            return false;
        CTextBuffer& b = m_velocity.Text();
        AppendIsoTime(b, r.time, true);
        b.Append(',');
        b.AppendInt(r.burst, 0);
        b.Append(',');
        b.AppendUnsigned(r.ensemble, 0);
        const int n = m_setup.beams;
        // A replaced row keeps time, burst, ensemble and the checksum flag, but leaves every
        // measured field empty.
        for (int k = 0; k < n; ++k) Fixed(b, r.velocity[k], 4, r.replaced);
        for (int k = 0; k < n; ++k) Int(b, r.amplitude[k], r.replaced);
        for (int k = 0; k < n; ++k) Fixed(b, r.snr[k], 1, r.replaced);
        for (int k = 0; k < n; ++k) Int(b, r.correlation[k], r.replaced);
        Fixed(b, r.pressure, 3, r.replaced);
        // Unscaled analog values are printed as integers through a truncating cast.
        for (double a : r.analog) {
            if (m_setup.analogScaled) Fixed(b, a, 1, r.replaced);
            else Int(b, static_cast<long long>(a), r.replaced);
        }
        b.Append(r.replaced ? ",1" : ",0");
        return Line(m_velocity);
    }

    bool Sensor(const SensorRow& r) override
    {
        if (!Open(m_sensor, kSensorEnding, [this](CTextBuffer& b) {
                b.Append("time,error_code,status_code,battery (V),sound_speed (m/s),heading (degrees),pitch (degrees),"
                         "roll (degrees),temperature (degrees C),analog_input ");
                b.Append(m_setup.analogScaled ? "(scaled)" : "(counts)");
                b.Append(",checksum_failed");
            }))
            return false;
        CTextBuffer& b = m_sensor.Text();
        // Sensor and burst times have whole seconds; velocity and inertial times carry
        // milliseconds.
        AppendIsoTime(b, r.time, false);
        b.Append(',');
        b.AppendBinary8(r.error);
        b.Append(',');
        b.AppendBinary8(r.status);
        // There is no separator before the battery here because Fixed and Int write their own
        // leading comma.
        Fixed(b, r.battery, 1, false);
        Fixed(b, r.soundSpeed, 1, false);
        Fixed(b, r.heading, 1, false);
        Fixed(b, r.pitch, 1, false);
        Fixed(b, r.roll, 1, false);
        Fixed(b, r.temperature, 2, false);
        if (m_setup.analogScaled) Fixed(b, r.analog, 1, false);
        else Int(b, static_cast<long long>(r.analog), false);
        b.Append(r.replaced ? ",1" : ",0");
        return Line(m_sensor);
    }

    bool Burst(const BurstRow& r) override
    {
        if (!Open(m_burst, kBurstEnding, [](CTextBuffer& b) {
                b.Append("time,burst,samples");
                // The burst file always has three noise columns of each kind, whatever the beam
                // count.
                for (int k = 0; k < 3; ++k) Header(b, "noise_amplitude_", ComponentName(2, k), "(counts)");
                for (int k = 0; k < 3; ++k) Header(b, "noise_correlation_", ComponentName(2, k), "(%)");
            }))
            return false;
        CTextBuffer& b = m_burst.Text();
        AppendIsoTime(b, r.time, false);
        Int(b, r.burst, false);
        Int(b, r.samples, false);
        for (int v : r.noiseAmplitude) Int(b, v, false);
        for (int v : r.noiseCorrelation) Int(b, v, false);
        return Line(m_burst);
    }

    bool Imu(const ImuRow& r) override
    {
        const ImuColumn* cols = nullptr;
        const int n = ImuColumns(m_setup.imuType, &cols);
        // When ImuColumns gives no columns for the configured type, inertial rows are accepted and
        // not written.
        if (n == 0) return true;
        // With the orientation matrix, the velocity rotated to east, north, up
        // and the attitude it gives, as in the east-north-up text file.
        const bool enu = m_setup.imuType == 0xC3;
        if (!Open(m_imu, kImuEnding, [cols, n, enu](CTextBuffer& b) {
                b.Append("time,burst,velocity_ensemble,imu_ensemble,timer (s)");
                for (int i = 0; i < n; ++i) {
                    b.Append(',');
                    b.Append(cols[i].name);
                    b.Append(" (");
                    b.Append(cols[i].units);
                    b.Append(')');
                }
                if (enu)
                    b.Append(",velocity_east_imu (m/s),velocity_north_imu (m/s),velocity_up_imu (m/s),"
                             "heading_imu (degrees),pitch_imu (degrees),roll_imu (degrees)");
            }))
            return false;
        CTextBuffer& b = m_imu.Text();
        AppendIsoTime(b, r.time, true);
        Int(b, r.burst, false);
        Int(b, r.velocityEnsemble, false);
        Int(b, r.ensemble, false);
        Fixed(b, r.timer, 3, false);
        for (int i = 0; i < n; ++i) Fixed(b, r.values[i], 5, false);
        if (enu) {
            // Rotated velocities are blank when hasEnu is false; attitude is written either way.
            for (double v : r.enu) Fixed(b, v, 4, !r.hasEnu);
            for (double a : {r.heading, r.pitch, r.roll}) Fixed(b, a, 1, false);
        }
        return Line(m_imu);
    }

    bool Probe(const ProbeRow& r, int beams) override
    {
        if (!Open(m_probe, kProbeEnding, [beams](CTextBuffer& b) {
                b.Append("profile,sample,distance (mm)");
                for (int k = 0; k < beams; ++k) Header(b, "amplitude_", ComponentName(2, k), "(counts)");
            }))
            return false;
        CTextBuffer& b = m_probe.Text();
        // The first field has no leading comma, and the helpers add one before every later field.
        b.AppendInt(r.profile, 0);
        Int(b, r.sample, false);
        Fixed(b, r.distance, 2, false);
        for (int k = 0; k < beams; ++k) Int(b, r.amplitude[k], false);
        return Line(m_probe);
    }

    bool Close() override
    {
        bool ok = true;
        // Every file is closed even after a failure, and only the first failure message is kept,
        // and only when no earlier error was stored.
        for (COutputFile* f : {&m_velocity, &m_sensor, &m_burst, &m_imu, &m_probe}) {
            if (!f->Close() && ok) {
                ok = false;
                if (m_error.empty()) m_error = f->Path() + ConversionText::UnableToWrite;
            }
        }
        return ok;
    }

    const std::string& Error() const override { return m_error; }

private:
    // Example: Header(b, "velocity_", "east", "(m/s)") appends ",velocity_east (m/s)".
    static void Header(CTextBuffer& b, const char* name, const char* suffix, const char* unit)
    {
        b.Append(',');
        b.Append(name);
        b.Append(suffix);
        b.Append(' ');
        b.Append(unit);
    }
    static void Fixed(CTextBuffer& b, double v, int precision, bool missing)
    {
        b.Append(',');
        // A missing or non-finite value still gets its comma, so the columns stay aligned.
        if (!missing && std::isfinite(v)) b.AppendFixed(v, 0, precision);
    }
    static void Int(CTextBuffer& b, long long v, bool missing)
    {
        b.Append(',');
        if (!missing) b.AppendInt(v, 0);
    }

    // An open file returns true at once. A stored error blocks new opens, and a path equal to the
    // input is refused. The header row is committed together with the first data row by Line.
    template <class WriteHeader>
    bool Open(COutputFile& f, const char* ending, WriteHeader header)
    {
        if (f.IsOpen()) return true;
        if (!m_error.empty()) return false;
        const std::string path = m_setup.base + ending;
        if (IsSameFile(path, m_setup.inputPath)) {
            m_error = path + ConversionText::OutputIsInput;
            return false;
        }
        if (!f.Open(path, m_setup.inMemory)) {
            m_error = path + ConversionText::UnableToOpen;
            return false;
        }
        header(f.Text());
        f.Text().AppendNewline();
        return true;
    }
    // Always returns true; write failures show up only when Close runs.
    bool Line(COutputFile& f)
    {
        f.Text().AppendNewline();
        f.Commit();
        return true;
    }

    SinkSetup m_setup;
    COutputFile m_velocity, m_sensor, m_burst, m_imu, m_probe;
    std::string m_error;
};

} // namespace

std::unique_ptr<IRecordSink> MakeCsvSink(const SinkSetup& setup) { return std::make_unique<CCsvSink>(setup); }

} // namespace kestra
