/*
 * Collects each written velocity row into parallel per-component columns, then at Write runs the
 * quality pipeline over them and writes one line of flags and cleaned velocities per row.
 * CleanSamples completes the run's settings before the pipeline runs, and the flags and cleaned
 * values stay in the collector afterwards for Flags and Cleaned.
 */
#include "conversion/QcFlagFile.h"

#include "conversion/OutputFile.h"

#include <algorithm>
#include <cmath>

namespace kestra {

void CleanSamples(QcInput in, std::span<const int> burst, const QcRunSetup& s, const QcOutputs& out)
{
    in.components = std::clamp(s.components, 1, 3);
    in.beamCoordinates = s.beamCoordinates;
    QcSettings settings = s.settings;
    settings.despike.samplingRateHz = s.samplingRateHz;
    // A window left at 0 is derived from the sampling rate: at 16 Hz, 300 s gives 4800 samples.
    if (settings.despike.window == 0 && s.samplingRateHz > 0)
        settings.despike.window = static_cast<std::size_t>(kDespikeWindowSeconds * s.samplingRateHz);
    CDespikeWorkspace workspace;
    RunQualityPipeline(in, burst, settings, out, workspace);
}

void CQcCollector::Clear()
{
    m_burst.clear();
    m_ensemble.clear();
    m_checksumFailed.clear();
    for (int k = 0; k < 3; ++k) {
        m_velocity[k].clear();
        m_snr[k].clear();
        m_correlation[k].clear();
        m_cleaned[k].clear();
        m_flags[k].clear();
    }
}

void CQcCollector::Add(const VelocityRow& r)
{
    m_burst.push_back(r.burst);
    m_ensemble.push_back(r.ensemble);
    m_checksumFailed.push_back(r.replaced ? 1 : 0);
    for (int k = 0; k < 3; ++k) {
        m_velocity[k].push_back(r.velocity[k]);
        m_snr[k].push_back(r.snr[k]);
        // Clamped to 0..255 so the value fits the byte column without wrapping.
        m_correlation[k].push_back(static_cast<std::uint8_t>(std::clamp(r.correlation[k], 0, 255)));
    }
}

void CQcCollector::DropLast()
{
    // Every column grows and shrinks together, so one size check covers them all; m_flags and
    // m_cleaned are only sized in Write.
    if (m_burst.empty()) return;
    m_burst.pop_back();
    m_ensemble.pop_back();
    m_checksumFailed.pop_back();
    for (int k = 0; k < 3; ++k) {
        m_velocity[k].pop_back();
        m_snr[k].pop_back();
        m_correlation[k].pop_back();
    }
}

bool CQcCollector::Write(const std::string& path, OutputFormat format, const Setup& s, std::string& error)
{
    const std::size_t n = Size();
    const int nc = std::clamp(s.components, 1, 3);
    QcInput in;
    QcOutputs out;
    in.components = nc;
    in.beamCoordinates = s.beamCoordinates;
    in.checksumFailed = m_checksumFailed;
    for (int k = 0; k < 3; ++k) {
        // Sized to n before out refers to them, so the pipeline's results land in these columns,
        // which the file loop below reads.
        m_flags[k].assign(n, 0);
        m_cleaned[k].assign(n, 0.0);
        in.velocity[k] = m_velocity[k];
        in.snr[k] = m_snr[k];
        in.correlation[k] = m_correlation[k];
        out.flags[k] = m_flags[k];
        out.cleaned[k] = m_cleaned[k];
    }
    CleanSamples(in, m_burst, s, out);

    COutputFile file;
    if (!file.Open(path)) {
        error = path + ConversionText::UnableToOpen;
        return false;
    }
    const bool csv = format == OutputFormat::Csv;
    CTextBuffer& b = file.Text();
    // With three components the header row reads
    // burst,ensemble,qc_flags_1,qc_flags_2,qc_flags_3,velocity_1 (m/s),velocity_2 (m/s),velocity_3
    // (m/s).
    if (csv) {
        b.Append("burst,ensemble");
        for (int k = 1; k <= nc; ++k) {
            b.Append(",qc_flags_");
            b.AppendInt(k, 0);
        }
        for (int k = 1; k <= nc; ++k) {
            b.Append(",velocity_");
            b.AppendInt(k, 0);
            b.Append(" (m/s)");
        }
        b.AppendNewline();
    }
    const char sep = csv ? ',' : ' ';
    // CSV passes 0 as the field width, while text passes fixed widths so its columns line up.
    const int wide = csv ? 0 : 8;
    for (std::size_t i = 0; i < n; ++i) {
        b.AppendInt(m_burst[i], csv ? 0 : 5);
        b.Append(sep);
        b.AppendUnsigned(m_ensemble[i], csv ? 0 : 5);
        for (int k = 0; k < nc; ++k) {
            b.Append(sep);
            b.AppendInt(m_flags[k][i], csv ? 0 : 3);
        }
        for (int k = 0; k < nc; ++k) {
            b.Append(sep);
            b.AppendFixed(m_cleaned[k][i], wide, kQcVelocityDecimals);
        }
        b.AppendNewline();
        file.Commit();
    }
    // Close flushes what Commit left in the buffer, so a failed final write still shows up here.
    if (!file.Close()) {
        error = path + ConversionText::UnableToWrite;
        return false;
    }
    return true;
}

} // namespace kestra
