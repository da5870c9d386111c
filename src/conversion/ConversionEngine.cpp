/*
 * Runs one conversion of a binary data file. Convert resets all per-run state from the file's
 * configuration, then opens the state log, the header file and the row sink. RunLoop then scans
 * from the file's data offset for sync bytes, checks each record's length and checksum, and hands
 * good records to HandleRecord, which sends them to the writers. A record that fails its checksum
 * is replaced by the last good velocity or system record, moved one step on. After the loop,
 * pending lines are finished, the quality-control and header files are written and every output is
 * closed; Fail keeps the first failure text for the result.
 */
#include "conversion/ConversionEngine.h"

#include "conversion/HeaderFile.h"
#include "conversion/RecordTime.h"
#include "files/Utf8Path.h"
#include "formats/RecordFraming.h"
#include "formats/RecordIds.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace kestra {

namespace {

// Probe check records of older firmware carry no usable checksum.
constexpr double kProbeChecksumFirmware = 1.06;
constexpr std::uint8_t kImuDataTypeC3 = 0xC3;
// One MiB: progress is reported at most once per this many bytes, and cancellation is checked
// every sixteenth of it (64 KiB).
constexpr std::uint64_t kProgressStepBytes = 1u << 20;
// Byte of a velocity record that RunLoop increments when it builds a replacement for a bad record.
constexpr std::size_t kVelocityCounterOffset = 3;
// The sample period word counts 1/512 s.
constexpr double kSamplePeriodUnitsPerSecond = 512.0;

// The IMU timer of the newer model counts samples; the interval per sample
// follows the sample period in steps.
double ImuInterval(std::uint16_t samplePeriod)
{
    // Worked example: a sample period of 20 falls in the 17..32 step and gives 0.063 s; anything
    // above 256 gives 1 s.
    if (samplePeriod <= 8) return 0.016;
    if (samplePeriod <= 16) return 0.031;
    if (samplePeriod <= 32) return 0.063;
    if (samplePeriod <= 64) return 0.125;
    if (samplePeriod <= 128) return 0.25;
    if (samplePeriod <= 256) return 0.5;
    return 1.0;
}

// RunLoop steps over configuration records in the data stream and never hands them to the writers.
bool IsConfigurationId(std::uint8_t id)
{
    return id == RecordId::UserConfig || id == RecordId::HeadConfig || id == RecordId::HardwareConfig;
}

// Seconds counted from a fixed day. Only differences of two results are used, so the day it counts
// from does not matter.
std::int64_t SecondsOf(const RecordTime& t)
{
    // Days from the civil date (proleptic Gregorian).
    const int y = t.year - (t.month <= 2 ? 1 : 0);
    // Floor division by 400 for negative years, so years below 0 fall into the right 400-year era.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    // Months count from March, so February's leap day ends the year. For 2000-01-01, y is 1999, mp
    // is 10 and doy is (153*10+2)/5 = 306.
    const int mp = (t.month + 9) % 12;
    const int doy = (153 * mp + 2) / 5 + t.day - 1;
    // Days in the era: 365 per year plus one for every fourth year, less one for every hundredth;
    // the era itself covers the 400-year rule.
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t days = static_cast<std::int64_t>(era) * 146097 + doe;
    return days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

} // namespace

// Must run before each conversion. It loads the file's configuration into the set-up fields and
// clears every field carried between records, so one engine can convert several files in turn.
void CConversionEngine::Reset(CZorvFile& file, const std::string& base, const ConversionOptions& options)
{
    m_file = &file;
    m_options = &options;
    m_base = base;
    m_flags = options.flags;
    m_beams = file.Beams();
    m_scaleDigits = file.VelocityScaleDigits();
    const CZorvConf& conf = file.Conf();
    // IMU settings and salinity are read only with a user configuration; without one the IMU is
    // off and salinity is 0.
    m_imuEnabled = file.HasUser() && conf.IsImuEnabled();
    // East-north-up output needs the IMU, the velocity output and one IMU data type.
    m_enuActive = m_imuEnabled && (m_flags & OutputFlag::Velocity) &&
                  ImuDataType(conf) == kImuDataTypeC3;
    m_newImuModel = file.HasHardware() && conf.GetImuSensorModel() == 1;
    m_imuInterval = ImuInterval(conf.GetSamplePeriod());
    m_salinity = file.HasUser() ? conf.GetSalinity() : 0.0;
    m_beamCoordinates = file.HasUser() && conf.GetCoordinateSystem() == kFrameBeam;
    // The beam-to-XYZ transform is set up only when ENU output is made from beam coordinates.
    // Without a head configuration a diagonal matrix is used.
    if (m_enuActive && m_beamCoordinates) {
        const auto matrix = file.HasHead() ? conf.GetTransformationMatrix()
                                           : std::array<std::int16_t, 9>{4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
        m_beamToXyz.Init(kFrameBeam, kFrameXYZ, std::span<const std::int16_t, 9>(matrix), false);
    }
    m_imu = CImuOrientation();

    m_burstCounter = 0;
    m_ensemble = m_imuEnsemble = m_prevBurstLastEnsemble = 0;
    m_seenHeader = false;
    m_noise = {45, 45, 45};
    m_soundSpeed = 1500.0;
    m_temperature = 0.0;
    m_lastStamp.reset();
    m_burstFileNumber = 1;
    m_hasDetection = false;
    m_detectBeam = {};
    m_detectAverage = 0.0;
    m_headerLinePending = m_startSet = false;
    m_startValues = m_endValues = {};
    m_velocityPending = false;
    m_pendingLine.Clear();
    m_hasGoodVelocity = m_hasGoodSystem = false;
    m_inGarbage = m_lastWasChecksumError = m_ended = false;
    m_lastPercent = -1;
    m_nextProgressAt = 0;
    m_velocityWritten = false;
    // All five velocity-side outputs are reset here; Convert closes them at its end.
    for (COutputFile* out : {&m_velocityOut, &m_enuOut, &m_headerLineOut, &m_sensorOut, &m_probeOut})
        out->Reset();
    m_result = ConversionResult();
    m_sink.reset();
    m_qc.Clear();
    m_anchorTime = kUnknownTime;
    m_anchorEnsemble = m_wideEnsemble = 0;
    const std::uint16_t period = conf.GetSamplePeriod();
    // Sample period in seconds: 1024 units give 1024/512 = 2 s. It is 0 without a user
    // configuration or with a zero period, which later means no sampling rate.
    m_samplePeriodSeconds = file.HasUser() && period != 0 ? period / kSamplePeriodUnitsPerSecond : 0.0;
    m_probeProfile = 0;
    m_sinkVelocitySeen = false;

    // Where the "To" time is reached, by linear interpolation of the file's
    // first and last time stamps.
    m_progressEnd = file.Size();
    const auto& start = file.StartTime();
    const auto& stop = file.StopTime();
    if (options.to && options.to->IsValid() && start && stop && start->IsValid() && stop->IsValid()) {
        const double span = static_cast<double>(SecondsOf(*stop) - SecondsOf(*start));
        const double part = static_cast<double>(SecondsOf(*options.to) - SecondsOf(*start));
        // Only a "To" time strictly inside the file's span moves the end. Example: size 1,000,000,
        // data offset 1,000, span 3,600 s and "To" 900 s after the start put the end at 1,000 +
        // 999,000 * 0.25 = 250,750, so reaching that byte reports 100%.
        if (span > 0 && part >= 0 && part < span) {
            const double data = static_cast<double>(file.Size() - file.DataOffset());
            m_progressEnd = file.DataOffset() + static_cast<std::uint64_t>(data * part / span);
        }
    }
    // Keeps ReportProgress from dividing by zero for an empty file.
    if (m_progressEnd == 0) m_progressEnd = 1;
}

bool CConversionEngine::Fail(const std::string& text)
{
    // The first failure wins, so a later close error never replaces an earlier text. Returning
    // false lets callers write return Fail(...).
    if (m_result.message.empty()) m_result.message = text;
    return false;
}

bool CConversionEngine::MayCreate(const std::string& path)
{
    // Cancelled before this output existed: an earlier run's file stays whole.
    if (m_options->cancel != nullptr && m_options->cancel->load(std::memory_order_relaxed))
        return Fail(m_file->Path() + ConversionText::Cancelled);
    // An output path naming the input file itself is refused before anything is opened.
    if (IsSameFile(path, m_file->Path())) return Fail(path + ConversionText::OutputIsInput);
    return true;
}

bool CConversionEngine::OpenOutput(COutputFile& out, const std::string& path)
{
    // Within a run, the first record that needs an output creates it; later calls return at once.
    if (out.IsOpen()) return true;
    if (!MayCreate(path)) return false;
    if (!out.Open(path, m_options->inMemory)) return Fail(path + ConversionText::UnableToOpen);
    return true;
}

void CConversionEngine::ReportProgress(std::uint64_t position, bool final)
{
    // Calls are throttled to one per MiB of position unless final.
    if (!m_options->progress || (position < m_nextProgressAt && !final)) return;
    m_nextProgressAt = position + kProgressStepBytes;
    // Clamped at 100 because reading goes past m_progressEnd when it was set from the "To" time.
    // Only a rise in percent is passed on, and the starting value -1 lets 0% through once.
    const int percent = static_cast<int>(std::min<std::uint64_t>(100, position * 100 / m_progressEnd));
    if (percent > m_lastPercent) {
        m_lastPercent = percent;
        m_options->progress(percent);
    }
}

int CConversionEngine::TestSpan(const RecordTime& t)
{
    // Records without a valid time are written but not counted in the first and last times.
    if (!t.IsValid()) return 0;
    if (m_options->from && t.Key() < m_options->from->Key()) return -1;
    // Past the "To" time the run ends: m_ended stops RunLoop after the current record.
    if (m_options->to && t.Key() > m_options->to->Key()) {
        m_ended = true;
        return 1;
    }
    // Only times inside the span become the result's first and last times.
    if (!m_result.counters.firstTime) m_result.counters.firstTime = t;
    m_result.counters.lastTime = t;
    return 0;
}

ConversionResult CConversionEngine::Convert(CZorvFile& file, const std::string& base,
                                            const ConversionOptions& options)
{
    // Reset comes first: every later step reads the options and flags it stores.
    Reset(file, base, options);
    bool ok = true;
    // Unlike the velocity outputs, the state log and header file are opened up front, each checked
    // by MayCreate first.
    if (m_flags & OutputFlag::StateLog) {
        const std::string path = base + OutputEnding::StateLog;
        ok = MayCreate(path);
        if (ok && !m_log.Open(path, options.inMemory)) ok = Fail(path + ConversionText::UnableToOpen);
    }
    COutputFile header;
    if (ok && (m_flags & OutputFlag::Header)) {
        const std::string path = base + OutputEnding::Header;
        ok = MayCreate(path);
        if (ok && !header.Open(path, options.inMemory)) ok = Fail(path + ConversionText::UnableToOpen);
    }

    // Flags holding nothing but the header, state log and extended bits make a header-only run.
    // For example, Header|StateLog masks to 0, so no record is read and the first and last times
    // come from the file.
    constexpr std::uint32_t kHeaderOnlyIgnored = OutputFlag::Header | OutputFlag::StateLog | OutputFlag::Extended;
    m_result.headerOnly = (m_flags & ~kHeaderOnlyIgnored) == 0;
    // A sink is opened for CSV or NetCDF output, or when the caller passed its own row sink; plain
    // text needs none.
    if (ok && !m_result.headerOnly && (options.format != OutputFormat::Text || options.rows != nullptr))
        ok = OpenSink();
    if (ok && m_result.headerOnly) {
        m_result.counters.firstTime = file.StartTime();
        m_result.counters.lastTime = file.StopTime();
    } else if (ok) {
        ok = RunLoop();
        // The final report brings progress to 100% even when the loop stopped early.
        ReportProgress(file.Size(), true);
    }

    if (ok) {
        // The last burst's line ends with the last detection.
        UpdateBoundaryDistances(true);
        // Boundary end values are set first so the velocity-header line is finished with them;
        // then the last velocity line is written.
        FinishVelocityHeaderLine();
        ClosePendingVelocityLine();
        // When the scan ended on a failed checksum, one velocity checksum error is taken back, if
        // any was counted.
        if (m_lastWasChecksumError && m_result.counters.velocityChecksumErrors > 0)
            --m_result.counters.velocityChecksumErrors;
        // The QC file is written only with QC options and at least one collected sample.
        if (m_options->qc && m_qc.Size() > 0) ok = WriteQcFile();
        // The header file is written last, so it sees the final counters and which outputs were
        // created.
        if (header.IsOpen()) {
            HeaderFileInput in;
            in.file = &file;
            in.counters = m_result.counters;
            in.headerOnly = m_result.headerOnly;
            in.enuActive = m_enuActive;
            in.baseName = Utf8FromPath(PathFromUtf8(base).filename());
            in.velocityHeaderWritten = m_headerLineOut.WasCreated();
            in.velocityWritten = m_velocityOut.WasCreated() || m_velocityWritten;
            in.sensorWritten = m_sensorOut.WasCreated();
            in.probeWritten = m_probeOut.WasCreated();
            WriteHeaderFile(header.Text(), in);
        }
    }
    // Outputs are closed even after a failure. A close error becomes the result's text only when
    // nothing failed before.
    if (m_sink) {
        if (!m_sink->Close() && ok) ok = Fail(m_sink->Error());
        m_sink.reset();
    }
    bool good = true;
    // The state log's end-of-run warning goes into the result in every case.
    m_result.warning = m_log.Finish(good);
    if (!good && ok) ok = Fail(base + OutputEnding::StateLog + ConversionText::UnableToWrite);
    for (COutputFile* out : {&header, &m_velocityOut, &m_enuOut, &m_headerLineOut, &m_sensorOut, &m_probeOut}) {
        if (!out->Close() && ok) ok = Fail(out->Path() + ConversionText::UnableToWrite);
    }
    m_result.ok = ok;
    return m_result;
}

bool CConversionEngine::RunLoop()
{
    CInputReader& in = m_file->Reader();
    // Scanning starts after the configuration, at the file's data offset.
    in.Seek(m_file->DataOffset());
    const bool verify = m_file->ChecksumControl();
    // Probe check records are verified only from firmware 1.06 on; with checksum control off, no
    // record is checked.
    const bool verifyProbe = verify && m_file->HasHardware() &&
                             m_file->Conf().GetFirmwareVersion() >= kProbeChecksumFirmware;
    // Velocity records have no length field: 3 beams give 4*3+12 = 24 bytes, the size of the kept
    // good velocity record.
    const std::size_t velocityLength = 4u * static_cast<unsigned>(m_beams) + 12u;

    // A run of bytes that are not records is one gap when it follows a good
    // record (or the header); a sync byte with an impossible id or length is
    // one gap of its own.
    auto garbageByte = [&]() {
        // Each non-sync byte moves the scan on by one; only the first byte of a run counts a gap.
        in.Advance(1);
        if (!m_inGarbage) {
            ++m_result.counters.dataGaps;
            m_inGarbage = true;
        }
    };
    // Counts a gap even inside a run of garbage bytes.
    auto impossibleRecord = [&]() {
        in.Advance(1);
        ++m_result.counters.dataGaps;
        m_inGarbage = true;
    };

    bool pendingGap = false;
    bool cutInertial = false; // an inertial record that the file may end inside
    const std::atomic<bool>* cancel = m_options->cancel;
    std::uint64_t nextCancelCheck = 0;
    while (!m_ended) {
        ReportProgress(in.Position());
        // Cancellation is polled every 64 KiB of position, not on every record.
        if (cancel != nullptr && in.Position() >= nextCancelCheck) {
            if (cancel->load(std::memory_order_relaxed)) return Fail(m_file->Path() + ConversionText::Cancelled);
            nextCancelCheck = in.Position() + kProgressStepBytes / 16;
        }
        // Fewer than 4 bytes left cannot hold a record header, so the scan ends.
        if (in.Ensure(4) < 4) break;
        ByteSpan w = in.Window();
        if (w[0] != kSyncByte) {
            garbageByte();
            continue;
        }
        const std::uint8_t id = w[1];
        std::size_t length = 0;
        if (id == RecordId::VelocityData) length = velocityLength;
        else if (IsKnownRecordId(id)) length = ContextFreeRecordLength(w.first(4));
        if (length <= 6 || length > kMaxRecordLength) {
            impossibleRecord();
            continue;
        }
        // The checksum may lie past the record's stated length, so enough bytes to cover both are
        // needed.
        const std::size_t checksumAt = ChecksumOffset(id, length);
        const std::size_t need = std::max(length, checksumAt + 2);
        if (in.Ensure(need) < need && verify) {
            // More than the file has left: in the file's last stretch a false
            // sync byte can promise that, so look further on. Its gap counts
            // only once a good record follows: a file cut inside its last
            // record has none.
            if (!m_inGarbage) pendingGap = true;
            if (id == RecordId::Inertial) cutInertial = true;
            in.Advance(1);
            m_inGarbage = true;
            continue;
        }
        // Without checksum control, a record longer than the rest of the file ends the scan.
        if (in.Ensure(need) < need) {
            // The file ends inside this record: an unfinished inertial
            // record takes its velocity line with it.
            if (id == RecordId::Inertial) {
                m_velocityPending = false;
                m_pendingLine.Clear();
            }
            break;
        }
        w = in.Window();
        const ByteSpan rec = w.first(need);
        // With checksum control off, and for probe checks from older firmware, records count as
        // good unchecked.
        const bool checked = verify && (id != RecordId::ProbeCheck || verifyProbe);
        // The checksum covers the record's first length/2 - 1 words (11 words of a 24-byte
        // velocity record) and is compared with the 16-bit word at checksumAt.
        const bool good = !checked || CalcChecksum(rec, length / 2 - 1) == GetU16(rec, checksumAt);
        // A good configuration record is stepped over whole; a bad one counts as one garbage byte,
        // part of a run.
        if (IsConfigurationId(id)) {
            if (good) in.Advance(length);
            else garbageByte();
            continue;
        }
        if (!good) {
            // Not a good record: the scan goes on inside it, and its next
            // byte is garbage like any other.
            in.Advance(1);
            m_lastWasChecksumError = true;
            // A failed velocity record is replaced by the last good one, with its counter byte
            // advanced by one and checksum flag 1, so the series keeps one line per sample.
            if (id == RecordId::VelocityData) {
                ++m_result.counters.velocityChecksumErrors;
                if (m_hasGoodVelocity) {
                    ++m_goodVelocity[kVelocityCounterOffset];
                    if (!HandleRecord(ByteSpan(m_goodVelocity.data(), velocityLength), 1)) return false;
                }
            } else if (id == RecordId::SystemData) {
                ++m_result.counters.sensorChecksumErrors;
                // A failed system record is replaced by the last good one, with its clock one
                // second later.
                if (m_hasGoodSystem) {
                    EncodeRecordClock(m_goodSystem, DecodeRecordClock(m_goodSystem).NextSecond());
                    if (!HandleRecord(m_goodSystem, 1)) return false;
                }
            } else {
                ++m_result.counters.velocityChecksumErrors;
            }
            continue;
        }
        // A gap held back near the file's end counts only now that a good record follows.
        if (pendingGap) {
            ++m_result.counters.dataGaps;
            pendingGap = false;
        }
        cutInertial = false;
        m_inGarbage = false;
        m_lastWasChecksumError = false;
        if (id == RecordId::VelocityData) {
            std::copy(rec.begin(), rec.end(), m_goodVelocity.begin());
            m_hasGoodVelocity = true;
        } else if (id == RecordId::SystemData && length == m_goodSystem.size()) {
            std::copy(rec.begin(), rec.end(), m_goodSystem.begin());
            m_hasGoodSystem = true;
        }
        // The record stays valid in the window until the next Ensure.
        const bool handled = HandleRecord(rec, 0);
        in.Advance(need);
        if (!handled) return false;
    }
    // No good record came after an inertial record too long for the file's
    // end: it was cut, and takes its velocity line with it.
    if (cutInertial) {
        // The dropped line's QC sample goes too, so the QC samples match the written lines.
        if (m_velocityPending && m_options->qc) m_qc.DropLast();
        m_velocityPending = false;
        m_pendingLine.Clear();
    }
    return true;
}

bool CConversionEngine::HandleRecord(ByteSpan rec, int checksumFlag)
{
    // Every handed record is logged, replacements included.
    m_log.LogRecord(rec, m_options->from);
    const bool velocity = (m_flags & OutputFlag::Velocity) != 0;
    // System data and inertial records are always handled; velocity-header, velocity and
    // probe-check records only with the velocity flag; other ids are ignored.
    switch (rec[1]) {
    case RecordId::SystemData: return OnSystemData(rec, checksumFlag);
    case RecordId::VelocityHeader: return velocity ? OnVelocityHeader(rec) : true;
    case RecordId::VelocityData: return velocity ? OnVelocity(rec, checksumFlag) : true;
    case RecordId::Inertial: return OnInertial(rec);
    case RecordId::ProbeCheck: return velocity ? OnProbeCheck(rec) : true;
    default: return true;
    }
}

bool CConversionEngine::WriteQcFile()
{
    CQcCollector::Setup setup;
    setup.settings = *m_options->qc;
    // A velocity limit of 0 or less takes the plan's nominal velocity range when a user
    // configuration exists.
    if (setup.settings.thresholds.velocityLimit <= 0.0 && m_file->HasUser())
        setup.settings.thresholds.velocityLimit = m_file->Conf().GetNominalVelocityRange();
    setup.components = m_beams;
    setup.beamCoordinates = m_beamCoordinates;
    // For example, a 0.5 s sample period gives 2 Hz; the rate is 0 when the period is unknown.
    setup.samplingRateHz = m_samplePeriodSeconds > 0 ? 1.0 / m_samplePeriodSeconds : 0.0;
    // CSV output gets the CSV QC file; text and NetCDF output both get the text one.
    const bool csv = m_options->format == OutputFormat::Csv;
    std::string error;
    if (!m_qc.Write(m_base + (csv ? kQcCsvEnding : kQcTextEnding), csv ? OutputFormat::Csv : OutputFormat::Text,
                    setup, error))
        return Fail(error);
    // Without a sink, the QC file alone carries the flags.
    if (!m_sink) return true;
    // The same flags beside the rows of the sink's own file (NetCDF keeps them as variables).
    QualityColumns q;
    q.components = m_beams;
    // Flags and cleaned values for all three components are passed, whatever m_beams is.
    for (int k = 0; k < 3; ++k) {
        q.flags[static_cast<std::size_t>(k)] = m_qc.Flags(k);
        q.cleaned[static_cast<std::size_t>(k)] = m_qc.Cleaned(k);
    }
    return Sink(m_sink->Quality(q));
}

std::string CConversionEngine::VelocityPath(const char* ending) const
{
    // Without burst files every burst writes to one path; with them, m_burstFileNumber goes
    // between the base and the ending.
    if (!m_options->burstFiles) return m_base + ending;
    CTextBuffer b;
    b.Append(m_base);
    b.AppendIntPrecision(m_burstFileNumber, 3, 3);
    b.Append(ending);
    return b.Str();
}

} // namespace kestra
