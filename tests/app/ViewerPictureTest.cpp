// The data viewer's service: a recording read into memory and cleaned as a
// conversion with quality control cleans it, and the picture of a span
// reduced to the lowest and highest value per pixel column.

#include "app/ViewerPicture.h"
#include "conversion/ConversionTestSupport.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace kestra::test {
namespace {

constexpr QcFaults kFaults{240, 60, 120, 180};
constexpr int kSamples = kFaults.samples;
constexpr int kLowCorrelationAt = kFaults.lowCorrelationAt;
constexpr int kSpikeAt = kFaults.spikeAt;
constexpr int kBadChecksumAt = kFaults.badChecksumAt;

class ViewerRecordingTest : public ConversionTest {};

TEST_F(ViewerRecordingTest, FlagsAndCleanedVelocitiesAreTheConversionsRowForRow)
{
    QcSettings qc;
    qc.replacement = Replacement::Linear;
    qc.thresholds.velocityLimit = 5.0; // the spike stays a spike, not out of range
    ConversionOptions options;
    options.qc = qc;
    ASSERT_TRUE(Convert(RecordWithFaults(kFaults), options).ok);

    app::ViewerRecording rec;
    std::string message;
    ASSERT_TRUE(app::LoadViewerRecording(Path("in.kst"), rec, message)) << message;
    const auto quality = app::CleanRecording(rec, qc);

    std::ifstream in(Path("out_QC.dat"));
    std::string line;
    std::size_t row = 0, flaggedValues = 0;
    while (std::getline(in, line)) {
        ASSERT_LT(row, rec.Size());
        std::istringstream fields(line);
        fields.imbue(std::locale::classic());
        int burst = 0, ensemble = 0, flags[3] = {};
        double velocity[3] = {};
        fields >> burst >> ensemble >> flags[0] >> flags[1] >> flags[2] >> velocity[0] >> velocity[1] >> velocity[2];
        ASSERT_FALSE(fields.fail()) << line;
        EXPECT_EQ(rec.burst[row], burst) << line;
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(quality->flags[k][row], flags[k]) << "row " << row << ": " << line;
            EXPECT_NEAR(quality->cleaned[k][row], velocity[k], 1e-4) << "row " << row;
            if (!IsGood(static_cast<QcFlagWord>(flags[k]))) ++flaggedValues;
        }
        ++row;
    }
    EXPECT_EQ(row, rec.Size());
    // The three faults show, each at its own sample.
    EXPECT_NE(quality->flags[1][kLowCorrelationAt] & QcFlag::LowCorrelation, 0);
    EXPECT_NE(quality->flags[0][kSpikeAt] & QcFlag::PhaseSpaceSpike, 0);
    EXPECT_NE(quality->flags[0][kBadChecksumAt] & QcFlag::ChecksumFailed, 0);
    // Every sample has a time, in order, one period apart within the burst.
    for (std::size_t i = 1; i < rec.Size(); ++i) ASSERT_NEAR(rec.time[i] - rec.time[i - 1], 1.0 / rec.samplingRateHz, 1e-9);

    // Wide enough to keep every sample: one marker per flagged value.
    const app::ViewerPicture p = app::DrawViewerPicture(rec, *quality, rec.time.front(), rec.time.back(), 4 * kSamples);
    EXPECT_EQ(p.count, rec.Size());
    EXPECT_EQ(p.lines[app::kViewVelocity][0].Size(), rec.Size());
    EXPECT_EQ(p.flaggedSamples[0] + p.flaggedSamples[1] + p.flaggedSamples[2], flaggedValues);
    EXPECT_EQ(p.flagged[0].Size() + p.flagged[1].Size() + p.flagged[2].Size(), flaggedValues);
    // The spike is marked at its measured value, the line shows the replacement.
    const auto& marks = p.flagged[0];
    const auto spike = std::find(marks.x.begin(), marks.x.end(), rec.time[kSpikeAt]);
    ASSERT_NE(spike, marks.x.end());
    EXPECT_DOUBLE_EQ(marks.y[static_cast<std::size_t>(spike - marks.x.begin())], rec.velocity[0][kSpikeAt]);
    EXPECT_LT(p.lines[app::kViewVelocity][0].y[kSpikeAt], 0.5);
}

TEST(ViewerPicture, MissingFileGivesTheConversionsText)
{
    app::ViewerRecording rec;
    std::string message;
    EXPECT_FALSE(app::LoadViewerRecording("/nonexistent/folder/none.kst", rec, message));
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(rec.Size(), 0u);
}

// A hand-made recording at 1 Hz: a saw tooth 0..9 with one high sample, and
// a gap of a minute after sample `gapAfter`.
app::ViewerRecording Saw(std::size_t n, std::size_t highAt, std::size_t gapAfter)
{
    app::ViewerRecording r;
    r.samplingRateHz = 1.0;
    double t = 1000.0;
    for (std::size_t i = 0; i < n; ++i) {
        r.time.push_back(t);
        t += i == gapAfter ? 60.0 : 1.0;
        r.burst.push_back(0);
        r.checksumFailed.push_back(0);
        for (std::size_t k = 0; k < 3; ++k) {
            r.velocity[k].push_back(i == highAt ? 99.0 : static_cast<double>(i % 10));
            r.snr[k].push_back(20.0);
            r.amplitude[k].push_back(static_cast<std::uint8_t>(100 + i % 10));
            r.correlation[k].push_back(95);
        }
    }
    return r;
}

TEST(ViewerPicture, ReducesToLowAndHighPerColumnKeepingPeaksAndGaps)
{
    struct Case {
        const char* name;
        std::size_t samples, highAt, gapAfter;
        int columns;
        std::size_t maxPoints; // at most, breaks included
        std::size_t breaks;
    };
    const Case cases[] = {
        {"every sample kept", 100, 40, 1000, 50, 100, 0},
        {"two per column", 10000, 5123, 100000, 100, 200, 0},
        {"a gap breaks the line", 10000, 17, 4999, 100, 201, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const app::ViewerRecording r = Saw(c.samples, c.highAt, c.gapAfter);
        app::ViewerQuality q;
        for (std::size_t k = 0; k < 3; ++k) {
            q.flags[k].assign(c.samples, 0);
            q.cleaned[k] = r.velocity[k];
        }
        const app::ViewerPicture p = app::DrawViewerPicture(r, q, r.time.front(), r.time.back(), c.columns);
        EXPECT_EQ(p.count, c.samples);
        for (int channel = 0; channel < app::kViewerChannels; ++channel) {
            const app::ViewerLine& line = p.lines[static_cast<std::size_t>(channel)][0];
            EXPECT_LE(line.Size(), c.maxPoints);
            EXPECT_EQ(static_cast<std::size_t>(std::count_if(line.y.begin(), line.y.end(), [](double y) { return std::isnan(y); })),
                      c.breaks);
            EXPECT_TRUE(std::is_sorted(line.x.begin(), line.x.end()));
        }
        const app::ViewerLine& v = p.lines[app::kViewVelocity][0];
        double high = -INFINITY;
        for (double y : v.y)
            if (std::isfinite(y)) high = std::max(high, y);
        EXPECT_EQ(high, 99.0);
        EXPECT_NE(std::find(v.y.begin(), v.y.end(), 0.0), v.y.end());
        EXPECT_EQ(p.stats.samples, c.samples);
        EXPECT_DOUBLE_EQ(p.stats.goodFraction, 1.0);
    }
}

TEST(ViewerPicture, SpanStatisticsAndSpectraCoverOnlyTheVisibleSamples)
{
    const app::ViewerRecording r = Saw(4096, 5000, 100000);
    app::ViewerQuality q;
    for (std::size_t k = 0; k < 3; ++k) {
        q.flags[k].assign(r.Size(), 0);
        q.cleaned[k] = r.velocity[k];
    }
    // Samples 1000..1999: ten saw teeth exactly, mean 4.5.
    const app::ViewerPicture p = app::DrawViewerPicture(r, q, r.time[1000], r.time[1999], 200);
    EXPECT_EQ(p.first, 1000u);
    EXPECT_EQ(p.count, 1000u);
    EXPECT_DOUBLE_EQ(p.stats.mean[0], 4.5);
    ASSERT_FALSE(p.frequency.empty());
    EXPECT_EQ(p.frequency.size(), p.psd[0].size());
    // The saw tooth repeats every 10 s: the spectrum peaks at 0.1 Hz.
    const auto peak = std::max_element(p.psd[0].begin() + 1, p.psd[0].end());
    EXPECT_NEAR(p.frequency[static_cast<std::size_t>(peak - p.psd[0].begin())], 0.1, 0.002);
}

} // namespace
} // namespace kestra::test
