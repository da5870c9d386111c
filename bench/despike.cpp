// Quality control and despiking: the speed over a day at 64 Hz, and the
// quality of the phase-space method on synthetic turbulence with spikes put
// in at known places (recall and false flags per spike rate).
//
// KESTRA_DESPIKE_DUMP=DIR writes the day's data (float64, little-endian) for
// bench/despike_reference.py, the NumPy version of the same algorithm.

#include "analysis/QcPipeline.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <string>
#include <vector>

using namespace kestra;

namespace {

constexpr double kRate = 64.0;
constexpr std::size_t kDay = 64 * 86400; // 5.53 M samples
// A five-minute window, 19200 samples at 64 Hz, used by both benchmarks.
constexpr std::size_t kWindow = 64 * 300;

// Standard normal values by the Box–Muller transform and uniform values in [0, 1) from one seeded
// generator, so each seed gives a repeatable sequence.
class CGauss {
public:
    explicit CGauss(std::uint32_t seed) : m_gen(seed) {}
    double Next()
    {
        // Adding 1 and dividing by 2^32 + 1 keeps u1 strictly between 0 and 1, so the logarithm
        // stays finite even when the generator returns 0.
        const double u1 = (static_cast<double>(m_gen()) + 1.0) / 4294967297.0;
        const double u2 = static_cast<double>(m_gen()) / 4294967296.0;
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
    }
    double Uniform() { return static_cast<double>(m_gen()) / 4294967296.0; }

private:
    std::mt19937 m_gen;
};

// Turbulence-like velocity: the sum of a slow and a fast first-order
// autoregression (a red spectrum) around a mean flow, 5 cm/s spread.
std::vector<double> Turbulence(std::size_t n, double mean, std::uint32_t seed)
{
    CGauss g(seed);
    std::vector<double> x(n);
    double slow = 0.0, fast = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        // Scaling each innovation by sqrt(1 − a²) keeps unit variance; the weights 0.8 and 0.6
        // square to a sum of 1, so 0.05 sets the spread. The slow term remembers about 200 samples
        // (about 3 s), the fast one about 5.
        slow = 0.995 * slow + std::sqrt(1 - 0.995 * 0.995) * g.Next();
        fast = 0.8 * fast + std::sqrt(1 - 0.8 * 0.8) * g.Next();
        x[i] = mean + 0.05 * (0.8 * slow + 0.6 * fast);
    }
    return x;
}

// Three components of a day at 64 Hz; cleaned and flags are only sized here and filled by the
// pipeline.
struct Day {
    std::array<std::vector<double>, 3> velocity, snr, cleaned;
    std::array<std::vector<std::uint8_t>, 3> correlation;
    std::array<std::vector<QcFlagWord>, 3> flags;
};

Day& TheDay()
{
    // Built once by the static initialiser on first use and shared by every iteration, outside the
    // timed loop.
    static Day d = [] {
        Day day;
        CGauss g(99);
        for (int k = 0; k < 3; ++k) {
            day.velocity[k] = Turbulence(kDay, k == 0 ? 0.3 : 0.0, 10 + static_cast<std::uint32_t>(k));
            day.snr[k].resize(kDay);
            day.correlation[k].resize(kDay);
            for (std::size_t i = 0; i < kDay; ++i) {
                day.snr[k][i] = 20.0 + 5.0 * g.Next();
                // Clamped to 0..100 before narrowing to a byte.
                day.correlation[k][i] = static_cast<std::uint8_t>(std::clamp(90.0 + 8.0 * g.Next(), 0.0, 100.0));
                // About one sample in 200 per component gets a ±0.5 jump, ten times the 0.05
                // spread.
                if (g.Uniform() < 0.005) day.velocity[k][i] += (g.Uniform() < 0.5 ? -1 : 1) * 0.5;
            }
            day.cleaned[k].resize(kDay);
            day.flags[k].resize(kDay);
        }
        // Written once, when the day is built: velocity and SNR as raw doubles, correlation as one
        // byte per sample, in files c0 to c2.
        if (const char* dir = std::getenv("KESTRA_DESPIKE_DUMP")) {
            for (int k = 0; k < 3; ++k) {
                const std::string base = std::string(dir) + "/c" + std::to_string(k);
                auto dump = [](const std::string& path, const void* p, std::size_t bytes) {
                    if (FILE* f = std::fopen(path.c_str(), "wb")) {
                        std::fwrite(p, 1, bytes, f);
                        std::fclose(f);
                    }
                };
                dump(base + "_velocity.bin", day.velocity[k].data(), kDay * sizeof(double));
                dump(base + "_snr.bin", day.snr[k].data(), kDay * sizeof(double));
                dump(base + "_correlation.bin", day.correlation[k].data(), kDay);
            }
        }
        return day;
    }();
    return d;
}

void BM_QcDespikeDay(benchmark::State& state)
{
    Day& d = TheDay();
    QcInput in;
    QcOutputs out;
    for (int k = 0; k < 3; ++k) {
        in.velocity[k] = d.velocity[k];
        in.snr[k] = d.snr[k];
        in.correlation[k] = d.correlation[k];
        out.flags[k] = d.flags[k];
        out.cleaned[k] = d.cleaned[k];
    }
    QcSettings s;
    s.thresholds.velocityLimit = 2.0;
    s.despike.window = kWindow;
    s.replacement = Replacement::Linear;
    CDespikeWorkspace ws;
    for (auto _ : state) {
        // Each iteration reruns the whole pipeline over all three components with the same
        // workspace.
        RunQualityPipeline(in, {}, s, out, ws);
        benchmark::DoNotOptimize(d.cleaned[0].data());
    }
    // A sample counts as flagged when IsGood rejects its flag word; the percentage is over all
    // three components' samples.
    std::size_t flagged = 0;
    for (int k = 0; k < 3; ++k)
        for (QcFlagWord w : d.flags[k]) flagged += !IsGood(w);
    state.counters["samples_per_component"] = static_cast<double>(kDay);
    state.counters["flagged_pct"] = 100.0 * static_cast<double>(flagged) / (3.0 * kDay);
}
BENCHMARK(BM_QcDespikeDay)->Unit(benchmark::kMillisecond)->Iterations(3);

// Recall and false flags at a spike rate of range(0) per ten thousand samples;
// spikes of 4 to 10 standard deviations, either sign, at random places.
void BM_DespikeQuality(benchmark::State& state)
{
    // The argument is per ten thousand: 50 gives 0.005, about 1152 spikes in the hour's 230400
    // samples.
    const double rate = static_cast<double>(state.range(0)) / 10000.0;
    const std::size_t n = 64 * 3600;
    std::vector<double> x = Turbulence(n, 0.3, 5);
    double mean = 0, var = 0;
    for (double v : x) mean += v;
    mean /= static_cast<double>(n);
    for (double v : x) var += (v - mean) * (v - mean);
    // Spike sizes scale with the population standard deviation of the clean series, measured
    // before any spike is added.
    const double sigma = std::sqrt(var / static_cast<double>(n));
    // Seeding from the rate gives each rate its own spike positions, the same for both methods.
    CGauss g(static_cast<std::uint32_t>(state.range(0)) + 1);
    std::vector<unsigned char> spike(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (g.Uniform() >= rate) continue;
        spike[i] = 1;
        x[i] += (g.Uniform() < 0.5 ? -1 : 1) * (4.0 + 6.0 * g.Uniform()) * sigma;
    }
    std::vector<QcFlagWord> flags(n);
    DespikeOptions o;
    // The second argument chooses the method: 0 phase space, 1 acceleration.
    o.method = state.range(1) == 0 ? DespikeMethod::PhaseSpace : DespikeMethod::Acceleration;
    o.samplingRateHz = kRate;
    o.window = kWindow;
    CDespikeWorkspace ws;
    for (auto _ : state) {
        // Flags are cleared before each pass, so the counts reflect a single run of FlagSpikes.
        std::fill(flags.begin(), flags.end(), QcFlagWord{0});
        FlagSpikes(x, flags, o, ws);
    }
    double spikes = 0, found = 0, good = 0, falseFlags = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const bool flagged = !IsGood(flags[i]);
        if (spike[i]) {
            ++spikes;
            found += flagged;
        } else {
            ++good;
            falseFlags += flagged;
        }
    }
    state.counters["spike_pct"] = 100.0 * rate;
    // With no spikes placed, recall is reported as 1.
    state.counters["recall"] = spikes > 0 ? found / spikes : 1.0;
    state.counters["false_pct_of_good"] = 100.0 * falseFlags / good;
}
// Five rates times two methods make ten runs.
BENCHMARK(BM_DespikeQuality)
    ->ArgsProduct({{10, 50, 100, 200, 500}, {0, 1}})
    ->ArgNames({"spikes_per_10k", "acceleration"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

BENCHMARK_MAIN();
