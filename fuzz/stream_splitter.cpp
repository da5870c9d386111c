// Arbitrary bytes through the online stream splitter and record handler, in
// reads of arbitrary sizes, with the run settings taken from the first bytes;
// the last read is sometimes a drained stream's tail.

#include "online/OnlineStream.h"
#include "online/RecordHandler.h"

#include <cstddef>
#include <cstdint>

using namespace kestra;

namespace {

class CountingEvents final : public IOnlineEvents {
public:
    void RecordDecoded(std::uint8_t) override { ++records; }
    void StreamFault(int) override { ++faults; }
    std::size_t records = 0, faults = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3) return 0;
    OnlineRunSettings settings;
    settings.beams = 1 + data[0] % 3;
    settings.decode.beams = settings.beams;
    settings.cells = 1 + (data[0] >> 2) % 4;
    settings.imuTransform = (data[0] & 0x40) != 0;
    settings.probeCheckRun = (data[0] & 0x80) != 0;
    // Small chunk limits reach the overflow path.
    const std::size_t chunkLimit = 16 + static_cast<std::size_t>(data[1]) * 40;
    const std::size_t step = 1 + data[2];
    data += 3;
    size -= 3;

    CRecordHandler handler;
    handler.Start(settings);
    COnlineStream stream(handler, chunkLimit);
    CountingEvents events;
    stream.SetEvents(&events);
    const CSystemTime reception(2026, 1, 2, 3, 4, 5, 6);
    // Half the inputs end as a drained stream's tail does.
    const bool tail = (settings.cells & 1) != 0;
    for (std::size_t at = 0; at < size; at += step) {
        const std::size_t n = size - at < step ? size - at : step;
        if (tail && at + n == size)
            stream.ProcessTail(ByteSpan(data + at, n), &reception);
        else
            stream.Process(ByteSpan(data + at, n), &reception);
    }
    stream.Process({}, &reception);

    OnlineSnapshot snap;
    handler.TakeSnapshot(snap);
    if (events.records != stream.Counters().records) __builtin_trap();
    return 0;
}
