/*
 * Drives each read through disk recording, the raw sink and the splitter, then scans the splitter
 * for framed records and hands each one to the record handler. m_recordedUpTo holds the stream
 * position the recording has reached. Process writes every piece raw as it arrives, while
 * ProcessTail writes only the accepted records, and only the parts beyond that mark. For each
 * accepted record the recorder is told how far the recording runs past the record's end, velocity
 * data gets an ASCII line, and the record is announced before the splitter consumes it. A refused
 * or checksum-failing frame advances by one sync byte.
 */
#include "online/OnlineStream.h"

#include "formats/RecordIds.h"
#include "link/LinkEvents.h"
#include "online/DiskRecorder.h"

#include <algorithm>
#include <thread>

namespace kestra {

namespace {
// An empty read rescans only when at least this many bytes wait, the fewest the handler will take
// as a frame.
constexpr std::size_t kMinScanBytes = 4;
}

COnlineStream::COnlineStream(CRecordHandler& handler, std::size_t chunkLimit)
    : m_handler(handler), m_splitter(chunkLimit)
{
}

void COnlineStream::SetRecorder(CDiskRecorder* recorder)
{
    m_recorder = recorder;
    // Record ends are told below.
    if (m_recorder) m_recorder->HoldBackUnframed();
}

void COnlineStream::Reset()
{
    m_splitter.Clear();
    // The recorded mark restarts at the splitter's position, so RecordTail compares against this
    // run's positions.
    m_recordedUpTo = m_splitter.Received();
}

void COnlineStream::ProcessTail(ByteSpan chunk, const CSystemTime* reception)
{
    while (!chunk.empty()) {
        // Pieces never exceed the splitter's chunk limit, so a single Append is not handed more
        // than that.
        const std::size_t n = std::min(chunk.size(), m_splitter.ChunkLimit());
        m_counters.bytes += n;
        if (m_rawSink) m_rawSink(chunk.first(n));
        // Unlike ProcessPiece, an overflow here is only counted and posts no fault event.
        if (!m_splitter.Append(chunk.first(n))) ++m_counters.overflows;
        Scan(reception, true);
        chunk = chunk.subspan(n);
    }
}

void COnlineStream::RecordTail(const SplitStep& step, ByteSpan record)
{
    // The start of the record may have gone to the recording with the last
    // raw chunk; only what follows is written now.
    const std::uint64_t start = m_splitter.StreamPosition(step.offset);
    const std::uint64_t end = start + record.size();
    if (end <= m_recordedUpTo) return;
    // Example: a 20-byte record at position 100 with the mark at 110 gives end 120 and skip 10, so
    // the last 10 bytes are written and the mark moves to 120. A mark of 120 or more writes
    // nothing.
    const std::size_t skip = m_recordedUpTo > start ? static_cast<std::size_t>(m_recordedUpTo - start) : 0;
    if (m_recorder) m_recorder->WriteChunk(record.subspan(skip));
    m_recordedUpTo = end;
}

void COnlineStream::Process(ByteSpan chunk, const CSystemTime* reception)
{
    if (chunk.empty()) {
        // An empty read only rescans what the splitter already holds.
        if (m_splitter.Pending() >= kMinScanBytes) Scan(reception);
        return;
    }
    while (!chunk.empty()) {
        const std::size_t n = std::min(chunk.size(), m_splitter.ChunkLimit());
        ProcessPiece(chunk.first(n), reception);
        chunk = chunk.subspan(n);
    }
}

void COnlineStream::ProcessPiece(ByteSpan piece, const CSystemTime* reception)
{
    m_counters.bytes += piece.size();
    // The piece is recorded before framing, so the recording has all bytes, framed or not.
    if (m_recorder) m_recorder->WriteChunk(piece);
    // Received is read before Append, so this is the position just past the piece.
    m_recordedUpTo = m_splitter.Received() + piece.size();
    if (m_rawSink) m_rawSink(piece);
    // A failed append is counted and reported as one BufferOverflow fault, and scanning of what is
    // held still goes on.
    if (!m_splitter.Append(piece)) {
        ++m_counters.overflows;
        if (m_events) m_events->StreamFault(StreamError::BufferOverflow);
    }
    Scan(reception);
}

void COnlineStream::Scan(const CSystemTime* reception, bool tail)
{
    for (;;) {
        // The cells come from the handler, which updates them from each accepted record, so later
        // frames use the latest count.
        const SplitStep step = m_splitter.Next(m_handler.Beams(), m_handler.Cells());
        switch (step.action) {
        case SplitAction::NeedMore:
        case SplitAction::Discard: return;
        // A skipped byte is only counted, and the scan goes on.
        case SplitAction::SkipByte: ++m_counters.skippedBytes; continue;
        case SplitAction::Record: break;
        }
        const ByteSpan record = m_splitter.RecordBytes(step);
        const HandleResult result = m_handler.HandleRecord(record, reception);
        if (result != HandleResult::Accepted) {
            if (result == HandleResult::ChecksumError) {
                ++m_counters.checksumErrors;
                if (m_events) m_events->StreamFault(StreamError::Checksum);
            } else {
                ++m_counters.refused;
            }
            ++m_counters.skippedBytes;
            // Only the sync byte is dropped, so a record that starts inside the rejected frame can
            // still be found.
            m_splitter.SkipSync(step);
            continue;
        }
        // Only records found in the tail go to the recording here; a normal read's bytes are
        // already there.
        if (tail) RecordTail(step, record);
        if (m_recorder) {
            const std::uint64_t end = m_splitter.StreamPosition(step.offset) + record.size();
            // Tells the recorder how many recorded bytes lie past this record's end. Example: mark
            // 150 and end 120 give 30; on the tail, RecordTail has just set the mark to the end,
            // so this gives 0.
            m_recorder->RecordEnded(m_recordedUpTo > end ? static_cast<std::size_t>(m_recordedUpTo - end) : 0);
        }
        // The handler accepted the record, so it has at least 4 bytes and the id byte exists.
        const std::uint8_t id = record[1];
        // The line is written from the handler's state just decoded from this record.
        if (m_recorder && id == RecordId::VelocityData) m_recorder->WriteVelocityLine(m_handler);
        ++m_counters.records;
        if (m_events) m_events->RecordDecoded(id);
        if (m_yield) std::this_thread::yield();
        // Consumed only after every use of `record` above.
        m_splitter.Consume(step);
    }
}

} // namespace kestra
