#pragma once
// The quality-control output of a conversion: the velocity samples are kept
// as they are written, then cleaned at the end of the run, and their flag
// words and cleaned velocities go to a file of their own beside the data, one
// line per velocity line, so the instrument's own files stay as they are.
//
// Text ("_QC.dat", no header line, fields separated by spaces):
//   burst  ensemble  flags1 flags2 flags3  velocity1 velocity2 velocity3
// CSV ("_qc.csv"): the same with a header row.
// Flags are the sum of the bits of QcFlags.h: 1 low correlation, 2 low SNR,
// 4 velocity out of range, 8 checksum failed, 16 phase-space spike,
// 32 acceleration spike, 64 value replaced. Velocities are in m/s, cleaned
// as asked (the measured value when not replaced).

#include "analysis/QcPipeline.h"
#include "conversion/ConversionTypes.h"
#include "conversion/RecordSink.h"

#include <string>
#include <vector>

namespace kestra {

inline constexpr const char* kQcTextEnding = "_QC.dat";
inline constexpr const char* kQcCsvEnding = "_qc.csv";
// As the velocity columns of the text files.
inline constexpr int kQcVelocityDecimals = 4;

// Despiking goes burst by burst, and within a long burst (or a continuous
// record) window by window, each about this long.
inline constexpr double kDespikeWindowSeconds = 300.0;

struct QcRunSetup {
    QcSettings settings;
    int components = 3;
    bool beamCoordinates = false;
    double samplingRateHz = 0.0;
};

// The cleaning as a conversion runs it: despiking window by window (about
// kDespikeWindowSeconds each) within each burst. `in` holds the measurements;
// its components and coordinate system are taken from `setup`.
void CleanSamples(QcInput in, std::span<const int> burst, const QcRunSetup& setup, const QcOutputs& out);

class CQcCollector {
public:
    void Clear();
    void Add(const VelocityRow& row);
    // The last sample added was not written after all.
    void DropLast();
    std::size_t Size() const { return m_burst.size(); }

    using Setup = QcRunSetup;
    // Cleans the samples and writes path in the format's layout. False, with
    // error set, when the file cannot be written.
    bool Write(const std::string& path, OutputFormat format, const Setup& setup, std::string& error);

    // After Write: the flag words and cleaned velocities of component k.
    const std::vector<QcFlagWord>& Flags(int k) const { return m_flags[static_cast<std::size_t>(k)]; }
    const std::vector<double>& Cleaned(int k) const { return m_cleaned[static_cast<std::size_t>(k)]; }
    const std::vector<int>& Bursts() const { return m_burst; }

private:
    std::vector<int> m_burst;
    std::vector<unsigned> m_ensemble;
    std::array<std::vector<double>, 3> m_velocity, m_snr, m_cleaned;
    std::array<std::vector<std::uint8_t>, 3> m_correlation;
    std::array<std::vector<QcFlagWord>, 3> m_flags;
    std::vector<std::uint8_t> m_checksumFailed;
};

} // namespace kestra
