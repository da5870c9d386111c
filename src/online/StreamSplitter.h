#pragma once
// Framing of the live byte stream. The scan is pure: given the bytes held,
// it answers "need more", "skip one byte and resynchronise" or "here is a
// record". CStreamSplitter adds the pending buffer around it, allocated once.

#include "formats/ByteOrder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestra {

enum class SplitAction {
    NeedMore, // keep the bytes from `offset` on and read more
    Discard,  // no sync byte at all: nothing held is worth keeping
    SkipByte, // the sync byte at `offset` starts no record: scan on after it
    Record,   // a complete candidate record at `offset`, `length` bytes
};

struct SplitStep {
    SplitAction action = SplitAction::NeedMore;
    std::size_t offset = 0; // the sync byte found (bytes before it are garbage)
    std::size_t length = 0; // of the record, for Record
};

// Looks at `pending` for the next record under the live length rules with
// the current beams and cells. Never reads outside `pending`. A length that
// no record can have (shorter than a frame, or longer than the handler takes)
// is skipped at once rather than waited for, as is a size word that differs
// from the fixed length of a system, sensor or header record.
SplitStep ScanStream(ByteSpan pending, int beams, int cells);

class CStreamSplitter {
public:
    // `chunkLimit` is the largest read handed in at once; the pending buffer
    // holds twice that, so a full read always fits behind an incomplete record.
    explicit CStreamSplitter(std::size_t chunkLimit);

    std::size_t ChunkLimit() const { return m_chunkLimit; }
    std::size_t Capacity() const { return m_buffer.size(); }
    std::size_t Pending() const { return m_count - m_scan; }

    // Appends a chunk of at most ChunkLimit() bytes. When it does not fit,
    // everything held is dropped first and false is returned (a buffer
    // overflow to report); the chunk itself is kept.
    bool Append(ByteSpan chunk);

    // The next step over what is held. After a Record step the caller says
    // whether the record was taken (Consume) or refused (SkipSync); the other
    // steps are applied here already.
    SplitStep Next(int beams, int cells);
    ByteSpan RecordBytes(const SplitStep& step) const;
    void Consume(const SplitStep& step);
    void SkipSync(const SplitStep& step);

    void Clear()
    {
        m_base += m_count;
        m_count = m_scan = 0;
    }

    // Position in the whole stream of the byte at `offset` of a step, and of
    // the end of what has been appended so far.
    std::uint64_t StreamPosition(std::size_t offset) const { return m_base + offset; }
    std::uint64_t Received() const { return m_base + m_count; }

private:
    void Compact();

    std::size_t m_chunkLimit;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_count = 0; // bytes held
    std::size_t m_scan = 0;  // first byte not yet looked at
    std::uint64_t m_base = 0; // stream position of the buffer's first byte
};

} // namespace kestra
