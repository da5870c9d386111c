/*
 * Produces per-window turbulence statistics and spectra for one recording. WriteFileStatistics
 * first runs a velocity-only conversion into a temporary folder, so that the conversion engine's
 * collector holds the cleaned and flagged samples. ComputeWindows then cuts those samples into
 * windows of windowSeconds times the sampling rate, and never lets a window cross a burst
 * boundary. For each window it takes the statistics, Welch spectra of the three components and of
 * the streamwise projection, and a dissipation fit to that projection. The windows are written as
 * two CSV tables or one NetCDF file, and the scratch folder is deleted when the call returns.
 */
#include "conversion/StatsFile.h"

#include "analysis/Spectrum.h"
#include "analysis/TurbulenceStats.h"
#include "conversion/ConversionEngine.h"
#include "conversion/OutputFile.h"
#include "files/Utf8Path.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string_view>

namespace kestra {

namespace {

// The velocities are collected by a conversion into a folder of its own,
// removed afterwards.
class CScratchFolder {
public:
    CScratchFolder()
    {
        // Two folders made in the same clock tick still get distinct names from the counter; it is
        // atomic so concurrent conversions each draw their own number.
        static std::atomic<unsigned> counter{0};
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        m_path = std::filesystem::temp_directory_path() /
                 ("kestra-stats-" + std::to_string(stamp) + "-" + std::to_string(counter++));
        std::error_code ec;
        // create_directory is false when the folder already existed or could not be made; m_ok
        // then stays false, so the destructor never deletes a folder this object did not create.
        m_ok = std::filesystem::create_directory(m_path, ec);
    }
    ~CScratchFolder()
    {
        std::error_code ec;
        if (m_ok) std::filesystem::remove_all(m_path, ec);
    }
    bool Ok() const { return m_ok; }
    // The conversion writes its outputs under this base, so they land inside the folder and go
    // with it.
    std::string Base() const { return Utf8FromPath(m_path / "data"); }

private:
    std::filesystem::path m_path;
    bool m_ok = false;
};

// Each field brings its own leading comma; a NaN or infinite value leaves the field empty, so a
// window without a fitted slope yields ",,".
void Number(CTextBuffer& b, double v, int precision)
{
    b.Append(',');
    if (std::isfinite(v)) b.AppendFixed(v, 0, precision);
}

// Densities span decades: six significant digits with an exponent, in the
// C locale's form whatever the process locale.
void Scientific(CTextBuffer& b, double v)
{
    char text[32];
    // Precision 6 counts the digits after the point, e.g. 0.00123 becomes 1.230000e-03; 32
    // characters hold any double written this way.
    const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific, 6);
    b.Append(',');
    b.Append(std::string_view(text, static_cast<std::size_t>(r.ptr - text)));
}

} // namespace

namespace {

// The windows of the cleaned samples: never across two bursts.
std::vector<StatsWindow> ComputeWindows(const CQcCollector& samples, double fs, std::size_t window)
{
    std::vector<StatsWindow> windows;
    CWelchWorkspace welch;
    std::vector<double> streamwise;
    std::vector<double> along;
    const std::size_t n = samples.Size();
    const std::vector<int>& bursts = samples.Bursts();
    std::size_t begin = 0;
    // Each window starts where the last one ended and holds at most `window` samples, but is cut
    // at the first sample of a new burst. With window 4 and bursts 1,1,1,2,2,2,2,2 the windows are
    // samples 0–2, 3–6 and 7.
    while (begin < n) {
        std::size_t end = std::min(n, begin + window);
        for (std::size_t i = begin + 1; i < end; ++i)
            if (bursts[i] != bursts[begin]) {
                end = i;
                break;
            }
        const std::size_t len = end - begin;
        std::array<std::span<const double>, 3> v;
        std::array<std::span<const QcFlagWord>, 3> f;
        for (int k = 0; k < 3; ++k) {
            v[k] = std::span<const double>(samples.Cleaned(k)).subspan(begin, len);
            f[k] = std::span<const QcFlagWord>(samples.Flags(k)).subspan(begin, len);
        }
        StatsWindow& w = windows.emplace_back();
        // Stored counting from 1, as the header's firstSample comment states.
        w.firstSample = begin + 1;
        w.burst = bursts[begin];
        w.stats = ComputeWindowStats(v, f);
        // The slope stays NaN when the window is too short for a spectrum, and is then written as
        // an empty field.
        w.dissipation.slope = std::nan("");

        // Spectra of the cleaned (gap-filled) series; the streamwise one,
        // along the mean horizontal flow, for the dissipation.
        const std::size_t segment = WelchSegmentLength(len, kMaxSpectrumSegment);
        // A zero segment length means the window is too short; frequency and the spectra stay
        // empty, so no spectra rows are written for it.
        if (segment > 0) {
            const std::size_t bins = segment / 2 + 1;
            for (auto& p : w.psd) p.assign(bins, 0.0);
            along.assign(bins, 0.0);
            for (int k = 0; k < 3; ++k) WelchPsd(v[k], fs, segment, w.psd[static_cast<std::size_t>(k)], welch);
            // The horizontal mean speed; the streamwise series is each sample projected onto the
            // mean flow direction. With zero speed, `along` stays all zeros.
            const double speed = std::hypot(w.stats.mean[0], w.stats.mean[1]);
            if (speed > 0.0) {
                streamwise.resize(len);
                for (std::size_t i = 0; i < len; ++i)
                    streamwise[i] = (v[0][i] * w.stats.mean[0] + v[1][i] * w.stats.mean[1]) / speed;
                WelchPsd(streamwise, fs, segment, along, welch);
            }
            w.frequency.resize(bins);
            for (std::size_t k = 0; k < bins; ++k)
                w.frequency[k] = static_cast<double>(k) * fs / static_cast<double>(segment);
            DissipationFit fit;
            // The fit's upper frequency is capped at fs/4, half the Nyquist frequency.
            fit.toHz = std::min(fit.toHz, fs / 4.0);
            w.dissipation = EstimateDissipation(w.frequency, along, speed, fit);
        }
        begin = end;
    }
    return windows;
}

bool WriteStatsCsv(const std::string& base, const std::vector<StatsWindow>& windows, std::string& message)
{
    COutputFile stats, spectra;
    if (!stats.Open(base + kStatsEnding)) {
        message = base + kStatsEnding + ConversionText::UnableToOpen;
        return false;
    }
    if (!spectra.Open(base + kSpectraEnding)) {
        message = base + kSpectraEnding + ConversionText::UnableToOpen;
        return false;
    }
    stats.Text().Append("window,first_sample,burst,samples,good_fraction,mean_1 (m/s),mean_2 (m/s),mean_3 (m/s),"
                        "std_1 (m/s),std_2 (m/s),std_3 (m/s),tke (m2/s2),uu (m2/s2),vv (m2/s2),ww (m2/s2),"
                        "uv (m2/s2),uw (m2/s2),vw (m2/s2),spectrum_slope,dissipation (W/kg)");
    stats.Text().AppendNewline();
    spectra.Text().Append("window,frequency (Hz),psd_1 (m2/s2/Hz),psd_2 (m2/s2/Hz),psd_3 (m2/s2/Hz)");
    spectra.Text().AppendNewline();
    // Windows are numbered from 1, and this number links each spectra row to its stats row.
    int index = 0;
    for (const StatsWindow& w : windows) {
        ++index;
        for (std::size_t k = 0; k < w.frequency.size(); ++k) {
            CTextBuffer& b = spectra.Text();
            b.AppendInt(index, 0);
            Number(b, w.frequency[k], 5);
            for (int c = 0; c < 3; ++c) Scientific(b, w.psd[static_cast<std::size_t>(c)][k]);
            b.AppendNewline();
            spectra.Commit();
        }
        const WindowStats& s = w.stats;
        CTextBuffer& b = stats.Text();
        b.AppendInt(index, 0);
        b.Append(',');
        b.AppendUnsigned(w.firstSample, 0);
        b.Append(',');
        b.AppendInt(w.burst, 0);
        b.Append(',');
        b.AppendUnsigned(s.samples, 0);
        Number(b, s.goodFraction, 4);
        for (double m : s.mean) Number(b, m, 5);
        for (double m : s.stdDev) Number(b, m, 5);
        Number(b, s.tke, 8);
        for (double m : s.reynolds) Number(b, m, 8);
        Number(b, w.dissipation.slope, 3);
        b.Append(',');
        // With no dissipation estimate, the kNotDetermined text is written instead of a number.
        if (w.dissipation.epsilon) b.AppendFixed(*w.dissipation.epsilon, 0, 10);
        else b.Append(kNotDetermined);
        b.AppendNewline();
        stats.Commit();
    }
    // Success is decided by each file's Close; the message names the file whose close failed.
    if (!stats.Close()) {
        message = base + kStatsEnding + ConversionText::UnableToWrite;
        return false;
    }
    if (!spectra.Close()) {
        message = base + kSpectraEnding + ConversionText::UnableToWrite;
        return false;
    }
    return true;
}

} // namespace

bool WriteFileStatistics(CZorvFile& file, const std::string& base, const StatsOptions& options, std::string& message)
{
    CScratchFolder scratch;
    if (!scratch.Ok()) {
        message = ConversionText::UnableToWrite;
        return false;
    }
    ConversionOptions conversion;
    conversion.flags = OutputFlag::Velocity;
    conversion.qc = options.qc;
    // Gaps must be filled for the spectra, so a choice of no replacement becomes linear
    // replacement.
    if (conversion.qc->replacement == Replacement::None) conversion.qc->replacement = Replacement::Linear;
    CConversionEngine engine;
    const ConversionResult r = engine.Convert(file, scratch.Base(), conversion);
    if (!r.ok) {
        message = r.message;
        return false;
    }
    const CQcCollector& samples = engine.QcSamples();
    const double fs = engine.SamplingRateHz();
    const std::size_t n = samples.Size();
    // !(fs > 0) also rejects a NaN sampling rate.
    if (n == 0 || !(fs > 0.0)) {
        message = "\rNo velocity samples to take statistics of.";
        return false;
    }
    // The window length is round(seconds × fs) samples, at least 1. For example, 600 s at 16 Hz
    // gives 9600, and 0.01 s at 16 Hz rounds to 0 and becomes 1.
    const std::size_t window = std::max<std::size_t>(1, static_cast<std::size_t>(std::llround(options.windowSeconds * fs)));
    const std::vector<StatsWindow> windows = ComputeWindows(samples, fs, window);
    if (options.format == OutputFormat::NetCdf)
        return WriteStatsNetCdf(base + kStatsNetCdfEnding, windows, fs, file.Path(), message);
    return WriteStatsCsv(base, windows, message);
}

} // namespace kestra
