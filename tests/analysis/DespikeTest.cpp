/*
 * Tests spike detection by FlagSpikes and value replacement by ReplaceFlagged. A synthetic series
 * of red noise on a slow sine, with six planted spikes of alternating sign, checks that both
 * detection methods find every spike, set only their own bit and flag little else. Further tests
 * cover samples flagged beforehand, a record whose spread changes, zero MAD, too few samples or no
 * method, and the replacement modes from a table of hand-worked cases, including replacement in
 * place.
 */
#include "analysis/Despike.h"

#include "AnalysisTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace kestra {
namespace {

constexpr double kRate = 64.0;
// The list holds an adjacent pair (100, 101) and the last sample (1499), so neighbouring spikes
// and the end of the series are both exercised.
const std::size_t kSpikeAt[] = {100, 101, 377, 640, 900, 1499};

// A slow wave with red noise on top, and spikes of several times its spread.
std::vector<double> SeriesWithSpikes()
{
    // Seed 7 makes the noise the same on every run; its spread 0.01 puts the 0.4 spikes at 40
    // times the noise.
    std::vector<double> x = testsignals::RedNoise(1500, 0.9, 0.01, 7);
    // A 0.3 offset plus a sine of amplitude 0.05 with a period of 300 samples.
    for (std::size_t i = 0; i < x.size(); ++i) x[i] += 0.3 + 0.05 * std::sin(2 * 3.14159 * i / 300.0);
    double sign = 1.0;
    // Signs alternate from the first spike on, so sample 100 rises by 0.4 and sample 101 falls by
    // 0.4.
    for (std::size_t i : kSpikeAt) {
        x[i] += sign * 0.4;
        sign = -sign;
    }
    return x;
}

std::set<std::size_t> Flagged(const std::vector<QcFlagWord>& f, QcFlagWord bit)
{
    std::set<std::size_t> s;
    for (std::size_t i = 0; i < f.size(); ++i)
        if (f[i] & bit) s.insert(i);
    return s;
}

struct MethodCase {
    DespikeMethod method;
    QcFlagWord bit;
};

TEST(Despike, EachMethodFindsThePlantedSpikesAndLittleElse)
{
    for (const MethodCase& c : {MethodCase{DespikeMethod::PhaseSpace, QcFlag::PhaseSpaceSpike},
                                MethodCase{DespikeMethod::Acceleration, QcFlag::AccelerationSpike}}) {
        SCOPED_TRACE(static_cast<int>(c.method));
        const std::vector<double> x = SeriesWithSpikes();
        std::vector<QcFlagWord> flags(x.size(), 0);
        DespikeOptions o;
        o.method = c.method;
        o.samplingRateHz = kRate;
        CDespikeWorkspace ws;
        // The returned count must match the number of samples carrying the method's bit.
        const std::size_t found = FlagSpikes(x, flags, o, ws);
        const std::set<std::size_t> hit = Flagged(flags, c.bit);
        EXPECT_EQ(found, hit.size());
        for (std::size_t i : kSpikeAt) EXPECT_TRUE(hit.count(i)) << "spike at " << i << " missed";
        // The differences around a spike are disturbed too: its two
        // neighbours on each side may go with it. Beyond them at most 1 %.
        std::size_t far = 0;
        for (std::size_t i : hit) {
            bool near = false;
            // i counts as near when it lies in s - 2 to s + 2; writing i + 2 >= s keeps the
            // unsigned arithmetic from wrapping below zero.
            for (std::size_t s : kSpikeAt) near = near || (i + 2 >= s && i <= s + 2);
            if (!near) ++far;
        }
        // With 1500 samples at most 15 flags away from the spikes are allowed.
        EXPECT_LE(far, x.size() / 100) << "too many false flags";
        // Only the method's own bit is set.
        for (QcFlagWord w : flags) EXPECT_EQ(w & ~c.bit, 0);
    }
}

TEST(Despike, SamplesFlaggedBeforeAreGapsNotSpikes)
{
    std::vector<double> x = SeriesWithSpikes();
    std::vector<QcFlagWord> flags(x.size(), 0);
    // A wild value already known bad (low correlation) must neither be
    // flagged as a spike nor widen the thresholds so the others hide.
    x[50] = 1e6;
    flags[50] = QcFlag::LowCorrelation;
    CDespikeWorkspace ws;
    // The expectation below uses the phase-space bit, so this relies on phase space being the
    // default method.
    FlagSpikes(x, flags, DespikeOptions{}, ws);
    // The word stays exactly LowCorrelation: no spike bit was added to the known bad sample.
    EXPECT_EQ(flags[50], QcFlag::LowCorrelation);
    for (std::size_t i : kSpikeAt) EXPECT_TRUE(flags[i] & QcFlag::PhaseSpaceSpike) << i;
}

TEST(Despike, WindowsFollowARecordWhoseSpreadChanges)
{
    // Rough first half, quiet second half with a spike of 25 times its
    // spread: window by window the spike is found and little else.
    std::vector<double> x = testsignals::RedNoise(2000, 0.5, 0.2, 11);
    // The second half keeps a tenth of... scaled by 0.02, its spread drops from 0.2 to 0.004, and
    // the 0.1 spike becomes 25 times that; a window of 1000 matches the two halves.
    for (std::size_t i = 1000; i < x.size(); ++i) x[i] *= 0.02;
    x[1500] += 0.1;
    DespikeOptions o;
    o.window = 1000;
    std::vector<QcFlagWord> flags(x.size(), 0);
    CDespikeWorkspace ws;
    const std::size_t found = FlagSpikes(x, flags, o, ws);
    EXPECT_TRUE(flags[1500] & QcFlag::PhaseSpaceSpike);
    // At most 20 flagged samples over the 2000.
    EXPECT_LE(found, x.size() / 100);
}

TEST(Despike, QuantisedQuietDataStillShowsALoneSpike)
{
    // More than half the values equal: the MAD is zero.
    std::vector<double> x(200, 0.1234);
    // Indices 0, 7, …, 196 are nudged, 29 of 200, so more than half the values stay equal and the
    // MAD is zero.
    for (std::size_t i = 0; i < x.size(); i += 7) x[i] += 0.0001;
    x[120] = 0.5;
    std::vector<QcFlagWord> flags(x.size(), 0);
    CDespikeWorkspace ws;
    FlagSpikes(x, flags, DespikeOptions{}, ws);
    EXPECT_TRUE(flags[120] & QcFlag::PhaseSpaceSpike);
}

TEST(Despike, TooFewSamplesOrNoMethodFlagNothing)
{
    // Seven samples are too few for the default options, so even the 5 at index 3 is not flagged.
    std::vector<double> x{0, 0, 0, 5, 0, 0, 0};
    std::vector<QcFlagWord> flags(x.size(), 0);
    CDespikeWorkspace ws;
    EXPECT_EQ(FlagSpikes(x, flags, DespikeOptions{}, ws), 0u);
    std::vector<double> y = SeriesWithSpikes();
    std::vector<QcFlagWord> f2(y.size(), 0);
    DespikeOptions none;
    none.method = DespikeMethod::None;
    EXPECT_EQ(FlagSpikes(y, f2, none, ws), 0u);
    // The acceleration method needs the sampling rate.
    DespikeOptions acc;
    acc.method = DespikeMethod::Acceleration;
    // acc leaves the sampling rate unset, so the acceleration method flags nothing.
    EXPECT_EQ(FlagSpikes(y, f2, acc, ws), 0u);
}

constexpr QcFlagWord B = QcFlag::PhaseSpaceSpike;
constexpr QcFlagWord BR = QcFlag::PhaseSpaceSpike | QcFlag::Replaced;

struct ReplaceCase {
    const char* what;
    Replacement mode;
    std::vector<double> in;
    std::vector<QcFlagWord> flags;
    std::vector<double> out;
    std::vector<QcFlagWord> flagsAfter;
};

TEST(Despike, Replacement)
{
    // Each case gives input, flags, expected output and expected flags. Linear fills between the
    // good neighbours (1 at 0 and 4 at 3 give 2 and 3). At either end the nearest good value is
    // copied, not extrapolated. Replaced marks every changed sample, and a Replaced bit alone does
    // not cause replacement.
    const ReplaceCase cases[] = {
        {"none keeps values", Replacement::None, {1, 9, 3}, {0, B, 0}, {1, 9, 3}, {0, B, 0}},
        {"last valid", Replacement::LastValid, {1, 9, 9, 4}, {0, B, B, 0}, {1, 1, 1, 4}, {0, BR, BR, 0}},
        {"linear", Replacement::Linear, {1, 9, 9, 4}, {0, B, B, 0}, {1, 2, 3, 4}, {0, BR, BR, 0}},
        {"linear at the start takes the first good", Replacement::Linear, {9, 9, 2, 3}, {B, B, 0, 0}, {2, 2, 2, 3},
         {BR, BR, 0, 0}},
        {"last valid at the start takes the first good", Replacement::LastValid, {9, 5, 3}, {B, 0, 0}, {5, 5, 3},
         {BR, 0, 0}},
        {"linear at the end takes the last good", Replacement::Linear, {1, 2, 9}, {0, 0, B}, {1, 2, 2}, {0, 0, BR}},
        {"nothing good: left as it is", Replacement::Linear, {9, 8}, {B, B}, {9, 8}, {B, B}},
        {"a replaced note alone is no reason", Replacement::Linear, {1, 5, 3}, {0, QcFlag::Replaced, 0}, {1, 5, 3},
         {0, QcFlag::Replaced, 0}},
    };
    for (const ReplaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<QcFlagWord> flags = c.flags;
        // out starts at -1, and the expected outputs equal the input at unflagged positions, so
        // ReplaceFlagged must write every position, not only the flagged ones.
        std::vector<double> out(c.in.size(), -1);
        ReplaceFlagged(c.in, flags, c.mode, out);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(flags, c.flagsAfter);
    }
}

TEST(Despike, ReplacementInPlace)
{
    std::vector<double> v{0, 7, 7, 7, 4};
    std::vector<QcFlagWord> f{0, B, QcFlag::LowSnr, B, 0};
    // Input and output are the same vector, and the LowSnr sample is replaced along with the two
    // spikes, giving the straight line from 0 to 4.
    ReplaceFlagged(v, f, Replacement::Linear, v);
    EXPECT_EQ(v, (std::vector<double>{0, 1, 2, 3, 4}));
    EXPECT_EQ(f[2], QcFlag::LowSnr | QcFlag::Replaced);
}

} // namespace
} // namespace kestra
