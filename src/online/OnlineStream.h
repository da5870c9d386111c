#pragma once
// The worker's body: each chunk read from the port goes to disk recording
// and the raw-data sink as received, then through the splitter; every framed
// record is handled, written as an ASCII line when it is velocity data, and
// announced. Faults are counted and reported, one event each.

#include "formats/ByteOrder.h"
#include "formats/SystemTime.h"
#include "online/OnlineEvents.h"
#include "online/RecordHandler.h"
#include "online/StreamSplitter.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace kestra {

class CDiskRecorder;

struct StreamCounters {
    std::atomic<std::uint64_t> bytes{0};
    std::atomic<std::uint64_t> records{0};
    std::atomic<std::uint64_t> checksumErrors{0};
    std::atomic<std::uint64_t> overflows{0};
    std::atomic<std::uint64_t> refused{0};        // framed but not accepted, quietly
    std::atomic<std::uint64_t> skippedBytes{0};   // sync bytes that started no record
};

class COnlineStream {
public:
    COnlineStream(CRecordHandler& handler, std::size_t chunkLimit);

    // Null: nobody listens / no recording. Set before the worker runs.
    void SetEvents(IOnlineEvents* events) { m_events = events; }
    void SetRecorder(CDiskRecorder* recorder);
    // Sees every chunk as received (the communication monitor's echo).
    void SetRawSink(std::function<void(ByteSpan)> sink) { m_rawSink = std::move(sink); }
    // Give the processor away after each announced record (the live worker
    // does, so the user interface gets to run at high record rates).
    void SetYieldPerRecord(bool on) { m_yield = on; }

    // Forgets what is pending (a new run).
    void Reset();

    // One read's worth of bytes; longer spans are taken in pieces of the
    // splitter's chunk limit. `reception` stamps the records decoded.
    void Process(ByteSpan chunk, const CSystemTime* reception);
    // The stream's last bytes, read while the instrument was being stopped:
    // framed as usual, but only the records (not the break reply around
    // them) go to the recording.
    void ProcessTail(ByteSpan chunk, const CSystemTime* reception);

    const StreamCounters& Counters() const { return m_counters; }
    CRecordHandler& Handler() { return m_handler; }

private:
    void ProcessPiece(ByteSpan piece, const CSystemTime* reception);
    void Scan(const CSystemTime* reception, bool tail = false);
    void RecordTail(const SplitStep& step, ByteSpan record);

    CRecordHandler& m_handler;
    CStreamSplitter m_splitter;
    IOnlineEvents* m_events = nullptr;
    CDiskRecorder* m_recorder = nullptr;
    std::function<void(ByteSpan)> m_rawSink;
    bool m_yield = false;
    std::uint64_t m_recordedUpTo = 0; // stream position the recording has
    StreamCounters m_counters;
};

} // namespace kestra
