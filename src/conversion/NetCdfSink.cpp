// The NetCDF-4 output: one file per input following the CF conventions (a
// single-station time series). Rows are gathered column by column and
// written in blocks, so the library is called once per block and variable,
// never per record. Every variable is compressed (shuffle and deflate), in
// chunks of a few thousand rows: a short recording stays small, a long one
// reads in pieces.

#include "conversion/IsoTime.h"
#include "conversion/OutputFile.h"
#include "conversion/RecordSink.h"
#include "conversion/TextFormat.h"

#include <netcdf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace kestra {

namespace {

// Writes a conversion's records to a NetCDF-4 file that is opened lazily by the first record and
// then filled by appending rows. Each of five axes (velocity, sensor, burst, inertial, probe) owns
// an unlimited dimension and a set of Column buffers. A handler appends a row to the columns of
// its axis, and once kBlockRows (65536) rows are pending, the axis' Flush writes each column as
// one hyperslab. Quality reopens define mode to add flag and cleaned variables. Close gives times
// to untimed velocity rows, flushes every axis and adds the time coverage.
constexpr std::size_t kBlockRows = 1u << 16;
// Rows per chunk: the velocity and inertial axes carry a record per sample,
// the others one a second or a burst.
constexpr std::size_t kSampleChunkRows = 4096;
// The constructor gives this smaller chunk to the sensor, burst and probe axes, while the velocity
// and inertial axes keep kSampleChunkRows.
constexpr std::size_t kSparseChunkRows = 256;
// Level 1 already takes most of what deflate can; higher levels cost speed.
constexpr int kDeflateLevel = 1;
// Appended to the setup's base in the constructor to form the output path.
constexpr const char* kEnding = ".nc";
constexpr const char* kInstrument = "Kestra acoustic Doppler velocimeter";
// These library fill values are written for replaced records and absent values, and Define
// declares them as each variable's fill value.
constexpr float kFloatFill = NC_FILL_FLOAT;
constexpr double kDoubleFill = NC_FILL_DOUBLE;
constexpr int kIntFill = NC_FILL_INT;
constexpr short kShortFill = NC_FILL_SHORT;
constexpr signed char kByteFill = NC_FILL_BYTE;

// Maps the setup's coordinate-system code to the text of the coordinate_system attributes. Codes
// other than 0, 1 and 2 give "unknown", and DefineAll then names the velocities after the beams.
const char* CoordinateSystemName(int system)
{
    switch (system) {
    case 0: return "ENU";
    case 1: return "XYZ";
    case 2: return "BEAM";
    default: return "unknown";
    }
}

// Maps each buffered element type to the NetCDF type passed to nc_def_var, so a column's C++ type
// and its stored type cannot differ. A type without a specialization has no definition and cannot
// be used.
template <class T> constexpr nc_type TypeOf();
template <> constexpr nc_type TypeOf<float>() { return NC_FLOAT; }
template <> constexpr nc_type TypeOf<double>() { return NC_DOUBLE; }
template <> constexpr nc_type TypeOf<int>() { return NC_INT; }
template <> constexpr nc_type TypeOf<short>() { return NC_SHORT; }
template <> constexpr nc_type TypeOf<signed char>() { return NC_BYTE; }

// One variable along a time axis, `width` values per row, buffered.
template <class T>
struct Column {
    // The variable id from nc_def_var. A value of -1 means the variable was not defined, and Put
    // then discards the buffer without writing.
    int var = -1;
    // Values per row: 1, or the beam count for per-beam variables. Define sets it, and each write
    // uses it as its second count.
    std::size_t width = 1;
    // A row-major buffer of pending rows times width values, which Put clears after each write.
    std::vector<T> values;
    void Add(T v) { values.push_back(v); }
};

// The variables of one time axis share its row count.
struct Axis {
    // The chunk extent along the axis' dimension.
    std::size_t chunkRows = kSampleChunkRows;
    // The unlimited dimension id, set by DefineTime or DefineProbe.
    int dim = -1;
    std::size_t written = 0; // rows in the file
    std::size_t pending = 0; // rows buffered
};

// Every handler calls Ready first, so whichever record arrives first creates the file. After a
// failed open, every handler returns false.
class CNetCdfSink final : public IRecordSink {
public:
    // Nothing is created on disk here; the file appears only when Ready first runs.
    explicit CNetCdfSink(const SinkSetup& s) : m_setup(s), m_path(s.base + kEnding)
    {
        m_sensorAxis.chunkRows = m_burstAxis.chunkRows = m_probeAxis.chunkRows = kSparseChunkRows;
    }
    ~CNetCdfSink() override
    {
        // Closes a file that is still open because Close was never reached; any rows still
        // buffered are not written.
        if (m_nc >= 0) nc_close(m_nc);
    }

    bool Velocity(const VelocityRow& r) override
    {
        // Ready opens the file on its first call. A false result here means that opening or
        // defining failed, now or earlier.
        if (!Ready()) return false;
        // This must come before the other columns, because AddVelocityTime takes the row index as
        // written plus pending before this row is counted.
        AddVelocityTime(r.time);
        m_vBurst.Add(r.burst);
        m_vEnsemble.Add(static_cast<int>(r.ensemble));
        const int n = m_setup.beams;
        // Replaced rows (failed checksum) keep their time, burst and ensemble, but every measured
        // quantity is stored as fill; m_vFlag records 1 for them.
        for (int k = 0; k < n; ++k) m_vVelocity[static_cast<std::size_t>(k)].Add(r.replaced ? kFloatFill : static_cast<float>(r.velocity[k]));
        for (int k = 0; k < n; ++k) {
            // Each per-beam column takes beams values per row, matching the width that Define gave
            // it.
            m_vAmplitude.Add(r.replaced ? kShortFill : static_cast<short>(r.amplitude[k]));
            m_vSnr.Add(r.replaced ? kFloatFill : static_cast<float>(r.snr[k]));
            m_vCorrelation.Add(r.replaced ? kShortFill : static_cast<short>(r.correlation[k]));
        }
        m_vPressure.Add(r.replaced ? kFloatFill : static_cast<float>(r.pressure));
        m_vAnalog1.Add(r.replaced ? kFloatFill : static_cast<float>(r.analog[0]));
        m_vAnalog2.Add(r.replaced ? kFloatFill : static_cast<float>(r.analog[1]));
        m_vFlag.Add(r.replaced ? 1 : 0);
        // Rows before the first timed one wait for it to be given their times.
        return ++m_velocityAxis.pending < kBlockRows || !m_timeKnown || FlushVelocity();
    }

    bool Sensor(const SensorRow& r) override
    {
        if (!Ready()) return false;
        // The sensor time is stored as given. A NaN time becomes the fill value in PutTime,
        // because this time variable has one.
        m_sTime.Add(r.time);
        m_sError.Add(static_cast<short>(r.error));
        m_sStatus.Add(static_cast<short>(r.status));
        m_sBattery.Add(static_cast<float>(r.battery));
        m_sSoundSpeed.Add(static_cast<float>(r.soundSpeed));
        m_sHeading.Add(static_cast<float>(r.heading));
        m_sPitch.Add(static_cast<float>(r.pitch));
        m_sRoll.Add(static_cast<float>(r.roll));
        m_sTemperature.Add(static_cast<float>(r.temperature));
        m_sAnalog.Add(static_cast<float>(r.analog));
        // Unlike velocity rows, replaced sensor rows keep their values; only the flag marks them.
        m_sFlag.Add(r.replaced ? 1 : 0);
        // Flushes once kBlockRows rows are pending. Unlike the velocity axis, this axis does not
        // wait for a known time.
        return ++m_sensorAxis.pending < kBlockRows || FlushSensor();
    }

    bool Burst(const BurstRow& r) override
    {
        if (!Ready()) return false;
        m_bTime.Add(r.time);
        m_bNumber.Add(r.burst);
        m_bSamples.Add(static_cast<int>(r.samples));
        // Each noise column gets beams values per row, in the order the [row, beam] variables
        // expect.
        for (int k = 0; k < m_setup.beams; ++k) {
            m_bNoiseAmplitude.Add(static_cast<short>(r.noiseAmplitude[k]));
            m_bNoiseCorrelation.Add(static_cast<short>(r.noiseCorrelation[k]));
        }
        return ++m_burstAxis.pending < kBlockRows || FlushBurst();
    }

    bool Imu(const ImuRow& r) override
    {
        if (!Ready()) return false;
        // No inertial variables were defined for this IMU type, so the record is accepted and
        // dropped.
        if (m_imuColumns == 0) return true;
        m_iTime.Add(r.time);
        m_iEnsemble.Add(static_cast<int>(r.ensemble));
        m_iVelocityEnsemble.Add(static_cast<int>(r.velocityEnsemble));
        m_iTimer.Add(r.timer);
        // Only the first m_imuColumns values are kept, one column each, in the order that
        // ImuColumns gave.
        for (int i = 0; i < m_imuColumns; ++i) m_iValues[static_cast<std::size_t>(i)].Add(static_cast<float>(r.values[i]));
        if (m_enu) {
            // Rotated velocity and attitude exist only when m_enu is set. A record without an ENU
            // value stores fill for all three components.
            for (std::size_t k = 0; k < 3; ++k) m_iEnu[k].Add(r.hasEnu ? static_cast<float>(r.enu[k]) : kFloatFill);
            m_iHeading.Add(static_cast<float>(r.heading));
            m_iPitch.Add(static_cast<float>(r.pitch));
            m_iRoll.Add(static_cast<float>(r.roll));
        }
        return ++m_imuAxis.pending < kBlockRows || FlushImu();
    }

    // One row per profile sample, as the probe check text file.
    bool Probe(const ProbeRow& r, int beams) override
    {
        if (!Ready()) return false;
        m_pProfile.Add(r.profile);
        m_pSample.Add(r.sample);
        m_pDistance.Add(static_cast<float>(r.distance));
        for (int k = 0; k < m_setup.beams; ++k)
            m_pAmplitude.Add(k < beams ? static_cast<short>(r.amplitude[k]) : kShortFill);
        // The probe axis has no time variable; its rows are placed purely by their order.
        return ++m_probeAxis.pending < kBlockRows || FlushProbe();
    }

    // Flag words with their CF meanings, and the cleaned velocities, beside
    // each velocity variable, which names both as its ancillary variables.
    bool Quality(const QualityColumns& q) override
    {
        if (!Ready()) return false;
        // Rows still untimed get times counted from the units origin, so every velocity row has a
        // time before it is flushed.
        if (!m_timeKnown) GiveUntimedRowsTimes(m_origin, 0);
        // Flushing first puts every velocity row in the file, so written is the full row count.
        // nc_redef is needed because the file is in data mode.
        if (!FlushVelocity() || !Check(nc_redef(m_nc))) return false;
        std::vector<short> masks;
        std::string meanings;
        // Builds flag_masks and the space-separated flag_meanings from the same table, so masks
        // and names stay in step.
        for (const QcFlagMeaning& m : kQcFlagMeanings) {
            masks.push_back(static_cast<short>(m.bit));
            meanings += (meanings.empty() ? "" : " ") + std::string(m.name);
        }
        // Only as many components as both the beam count and the quality data cover get variables.
        // The flag and cleaned columns are local because they are written once, here.
        const int n = std::min(m_setup.beams, q.components);
        std::array<Column<short>, 3> flags;
        std::array<Column<float>, 3> cleaned;
        bool ok = true;
        for (std::size_t k = 0; ok && k < static_cast<std::size_t>(n); ++k) {
            const std::string& name = m_velocityNames[k];
            const std::string flagName = name + "_qc_flags", cleanName = name + "_cleaned";
            // Both new variables lie on the velocity dimension. The velocity variable's
            // ancillary_variables then names both, separated by a space.
            ok = Define(flags[k], flagName.c_str(), m_velocityAxis, false, nullptr,
                        ("quality flags of " + name).c_str(), kShortFill) &&
                 Attribute(flags[k].var, "standard_name", "status_flag") &&
                 Check(nc_put_att_short(m_nc, flags[k].var, "flag_masks", NC_SHORT, masks.size(), masks.data())) &&
                 Attribute(flags[k].var, "flag_meanings", meanings) &&
                 Define(cleaned[k], cleanName.c_str(), m_velocityAxis, false, "m s-1",
                        (name + " with flagged samples replaced as asked").c_str(), kFloatFill) &&
                 Attribute(cleaned[k].var, "ancillary_variables", flagName) &&
                 Attribute(m_vVelocity[k].var, "ancillary_variables", flagName + " " + cleanName);
        }
        // nc_enddef returns the file to data mode before any values can be written.
        if (!ok || !Check(nc_enddef(m_nc))) return false;
        // Written in blocks, as the rows were.
        const std::size_t rows = m_velocityAxis.written;
        for (std::size_t k = 0; ok && k < static_cast<std::size_t>(n); ++k) {
            // Rows beyond the shortest of the file's rows, the flags and the cleaned values keep
            // the fill value.
            const std::size_t have = std::min({rows, q.flags[k].size(), q.cleaned[k].size()});
            // Example: 100000 rows are written as one block of 65536 starting at row 0 and one
            // block of 34464 starting at row 65536.
            for (std::size_t at = 0; ok && at < have; at += kBlockRows) {
                const std::size_t count = std::min(kBlockRows, have - at);
                for (std::size_t i = at; i < at + count; ++i) {
                    flags[k].Add(static_cast<short>(q.flags[k][i]));
                    cleaned[k].Add(static_cast<float>(q.cleaned[k][i]));
                }
                // A temporary axis carries the block's start row and count into Put; the velocity
                // axis itself does not move.
                Axis block;
                block.written = at;
                block.pending = count;
                ok = Put(flags[k], block) && Put(cleaned[k], block);
            }
        }
        return ok;
    }

    bool Close() override
    {
        // If no velocity record had a time, the buffered rows are counted from the units origin,
        // and WriteCoverage then adds the untimed comment.
        if (Ready() && !m_timeKnown) GiveUntimedRowsTimes(m_origin, 0);
        // The chain stops at the first failure. WriteCoverage briefly reopens define mode to add
        // the time span.
        bool ok = Ready() && FlushVelocity() && FlushSensor() && FlushBurst() && FlushImu() && FlushProbe() &&
                  WriteCoverage();
        if (m_nc >= 0) {
            const int status = nc_close(m_nc);
            // Reset here so that the destructor does not close the handle a second time.
            m_nc = -1;
            // A close failure is reported only when nothing failed before it, since only the first
            // message is kept.
            if (status != NC_NOERR && ok) ok = Failed(ConversionText::UnableToWrite);
        }
        return ok;
    }

    const std::string& Error() const override { return m_error; }

private:
    // Keeps only the first error, prefixed with the output path, and returns false so that calls
    // can chain with &&.
    bool Failed(const char* text)
    {
        if (m_error.empty()) m_error = m_path + text;
        return false;
    }
    // Turns any library status other than success into the write error.
    bool Check(int status) { return status == NC_NOERR || Failed(ConversionText::UnableToWrite); }

    bool Attribute(int var, const char* name, const std::string& text)
    {
        return Check(nc_put_att_text(m_nc, var, name, text.size(), text.c_str()));
    }
    bool Attribute(int var, const char* name, double value)
    {
        return Check(nc_put_att_double(m_nc, var, name, NC_DOUBLE, 1, &value));
    }

    // A coordinate has no fill value: it must not hold missing values.
    template <class T>
    bool Define(Column<T>& c, const char* name, const Axis& axis, bool perBeam, const char* units,
                const char* longName, T fill, bool withFill = true)
    {
        // The beam dimension is listed second but is used only by per-beam variables, whose rank
        // is 2.
        const int dims[2] = {axis.dim, m_beamDim};
        c.width = perBeam ? static_cast<std::size_t>(m_setup.beams) : 1;
        if (!Check(nc_def_var(m_nc, name, TypeOf<T>(), perBeam ? 2 : 1, dims, &c.var))) return false;
        // One chunk spans chunkRows rows and the whole beam width; for rank 1, only the first
        // extent is read.
        const std::size_t chunks[2] = {axis.chunkRows, c.width};
        // Turns on both shuffle and deflate. nc_def_var_fill with 0 enables fill using the given
        // value, and withFill false skips that step.
        return Check(nc_def_var_chunking(m_nc, c.var, NC_CHUNKED, chunks)) &&
               Check(nc_def_var_deflate(m_nc, c.var, 1, 1, kDeflateLevel)) &&
               (!withFill || Check(nc_def_var_fill(m_nc, c.var, 0, &fill))) && Attribute(c.var, "long_name", longName) &&
               (units == nullptr || Attribute(c.var, "units", units));
    }

    // The velocity `time` is given a value for every row, so it has no fill
    // value; the other axes' times come from their own records' clocks.
    bool DefineTime(Column<double>& c, const char* name, Axis& axis, const char* longName, bool complete = false)
    {
        // Each axis gets its own unlimited dimension named like its time variable, so the time is
        // that dimension's coordinate variable.
        if (!Check(nc_def_dim(m_nc, name, NC_UNLIMITED, &axis.dim))) return false;
        if (!Define(c, name, axis, false, m_timeUnits.c_str(), longName, kDoubleFill, !complete)) return false;
        return Attribute(c.var, "standard_name", "time") && Attribute(c.var, "calendar", "standard") &&
               Attribute(c.var, "axis", "T");
    }

    // A record's time, or one counted on from the last known one; rows before
    // any known time are counted back from the first once it comes.
    void AddVelocityTime(double t)
    {
        // The index of the row being added: rows already in the file plus rows buffered, counted
        // before this one.
        const std::size_t row = m_velocityAxis.written + m_velocityAxis.pending;
        // A rate of zero or less gives a period of 0, so derived times repeat the last known time.
        const double period = m_setup.samplingRateHz > 0 ? 1.0 / m_setup.samplingRateHz : 0.0;
        if (std::isnan(t)) {
            // Example: with the last known time 100.0 s at row 10 and a rate of 16 Hz, an untimed
            // row 13 gets 100 + 3 × 0.0625 = 100.1875. Before any time is known, the NaN stays for
            // GiveUntimedRowsTimes.
            if (m_timeKnown) t = m_lastTime + static_cast<double>(row - m_lastTimeRow) * period;
        } else if (!m_timeKnown) {
            // The first known time back-fills the buffered untimed rows before this row is
            // appended.
            GiveUntimedRowsTimes(t, row);
        }
        if (!std::isnan(t)) {
            m_timeKnown = true;
            m_lastTime = t;
            m_lastTimeRow = row;
            // m_firstTime is set only once here; GiveUntimedRowsTimes may lower it.
            if (std::isnan(m_firstTime)) m_firstTime = t;
        }
        m_vTime.Add(t);
    }

    // The buffered rows without a time, counted back from `t` at row `at`.
    void GiveUntimedRowsTimes(double t, std::size_t at)
    {
        const double period = m_setup.samplingRateHz > 0 ? 1.0 / m_setup.samplingRateHz : 0.0;
        // Only buffered rows are visited. Velocity never flushes before a time is known, so all
        // untimed rows are still in the buffer.
        for (std::size_t i = 0; i < m_vTime.values.size(); ++i) {
            double& v = m_vTime.values[i];
            if (!std::isnan(v)) continue;
            const std::size_t row = m_velocityAxis.written + i;
            // Example: t = 50.0 at row 4 with a rate of 8 Hz gives row 0 the time 50 − 4 × 0.125 =
            // 49.5. With at = 0 from Close or Quality, row r gets the origin plus r periods.
            v = t - (static_cast<double>(at) - static_cast<double>(row)) * period;
            if (std::isnan(m_firstTime) || v < m_firstTime) m_firstTime = v;
            if (std::isnan(m_lastTime) || v > m_lastTime) m_lastTime = v;
        }
        // The comment is needed only when no record had any time: at is 0 and rows were already
        // waiting.
        if (!m_vTime.values.empty() && at == 0 && !m_timeKnown) m_untimedNote = true;
        // From here on, Velocity may flush full blocks.
        m_timeKnown = true;
    }

    bool WriteCoverage()
    {
        // No velocity time was ever set, so the coverage attributes are left out.
        if (std::isnan(m_firstTime)) return true;
        return Check(nc_redef(m_nc)) && Attribute(NC_GLOBAL, "time_coverage_start", IsoTimeText(m_firstTime)) &&
               Attribute(NC_GLOBAL, "time_coverage_end", IsoTimeText(m_lastTime)) &&
               (!m_untimedNote ||
                Attribute(m_vTime.var, "comment",
                          "the file holds no time stamp: times count from the units origin at the sampling rate")) &&
               Check(nc_enddef(m_nc));
    }

    bool Ready()
    {
        if (m_nc >= 0) return true;
        // Only one open attempt is made; after a failure, every later call returns false without
        // retrying.
        if (m_opened) return false;
        m_opened = true;
        // Refuses to write over the input file.
        if (IsSameFile(m_path, m_setup.inputPath)) return Failed(ConversionText::OutputIsInput);
        // Diskless without NC_PERSIST: the file lives and dies in memory.
        const int mode = NC_CLOBBER | NC_NETCDF4 | (m_setup.inMemory ? NC_DISKLESS : 0);
        // NC_CLOBBER replaces any existing file at the path.
        if (nc_create(m_path.c_str(), mode, &m_nc) != NC_NOERR) {
            m_nc = -1;
            return Failed(ConversionText::UnableToOpen);
        }
        // Definitions must end before PutStation, because data can only be written in data mode.
        // On failure the file is closed and m_nc stays at -1, so later calls stop at m_opened.
        if (!DefineAll() || !Check(nc_enddef(m_nc)) || !PutStation()) {
            nc_close(m_nc);
            m_nc = -1;
            return false;
        }
        return true;
    }

    bool DefineAll()
    {
        const SinkSetup& s = m_setup;
        // A missing origin counts times from 0. The units text names the same origin, so PutTime's
        // offsets read back as the absolute times.
        m_origin = std::isnan(s.timeOrigin) ? 0.0 : s.timeOrigin;
        m_timeUnits = "seconds since " + SpacedTimeText(m_origin);
        const std::string system = CoordinateSystemName(s.coordinateSystem);
        // Global metadata, the beam dimension used by every per-beam variable, and the station
        // variable are all defined before any axis; any failure stops the chain.
        bool ok = Attribute(NC_GLOBAL, "Conventions", "CF-1.8") &&
                  Attribute(NC_GLOBAL, "title", "Kestra acoustic Doppler velocimeter data") &&
                  Attribute(NC_GLOBAL, "source", "Kestra acoustic Doppler velocimeter") &&
                  Attribute(NC_GLOBAL, "history", UtcNowText() + " converted from " + s.inputPath + " by kestra") &&
                  Attribute(NC_GLOBAL, "date_created", UtcNowText()) &&
                  Attribute(NC_GLOBAL, "instrument", kInstrument) &&
                  Attribute(NC_GLOBAL, "featureType", "timeSeries") &&
                  Attribute(NC_GLOBAL, "sampling_rate_hz", s.samplingRateHz) &&
                  Attribute(NC_GLOBAL, "coordinate_system", system) &&
                  Attribute(NC_GLOBAL, "instrument_serial_number", s.instrumentSerial) &&
                  Attribute(NC_GLOBAL, "head_serial_number", s.headSerial) &&
                  Attribute(NC_GLOBAL, "firmware_version", s.firmware) &&
                  Attribute(NC_GLOBAL, "deployment_name", s.deploymentName) &&
                  Check(nc_def_dim(m_nc, "beam", static_cast<std::size_t>(s.beams), &m_beamDim)) &&
                  DefineStation();
        if (!ok) return false;

        // Velocity records.
        if (!DefineTime(m_vTime, "time", m_velocityAxis, "time of the velocity sample: burst start plus sample index over the sampling rate", true))
            return false;
        // The velocity time was defined with complete = true, so it has no fill value, because
        // every row is given a time.
        ok = Define(m_vBurst, "burst", m_velocityAxis, false, nullptr, "burst counter", kIntFill) &&
             Define(m_vEnsemble, "ensemble", m_velocityAxis, false, nullptr, "ensemble counter (1-65536)", kIntFill);
        static constexpr const char* kEnu[3][2] = {{"velocity_east", "eastward_sea_water_velocity"},
                                                   {"velocity_north", "northward_sea_water_velocity"},
                                                   {"velocity_up", "upward_sea_water_velocity"}};
        static constexpr const char* kXyz[3] = {"velocity_x", "velocity_y", "velocity_z"};
        static constexpr const char* kBeam[3] = {"velocity_beam1", "velocity_beam2", "velocity_beam3"};
        // The velocity components are named after the coordinate system, and only the ENU names
        // get CF standard names.
        for (int k = 0; ok && k < s.beams; ++k) {
            const auto kk = static_cast<std::size_t>(k);
            const char* name = s.coordinateSystem == 0 ? kEnu[k][0] : s.coordinateSystem == 1 ? kXyz[k] : kBeam[k];
            m_velocityNames[kk] = name;
            ok = Define(m_vVelocity[kk], name, m_velocityAxis, false, "m s-1", name, kFloatFill) &&
                 Attribute(m_vVelocity[kk].var, "coordinate_system", system) &&
                 (s.coordinateSystem != 0 || Attribute(m_vVelocity[kk].var, "standard_name", kEnu[k][1]));
        }
        // Amplitude, SNR and correlation are per beam. The analog inputs carry "count" units only
        // when they are unscaled.
        ok = ok && Define(m_vAmplitude, "amplitude", m_velocityAxis, true, "count", "signal amplitude", kShortFill) &&
             Define(m_vSnr, "snr", m_velocityAxis, true, "dB", "signal-to-noise ratio", kFloatFill) &&
             Define(m_vCorrelation, "correlation", m_velocityAxis, true, "percent", "correlation", kShortFill) &&
             Define(m_vPressure, "pressure", m_velocityAxis, false, "dbar", "pressure", kFloatFill) &&
             Attribute(m_vPressure.var, "standard_name", "sea_water_pressure") &&
             Define(m_vAnalog1, "analog_input_1", m_velocityAxis, false, s.analogScaled ? nullptr : "count",
                    "analog input 1", kFloatFill) &&
             Define(m_vAnalog2, "analog_input_2", m_velocityAxis, false, s.analogScaled ? nullptr : "count",
                    "analog input 2", kFloatFill) &&
             DefineFlag(m_vFlag, "checksum_failed", m_velocityAxis);
        if (!ok) return false;

        // System data records.
        if (!DefineTime(m_sTime, "time_sensor", m_sensorAxis, "time of the system data record")) return false;
        // Every sensor variable lies on the sensor axis with sparse chunks. Orientation and water
        // properties also get CF standard names.
        ok = Define(m_sError, "error_code", m_sensorAxis, false, nullptr, "error code", kShortFill) &&
             Define(m_sStatus, "status_code", m_sensorAxis, false, nullptr, "status code", kShortFill) &&
             Define(m_sBattery, "battery_voltage", m_sensorAxis, false, "V", "battery voltage", kFloatFill) &&
             Define(m_sSoundSpeed, "sound_speed", m_sensorAxis, false, "m s-1", "sound speed", kFloatFill) &&
             Attribute(m_sSoundSpeed.var, "standard_name", "speed_of_sound_in_sea_water") &&
             Define(m_sHeading, "heading", m_sensorAxis, false, "degree", "heading", kFloatFill) &&
             Attribute(m_sHeading.var, "standard_name", "platform_orientation") &&
             Define(m_sPitch, "pitch", m_sensorAxis, false, "degree", "pitch", kFloatFill) &&
             Attribute(m_sPitch.var, "standard_name", "platform_pitch") &&
             Define(m_sRoll, "roll", m_sensorAxis, false, "degree", "roll", kFloatFill) &&
             Attribute(m_sRoll.var, "standard_name", "platform_roll") &&
             Define(m_sTemperature, "temperature", m_sensorAxis, false, "degree_Celsius", "temperature", kFloatFill) &&
             Attribute(m_sTemperature.var, "standard_name", "sea_water_temperature") &&
             Define(m_sAnalog, "analog_input_sensor", m_sensorAxis, false, s.analogScaled ? nullptr : "count",
                    "analog input of the system data record", kFloatFill) &&
             DefineFlag(m_sFlag, "sensor_checksum_failed", m_sensorAxis);
        if (!ok) return false;

        // Velocity data headers (bursts).
        if (!DefineTime(m_bTime, "time_burst", m_burstAxis, "time of the burst start")) return false;
        ok = Define(m_bNumber, "burst_number", m_burstAxis, false, nullptr, "burst counter", kIntFill) &&
             Define(m_bSamples, "burst_samples", m_burstAxis, false, nullptr, "velocity samples announced", kIntFill) &&
             Define(m_bNoiseAmplitude, "noise_amplitude", m_burstAxis, true, "count", "noise amplitude", kShortFill) &&
             Define(m_bNoiseCorrelation, "noise_correlation", m_burstAxis, true, "percent", "noise correlation", kShortFill);
        if (!ok) return false;

        if (!DefineProbe()) return false;

        // Inertial records.
        const ImuColumn* cols = nullptr;
        // ImuColumns returns the number of value columns for the setup's IMU type and points cols
        // at their names and units. Zero leaves the inertial axis undefined.
        m_imuColumns = ImuColumns(s.imuType, &cols);
        if (m_imuColumns == 0) return true;
        if (!DefineTime(m_iTime, "time_imu", m_imuAxis, "time of the velocity sample the inertial record follows"))
            return false;
        ok = Define(m_iEnsemble, "imu_ensemble", m_imuAxis, false, nullptr, "IMU ensemble counter", kIntFill) &&
             Define(m_iVelocityEnsemble, "imu_velocity_ensemble", m_imuAxis, false, nullptr,
                    "ensemble counter of the velocity sample", kIntFill) &&
             Define(m_iTimer, "imu_timer", m_imuAxis, false, "s", "IMU timer", kDoubleFill);
        for (int i = 0; ok && i < m_imuColumns; ++i) {
            // Each value variable is named "imu_" followed by the column name.
            const std::string name = std::string("imu_") + cols[i].name;
            ok = Define(m_iValues[static_cast<std::size_t>(i)], name.c_str(), m_imuAxis, false, cols[i].units,
                        cols[i].name, kFloatFill);
        }
        // DefineEnu decides m_enu, which Imu reads for every record.
        return ok && DefineEnu();
    }

    // The velocity rotated by the IMU's orientation, and that orientation's
    // attitude, at each inertial record (only type 0xC3 carries the matrix).
    bool DefineEnu()
    {
        // Sets m_enu for the whole run. When it is false, the ENU and attitude columns keep var -1
        // and Put skips them.
        m_enu = m_setup.imuType == 0xC3;
        if (!m_enu) return true;
        static constexpr const char* kNames[3][2] = {{"velocity_east_imu", "eastward_sea_water_velocity"},
                                                     {"velocity_north_imu", "northward_sea_water_velocity"},
                                                     {"velocity_up_imu", "upward_sea_water_velocity"}};
        bool ok = true;
        for (std::size_t k = 0; ok && k < 3; ++k)
            ok = Define(m_iEnu[k], kNames[k][0], m_imuAxis, false, "m s-1",
                        "velocity rotated to east, north, up by the IMU orientation", kFloatFill) &&
                 Attribute(m_iEnu[k].var, "standard_name", kNames[k][1]) &&
                 Attribute(m_iEnu[k].var, "coordinate_system", "ENU");
        return ok && Define(m_iHeading, "imu_heading", m_imuAxis, false, "degree", "heading from the IMU", kFloatFill) &&
               Attribute(m_iHeading.var, "standard_name", "platform_orientation") &&
               Define(m_iPitch, "imu_pitch", m_imuAxis, false, "degree", "pitch from the IMU", kFloatFill) &&
               Attribute(m_iPitch.var, "standard_name", "platform_pitch") &&
               Define(m_iRoll, "imu_roll", m_imuAxis, false, "degree", "roll from the IMU", kFloatFill) &&
               Attribute(m_iRoll.var, "standard_name", "platform_roll");
    }

    bool DefineProbe()
    {
        // The probe axis has its own unlimited dimension and no time coordinate.
        return Check(nc_def_dim(m_nc, "probe_row", NC_UNLIMITED, &m_probeAxis.dim)) &&
               Define(m_pProfile, "probe_profile", m_probeAxis, false, nullptr, "probe check record number (from 1)",
                      kIntFill) &&
               Define(m_pSample, "probe_sample", m_probeAxis, false, nullptr, "sample of the profile (from 1)",
                      kIntFill) &&
               Define(m_pDistance, "probe_distance", m_probeAxis, false, "mm", "distance from the probe", kFloatFill) &&
               Define(m_pAmplitude, "probe_amplitude", m_probeAxis, true, "count", "echo amplitude", kShortFill);
    }

    bool PutStation()
    {
        const char* name = m_stationName.c_str();
        // The station is a scalar string, so one value is written without start or count. This
        // runs after nc_enddef.
        return Check(nc_put_var_string(m_nc, m_station, &name));
    }

    // The one station of the time series: the instrument, named by its serial
    // number (or the deployment name when the file has no hardware record).
    bool DefineStation()
    {
        // Falls back to the deployment name and then to a fixed name, so the identifier is never
        // empty.
        m_stationName = !m_setup.instrumentSerial.empty() ? m_setup.instrumentSerial
                        : !m_setup.deploymentName.empty() ? m_setup.deploymentName
                                                           : std::string("kestra");
        // A rank-0 variable holding the single value that identifies the one time series, marked
        // as such by cf_role.
        return Check(nc_def_var(m_nc, "station", NC_STRING, 0, nullptr, &m_station)) &&
               Attribute(m_station, "cf_role", "timeseries_id") &&
               Attribute(m_station, "long_name", "instrument serial number or deployment name");
    }

    bool DefineFlag(Column<signed char>& c, const char* name, const Axis& axis)
    {
        // 0 marks a record that passed its checksum and 1 one that failed, matching what the
        // handlers add.
        static constexpr signed char kValues[2] = {0, 1};
        return Define(c, name, axis, false, nullptr, "record failed its checksum and was replaced", kByteFill) &&
               Check(nc_put_att_schar(m_nc, c.var, "flag_values", NC_BYTE, 2, kValues)) &&
               Attribute(c.var, "flag_meanings", "passed failed");
    }

    template <class T>
    bool Put(Column<T>& c, const Axis& axis)
    {
        // An undefined variable or an empty block just discards the buffer, keeping it in step
        // with the axis that is about to advance.
        if (c.var < 0 || axis.pending == 0) {
            c.values.clear();
            return true;
        }
        // The write starts after the rows already written and covers the pending rows times the
        // column's width, so the buffer must hold exactly pending × width values.
        const std::size_t start[2] = {axis.written, 0};
        const std::size_t count[2] = {axis.pending, c.width};
        const bool ok = Check(nc_put_vara(m_nc, c.var, start, count, c.values.data()));
        // The buffer is cleared whether or not the write succeeded.
        c.values.clear();
        return ok;
    }
    // Times are stored relative to the origin of the units text.
    bool PutTime(Column<double>& c, const Axis& axis)
    {
        // Example: with an origin of 1000.0, a time of 1012.5 is stored as 12.5, and NaN becomes
        // the double fill value.
        for (double& t : c.values) t = std::isnan(t) ? kDoubleFill : t - m_origin;
        return Put(c, axis);
    }

    bool FlushVelocity()
    {
        Axis& a = m_velocityAxis;
        bool ok = PutTime(m_vTime, a) && Put(m_vBurst, a) && Put(m_vEnsemble, a);
        // All three slots are passed to Put; those past the beam count were never defined, so Put
        // skips them.
        for (auto& v : m_vVelocity) ok = ok && Put(v, a);
        ok = ok && Put(m_vAmplitude, a) && Put(m_vSnr, a) && Put(m_vCorrelation, a) && Put(m_vPressure, a) &&
             Put(m_vAnalog1, a) && Put(m_vAnalog2, a) && Put(m_vFlag, a);
        // The axis moves on after the writes, so the next block starts after this one.
        a.written += a.pending;
        a.pending = 0;
        return ok;
    }
    bool FlushSensor()
    {
        Axis& a = m_sensorAxis;
        const bool ok = PutTime(m_sTime, a) && Put(m_sError, a) && Put(m_sStatus, a) && Put(m_sBattery, a) &&
                        Put(m_sSoundSpeed, a) && Put(m_sHeading, a) && Put(m_sPitch, a) && Put(m_sRoll, a) &&
                        Put(m_sTemperature, a) && Put(m_sAnalog, a) && Put(m_sFlag, a);
        a.written += a.pending;
        a.pending = 0;
        return ok;
    }
    bool FlushBurst()
    {
        Axis& a = m_burstAxis;
        const bool ok = PutTime(m_bTime, a) && Put(m_bNumber, a) && Put(m_bSamples, a) &&
                        Put(m_bNoiseAmplitude, a) && Put(m_bNoiseCorrelation, a);
        a.written += a.pending;
        a.pending = 0;
        return ok;
    }
    bool FlushImu()
    {
        Axis& a = m_imuAxis;
        bool ok = PutTime(m_iTime, a) && Put(m_iEnsemble, a) && Put(m_iVelocityEnsemble, a) && Put(m_iTimer, a);
        // Only the value columns defined for this IMU type are written. The m_iEnu slots stay
        // undefined without m_enu, and Put skips them.
        for (int i = 0; ok && i < m_imuColumns; ++i) ok = Put(m_iValues[static_cast<std::size_t>(i)], a);
        for (auto& v : m_iEnu) ok = ok && Put(v, a);
        ok = ok && Put(m_iHeading, a) && Put(m_iPitch, a) && Put(m_iRoll, a);
        a.written += a.pending;
        a.pending = 0;
        return ok;
    }

    bool FlushProbe()
    {
        Axis& a = m_probeAxis;
        const bool ok = Put(m_pProfile, a) && Put(m_pSample, a) && Put(m_pDistance, a) && Put(m_pAmplitude, a);
        a.written += a.pending;
        a.pending = 0;
        return ok;
    }

    SinkSetup m_setup;
    std::string m_path;
    std::string m_error;
    std::string m_timeUnits;
    // The time origin in seconds, subtracted from every stored time.
    double m_origin = 0;
    // The library handle, -1 while no file is open.
    int m_nc = -1;
    // Set by the first Ready call, whether it succeeds or not.
    bool m_opened = false;
    int m_beamDim = -1;
    // The number of inertial value columns; 0 means no inertial variables exist.
    int m_imuColumns = 0;
    bool m_enu = false;
    // The id of the scalar station variable.
    int m_station = -1;
    std::string m_stationName;

    // The velocity times: the last known one and its row, the span for the
    // coverage attributes, and whether none was known at all.
    bool m_timeKnown = false;
    // Both are tested with std::isnan to tell whether they have been set.
    double m_lastTime = kUnknownTime, m_firstTime = kUnknownTime;
    // The row index of m_lastTime, from which later untimed rows are counted forward.
    std::size_t m_lastTimeRow = 0;
    // Set when no record carried a time, so that WriteCoverage adds a comment to the time
    // variable.
    bool m_untimedNote = false;

    Axis m_velocityAxis, m_sensorAxis, m_burstAxis, m_imuAxis, m_probeAxis;
    Column<double> m_vTime;
    Column<int> m_vBurst, m_vEnsemble;
    // Indexed by component; only the first beams entries are defined.
    std::array<Column<float>, 3> m_vVelocity;
    std::array<std::string, 3> m_velocityNames;
    Column<short> m_vAmplitude, m_vCorrelation;
    Column<float> m_vSnr, m_vPressure, m_vAnalog1, m_vAnalog2;
    Column<signed char> m_vFlag;

    Column<double> m_sTime;
    Column<short> m_sError, m_sStatus;
    Column<float> m_sBattery, m_sSoundSpeed, m_sHeading, m_sPitch, m_sRoll, m_sTemperature, m_sAnalog;
    Column<signed char> m_sFlag;

    Column<double> m_bTime;
    Column<int> m_bNumber, m_bSamples;
    Column<short> m_bNoiseAmplitude, m_bNoiseCorrelation;

    Column<double> m_iTime, m_iTimer;
    Column<int> m_iEnsemble, m_iVelocityEnsemble;
    // Only the first m_imuColumns entries are defined and written.
    std::array<Column<float>, kMaxImuValues> m_iValues;
    std::array<Column<float>, 3> m_iEnu;
    Column<float> m_iHeading, m_iPitch, m_iRoll;

    Column<int> m_pProfile, m_pSample;
    Column<float> m_pDistance;
    Column<short> m_pAmplitude;
};

} // namespace

// Creates the sink behind the IRecordSink interface; no file exists until the first record or
// Close.
std::unique_ptr<IRecordSink> MakeNetCdfSink(const SinkSetup& setup) { return std::make_unique<CNetCdfSink>(setup); }

} // namespace kestra
