// Speed of the online path: the splitter and record handler on a recorded
// stream (records per second), and the whole path at 64 Hz with an IMU
// (splitter, handler with the IMU rotation, binary and ASCII recording, and
// the user-interface dispatch with the display filter), as CPU time per
// second of data. The margin counters compare the byte rate with a
// 1,200,000 bps line (ten bits per byte).

#include "link/Clock.h"
#include "link/RecordingFile.h"
#include "online/DiskRecorder.h"
#include "online/OnlineStream.h"
#include "online/RecordDispatch.h"
#include "online/RecordHandler.h"
#include "sim/SimRecords.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <unistd.h>
#include <vector>

using namespace kestra;

namespace {

constexpr double kRateHz = 64.0;
constexpr double kLineBytesPerSecond = 1'200'000.0 / 10.0;
constexpr std::size_t kReadBytes = 512;

struct RecordedStream {
    std::vector<std::uint8_t> bytes;
    std::size_t records = 0;
    double seconds = 0;
};

// `seconds` of a 64 Hz measurement as the instrument sends it: a header, the
// system data each second, velocity and (with the IMU) inertial data per sample.
RecordedStream MakeStream(int seconds, bool imu)
{
    RecordedStream s;
    s.seconds = seconds;
    auto add = [&](const std::vector<std::uint8_t>& r) {
        s.bytes.insert(s.bytes.end(), r.begin(), r.end());
        ++s.records;
    };
    add(sim::BuildVelocityHeader({}, 0, {40, 41, 42, 0}, {10, 11, 12, 0}));
    std::uint8_t counter = 0;
    for (int sec = 0; sec < seconds; ++sec) {
        sim::SystemSample sys;
        sys.battery = 120;
        sys.soundSpeed = 14950;
        sys.heading = static_cast<std::int16_t>(sec % 3600);
        sys.temperature = 1550;
        add(sim::BuildSystem(sys));
        for (int i = 0; i < static_cast<int>(kRateHz); ++i) {
            sim::VelocitySample v;
            v.counter = counter++;
            v.pressure = 10'000 + static_cast<std::uint32_t>(i);
            v.velocity = {static_cast<std::int16_t>(100 + i), static_cast<std::int16_t>(-50 + i), 7};
            v.amplitude = {120, 118, 121};
            v.correlation = {90, 88, 92};
            add(sim::BuildVelocity(v, 3));
            if (imu) {
                sim::ImuSample m;
                m.counter = v.counter;
                m.kind = 0xC3;
                const float a = static_cast<float>(i) * 0.01f;
                m.orientation = {std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a), 0, 0, 0, 1};
                add(sim::BuildImu(m));
            }
        }
    }
    return s;
}

class NullEvents final : public IOnlineEvents {
public:
    void RecordDecoded(std::uint8_t id) override { last = id; }
    void StreamFault(int) override { ++faults; }
    std::uint8_t last = 0;
    int faults = 0;
};

void Feed(COnlineStream& stream, const std::vector<std::uint8_t>& bytes, const CSystemTime& t)
{
    for (std::size_t at = 0; at < bytes.size(); at += kReadBytes)
        stream.Process(ByteSpan(bytes).subspan(at, std::min(kReadBytes, bytes.size() - at)), &t);
}

void BM_SplitterAndHandler(benchmark::State& state)
{
    const RecordedStream s = MakeStream(60, false);
    CRecordHandler handler;
    COnlineStream stream(handler, 8192);
    NullEvents events;
    stream.SetEvents(&events);
    const CSystemTime t(2026, 1, 2, 3, 4, 5);
    for (auto _ : state) {
        handler.Start(OnlineRunSettings{});
        stream.Reset();
        Feed(stream, s.bytes, t);
        benchmark::DoNotOptimize(events.last);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * s.records));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.bytes.size()));
    state.counters["margin_vs_1.2Mbps"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(s.bytes.size()) / kLineBytesPerSecond,
        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SplitterAndHandler)->Unit(benchmark::kMillisecond);

// Hands each announced record to the dispatch at once (in the program it is
// queued to the user-interface thread; the CPU time is the same).
class DispatchEvents final : public IOnlineEvents {
public:
    explicit DispatchEvents(CRecordDispatch& d) : dispatch(d) {}
    void RecordDecoded(std::uint8_t id) override { dispatch.OnRecord(id); }
    void StreamFault(int) override {}
    CRecordDispatch& dispatch;
};

void BM_WholePath64HzImu(benchmark::State& state)
{
    const RecordedStream s = MakeStream(30, true);
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kestra-bench-online-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);

    CRecordingFile binary(SystemClock());
    CRecordHandler handler;
    CDiskRecorder recorder(binary, SystemClock());
    CRecordDispatch dispatch(handler, &recorder);
    DispatchEvents events(dispatch);
    COnlineStream stream(handler, 8192);
    stream.SetEvents(&events);
    stream.SetRecorder(&recorder);
    OnlineRunSettings settings;
    settings.imuTransform = true;
    DiskRecordingOptions options;
    options.baseName = (dir / "bench").string();
    options.asciiFormat = true;
    const CSystemTime t(2026, 1, 2, 3, 4, 5);

    for (auto _ : state) {
        handler.Start(settings);
        dispatch.Start(kRateHz, 5.0, true, true);
        stream.Reset();
        if (!recorder.StartDiskRecording(options)) {
            state.SkipWithError("cannot record");
            break;
        }
        Feed(stream, s.bytes, t);
        recorder.StopDiskRecording();
    }
    std::filesystem::remove_all(dir);
    // CPU seconds per second of data = 1 / this rate.
    state.counters["data_seconds"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * s.seconds, benchmark::Counter::kIsRate);
    state.counters["margin_vs_1.2Mbps"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(s.bytes.size()) / kLineBytesPerSecond,
        benchmark::Counter::kIsRate);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * s.records));
}
BENCHMARK(BM_WholePath64HzImu)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace

BENCHMARK_MAIN();
