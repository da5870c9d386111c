/*
 * Writes the text header file. It starts with the bracketed input path, the run's counters and its
 * first and last times. Then comes a user, hardware and head section for each configuration block
 * the input holds, and last the column description of every data file that was written. A small
 * Writer pads labels to a fixed width so values line up, continues multi-row values under the
 * value column, and draws a titled rule for each section. Most values come from CZorvConf getters.
 * Some user and head settings are printed as raw 16-bit words read straight from the stored bytes
 * at table offsets.
 */
#include "conversion/HeaderFile.h"

#include "conversion/HeaderColumns.h"
#include "conversion/RecordTime.h"
#include "conversion/ZorvFile.h"
#include "planning/Config.h"

#include <array>
#include <filesystem>

namespace kestra {

namespace {

// Values start once the label is padded to this width. Continuation pads an empty label the same
// way, so its rows sit under the value.
constexpr int kLabelWidth = 38;
constexpr const char* kRule = "---------------------------------------------------------------------";
constexpr double kMmPerCm = 10.0;
constexpr double kCmPerM = 100.0;
// Recorder size is divided by 2^20 and then truncated to whole MBytes.
constexpr double kBytesPerMByte = 1048576.0;
// Indexed by the analog output full-range index; an index outside 0 to 3 prints 0.0.
constexpr std::array<double, 4> kAnalogOutputRanges{7.0, 2.5, 1.0, 0.3};
// Bits of the retrieval flags. Unless the retrieved bit is set, CRC download prints Unknown,
// whatever the CRC bit holds.
constexpr std::uint16_t kRetrievedBit = 0x0002, kCrcBit = 0x0001;

class Writer {
public:
    explicit Writer(CTextBuffer& b) : m_b(b) {}
    void Line(const char* label, const std::string& value)
    {
        m_b.AppendLeft(label, kLabelWidth);
        m_b.Append(value);
        m_b.AppendNewline();
    }
    // Further rows of a value follow under the value column.
    void Continuation(const std::string& value)
    {
        m_b.AppendLeft("", kLabelWidth);
        m_b.Append(value);
        m_b.AppendNewline();
    }
    void Rows(const char* label, const std::vector<std::string>& rows)
    {
        // The first row goes on the labelled line and later rows go under the value column. An
        // empty vector writes nothing, not even the label.
        for (std::size_t i = 0; i < rows.size(); ++i) i == 0 ? Line(label, rows[i]) : Continuation(rows[i]);
    }
    void Text(const char* text) { m_b.Append(text); }
    void Newline() { m_b.AppendNewline(); }
    void Section(const char* title)
    {
        // Every section starts with a blank line, then its title and the rule.
        Newline();
        Text(title);
        Newline();
        Text(kRule);
        Newline();
    }

private:
    CTextBuffer& m_b;
};

// The logger module counts only with the firmware that drives it as the
// recorder, as the recorder size does.
bool HasCardRecorder(const CZorvConf& c)
{
    // Needs a family from 0 to 3, firmware strictly above 3.1 (3.1 itself fails) and a reported
    // logger module.
    constexpr int kLastCardFamily = 3;
    constexpr double kCardRecorderAboveFirmware = 3.1;
    return c.GetFamily() >= 0 && c.GetFamily() <= kLastCardFamily &&
           c.GetFirmwareVersion() > kCardRecorderAboveFirmware && c.HasLoggerModule();
}

// Decimal text of any integer; smaller types widen to long long.
std::string D(long long v) { return FormatText("%lld", v); }
const char* YesNo(bool v) { return v ? "YES" : "NO"; }
std::string TimeOrNa(const std::optional<RecordTime>& t)
{
    // An absent time and a present but invalid time both print as not applicable.
    return t && t->IsValid() ? t->Text() : std::string(ConversionText::NotApplicable);
}
const char* InputMode(AnalogInputMode m)
{
    switch (m) {
    case AnalogInputMode::Fast: return "FAST";
    case AnalogInputMode::Slow: return "SLOW";
    default: return "NONE";
    }
}

std::string StartCommandText(std::uint16_t v)
{
    static constexpr const char* kNames[] = {"Sensors only", "Serial output only", "Serial output with recorder",
                                             "Recorder deployment", "Append", "Test", "Probe check",
                                             "Range check", "Stage check", "SDI-12", "Single wave burst"};
    constexpr std::uint16_t kNone = 20;
    // Values 0 to 10 index the names, 20 prints None, and any other value prints as its number, so
    // 15 gives "15".
    if (v < std::size(kNames)) return kNames[v];
    if (v == kNone) return "None";
    return D(v);
}

void UserSection(Writer& w, const CZorvConf& c, int beamsUsed)
{
    // Derived settings such as sampling volume, load, lengths and ping interval come from a
    // CConfig filled from the instrument. Centimetre values are scaled by 10 to mm or divided by
    // 100 to m.
    CConfig cfg;
    cfg.FromInstrument(c, false);
    w.Section("User setup");
    const std::uint16_t period = c.GetSamplePeriod();
    // 512 divided by the sample period, truncated, so period 8 gives 64 Hz. A zero period prints 0
    // Hz rather than dividing by zero.
    w.Line("Sampling rate", FormatText("%d Hz", period != 0 ? 512 / period : 0));
    w.Line("Nominal velocity range", FormatText("%.2lf m/s", c.GetNominalVelocityRange()));
    const std::uint16_t samples = c.GetSamplesPerBurst();
    // Zero samples per burst means continuous sampling, so the interval and the sample count are
    // not printed as numbers.
    w.Line("Burst interval", samples == 0 ? std::string("CONTINUOUS") : FormatText("%d sec", c.GetBurstInterval()));
    w.Line("Samples per burst", samples == 0 ? std::string(ConversionText::NotApplicable) : D(samples));
    w.Line("Sampling volume", FormatText("%.1lf mm", cfg.samplingVolume * kMmPerCm));
    w.Line("Measurement load", FormatText("%d %%", cfg.measurementLoad));
    w.Line("Transmit length", FormatText("%.1lf mm", cfg.transmitLength * kMmPerCm));
    w.Line("Receive length", FormatText("%.2lf m", cfg.receiveLength / kCmPerM));
    w.Line("Output sync", c.IsSyncOutputOwn() ? "KESTRA" : "OTHER SENSOR");
    // Both input sync lines appear when both flags are set.
    if (c.IsStartOnSync()) w.Line("Input sync", "START ON SYNC");
    if (c.IsSampleOnSync()) w.Line("Input sync", "SAMPLE ON SYNC");
    if (c.IsAnalogOutputEnabled()) {
        w.Line("Analog output", "ENABLED");
        const int idx = c.GetAnalogOutputFullRangeIndex();
        const double range = idx >= 0 && idx < 4 ? kAnalogOutputRanges[static_cast<std::size_t>(idx)] : 0.0;
        w.Line("Analog output range", FormatText("%.1lf m/s", range));
    } else {
        w.Line("Analog output", "DISABLED");
    }
    const AnalogInputModes modes = c.GetAnalogInputModes();
    w.Line("Analog input 1", InputMode(modes.input1));
    w.Line("Analog input 2", InputMode(modes.input2));
    w.Line("Power output", c.IsAnalogInputPowerEnabled() ? "ENABLED" : "DISABLED");
    w.Line("Output format", c.IsAlternativeOutputFormat() ? "ADV" : "KESTRA");
    w.Line("Velocity scaling", c.UsesTenthMmScaling() ? "0.1 mm" : "1 mm");
    w.Line("IMU mode", c.IsImuEnabled() ? "ON" : "OFF");
    // The word's high byte carries other settings; the type is its low byte.
    const std::uint8_t imu = ImuDataType(c);
    w.Line("IMU data type", imu == 0xD3 ? "AHRSD3" : imu == 0xD2 ? "AHRSD2" : imu == 0xC3 ? "AHRSC3" : "AHRSCC");
    w.Line("IMU Mag digital filter size", D(c.GetImuMagFilterSize()));
    w.Line("IMU Gyro/Accel digital filter size", D(c.GetImuGyroAccFilterSize()));
    static constexpr const char* kPower[] = {"HIGH", "HIGH-", "LOW+", "LOW"};
    // Only the low two bits choose the level, so every value maps to one of the four names.
    w.Line("Powerlevel", kPower[c.GetPowerLevel() & 3]);
    const std::uint16_t coords = c.GetCoordinateSystem();
    // Values 0, 1 and 2 are named; any other value prints as its number.
    w.Line("Coordinate system", coords == 0 ? "ENU" : coords == 1 ? "XYZ" : coords == 2 ? "BEAM" : D(coords));
    if (c.UsesFixedSoundSpeed()) w.Line("Sound speed (user specified)", FormatText("%d m/s", static_cast<int>(c.GetSoundSpeed())));
    else w.Line("Sound speed", "MEASURED");
    const std::uint16_t version = c.GetConfigurationVersion();
    // A zero configuration version marks both salinity and software version as not applicable.
    w.Line("Salinity", version != 0 ? FormatText("%.1lf ppt", c.GetSalinity()) : std::string(ConversionText::NotApplicable));
    w.Line("Distance between pings", FormatText("%.2lf m", cfg.pingInterval / kCmPerM));
    w.Line("Number of beams", D(beamsUsed));
    // The version packs major, minor and patch as decimal digits, so 30205 prints 3.02.05.
    w.Line("Software version", version != 0 ? FormatText("%d.%2.2d.%2.2d", version / 10000, (version % 10000) / 100, version % 100)
                                            : std::string(ConversionText::NotApplicable));
    w.Line("Deployment name", c.GetDeploymentName());
    w.Line("Wrap mode", c.GetWrapMode() == 1 ? "ON" : "OFF");
    const RecordTime start = DecodeRecordClock(c.User(), UserOffset::DeploymentStartTime);
    w.Line("Deployment time", start.IsValid() ? start.Text() : std::string("Invalid DateTime"));
    std::vector<std::string> comment;
    const std::string text = c.GetComment();
    // Splits the comment at CR LF into rows. Text without a CR LF gives one row, an empty comment
    // gives one empty row, and a trailing CR LF gives a final empty row.
    for (std::size_t at = 0;;) {
        const std::size_t crlf = text.find("\r\n", at);
        comment.push_back(text.substr(at, crlf == std::string::npos ? std::string::npos : crlf - at));
        if (crlf == std::string::npos) break;
        at = crlf + 2;
    }
    w.Rows("Comments", comment);

    const ByteSpan u = c.User();
    // Raw words are read from the user bytes at each table offset. The System22 offset reads one
    // 32-bit value, and the System31 offset prints the four 16-bit words at 76 to 82. Every other
    // entry is one word, signed where the table says so.
    for (const RawWord& r : kUserRawWords) {
        std::string value;
        if (r.offset == kUserWord32Offset) value = D(GetU32(u, r.offset));
        else if (r.offset == kUserWordQuadOffset)
            value = FormatText("%d %d %d %d", GetU16(u, 76), GetU16(u, 78), GetU16(u, 80), GetU16(u, 82));
        else value = D(r.isSigned ? GetI16(u, r.offset) : GetU16(u, r.offset));
        w.Line(r.label, value);
    }
    w.Line("Start command", StartCommandText(c.GetStartCommand()));
    const std::uint16_t mark = c.GetRetrievalFlags();
    w.Line("CRC download", !(mark & kRetrievedBit) ? "Unknown" : (mark & kCrcBit) ? "ON" : "OFF");
}

void HardwareSection(Writer& w, const CZorvConf& c)
{
    w.Section("Hardware configuration");
    w.Line("Serial number", c.GetSerialNumber());
    const double fw = c.GetFirmwareVersion();
    // Internal code version is shown only below firmware 2.0; power output and analog calibration
    // only from 3.0 on.
    if (fw < 2.0) w.Line("Internal code version", D(c.GetInternalCodeVersion()));
    const std::uint16_t rev = c.GetHardwareRevision();
    // The revision is also shown as a letter counting from A, so 2 prints "2 (C)".
    w.Line("Hardware revision", FormatText("%d (%c)", rev, static_cast<char>('A' + rev)));
    w.Line("Recorder size", FormatText("%llu MByte", static_cast<unsigned long long>(c.GetRecorderSize() / kBytesPerMByte)));
    w.Line("Firmware version", c.GetFirmwareVersionText());
    if (fw >= 3.0) {
        const PowerOutputKind p = c.GetPowerOutput();
        // Any power kind other than battery or 12V prints as 5V.
        w.Line("Power output", p == PowerOutputKind::Battery ? "BATTERY" : p == PowerOutputKind::Volt12 ? "12V" : "5V");
        if (c.HasAnalogInputCalibration()) {
            w.Line("Analog input #1 calibration (a0, a1)", FormatText("%d, %d", c.GetAnalogInput1Offset(), c.GetAnalogInput1Gain()));
            w.Line("Analog input #2 calibration (a0, a1)", FormatText("%d, %d", c.GetAnalogInput2Offset(), c.GetAnalogInput2Gain()));
        }
    }
    // The model line needs both a head configuration and an IMU sensor. Model 1 has its own name,
    // and any other value gets the other name.
    if (c.HasHeadConfig() && c.HasImuSensor())
        w.Line("IMU Sensor model", c.GetImuSensorModel() == 1 ? "3DM-CV5-25" : "3DM-GX3-25");
    if (HasCardRecorder(c)) {
        w.Line("Ferrul ID", D(c.GetLoggerModuleId()));
        w.Line("Ferrul firmware version", c.GetLoggerFirmwareVersion());
        w.Line("SD Card Inserted", YesNo(c.IsSdCardInserted()));
        w.Line("SD Card Ready", YesNo(c.IsSdCardReady()));
        w.Line("SD Card Write protected", YesNo(c.IsSdCardWriteProtected()));
        w.Line("SD Card Type", c.IsSdCardSdhc() ? "SDHC" : "SD");
        w.Line("SD Card Supported", YesNo(c.IsSdCardSupported()));
    }
}

std::vector<std::string> MatrixRows(const std::array<std::int16_t, 9>& m, double divisor)
{
    std::vector<std::string> rows;
    for (int r = 0; r < 3; ++r)
        rows.push_back(FormatText("%.4lf %.4lf %.4lf", m[3 * r] / divisor, m[3 * r + 1] / divisor, m[3 * r + 2] / divisor));
    return rows;
}

void HeadSection(Writer& w, const CZorvConf& c)
{
    w.Section("Head configuration");
    w.Line("Pressure sensor", YesNo(c.HasPressureSensor()));
    w.Line("Compass", YesNo(c.HasCompass()));
    w.Line("Tilt sensor", YesNo(c.HasTiltSensor()));
    w.Line("System 1", c.GetSystem1() ? "1" : "0");
    w.Line("Head frequency", FormatText("%d kHz", c.GetHeadFrequency()));
    w.Line("Serial number", c.GetHeadSerialNumber());
    w.Line("IMU Sensor", YesNo(c.HasImuSensor()));
    w.Rows("Transformation matrix", MatrixRows(c.GetTransformationMatrix(), 4096.0));
    w.Rows("Magnetometer calibration matrix", MatrixRows(c.GetMagnetometerMatrix(), 32767.0));
    const auto iron = c.GetHardIronOffsets();
    w.Line("Compass hard iron calibration", FormatText("%d %d %d", iron[0], iron[1], iron[2]));
    const auto p = c.GetPressureCalibration();
    w.Line("Pressure sensor calibration", FormatText("%d %d %d %d", p[0], p[1], p[2], p[3]));
    w.Line("Number of beams", D(c.GetHeadBeams()));
    const ByteSpan h = c.Head();
    // Each block prints `words` 16-bit values from the head bytes, starting at its offset and 2
    // bytes apart, perRow to a line, with a short last row taking what is left. System8's 9 words
    // at 3 per row give three rows of three.
    for (const RawBlock& blk : kHeadRawBlocks) {
        std::vector<std::string> rows;
        for (int i = 0; i < blk.words; i += blk.perRow) {
            std::string row;
            for (int k = i; k < i + blk.perRow && k < blk.words; ++k) {
                const std::size_t off = blk.offset + 2 * static_cast<std::size_t>(k);
                if (k > i) row += ' ';
                row += D(blk.isSigned ? GetI16(h, off) : GetU16(h, off));
            }
            rows.push_back(row);
        }
        w.Rows(blk.label, rows);
    }
}

} // namespace

void WriteHeaderFile(CTextBuffer& out, const HeaderFileInput& in)
{
    Writer w(out);
    // in.file must point at the converted file; it is dereferenced directly.
    const CZorvFile& file = *in.file;
    w.Text(("[" + file.Path() + "]").c_str());
    w.Newline();
    w.Text(kRule);
    w.Newline();
    const ConversionCounters& n = in.counters;
    // A header-only run has no counts, so the measurements print as not applicable and a single
    // combined checksum line replaces the three count lines.
    w.Line("Number of measurements", in.headerOnly ? std::string(ConversionText::NotApplicable) : D(n.velocityRecords));
    if (in.headerOnly) {
        w.Line("Number of checksum errors", ConversionText::NotApplicable);
    } else {
        w.Line("Number of velocity checksum errors", D(n.velocityChecksumErrors));
        w.Line("Number of sensor checksum errors", D(n.sensorChecksumErrors));
        w.Line("Number of data gaps", D(n.dataGaps));
    }
    w.Line("Time of first measurement", TimeOrNa(n.firstTime));
    w.Line("Time of last measurement", TimeOrNa(n.lastTime));

    // Each section appears only when the input holds its configuration block, and all of them read
    // the same CZorvConf.
    if (file.HasUser()) UserSection(w, file.Conf(), file.Beams());
    if (file.HasHardware()) HardwareSection(w, file.Conf());
    if (file.HasHead()) HeadSection(w, file.Conf());

    w.Newline();
    w.Text("Data file format");
    // Fixed order: velocity header, velocity, sensor, probe check. Only files marked written get a
    // block, titled with the base name plus the ending.
    const std::pair<bool, const char*> files[] = {{in.velocityHeaderWritten, OutputEnding::VelocityHeader},
                                                  {in.velocityWritten, OutputEnding::Velocity},
                                                  {in.sensorWritten, OutputEnding::Sensor},
                                                  {in.probeWritten, OutputEnding::ProbeCheck}};
    for (const auto& [written, ending] : files) {
        if (!written) continue;
        w.Newline();
        w.Text(kRule);
        w.Newline();
        w.Text(("[" + in.baseName + ending + "]").c_str());
        w.Newline();
        // The description ends without a line end; the next loop pass or the final Newline
        // supplies it.
        AppendColumnDescription(out, ending, file, in.enuActive);
    }
    w.Newline();
}

} // namespace kestra
