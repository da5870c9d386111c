// The record writers of the conversion engine: velocity (with the inertial
// columns and the east-north-up twin), velocity header, sensor and probe check.

#include "conversion/ConversionEngine.h"
#include "conversion/ProbeDistance.h"
#include "conversion/ZorvFile.h"
#include "formats/DataRecordLayout.h"
#include "formats/ProbeCheckBoundary.h"
#include "conversion/RecordTime.h"
#include "formats/RecordIds.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace kestra {

namespace {

constexpr char kSep = ' ';

// Record layouts, by the names used below.
constexpr std::size_t kSysBytes = SystemDataLayout::Bytes;
constexpr std::size_t kSysBattery = SystemDataLayout::Battery, kSysSoundSpeed = SystemDataLayout::SoundSpeed,
                      kSysHeading = SystemDataLayout::Heading, kSysPitch = SystemDataLayout::Pitch,
                      kSysRoll = SystemDataLayout::Roll, kSysTemperature = SystemDataLayout::Temperature,
                      kSysError = SystemDataLayout::Error, kSysStatus = SystemDataLayout::Status,
                      kSysAnalog = SystemDataLayout::SlowAnalogInput;
// The header fields used here end at byte 20.
constexpr std::size_t kHdrBytes = 20;
constexpr std::size_t kHdrSamples = VelocityHeaderLayout::AnnouncedSamples,
                      kHdrNoiseAmp = VelocityHeaderLayout::NoiseAmplitude,
                      kHdrNoiseCorr = VelocityHeaderLayout::NoiseCorrelation;
constexpr std::size_t kVelAnalog2Low = VelocityLayout::AnalogInput2Low, kVelCounter = VelocityLayout::SampleCounter,
                      kVelPressureHigh = VelocityLayout::PressureHigh,
                      kVelAnalog2High = VelocityLayout::AnalogInput2High,
                      kVelPressureLow = VelocityLayout::PressureLow, kVelAnalog1 = VelocityLayout::AnalogInput1,
                      kVelBeams = VelocityLayout::Velocity;
constexpr std::size_t kProbeSamples = ProbeCheckLayout::SamplesPerBeam, kProbeProfiles = ProbeCheckLayout::Profiles,
                      kProbeOverhead = ProbeCheckLayout::Profiles + 2;
constexpr std::size_t kImuCounter = InertialLayout::EnsembleCounter, kImuType = InertialLayout::PacketKind,
                      kImuFloats = InertialLayout::PacketData;
constexpr double kImuTicksPerSecond = 62500.0;
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kGravity = Scale::StandardGravity;
constexpr std::size_t kOrientationFloatsC3 = 6; // float index of the matrix in 0xC3

constexpr double kSnrPerCount = Scale::Snr;

// "%6.1f" of (amplitude - noise) * 0.43 for every difference of two bytes.
struct SnrTable {
    // One entry for each amplitude-minus-noise difference from -255 to 255, stored at index
    // difference + 255, each exactly six characters with no terminator, so callers copy a fixed
    // six bytes.
    char text[511][6];
    SnrTable()
    {
        for (int d = -255; d <= 255; ++d) {
            CTextBuffer b;
            // Formatted at width 6 with one decimal; the memcpy below takes exactly six
            // characters, so every value must fit that width.
            b.AppendFixed(d * kSnrPerCount, 6, 1);
            std::memcpy(text[d + 255], b.Data(), 6);
        }
    }
};
// The table is built once, on the first call, and shared by every later call.
const SnrTable& Snr()
{
    static const SnrTable table;
    return table;
}

// One entry per inertial packet kind: the kind byte, how many floats follow PacketData, and the
// byte offset of the 32-bit timer.
struct ImuLayout {
    std::uint8_t type;
    int floats;
    std::size_t timer;
    // Scale and width of each group of three floats; 0 scale means unscaled.
    double scale[2];
    int width[2];
};
// AppendInertialColumns and SinkInertial pick the entry whose type matches the packet kind byte.
// Floats 0-2 use scale[0] and width[0], floats 3-5 use scale[1] and width[1], and the rest are
// written unscaled. A width of 9 gives 5 decimals and a width of 8 gives 4; for 0xD3 that means
// the second group has width 9 and precision 5.
constexpr ImuLayout kImuLayouts[] = {
    {0xD3, 9, 42, {kRadToDeg, kGravity}, {8, 9}},
    {0xD2, 9, 42, {kGravity, kRadToDeg}, {8, 8}},
    {0xC3, 15, 66, {kRadToDeg, kGravity}, {8, 9}},
    {0xCC, 18, 78, {kGravity, kRadToDeg}, {8, 8}},
};

// Reads four bytes with GetU32 and reinterprets their bits as a float, using the byte order GetU32
// applies.
float FloatAt(ByteSpan rec, std::size_t off) { return std::bit_cast<float>(GetU32(rec, off)); }

// Builds a 16-bit count from an 8-bit counter. If the new byte is lower than the previous low
// byte, the counter has wrapped and the high byte goes up by one, modulo 256. Example: previous
// 0x01FE and counter 0x03 give 0x0203. An equal byte is treated as no wrap.
unsigned Extend(unsigned previous, std::uint8_t counter)
{
    unsigned high = previous >> 8;
    if (counter < (previous & 0xFFu)) high = (high + 1) & 0xFFu;
    return (high << 8) | counter;
}

// The same without wrapping, for the time of a sample within its burst.
std::uint64_t ExtendWide(std::uint64_t previous, std::uint8_t counter)
{
    // The high part is 64 bits wide and never masked, so it keeps rising across wraps;
    // VelocityTime subtracts two of these values.
    std::uint64_t high = previous >> 8;
    if (counter < (previous & 0xFFu)) ++high;
    return (high << 8) | counter;
}

// Writes month, day, year, hour, minute and second, separated by kSep. The year gets 4 for both
// width and precision, and every other field gets 2.
void AppendDate(CTextBuffer& b, const RecordTime& t)
{
    const int fields[] = {t.month, t.day, t.year, t.hour, t.minute, t.second};
    for (int i = 0; i < 6; ++i) {
        if (i > 0) b.Append(kSep);
        b.AppendIntPrecision(fields[i], i == 2 ? 4 : 2, i == 2 ? 4 : 2);
    }
}

} // namespace

// With analog scaling on, the raw count goes through the Convert of the chosen input, using the
// temperature and salinity last stored, and is written with width 5 and 1 decimal. Otherwise the
// raw count is written with width 5. The input argument is 0 or 1.
void CConversionEngine::AppendAnalog(CTextBuffer& b, int input, unsigned raw)
{
    if (m_options->analogScaling)
        b.AppendFixed(m_options->analogInputs[input].Convert(raw, m_temperature, m_salinity), 5, 1);
    else
        b.AppendInt(raw, 5);
}

// Writes one velocity line without its newline: burst, 1-based ensemble, three velocities, three
// amplitudes, three SNRs, three correlations, pressure, two analog inputs and the flag. Each group
// always has three columns, and beams beyond m_beams print 0. The text goes through a raw pointer
// from Claim. Any call that uses the buffer's own Append methods must therefore follow a Release
// and be followed by a fresh Claim, as in the east-north-up and analog-scaling branches.
void CConversionEngine::AppendVelocityColumns(CTextBuffer& b, ByteSpan rec, const double* enu, int flag)
{
    using namespace fastfmt;
    const std::size_t nb = static_cast<std::size_t>(m_beams);
    // The longest line fits easily: 18 fields of at most 24 characters.
    char* p = b.Claim(512);
    p = PutInt(p, m_burstCounter, 5);
    *p++ = kSep;
    p = PutInt(p, static_cast<long long>(m_ensemble) + 1, 5);
    // East-north-up values are doubles already in m/s. They are written by AppendFixed, which goes
    // through the buffer, so the claimed region is released first and claimed again afterwards.
    if (enu != nullptr) {
        b.Release(p);
        for (std::size_t k = 0; k < 3; ++k) {
            b.Append(kSep);
            b.AppendFixed(enu[k], 8, 4);
        }
        p = b.Claim(512);
    } else {
        for (std::size_t k = 0; k < 3; ++k) {
            *p++ = kSep;
            // Each raw 16-bit velocity is written as a fixed-point value with m_scaleDigits
            // decimals. Absent beams print 0 with no decimals.
            p = PutScaled(p, k < nb ? GetI16(rec, kVelBeams + 2 * k) : 0, k < nb ? m_scaleDigits : 0, 8, 4);
        }
    }
    int amp[3] = {0, 0, 0};
    // Amplitude bytes follow the nb 16-bit velocities, and correlation bytes follow the
    // amplitudes. With three beams, velocities occupy bytes 0-5 after kVelBeams, amplitudes 6-8
    // and correlations 9-11.
    for (std::size_t k = 0; k < nb; ++k) amp[k] = rec[kVelBeams + 2 * nb + k];
    for (int a : amp) {
        *p++ = kSep;
        p = PutInt(p, a, 5);
    }
    const SnrTable& snr = Snr();
    for (std::size_t k = 0; k < 3; ++k) {
        *p++ = kSep;
        // Both values are bytes, so amp - noise + 255 lies between 0 and 510. Example: amplitude
        // 120 and noise 40 give index 335, the text for 80 * kSnrPerCount. An absent beam has
        // amplitude 0 and uses index 255 - noise.
        std::memcpy(p, snr.text[amp[k] - m_noise[k] + 255], 6);
        p += 6;
    }
    for (std::size_t k = 0; k < 3; ++k) {
        *p++ = kSep;
        p = PutInt(p, k < nb ? rec[kVelBeams + 3 * nb + k] : 0, 5);
    }
    *p++ = kSep;
    // Pressure is 24 bits: the high byte times 65536 plus the low 16 bits, written with 3
    // decimals. Example: high byte 1 and low word 16 give 65552, printed as 65.552, the same 0.001
    // factor FillVelocityRow uses.
    p = PutScaled(p, static_cast<long long>(rec[kVelPressureHigh]) * 65536 + GetU16(rec, kVelPressureLow), 3, 7, 3);
    *p++ = kSep;
    const unsigned analog1 = GetU16(rec, kVelAnalog1);
    // Analog input 2 is assembled from two separate bytes, not read as a single 16-bit field.
    const unsigned analog2 = rec[kVelAnalog2High] * 256u + rec[kVelAnalog2Low];
    if (m_options->analogScaling) {
        b.Release(p);
        AppendAnalog(b, 0, analog1);
        b.Append(kSep);
        AppendAnalog(b, 1, analog2);
        // After the analog values only the flag remains, so a small region is enough.
        p = b.Claim(64);
    } else {
        p = PutInt(p, analog1, 5);
        *p++ = kSep;
        p = PutInt(p, analog2, 5);
    }
    *p++ = kSep;
    p = PutInt(p, flag, 2);
    b.Release(p);
}

// Finds the layout for the packet kind. The record must hold the 4-byte timer plus 2 more bytes,
// that is timer + 6 bytes or more. If no layout matches or the record is too short, nothing is
// appended. Otherwise it writes the 1-based inertial ensemble, the timer in seconds and every
// float. The newer model derives the timer as ensemble times m_imuInterval. The older one divides
// the tick count, so 125000 ticks become 2.000 s.
void CConversionEngine::AppendInertialColumns(CTextBuffer& b, ByteSpan rec)
{
    const std::uint8_t type = rec[kImuType];
    for (const ImuLayout& l : kImuLayouts) {
        if (l.type != type || l.timer + 4 + 2 > rec.size()) continue;
        b.AppendInt(static_cast<long long>(m_imuEnsemble) + 1, 5);
        b.Append(kSep);
        const double timer = m_newImuModel ? m_imuEnsemble * m_imuInterval
                                           : GetU32(rec, l.timer) / kImuTicksPerSecond;
        b.AppendFixed(timer, 10, 3);
        for (int i = 0; i < l.floats; ++i) {
            const double v = FloatAt(rec, kImuFloats + 4 * static_cast<std::size_t>(i));
            b.Append(kSep);
            if (i < 6) b.AppendFixed(v * l.scale[i / 3], l.width[i / 3], 4 + (l.width[i / 3] - 8));
            else b.AppendFixed(v, 8, 4);
        }
        return;
    }
}

// Returns false only when the sensor output cannot be opened or the sink reports a failure; every
// other case, including short records, returns true. Sound speed (in 0.1 units) and temperature
// (in 0.01 units) are stored before the row filter, so they hold even when no row is written.
bool CConversionEngine::OnSystemData(ByteSpan rec, int flag)
{
    if (rec.size() < kSysBytes) return true;
    m_soundSpeed = GetU16(rec, kSysSoundSpeed) * 0.1;
    m_temperature = GetI16(rec, kSysTemperature) * 0.01;
    const RecordTime t = DecodeRecordClock(rec);
    m_lastStamp = t;
    // While the ensemble count is still zero, the boundary distances are recomputed with the sound
    // speed just read; UpdateBoundaryDistances returns at once unless a header line is pending and
    // a probe detection exists.
    if (m_ensemble == 0) UpdateBoundaryDistances();
    // The anchor is taken from a system record only while no anchor exists and no velocity header
    // has been seen. It pairs this time with m_wideEnsemble for VelocityTime. Once headers arrive,
    // OnVelocityHeader sets the anchor.
    if (std::isnan(m_anchorTime) && !m_seenHeader && t.IsValid()) {
        m_anchorTime = EpochSeconds(t);
        m_anchorEnsemble = m_wideEnsemble;
    }
    if (!(m_flags & OutputFlag::Sensors) || TestSpan(t) != 0) return true;
    if (m_sink) {
        SensorRow row;
        // A clock that is not valid gives kUnknownTime, which the CSV sink leaves empty when it is
        // NaN.
        row.time = t.IsValid() ? EpochSeconds(t) : kUnknownTime;
        row.error = rec[kSysError];
        row.status = rec[kSysStatus];
        row.battery = GetU16(rec, kSysBattery) * 0.1;
        row.soundSpeed = GetU16(rec, kSysSoundSpeed) * 0.1;
        row.heading = GetI16(rec, kSysHeading) * 0.1;
        row.pitch = GetI16(rec, kSysPitch) * 0.1;
        row.roll = GetI16(rec, kSysRoll) * 0.1;
        row.temperature = GetI16(rec, kSysTemperature) * 0.01;
        row.analog = AnalogValue(0, GetU16(rec, kSysAnalog));
        row.replaced = flag != 0;
        return Sink(m_sink->Sensor(row));
    }
    if (!OpenOutput(m_sensorOut, m_base + OutputEnding::Sensor)) return false;
    CTextBuffer& b = m_sensorOut.Text();
    AppendDate(b, t);
    b.Append(kSep);
    b.AppendBinary8(rec[kSysError]);
    b.Append(kSep);
    b.AppendBinary8(rec[kSysStatus]);
    b.Append(kSep);
    b.AppendScaled(GetU16(rec, kSysBattery), 1, 5, 1);
    b.Append(kSep);
    b.AppendScaled(GetU16(rec, kSysSoundSpeed), 1, 6, 1);
    // When east-north-up output is active, the text file leaves out the heading, pitch and roll
    // columns, so its column count changes. The sink row always carries them.
    if (!m_enuActive) {
        for (std::size_t off : {kSysHeading, kSysPitch, kSysRoll}) {
            b.Append(kSep);
            b.AppendScaled(GetI16(rec, off), 1, 5, 1);
        }
    }
    b.Append(kSep);
    b.AppendScaled(GetI16(rec, kSysTemperature), 2, 6, 2);
    b.Append(kSep);
    AppendAnalog(b, 0, GetU16(rec, kSysAnalog));
    b.Append(kSep);
    b.AppendInt(flag, 2);
    b.AppendNewline();
    m_sensorOut.Commit();
    return true;
}

// Starts a new burst. With one file per burst, the current velocity files are closed here, and the
// next velocity record opens new ones. The three noise amplitudes are stored for later SNR values.
bool CConversionEngine::OnVelocityHeader(ByteSpan rec)
{
    if (rec.size() < kHdrBytes) return true;
    if (m_options->burstFiles && !CloseVelocityFiles()) return false;
    for (std::size_t k = 0; k < 3; ++k) m_noise[k] = rec[kHdrNoiseAmp + k];
    const unsigned announced = GetU16(rec, kHdrSamples);
    if (m_seenHeader) {
        // Counts a gap when this header announces more samples than were counted since the
        // previous header. Example: 1024 announced after m_ensemble reached 1000 gives 1024 >
        // 1001.
        if (announced > m_ensemble + 1) ++m_result.counters.dataGaps;
        // This must run before FinishVelocityHeaderLine below, or the previous burst's end
        // distances would not reach its line.
        UpdateBoundaryDistances();
    }
    m_seenHeader = true;
    ++m_burstCounter;
    m_ensemble = 0;
    const RecordTime t = DecodeRecordClock(rec);
    m_lastStamp = t;
    // Time is now counted from this header: the anchor is this clock time, and both ensemble
    // counters restart at zero.
    m_anchorTime = t.IsValid() ? EpochSeconds(t) : kUnknownTime;
    m_anchorEnsemble = m_wideEnsemble = 0;
    // The resets above happen before this filter, so counters stay consistent even for bursts that
    // are not written.
    if (TestSpan(t) != 0) return true;
    if (m_sink) {
        BurstRow row;
        row.time = m_anchorTime;
        row.burst = m_burstCounter;
        row.samples = announced;
        for (std::size_t k = 0; k < 3; ++k) {
            row.noiseAmplitude[k] = rec[kHdrNoiseAmp + k];
            row.noiseCorrelation[k] = rec[kHdrNoiseCorr + k];
        }
        // The sound speed goes back to 1500 for the new burst until the next system record sets
        // it.
        m_soundSpeed = 1500.0;
        return Sink(m_sink->Burst(row));
    }
    // The previous burst's line is completed first. The new one is left open, ending in a
    // separator, until its distance columns are added later.
    FinishVelocityHeaderLine();
    if (!OpenOutput(m_headerLineOut, m_base + OutputEnding::VelocityHeader)) return false;
    CTextBuffer& b = m_headerLineOut.Text();
    AppendDate(b, t);
    const unsigned values[] = {static_cast<unsigned>(m_burstCounter), announced,
                               rec[kHdrNoiseAmp], rec[kHdrNoiseAmp + 1], rec[kHdrNoiseAmp + 2],
                               rec[kHdrNoiseCorr], rec[kHdrNoiseCorr + 1], rec[kHdrNoiseCorr + 2]};
    for (unsigned v : values) {
        b.Append(kSep);
        b.AppendInt(v, 5);
    }
    b.Append(kSep);
    // Marked pending with both value sets zeroed, so a burst with no detection prints zeros.
    m_headerLinePending = true;
    m_startSet = false;
    m_startValues = m_endValues = {};
    m_soundSpeed = 1500.0;
    return true;
}

// Builds five values: the three per-beam detections, the floored average converted to a distance,
// and that distance minus the distance of the sampling volume position. The last two stay 0 when
// the average is not positive, and nothing is subtracted when the position is 0 or the file has no
// head. The first call after a header fills the start values; later calls, or calls with asEnd,
// overwrite the end values.
void CConversionEngine::UpdateBoundaryDistances(bool asEnd)
{
    if (!m_headerLinePending || !m_hasDetection) return;
    std::array<double, 5> v{m_detectBeam[0], m_detectBeam[1], m_detectBeam[2], 0.0, 0.0};
    if (m_detectAverage > 0) {
        v[3] = ProbeDistance(std::floor(m_detectAverage), m_soundSpeed);
        const std::uint16_t h = m_file->HasHead() ? m_file->Conf().GetSamplingVolumePosition() : 0;
        v[4] = v[3] - (h != 0 ? ProbeDistance(h, m_soundSpeed) : 0.0);
    }
    if (!m_startSet && !asEnd) {
        m_startValues = v;
        m_startSet = true;
    } else {
        m_endValues = v;
    }
}

void CConversionEngine::FinishVelocityHeaderLine()
{
    if (!m_headerLinePending) return;
    CTextBuffer& b = m_headerLineOut.Text();
    // Ten columns: the five start values, then the five end values, each with width 8 and 1
    // decimal.
    for (int i = 0; i < 10; ++i) {
        if (i > 0) b.Append(kSep);
        b.AppendFixed(i < 5 ? m_startValues[i] : m_endValues[i - 5], 8, 1);
    }
    b.AppendNewline();
    m_headerLineOut.Commit();
    // Clearing the flag keeps the line from being finished twice and stops further distance
    // updates for it.
    m_headerLinePending = false;
}

void CConversionEngine::ClosePendingVelocityLine()
{
    // A velocity line still waiting for inertial columns is written with a trailing separator and
    // none of them.
    if (!m_velocityPending) return;
    CTextBuffer& b = m_velocityOut.Text();
    b.Append(m_pendingLine.View());
    b.Append(kSep);
    b.AppendNewline();
    m_velocityOut.Commit();
    m_velocityPending = false;
}

// The pending line is flushed first so it lands in the file being closed. The file number advances
// only when a velocity file was open. Only the first close failure is reported.
bool CConversionEngine::CloseVelocityFiles()
{
    ClosePendingVelocityLine();
    if (!m_velocityOut.IsOpen()) return true;
    ++m_burstFileNumber;
    bool ok = m_velocityOut.Close();
    if (!ok) Fail(m_velocityOut.Path() + ConversionText::UnableToWrite);
    if (!m_enuOut.Close() && ok) ok = Fail(m_enuOut.Path() + ConversionText::UnableToWrite);
    return ok;
}

bool CConversionEngine::OnVelocity(ByteSpan rec, int flag)
{
    // Both counters advance before the span filter, so sample numbers and times stay continuous
    // across rows that are skipped.
    m_ensemble = Extend(m_ensemble, rec[kVelCounter]);
    m_wideEnsemble = ExtendWide(m_wideEnsemble, rec[kVelCounter]);
    // The filter uses the last clock from a system or header record; until one arrives, no
    // velocity is filtered.
    if (m_lastStamp && TestSpan(*m_lastStamp) != 0) return true;
    if (m_sink) return SinkVelocity(rec, flag);
    if (!m_velocityOut.IsOpen() && !OpenOutput(m_velocityOut, VelocityPath(OutputEnding::Velocity))) return false;
    ++m_result.counters.velocityRecords;
    // In text mode the quality-control data comes from m_lastRow filled here; in sink mode
    // SinkVelocity fills it.
    if (m_options->qc) {
        FillVelocityRow(rec, flag, m_lastRow);
        m_qc.Add(m_lastRow);
    }
    // A velocity line still waiting for inertial columns gets none.
    ClosePendingVelocityLine();
    // With inertial data, the line is held in m_pendingLine for OnInertial to complete. The raw
    // record is copied into m_lastVelocity for the east-north-up file, so m_lastVelocity must be
    // at least as large as the record.
    if (m_imuEnabled) {
        m_pendingLine.Clear();
        AppendVelocityColumns(m_pendingLine, rec, nullptr, flag);
        std::copy(rec.begin(), rec.end(), m_lastVelocity.begin());
        m_lastVelocityFlag = flag;
        m_velocityPending = true;
        return true;
    }
    CTextBuffer& b = m_velocityOut.Text();
    AppendVelocityColumns(b, rec, nullptr, flag);
    b.AppendNewline();
    m_velocityOut.Commit();
    return true;
}

bool CConversionEngine::OnInertial(ByteSpan rec)
{
    if (m_sink) return SinkInertial(rec);
    // Inertial records are ignored until a velocity file is open, and short records are ignored
    // too.
    if (!m_velocityOut.IsOpen() || rec.size() < kImuFloats) return true;
    m_imuEnsemble = Extend(m_imuEnsemble, rec[kImuCounter]);
    // The inertial counter advances for every accepted record, but only the first inertial record
    // after a velocity line is joined to it. Later ones, up to the next velocity, write no text.
    if (!m_velocityPending) return true;
    m_velocityPending = false;

    CTextBuffer& b = m_velocityOut.Text();
    // The inertial columns are formatted at the tail of the velocity buffer, copied out, and cut
    // off. The line is then rebuilt as the pending velocity text, a separator and the copied
    // columns. If no layout matched, the copy is empty.
    const std::size_t lineStart = b.Size();
    AppendInertialColumns(b, rec); // formatted once, copied to both files
    const std::string inertial(b.View().substr(lineStart));
    b.Truncate(lineStart);
    b.Append(m_pendingLine.View());
    b.Append(kSep);
    b.Append(inertial);

    // Only 0xC3 packets of at least 72 bytes supply an orientation matrix: nine floats starting at
    // float index 6.
    const bool enu = m_enuActive && rec[kImuType] == 0xC3 && rec.size() >= 72;
    if (!enu) {
        b.AppendNewline();
        m_velocityOut.Commit();
        return true;
    }
    std::array<float, 9> m{};
    for (std::size_t i = 0; i < 9; ++i) m[i] = FloatAt(rec, kImuFloats + 4 * (kOrientationFloatsC3 + i));
    m_imu.SetOrientation(m);
    CTextBuffer hpr(64);
    for (double angle : {m_imu.Heading(), m_imu.Pitch(), m_imu.Roll()}) {
        hpr.Append(kSep);
        hpr.AppendFixed(angle, 5, 1);
    }
    b.Append(hpr.View());
    b.AppendNewline();
    m_velocityOut.Commit();

    // Same factor as FillVelocityRow: 0.0001 with four scale digits, otherwise 0.001. Components
    // beyond m_beams stay 0.
    const double scale = m_scaleDigits == 4 ? 0.0001 : 0.001;
    std::array<double, 3> v{};
    for (std::size_t k = 0; k < static_cast<std::size_t>(m_beams); ++k)
        v[k] = GetI16(m_lastVelocity, kVelBeams + 2 * k) * scale;
    const std::array<double, 3> rotated = EastNorthUp(v);
    if (!m_enuOut.IsOpen() && !OpenOutput(m_enuOut, VelocityPath(OutputEnding::VelocityEnu))) return false;
    CTextBuffer& e = m_enuOut.Text();
    // The east-north-up file repeats the velocity columns with rotated values in place of raw
    // ones, using the flag of the stored velocity record.
    AppendVelocityColumns(e, m_lastVelocity, rotated.data(), m_lastVelocityFlag);
    e.Append(kSep);
    e.Append(inertial);
    e.Append(hpr.View());
    e.AppendNewline();
    m_enuOut.Commit();
    return true;
}

// Beam-coordinate velocities are first transformed to XYZ; if Transform fails, the beam values are
// rotated as they are. The rotation uses the orientation the caller passed to m_imu.SetOrientation
// just before.
std::array<double, 3> CConversionEngine::EastNorthUp(std::array<double, 3> v)
{
    if (m_beamCoordinates) {
        std::array<double, 3> xyz = v;
        if (m_beamToXyz.Transform(v, xyz)) v = xyz;
    }
    std::array<double, 3> rotated = v;
    m_imu.Rotate(v, rotated);
    return rotated;
}

bool CConversionEngine::OnProbeCheck(ByteSpan rec)
{
    if (rec.size() < kProbeOverhead) return true;
    // Profiles lie back to back after kProbeProfiles, n samples per beam.
    const std::size_t n = GetU16(rec, kProbeSamples);
    std::size_t beams = static_cast<std::size_t>(m_beams);
    // Never read a profile past the record, whatever its sample count says.
    if (n > 0 && beams * n > rec.size() - kProbeOverhead) beams = (rec.size() - kProbeOverhead) / n;
    // Beams that are not read keep kNoBoundary, and only the beams read are combined.
    float perBeam[3] = {kNoBoundary, kNoBoundary, kNoBoundary};
    for (std::size_t k = 0; k < beams; ++k) perBeam[k] = EstimateBoundary(rec.subspan(kProbeProfiles + k * n, n));
    m_detectBeam = {perBeam[0], perBeam[1], perBeam[2]};
    m_detectAverage = CombineBoundaryEstimates(std::span<const float>(perBeam, beams));
    // Kept for UpdateBoundaryDistances, which uses it at the next header, or at a system record
    // while the ensemble count is zero.
    m_hasDetection = true;

    const bool extended = (m_flags & OutputFlag::Extended) != 0;
    if (m_sink) {
        ProbeRow row;
        row.profile = ++m_probeProfile;
        for (std::size_t x = 0; x < n && beams > 0; ++x) {
            row.distance = ProbeDistance(static_cast<double>(x), m_soundSpeed);
            // Samples whose distance is not positive are skipped unless extended output is
            // requested; sample numbers stay 1-based from x either way.
            if (row.distance <= 0 && !extended) continue;
            row.sample = static_cast<int>(x) + 1;
            for (std::size_t k = 0; k < beams; ++k) row.amplitude[k] = rec[kProbeProfiles + k * n + x];
            if (!Sink(m_sink->Probe(row, static_cast<int>(beams)))) return false;
        }
        return true;
    }
    if (!OpenOutput(m_probeOut, m_base + OutputEnding::ProbeCheck)) return false;
    CTextBuffer& b = m_probeOut.Text();
    for (std::size_t x = 0; x < n && beams > 0; ++x) {
        const double d = ProbeDistance(static_cast<double>(x), m_soundSpeed);
        if (d <= 0 && !extended) continue;
        b.AppendInt(static_cast<long long>(x) + 1, 5);
        b.Append(kSep);
        b.AppendFixed(d, 8, 2);
        for (std::size_t k = 0; k < beams; ++k) {
            b.Append(kSep);
            b.AppendInt(rec[kProbeProfiles + k * n + x], 5);
        }
        b.AppendNewline();
        m_probeOut.Commit();
    }
    return true;
}

// Collects the file's configuration into the sink setup; each section is used only if the file has
// it. Without a user section the coordinate system is -1, which the CSV sink maps to numbered
// component names. The sampling rate is 0 when the period is not positive. Caller-supplied rows
// take precedence over the CSV or NetCDF sink. Always returns true.
bool CConversionEngine::OpenSink()
{
    const CZorvFile& file = *m_file;
    const CZorvConf& conf = file.Conf();
    SinkSetup setup;
    setup.base = m_base;
    setup.inputPath = file.Path();
    setup.beams = m_beams;
    setup.coordinateSystem = file.HasUser() ? conf.GetCoordinateSystem() : -1;
    setup.samplingRateHz = m_samplePeriodSeconds > 0 ? 1.0 / m_samplePeriodSeconds : 0.0;
    if (file.HasHead()) setup.headSerial = conf.GetHeadSerialNumber();
    if (file.HasHardware()) {
        setup.instrumentSerial = conf.GetSerialNumber();
        setup.firmware = conf.GetFirmwareVersionText();
    }
    if (file.HasUser()) setup.deploymentName = conf.GetDeploymentName();
    setup.imuType = m_imuEnabled ? ImuDataType(conf) : 0;
    const auto& start = file.StartTime();
    setup.timeOrigin = start && start->IsValid() ? EpochSeconds(*start) : kUnknownTime;
    setup.analogScaled = m_options->analogScaling;
    setup.inMemory = m_options->inMemory;
    if (m_options->rows != nullptr) {
        m_sink = MakeForwardingSink(*m_options->rows);
        return true;
    }
    m_sink = m_options->format == OutputFormat::Csv ? MakeCsvSink(setup) : MakeNetCdfSink(setup);
    return true;
}

bool CConversionEngine::Sink(bool written)
{
    // A successful write passes through; a failed one is reported with the sink's error text.
    return written || Fail(m_sink->Error());
}

double CConversionEngine::AnalogValue(int input, unsigned raw) const
{
    return m_options->analogScaling ? m_options->analogInputs[input].Convert(raw, m_temperature, m_salinity)
                                    : static_cast<double>(raw);
}

// Example: anchor time T, anchor ensemble 0, wide ensemble 10 and period 0.125 s give T + 1.25 s.
// A NaN anchor or a period that is not positive gives kUnknownTime.
double CConversionEngine::VelocityTime() const
{
    if (std::isnan(m_anchorTime) || m_samplePeriodSeconds <= 0) return kUnknownTime;
    return m_anchorTime + static_cast<double>(m_wideEnsemble - m_anchorEnsemble) * m_samplePeriodSeconds;
}

bool CConversionEngine::SinkVelocity(ByteSpan rec, int flag)
{
    ++m_result.counters.velocityRecords;
    // m_lastRow is kept so that following inertial records can reuse its time, burst, ensemble and
    // velocities, and m_sinkVelocitySeen unlocks them.
    VelocityRow& row = m_lastRow;
    FillVelocityRow(rec, flag, row);
    if (m_options->qc) m_qc.Add(row);
    m_sinkVelocitySeen = true;
    return Sink(m_sink->Velocity(row));
}

void CConversionEngine::FillVelocityRow(ByteSpan rec, int flag, VelocityRow& row) const
{
    // Resetting first leaves the fields of beams beyond m_beams at their defaults.
    row = VelocityRow();
    row.time = VelocityTime();
    row.burst = m_burstCounter;
    row.ensemble = m_ensemble + 1;
    row.replaced = flag != 0;
    const double scale = m_scaleDigits == 4 ? 0.0001 : 0.001;
    const std::size_t nb = static_cast<std::size_t>(m_beams);
    for (std::size_t k = 0; k < nb; ++k) {
        row.velocity[k] = GetI16(rec, kVelBeams + 2 * k) * scale;
        row.amplitude[k] = rec[kVelBeams + 2 * nb + k];
        // The same arithmetic as the SNR table, but unrounded.
        row.snr[k] = (row.amplitude[k] - m_noise[k]) * kSnrPerCount;
        row.correlation[k] = rec[kVelBeams + 3 * nb + k];
    }
    row.pressure = (static_cast<double>(rec[kVelPressureHigh]) * 65536 + GetU16(rec, kVelPressureLow)) * 0.001;
    row.analog[0] = AnalogValue(0, GetU16(rec, kVelAnalog1));
    row.analog[1] = AnalogValue(1, rec[kVelAnalog2High] * 256u + rec[kVelAnalog2Low]);
}

// Unlike the text file, each inertial record after a velocity gets its own row. The counter
// advances before the kind check, so packets of other kinds still count.
bool CConversionEngine::SinkInertial(ByteSpan rec)
{
    if (!m_sinkVelocitySeen || rec.size() < kImuFloats) return true;
    m_imuEnsemble = Extend(m_imuEnsemble, rec[kImuCounter]);
    const std::uint8_t type = rec[kImuType];
    if (type != ImuDataType(m_file->Conf())) return true;
    for (const ImuLayout& l : kImuLayouts) {
        if (l.type != type || l.timer + 4 + 2 > rec.size()) continue;
        ImuRow row;
        row.time = m_lastRow.time;
        row.burst = m_lastRow.burst;
        row.velocityEnsemble = m_lastRow.ensemble;
        row.ensemble = m_imuEnsemble + 1;
        row.timer = m_newImuModel ? m_imuEnsemble * m_imuInterval : GetU32(rec, l.timer) / kImuTicksPerSecond;
        // Values are capped at kMaxImuValues.
        for (int i = 0; i < l.floats && i < kMaxImuValues; ++i) {
            const double v = FloatAt(rec, kImuFloats + 4 * static_cast<std::size_t>(i));
            row.values[i] = i < 6 ? v * l.scale[i / 3] : v;
        }
        // The same rotation as the east-north-up text file, sample for sample.
        if (m_enuActive && type == 0xC3 && rec.size() >= 72) {
            std::array<float, 9> m{};
            for (std::size_t i = 0; i < 9; ++i) m[i] = FloatAt(rec, kImuFloats + 4 * (kOrientationFloatsC3 + i));
            m_imu.SetOrientation(m);
            const std::array<double, 3> enu =
                EastNorthUp({m_lastRow.velocity[0], m_lastRow.velocity[1], m_lastRow.velocity[2]});
            // A velocity record with a failed checksum still gets attitude, but its rotated
            // velocity is marked absent, and the CSV sink leaves it empty.
            row.hasEnu = !m_lastRow.replaced;
            std::copy(enu.begin(), enu.end(), row.enu);
            row.heading = m_imu.Heading();
            row.pitch = m_imu.Pitch();
            row.roll = m_imu.Roll();
        }
        return Sink(m_sink->Imu(row));
    }
    return true;
}

} // namespace kestra
