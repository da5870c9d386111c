// Recorder download efficiency: payload bytes per second over the line's
// byte rate (baud / 10), for checked ("DC") and plain ("RD") transfers,
// against the simulated instrument pacing its line like a real one.

#include "link/RecorderLink.h"
#include "sim/SimMemoryHost.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

using namespace kestra;

namespace {

// Short runs: a few seconds of line time each.
std::uint64_t PayloadFor(std::int32_t baud) { return baud >= 1000000 ? 256 * 1024 : 48 * 1024; }

void Download(benchmark::State& state, bool checked)
{
    // The argument is the baud rate; the line carries baud/10 bytes a second, as each byte takes
    // ten bit times.
    const auto baud = static_cast<std::int32_t>(state.range(0));
    sim::InstallSimulatedPortFactory();
    CZorvComm link;
    link.SetShowErrors(false);
    link.SetAdapterProbe([] { return true; });
    // A failure to open the simulated port, connect or set the rate skips the benchmark before any
    // timing.
    if (!link.Open("sim:pace") || !link.Connect(false) || !link.SetInstrumentBaudRate(baud, false)) {
        state.SkipWithError(("no simulated instrument: " + link.LastErrorText()).c_str());
        return;
    }
    CRecorderLink recorder(link);
    const std::uint64_t payload = PayloadFor(baud);
    const std::uint64_t start = protocol::kRecorderDataStart;
    double seconds = 0;
    std::uint64_t moved = 0;
    // Only the transfer call is timed; each iteration gets a fresh sink reserved to the payload
    // size, so its growth adds nothing to the time.
    for (auto _ : state) {
        CMemorySink sink;
        sink.bytes.reserve(payload);
        std::uint64_t reached = 0;
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = checked ? recorder.ReadData(start, start + payload, sink, true, true, reached)
                                : recorder.ReadDataPlain(start, start + payload, sink);
        const auto t1 = std::chrono::steady_clock::now();
        // A failed or short transfer marks the run as an error and leaves the loop.
        if (!ok || sink.bytes.size() != payload) {
            state.SkipWithError(("transfer failed: " + recorder.LastErrorText()).c_str());
            break;
        }
        seconds += std::chrono::duration<double>(t1 - t0).count();
        moved += payload;
    }
    link.SetInstrumentBaudRate(protocol::kDefaultBaud, false);
    link.StopAcquisition();
    // Without a completed transfer seconds stays 0; returning then avoids a division by zero and
    // sets no counters.
    if (seconds <= 0) return;
    const double bytesPerSecond = static_cast<double>(moved) / seconds;
    state.counters["payload_Bps"] = bytesPerSecond;
    state.counters["line_Bps"] = baud / 10.0;
    // At 115200 baud the line gives 11520 B/s; 49152 payload bytes in 5 s make 9830 B/s, an
    // efficiency of about 0.85.
    state.counters["efficiency"] = bytesPerSecond / (baud / 10.0);
}

void BM_CheckedDownload(benchmark::State& state) { Download(state, true); }
void BM_PlainDownload(benchmark::State& state) { Download(state, false); }

} // namespace

// One transfer per rate, timed by wall clock, as the time is spent waiting on the paced line.
BENCHMARK(BM_CheckedDownload)->Arg(115200)->Arg(1200000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_PlainDownload)->Arg(115200)->Arg(1200000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
