/*
 * Turns the samples of a recording between two times into a picture. DrawViewerPicture finds the
 * sample range by binary search on the time axis. CLineDrawer then reduces each channel to at most
 * two points per pixel column, with NaN breaks across time gaps. Last, the span's statistics and
 * Welch spectra are computed from the cleaned velocities, statistics first, because DrawSpectra
 * reads the mean velocity from them.
 */
#include "app/ViewerPicture.h"

#include "analysis/Spectrum.h"
#include "conversion/StatsFile.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestra::app {

namespace {

// A NaN y value interrupts the plotted line at that point.
constexpr double kBreak = std::numeric_limits<double>::quiet_NaN();
// More than this many sample periods between two samples breaks the line.
constexpr double kGapPeriods = 2.5;

// Reads channel values of one component as doubles.
template <class T>
struct Values {
    // Holds a reference, so the wrapper must not outlive the vector it reads.
    const std::vector<T>& v;
    double operator[](std::size_t i) const { return static_cast<double>(v[i]); }
};

class CLineDrawer {
public:
    // m_keepAll draws every sample when the time span is empty or there are at most two samples
    // per column, since the reduction would emit up to two points per column anyway; 800 columns
    // keep every sample up to 1600. m_gap is 2.5 sample periods in seconds, about 0.039 s at 64
    // Hz, and infinite without a rate, so then no breaks appear.
    CLineDrawer(const ViewerRecording& rec, std::size_t first, std::size_t count, double from, double to, int columns)
        : m_time(rec.time), m_first(first), m_end(first + count), m_from(from), m_columns(std::max(columns, 1)),
          m_perSecond(to > from ? m_columns / (to - from) : 0.0),
          m_gap(rec.samplingRateHz > 0 ? kGapPeriods / rec.samplingRateHz : std::numeric_limits<double>::infinity()),
          m_keepAll(count <= 2 * static_cast<std::size_t>(m_columns) || m_perSecond <= 0.0)
    {
    }

    int Column(std::size_t i) const
    {
        // The clamp puts a sample at exactly `to` into the last column instead of one past it.
        return std::clamp(static_cast<int>((m_time[i] - m_from) * m_perSecond), 0, m_columns - 1);
    }
    // The first sample of the range never opens a break, since its predecessor lies outside the
    // range.
    bool Gap(std::size_t i) const { return i > m_first && m_time[i] - m_time[i - 1] > m_gap; }

    // The lowest and highest value of each column in the order they came.
    template <class V>
    void Draw(const V& values, ViewerLine& line) const
    {
        line = ViewerLine();
        std::size_t i = m_first;
        while (i < m_end) {
            // The break sits at the previous sample's time, so the line ends there and resumes at
            // the new sample.
            if (Gap(i)) Add(line, m_time[i - 1], kBreak);
            if (m_keepAll) {
                Add(line, m_time[i], values[i]);
                ++i;
                continue;
            }
            const int column = Column(i);
            std::size_t low = i, high = i;
            std::size_t j = i + 1;
            // The run stops at a new column or at a gap, so a gap inside a column starts a fresh
            // run that begins with a break.
            for (; j < m_end && Column(j) == column && !Gap(j); ++j) {
                if (values[j] < values[low]) low = j;
                if (values[j] > values[high]) high = j;
            }
            // Low and high are emitted in time order so the line keeps moving forward; values 3,
            // 1, 5 in one column give the point at 1 and then the point at 5, and a flat column
            // gives a single point.
            const std::size_t a = std::min(low, high), b = std::max(low, high);
            Add(line, m_time[a], values[a]);
            if (b != a) Add(line, m_time[b], values[b]);
            i = j;
        }
    }

    // The first flagged sample of each column, at its measured value.
    void Flagged(const std::vector<QcFlagWord>& flags, const std::vector<double>& measured, ViewerLine& line,
                 std::size_t& total) const
    {
        line = ViewerLine();
        total = 0;
        int lastColumn = -1;
        for (std::size_t i = m_first; i < m_end; ++i) {
            // IsGood decides which samples are flagged; total counts all of them, while only the
            // first in each column is plotted.
            if (IsGood(flags[i])) continue;
            ++total;
            // When every sample is kept, each sample is its own column, so every flagged sample is
            // plotted.
            const int column = m_keepAll ? static_cast<int>(i - m_first) : Column(i);
            if (column == lastColumn) continue;
            lastColumn = column;
            Add(line, m_time[i], measured[i]);
        }
    }

private:
    static void Add(ViewerLine& line, double x, double y)
    {
        line.x.push_back(x);
        line.y.push_back(y);
    }

    const std::vector<double>& m_time;
    std::size_t m_first, m_end;
    double m_from;
    int m_columns;
    double m_perSecond;
    double m_gap;
    bool m_keepAll;
};

// Welch spectra of the span; a long span is represented by evenly spread pieces.
void DrawSpectra(const ViewerRecording& rec, const ViewerQuality& q, ViewerPicture& p)
{
    const double fs = rec.samplingRateHz;
    // The negated test also rejects a NaN rate.
    if (!(fs > 0.0)) return;
    // Above kMaxSpectrumSamples the span is covered by kSpectrumPieces pieces that together hold
    // at most kMaxSpectrumSamples samples.
    const std::size_t pieces = p.count > kMaxSpectrumSamples ? kSpectrumPieces : 1;
    const std::size_t pieceLength = pieces > 1 ? kMaxSpectrumSamples / pieces : p.count;
    const std::size_t segment = WelchSegmentLength(pieceLength, kMaxSpectrumSegment);
    // A span too short for one Welch segment leaves the spectra empty and the slope NaN.
    if (segment == 0) return;
    const std::size_t bins = segment / 2 + 1;
    p.frequency.resize(bins);
    // Bin k lies at k·fs/segment; with 256-sample segments at 64 Hz the bins are 0.25 Hz apart, up
    // to 32 Hz.
    for (std::size_t k = 0; k < bins; ++k) p.frequency[k] = static_cast<double>(k) * fs / static_cast<double>(segment);
    CWelchWorkspace welch;
    std::vector<double> piece(bins);
    std::vector<double> streamwise;
    std::vector<double> along(bins, 0.0);
    const double speed = std::hypot(p.stats.mean[0], p.stats.mean[1]);
    for (auto& psd : p.psd) psd.assign(bins, 0.0);
    std::size_t segments = 0;
    // The stride spreads the pieces so the first starts at the span's start and the last ends near
    // its end; 10000 samples in 4 pieces of 1000 give starts at 0, 3000, 6000 and 9000.
    const std::size_t stride = pieces > 1 ? (p.count - pieceLength) / (pieces - 1) : 0;
    for (std::size_t n = 0; n < pieces; ++n) {
        const std::size_t start = p.first + n * stride;
        std::size_t used = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            const std::span<const double> x(q.cleaned[k].data() + start, pieceLength);
            used = WelchPsd(x, fs, segment, piece, welch);
            // Each piece's spectrum is weighted by its number of Welch segments, and the sums are
            // divided by the total below, which gives a segment-weighted mean.
            for (std::size_t b = 0; b < bins; ++b) p.psd[k][b] += piece[b] * static_cast<double>(used);
        }
        if (speed > 0.0) {
            streamwise.resize(pieceLength);
            for (std::size_t i = 0; i < pieceLength; ++i)
                streamwise[i] = (q.cleaned[0][start + i] * p.stats.mean[0] + q.cleaned[1][start + i] * p.stats.mean[1]) / speed;
            WelchPsd(streamwise, fs, segment, piece, welch);
            for (std::size_t b = 0; b < bins; ++b) along[b] += piece[b] * static_cast<double>(used);
        }
        segments += used;
        p.spectrumSamples += pieceLength;
    }
    if (segments == 0) return;
    for (auto& psd : p.psd)
        for (double& v : psd) v /= static_cast<double>(segments);
    for (double& v : along) v /= static_cast<double>(segments);
    DissipationFit fit;
    // The fit's upper frequency is capped at a quarter of the sampling rate.
    fit.toHz = std::min(fit.toHz, fs / 4.0);
    p.dissipation = EstimateDissipation(p.frequency, along, speed, fit);
}

} // namespace

ViewerPicture DrawViewerPicture(const ViewerRecording& rec, const ViewerQuality& q, double from, double to, int columns)
{
    ViewerPicture p;
    p.from = from;
    p.to = to;
    // NaN marks that no dissipation fit was made, and it stays NaN when DrawSpectra returns early.
    p.dissipation.slope = std::nan("");
    // Requires rec.time in ascending order; samples at exactly `from` and `to` are both included.
    const auto begin = std::lower_bound(rec.time.begin(), rec.time.end(), from);
    const auto end = std::upper_bound(begin, rec.time.end(), to);
    p.first = static_cast<std::size_t>(begin - rec.time.begin());
    p.count = static_cast<std::size_t>(end - begin);
    const CLineDrawer drawer(rec, p.first, p.count, from, to, columns);
    for (std::size_t k = 0; k < static_cast<std::size_t>(rec.components); ++k) {
        drawer.Draw(q.cleaned[k], p.lines[kViewVelocity][k]);
        drawer.Draw(Values<std::uint8_t>{rec.amplitude[k]}, p.lines[kViewAmplitude][k]);
        drawer.Draw(rec.snr[k], p.lines[kViewSnr][k]);
        drawer.Draw(Values<std::uint8_t>{rec.correlation[k]}, p.lines[kViewCorrelation][k]);
        drawer.Flagged(q.flags[k], rec.velocity[k], p.flagged[k], p.flaggedSamples[k]);
    }
    std::array<std::span<const double>, 3> v;
    std::array<std::span<const QcFlagWord>, 3> f;
    for (std::size_t k = 0; k < 3; ++k) {
        v[k] = std::span<const double>(q.cleaned[k]).subspan(p.first, p.count);
        f[k] = std::span<const QcFlagWord>(q.flags[k]).subspan(p.first, p.count);
    }
    // The statistics see only the span's samples, together with their flags.
    p.stats = ComputeWindowStats(v, f);
    DrawSpectra(rec, q, p);
    return p;
}

} // namespace kestra::app
