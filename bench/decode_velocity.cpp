// Decoding speed of velocity records, the record the instrument sends most.

#include "formats/CurrentData.h"
#include "formats/RecordFraming.h"
#include "formats/RecordIds.h"

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

using namespace kestra;

namespace {

// A stream of 24-byte three-beam velocity records with a running counter.
std::vector<std::uint8_t> MakeStream(std::size_t records)
{
    // Records are a fixed 24 bytes with no length field, so the stream is a plain array indexed as
    // i × 24.
    constexpr std::size_t kLength = 24;
    std::vector<std::uint8_t> stream(records * kLength);
    for (std::size_t r = 0; r < records; ++r) {
        MutableByteSpan rec(stream.data() + r * kLength, kLength);
        PutU8(rec, 0, kSyncByte);
        PutU8(rec, 1, RecordId::VelocityData);
        // The counter wraps at 256 through the cast, while the field at 6 and the velocities
        // change per record, so consecutive decodes see different bytes.
        PutU8(rec, 3, static_cast<std::uint8_t>(r));
        PutU16(rec, 6, static_cast<std::uint16_t>(1000 + r));
        for (std::size_t b = 0; b < 3; ++b) {
            PutI16(rec, 10 + 2 * b, static_cast<std::int16_t>(r * 7 + b));
            PutU8(rec, 16 + b, static_cast<std::uint8_t>(80 + b));
            PutU8(rec, 19 + b, static_cast<std::uint8_t>(90 + b));
        }
        SetRecordChecksum(rec);
    }
    return stream;
}

void BM_DecodeVelocity(benchmark::State& state)
{
    constexpr std::size_t kRecords = 4096;
    const auto stream = MakeStream(kRecords);
    CCurrentData data;
    RecordDecodeSettings settings;
    settings.input1 = AnalogInputMode::Fast;
    const CSystemTime reception(2024, 6, 15, 12, 0, 0);
    // Cycles through the 4096 prebuilt records with a modulo, keeping record building outside the
    // timed loop.
    std::size_t i = 0;
    for (auto _ : state) {
        const ByteSpan rec(stream.data() + i * 24, 24);
        // Using both the result and a decoded velocity keeps the compiler from dropping the
        // decode.
        benchmark::DoNotOptimize(data.Decode(rec, settings, &reception));
        benchmark::DoNotOptimize(data.Cell().velocity[0]);
        i = (i + 1) % kRecords;
    }
    state.SetItemsProcessed(state.iterations());
    // Each iteration decodes one 24-byte record.
    state.SetBytesProcessed(state.iterations() * 24);
}
BENCHMARK(BM_DecodeVelocity);

} // namespace

BENCHMARK_MAIN();
