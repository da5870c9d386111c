// Conversion throughput on a large generated file: input MB/s of the engine
// (velocity and sensor outputs), its speed against a plain per-line fprintf
// writer of the same velocity lines, and against the I/O floor (reading the
// input and writing as many output bytes). Byte-identical velocity output of
// the two writers is checked on the way. A fourth run sends every output to
// the null device: the engine's own cost, without the file system's.

#include "conversion/ConversionEngine.h"
#include "conversion/ZorvFile.h"
#include "formats/RecordFraming.h"
#include "formats/ZorvConf.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>
#include <string>
#include <vector>

using namespace kestra;
namespace fs = std::filesystem;

namespace {

// Every path the benchmarks write lives under this one temporary directory, which main removes
// with all its contents once the summary is printed.
const fs::path kDir = fs::temp_directory_path() / "kestra-bench-conversion";
const std::string kInput = (kDir / "large.kst").string();
const std::string kBase = (kDir / "engine").string();
const std::string kBaselineOut = (kDir / "baseline.dat").string();
const std::string kFloorOut = (kDir / "floor.bin").string();
const std::string kNullBase = (kDir / "null").string();
// Endings of the engine's output files for one base name; BM_Engine sums the sizes of those that
// exist, and the null-device runs link each of them, though only the .dat file is compared with
// the baseline.
constexpr const char* kOutputEndings[] = {".dat", ".sen", ".khd", ".ssl"};

std::uint64_t InputBytes() { return fs::file_size(kInput); }

// Takes the record by value, sets its checksum and appends it to the buffer that Generate writes
// out once per burst.
void Seal(std::vector<std::uint8_t>& out, std::vector<std::uint8_t> rec)
{
    SetRecordChecksum(rec);
    out.insert(out.end(), rec.begin(), rec.end());
}

// Packs a value from 0 to 99 as two decimal digits, tens in the high nibble: 37 becomes 0x37.
std::uint8_t Bcd(int v) { return static_cast<std::uint8_t>(((v / 10) << 4) | (v % 10)); }

// Bursts of 4096 velocity records with a system data record every 64.
void Generate(std::uint64_t targetBytes)
{
    fs::create_directories(kDir);
    std::FILE* f = std::fopen(kInput.c_str(), "wb");
    CZorvConf conf;
    conf.SetDefaults(kFamilyKestra, ConfClockFields{2024, 1, 1, 0, 0, 0});
    conf.SetDefaultHeadConfig(6000, "KSH0001", 3);
    // The buffer starts with a hardware record built here, then the conf's head and user records;
    // all three go out with the first burst, so a target of zero writes an empty file.
    std::vector<std::uint8_t> out(conf.Hardware().size(), 0);
    out[0] = kSyncByte, out[1] = 0x05, out[2] = 24;
    std::memcpy(out.data() + 4, "KST 0001", 8);
    SetRecordChecksum(out);
    out.insert(out.end(), conf.Head().begin(), conf.Head().end());
    out.insert(out.end(), conf.User().begin(), conf.User().end());
    // A fixed seed makes every run generate the same bytes, since the mt19937 sequence is fixed by
    // the C++ standard.
    std::mt19937 rng(5);
    std::uint64_t written = 0;
    // Simulated clock seconds; it advances once per system record, so every 64 velocity records
    // share one second.
    long long second = 0;
    // The loop ends only after a whole burst is written, so the file overshoots the target by up
    // to one burst: 42 + 64 × 28 + 4096 × 24 = 100138 bytes.
    for (int burst = 0; written < targetBytes; ++burst) {
        auto clock = [&](std::vector<std::uint8_t>& r) {
            const long long s = second;
            // Days run 1 to 28 and months are 28 days long, so the clock never forms an invalid
            // date: second 90000 gives day 2, hour 1, minute 0, second 0, month 1.
            const int day = 1 + static_cast<int>(s / 86400 % 28), hour = static_cast<int>(s / 3600 % 24);
            // Byte order at offsets 4 to 9: minute, second, day, hour, a fixed 24, then month.
            const std::uint8_t c[6] = {Bcd(static_cast<int>(s / 60 % 60)), Bcd(static_cast<int>(s % 60)), Bcd(day),
                                       Bcd(hour), Bcd(24), Bcd(1 + static_cast<int>(s / (86400 * 28) % 12))};
            std::memcpy(r.data() + 4, c, 6);
        };
        std::vector<std::uint8_t> hdr(42, 0);
        // Bytes 2 and 3 hold the length in 16-bit words, 21 here for 42 bytes, the same rule the
        // baseline reader applies to every id but 0x10.
        hdr[0] = kSyncByte, hdr[1] = 0x12, hdr[2] = 21;
        clock(hdr);
        // The fprintf baseline reads bytes 12 to 14 as the three noise levels it subtracts from
        // the bytes at 16 to 18.
        hdr[10] = 0x00, hdr[11] = 0x10, hdr[12] = 40, hdr[13] = 41, hdr[14] = 42;
        Seal(out, hdr);
        for (int i = 0; i < 4096; ++i) {
            // A system record comes before velocity records 0, 64, 128 and so on, 64 per burst.
            if (i % 64 == 0) {
                std::vector<std::uint8_t> sys(28, 0);
                sys[0] = kSyncByte, sys[1] = 0x11, sys[2] = 14;
                clock(sys);
                ++second;
                sys[10] = 120, sys[12] = 0x98, sys[13] = 0x3A, sys[20] = 0x02, sys[21] = 0x08, sys[23] = 0x30;
                Seal(out, sys);
            }
            std::vector<std::uint8_t> v(24, 0);
            v[0] = kSyncByte, v[1] = 0x10, v[3] = static_cast<std::uint8_t>(i);
            // The baseline reader takes 24 bytes for id 0x10 without reading a length field, so
            // bytes 2 to 21 can all carry generator values.
            for (int k = 2; k < 22; ++k) v[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(rng());
            Seal(out, v);
        }
        std::fwrite(out.data(), 1, out.size(), f);
        written += out.size();
        out.clear();
    }
    std::fclose(f);
}

// Wall seconds of each benchmark's last iteration, read by main after all runs; a zero means that
// benchmark did not run, which main checks before its optional lines.
double g_engineSeconds = 0, g_baselineSeconds = 0, g_floorSeconds = 0, g_nullSeconds = 0;
// Total bytes of the engine's outputs, set by BM_Engine and written back out by BM_IoFloor, so the
// floor depends on BM_Engine running first; otherwise it writes nothing.
std::uint64_t g_outputBytes = 0;

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times one full conversion including opening the input, with velocity, sensor and state-log
// outputs requested, and returns the seconds for SetIterationTime.
double ConvertOnce(benchmark::State& state, const std::string& base, OutputFormat format = OutputFormat::Text,
                   const std::string& input = kInput)
{
    const auto start = std::chrono::steady_clock::now();
    CZorvFile file;
    if (!file.Open(input, true)) state.SkipWithError(file.Message().c_str());
    ConversionOptions options;
    options.flags = OutputFlag::Velocity | OutputFlag::Sensors | OutputFlag::StateLog;
    options.format = format;
    const ConversionResult r = CConversionEngine().Convert(file, base, options);
    if (!r.ok) state.SkipWithError(r.message.c_str());
    return Seconds(start);
}

void BM_Engine(benchmark::State& state)
{
    // With Iterations(1) and manual time the body runs once and the reported time is exactly the
    // steady-clock span measured; the other benchmarks here work the same way.
    for (auto _ : state) {
        g_engineSeconds = ConvertOnce(state, kBase);
        state.SetIterationTime(g_engineSeconds);
    }
    g_outputBytes = 0;
    for (const char* ending : kOutputEndings)
        if (fs::exists(kBase + ending)) g_outputBytes += fs::file_size(kBase + ending);
    // Reporting input bytes makes the bytes/s column an input throughput, comparable across all
    // the runs.
    state.SetBytesProcessed(static_cast<std::int64_t>(InputBytes()));
}

// Every output name is a link to the null device, so only reading, decoding
// and formatting are left.
void BM_EngineToNullDevice(benchmark::State& state)
{
    // Stale entries from an earlier run are removed first, since create_symlink throws when the
    // name already exists.
    for (const char* ending : kOutputEndings) {
        fs::remove(kNullBase + ending);
        fs::create_symlink("/dev/null", kNullBase + ending);
    }
    for (auto _ : state) {
        g_nullSeconds = ConvertOnce(state, kNullBase);
        state.SetIterationTime(g_nullSeconds);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(InputBytes()));
}

// The same velocity lines, one fprintf per line, as a straightforward writer
// would produce them.
void BM_FprintfBaseline(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::FILE* in = std::fopen(kInput.c_str(), "rb");
        std::FILE* out = std::fopen(kBaselineOut.c_str(), "wb");
        // A 1 MiB window over the input; records are decoded in place and the unread tail is moved
        // to the front before each refill.
        std::vector<std::uint8_t> buf(1 << 20);
        std::size_t have = 0, at = 0;
        int burst = 0;
        unsigned ensemble = 0;
        int noise[3] = {45, 45, 45};
        std::fseek(in, 784, SEEK_SET);
        for (;;) {
            // Refills once fewer than 64 bytes remain, more than the longest burst record (42
            // bytes), so a whole record is buffered whenever one is left in the file.
            if (have - at < 64) {
                std::memmove(buf.data(), buf.data() + at, have - at);
                have -= at;
                at = 0;
                have += std::fread(buf.data() + have, 1, buf.size() - have, in);
                // Fewer than 4 bytes after a refill means the input is exhausted.
                if (have < 4) break;
            }
            const std::uint8_t* r = buf.data() + at;
            if (have - at < 4) break;
            // Velocity records are 24 bytes; other ids carry their length in 16-bit words at bytes
            // 2 and 3, so a system record's 14 gives 28 bytes.
            const std::size_t len = r[1] == 0x10 ? 24 : 2u * (r[2] | (r[3] << 8));
            // A zero length, or a record running past the buffered data, ends the reading.
            if (len == 0 || have - at < len) break;
            // A burst header restarts the ensemble count and supplies the noise levels used until
            // the next header; before the first one they stay at 45.
            if (r[1] == 0x12) {
                ++burst;
                ensemble = 0;
                for (int k = 0; k < 3; ++k) noise[k] = r[12 + k];
            } else if (r[1] == 0x10) {
                // The ensemble keeps the record's 8-bit counter as its low byte and raises the
                // high byte when the counter falls back: from 0x01FE, a counter of 3 gives 0x0203;
                // the high byte wraps at 256.
                const unsigned c = r[3];
                unsigned high = ensemble >> 8;
                if (c < (ensemble & 0xFF)) high = (high + 1) & 0xFF;
                ensemble = (high << 8) | c;
                // Reads a signed little-endian 16-bit value at offset o.
                auto i16 = [&](int o) { return static_cast<std::int16_t>(r[o] | (r[o + 1] << 8)); };
                char a1[16], a2[16];
                std::snprintf(a1, sizeof a1, "%5d", r[8] | (r[9] << 8));
                std::snprintf(a2, sizeof a2, "%5d", r[5] * 256 + r[2]);
                // One CRLF line per velocity record: burst, 1-based ensemble, three signed values
                // times 0.001, bytes 16 to 18, the same less the noise levels times 0.43, bytes 19
                // to 21, a value from bytes 4, 6 and 7 times 0.001, the two preformatted fields
                // and a trailing 0; main requires these bytes to match the engine's .dat file.
                std::fprintf(out,
                             "%5d%s%5d%s%8.4f%s%8.4f%s%8.4f%s%5d%s%5d%s%5d%s%6.1f%s%6.1f%s%6.1f%s%5d%s%5d%s%5d%s%7.3f%s%s%s%s%s%2d\r\n",
                             burst, " ", ensemble + 1, " ", i16(10) * 0.001, " ", i16(12) * 0.001, " ",
                             i16(14) * 0.001, " ", r[16], " ", r[17], " ", r[18], " ", (r[16] - noise[0]) * 0.43, " ",
                             (r[17] - noise[1]) * 0.43, " ", (r[18] - noise[2]) * 0.43, " ", r[19], " ", r[20], " ",
                             r[21], " ", (r[4] * 65536 + (r[6] | (r[7] << 8))) * 0.001, " ", a1, " ", a2, " ", 0);
            }
            at += len;
        }
        std::fclose(in);
        std::fclose(out);
        g_baselineSeconds = Seconds(start);
        state.SetIterationTime(g_baselineSeconds);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(InputBytes()));
}

// Reading the input and writing as many bytes as the engine wrote.
void BM_IoFloor(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::FILE* in = std::fopen(kInput.c_str(), "rb");
        std::FILE* out = std::fopen(kFloorOut.c_str(), "wb");
        // The buffer only sets the chunk size; its contents, overwritten by the reads, do not
        // matter to the timing.
        std::vector<char> buf(1 << 20, 'x');
        // Reads the whole input and discards it, the least any converter must read.
        while (std::fread(buf.data(), 1, buf.size(), in) > 0) {
        }
        // Writes g_outputBytes in chunks of at most 1 MiB: 3.5 MiB goes out as three full chunks
        // and one of 0.5 MiB.
        for (std::uint64_t left = g_outputBytes; left > 0;) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, buf.size()));
            std::fwrite(buf.data(), 1, n, out);
            left -= n;
        }
        std::fclose(in);
        std::fclose(out);
        g_floorSeconds = Seconds(start);
        state.SetIterationTime(g_floorSeconds);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(InputBytes()));
}

// Set only when the NetCDF, CSV and two-job benchmarks run; main prints their lines only when
// nonzero.
double g_netcdfSeconds = 0, g_csvSeconds = 0, g_twoJobsSeconds = 0, g_twoJobsNullSeconds = 0;

// The same conversion to one NetCDF-4 file, and to CSV tables.
void BM_EngineNetCdf(benchmark::State& state)
{
    for (auto _ : state) {
        g_netcdfSeconds = ConvertOnce(state, (kDir / "netcdf").string(), OutputFormat::NetCdf);
        state.SetIterationTime(g_netcdfSeconds);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(InputBytes()));
}

void BM_EngineCsv(benchmark::State& state)
{
    for (auto _ : state) {
        g_csvSeconds = ConvertOnce(state, (kDir / "csv").string(), OutputFormat::Csv);
        state.SetIterationTime(g_csvSeconds);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(InputBytes()));
}

// Two files at once, each on its own thread, as `kestra convert -j 2` does.
void BM_TwoJobs(benchmark::State& state)
{
    // A hard link gives the second job its own file name over the same data without copying the
    // input.
    const std::string second = (kDir / "large2.kst").string();
    fs::remove(second);
    fs::create_hard_link(kInput, second);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The second conversion runs on its own thread while this one runs the first; the timing
        // spans both up to the join, and the distinct output bases keep the jobs from writing the
        // same files.
        std::thread other([&] { ConvertOnce(state, (kDir / "job2").string(), OutputFormat::Text, second); });
        ConvertOnce(state, (kDir / "job1").string());
        other.join();
        g_twoJobsSeconds = Seconds(start);
        state.SetIterationTime(g_twoJobsSeconds);
    }
    // Both inputs count, so bytes/s is the combined throughput of the two jobs.
    state.SetBytesProcessed(static_cast<std::int64_t>(2 * InputBytes()));
}

// The same two jobs with every output linked to the null device: how the
// engine itself scales, apart from the file system's write-back of two
// large outputs at once (which a small disk or page cache limits).
void BM_TwoJobsToNullDevice(benchmark::State& state)
{
    const std::string second = (kDir / "large2.kst").string();
    // The second job gets its own null-device links; the first reuses kNullBase's, so this run
    // relies on BM_EngineToNullDevice having created them earlier.
    const std::string secondBase = kNullBase + "2";
    fs::remove(second);
    fs::create_hard_link(kInput, second);
    for (const char* ending : kOutputEndings) {
        fs::remove(secondBase + ending);
        fs::create_symlink("/dev/null", secondBase + ending);
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::thread other([&] { ConvertOnce(state, secondBase, OutputFormat::Text, second); });
        ConvertOnce(state, kNullBase);
        other.join();
        g_twoJobsNullSeconds = Seconds(start);
        state.SetIterationTime(g_twoJobsNullSeconds);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(2 * InputBytes()));
}

// Registration order is run order, which the shared globals depend on: BM_Engine before
// BM_IoFloor, and BM_EngineToNullDevice before BM_TwoJobsToNullDevice.
BENCHMARK(BM_Engine)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FprintfBaseline)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IoFloor)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineToNullDevice)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineNetCdf)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineCsv)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoJobs)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoJobsToNullDevice)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Compares 1 MiB at a time; false when either file cannot be opened or a chunk differs in length
// or bytes, true only when both reach their ends together.
bool SameFile(const std::string& a, const std::string& b)
{
    std::FILE* fa = std::fopen(a.c_str(), "rb");
    std::FILE* fb = std::fopen(b.c_str(), "rb");
    bool same = fa != nullptr && fb != nullptr;
    std::vector<char> x(1 << 20), y(1 << 20);
    while (same) {
        const std::size_t na = std::fread(x.data(), 1, x.size(), fa);
        const std::size_t nb = std::fread(y.data(), 1, y.size(), fb);
        same = na == nb && std::memcmp(x.data(), y.data(), na) == 0;
        if (na == 0) break;
    }
    if (fa) std::fclose(fa);
    if (fb) std::fclose(fb);
    return same;
}

} // namespace

int main(int argc, char** argv)
{
    // KESTRA_BENCH_MB sets the input size (default 512 MB).
    const char* mb = std::getenv("KESTRA_BENCH_MB");
    // The value counts mebibytes: 64 gives 67108864 bytes; an unparsable value gives 0 and so an
    // empty input.
    const std::uint64_t target = (mb != nullptr ? std::strtoull(mb, nullptr, 10) : 512ull) << 20;
    // Generation comes before benchmark::Initialize, so the input exists whatever benchmark filter
    // the command line holds.
    Generate(target);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Reported sizes use decimal megabytes, unlike the binary ones of KESTRA_BENCH_MB.
    const double inputMb = static_cast<double>(InputBytes()) / 1e6;
    std::printf("input: %.0f MB, engine output: %.0f MB\n", inputMb, static_cast<double>(g_outputBytes) / 1e6);
    std::printf("input throughput: %.1f MB/s\n", inputMb / g_engineSeconds);
    // Above 1 means the engine beat the per-line writer; the floor ratio is at least 1 unless the
    // engine outpaced plain I/O.
    std::printf("speed-up over per-line fprintf: %.2fx\n", g_baselineSeconds / g_engineSeconds);
    std::printf("time relative to the I/O floor: %.2fx\n", g_engineSeconds / g_floorSeconds);
    if (g_nullSeconds > 0)
        std::printf("input throughput with outputs to the null device: %.1f MB/s\n", inputMb / g_nullSeconds);
    if (g_netcdfSeconds > 0) std::printf("NetCDF input throughput: %.1f MB/s\n", inputMb / g_netcdfSeconds);
    if (g_csvSeconds > 0) std::printf("CSV input throughput: %.1f MB/s\n", inputMb / g_csvSeconds);
    // Twice the single-job time over the joint time: 2.0 means the threads ran fully in parallel,
    // 1.0 means no gain.
    if (g_twoJobsSeconds > 0)
        std::printf("two files on two threads against one: %.2fx\n", 2 * g_engineSeconds / g_twoJobsSeconds);
    if (g_twoJobsNullSeconds > 0 && g_nullSeconds > 0)
        std::printf("the same, outputs to the null device: %.2fx\n", 2 * g_nullSeconds / g_twoJobsNullSeconds);
    std::printf("velocity file identical to fprintf output: %s\n", SameFile(kBase + ".dat", kBaselineOut) ? "yes" : "NO");
    // Deletes the input, every output and the links; remove_all removes symlinks themselves, never
    // their targets.
    fs::remove_all(kDir);
    return 0;
}
