#pragma once
// The conversion engine: one pass over a binary data file, each record handed
// to the text output it feeds. Outputs are created when first needed.

#include "conversion/ConversionTypes.h"
#include "conversion/OutputFile.h"
#include "conversion/QcFlagFile.h"
#include "conversion/RecordSink.h"
#include "conversion/StateLog.h"
#include "conversion/ZorvFile.h"
#include "formats/CoordTrans.h"
#include "formats/ImuOrientation.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace kestra {

class CConversionEngine {
public:
    // Converts `file` (opened by CZorvFile) to the outputs named by `base`
    // plus their endings. The result carries the counters, the failure text
    // and the state log's warning.
    ConversionResult Convert(CZorvFile& file, const std::string& base, const ConversionOptions& options);

    // The velocity samples of the last run with quality control, cleaned.
    const CQcCollector& QcSamples() const { return m_qc; }
    double SamplingRateHz() const { return m_samplePeriodSeconds > 0 ? 1.0 / m_samplePeriodSeconds : 0.0; }

    // Largest record the engine reads; longer length fields are not records.
    static constexpr std::size_t kMaxRecordLength = 51200;

private:
    // Record loop and dispatch.
    void Reset(CZorvFile& file, const std::string& base, const ConversionOptions& options);
    bool RunLoop();
    bool HandleRecord(ByteSpan rec, int checksumFlag);
    // Time span test: 0 write, -1 skip, +1 end of the conversion.
    int TestSpan(const RecordTime& t);
    // False (with the message) when the run was cancelled or `path` is the input.
    bool MayCreate(const std::string& path);
    bool OpenOutput(COutputFile& out, const std::string& path);
    bool Fail(const std::string& text);
    void ReportProgress(std::uint64_t position, bool final = false);

    // Writers.
    bool OnSystemData(ByteSpan rec, int checksumFlag);
    bool OnVelocityHeader(ByteSpan rec);
    bool OnVelocity(ByteSpan rec, int checksumFlag);
    bool OnInertial(ByteSpan rec);
    bool OnProbeCheck(ByteSpan rec);
    // A velocity triple (beam or XYZ) turned to east, north, up by the IMU's
    // last orientation.
    std::array<double, 3> EastNorthUp(std::array<double, 3> v);
    void AppendVelocityColumns(CTextBuffer& b, ByteSpan rec, const double* enuVelocity, int checksumFlag);
    void AppendAnalog(CTextBuffer& b, int input, unsigned raw);
    void AppendInertialColumns(CTextBuffer& b, ByteSpan rec);
    void FinishVelocityHeaderLine();
    // The first update after a line was started gives its start values,
    // later ones (and the one at the end of the run) its end values.
    void UpdateBoundaryDistances(bool asEnd = false);
    void ClosePendingVelocityLine();
    bool CloseVelocityFiles();
    std::string VelocityPath(const char* ending) const;

    // The CSV and NetCDF outputs.
    bool OpenSink();
    bool Sink(bool written);
    double VelocityTime() const;
    bool SinkVelocity(ByteSpan rec, int checksumFlag);
    void FillVelocityRow(ByteSpan rec, int checksumFlag, VelocityRow& row) const;
    bool WriteQcFile();
    bool SinkInertial(ByteSpan rec);
    double AnalogValue(int input, unsigned raw) const;

    // Set-up of the run.
    CZorvFile* m_file = nullptr;
    const ConversionOptions* m_options = nullptr;
    std::string m_base;
    std::uint32_t m_flags = 0;
    int m_beams = 3;
    int m_scaleDigits = 3;
    bool m_imuEnabled = false;
    bool m_enuActive = false;
    bool m_newImuModel = false;
    double m_imuInterval = 1.0;
    double m_salinity = 0.0;
    bool m_beamCoordinates = false;
    CCoordTrans m_beamToXyz;
    CImuOrientation m_imu;

    // State carried between records.
    int m_burstCounter = 0;
    unsigned m_ensemble = 0;     // 16-bit extension of the velocity counter
    unsigned m_imuEnsemble = 0;  // the same for the inertial counter
    unsigned m_prevBurstLastEnsemble = 0;
    bool m_seenHeader = false;
    std::array<int, 3> m_noise{45, 45, 45};
    double m_soundSpeed = 1500.0;
    double m_temperature = 0.0;
    std::optional<RecordTime> m_lastStamp; // last header or system data time
    int m_burstFileNumber = 1;

    // Boundary detection and the velocity-header line in progress.
    bool m_hasDetection = false;
    std::array<double, 3> m_detectBeam{};
    double m_detectAverage = 0.0;
    bool m_headerLinePending = false;
    bool m_startSet = false;
    std::array<double, 5> m_startValues{}, m_endValues{};

    // The velocity line waiting for its inertial columns.
    bool m_velocityPending = false;
    CTextBuffer m_pendingLine{256};
    std::array<std::uint8_t, 24> m_lastVelocity{};
    int m_lastVelocityFlag = 0;

    // Replacements for records that fail their checksum.
    std::array<std::uint8_t, 24> m_goodVelocity{};
    bool m_hasGoodVelocity = false;
    std::array<std::uint8_t, 28> m_goodSystem{};
    bool m_hasGoodSystem = false;

    // Scanning.
    bool m_inGarbage = false;
    bool m_lastWasChecksumError = false;
    bool m_ended = false;
    int m_lastPercent = -1;
    std::uint64_t m_progressEnd = 0;
    std::uint64_t m_nextProgressAt = 0;

    // Row outputs and the time of each velocity sample: the time of the
    // burst's header (or of a system data record before any header) plus the
    // samples counted since, over the sampling rate.
    std::unique_ptr<IRecordSink> m_sink;
    double m_anchorTime = kUnknownTime;
    std::uint64_t m_anchorEnsemble = 0;
    std::uint64_t m_wideEnsemble = 0;
    double m_samplePeriodSeconds = 0;
    int m_probeProfile = 0;
    bool m_sinkVelocitySeen = false;
    VelocityRow m_lastRow;

    // Velocity samples kept for the quality-control output (empty without it).
    CQcCollector m_qc;

    COutputFile m_velocityOut, m_enuOut, m_headerLineOut, m_sensorOut, m_probeOut;
    bool m_velocityWritten = false;
    CStateLog m_log;
    ConversionResult m_result;
};

} // namespace kestra
