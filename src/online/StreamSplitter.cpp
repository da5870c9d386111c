#include "online/StreamSplitter.h"

#include "formats/RecordFraming.h"
#include "formats/RecordIds.h"

#include <algorithm>
#include <cstring>

namespace kestra {

namespace {

// Sync and id tell whether a candidate is worth looking at; the size word
// (or the dimension byte) completes the header.
constexpr std::size_t kHeaderBytes = 4;
// Header and checksum: nothing shorter is a record.
constexpr std::size_t kMinFrameBytes = 6;
// The largest inertial record; its size word varies below that.
constexpr std::size_t kMaxInertialBytes = 86;

// Whether a size-word length can be the record's. The Kestra's system,
// sensor and header records have one length each, so a noise byte in their
// size word is caught here instead of making the scan wait for data that
// never belong to it; at low rates that wait would freeze the display.
bool PlausibleLength(std::uint8_t id, std::size_t length)
{
    switch (id) {
    case RecordId::CompassSensor:
    case RecordId::SystemData:
    case RecordId::VelocityHeader: return length == GetRecordSize(id, 0, 0);
    case RecordId::Inertial: return length <= kMaxInertialBytes;
    default: return true;
    }
}

} // namespace

SplitStep ScanStream(ByteSpan pending, int beams, int cells)
{
    const auto sync = std::find(pending.begin(), pending.end(), kSyncByte);
    if (sync == pending.end()) return {SplitAction::Discard, 0, 0};
    const std::size_t off = static_cast<std::size_t>(sync - pending.begin());
    const std::size_t held = pending.size() - off;

    if (held >= 2 && !IsSplitterAcceptedId(pending[off + 1])) return {SplitAction::SkipByte, off, 0};
    if (held < kHeaderBytes) return {SplitAction::NeedMore, off, 0};

    const std::size_t length = StreamRecordLength(pending.subspan(off, kHeaderBytes), beams, cells);
    // The handler refuses anything longer; waiting for it would only hold
    // back the good records behind a false sync byte until the buffer overflows.
    if (length < kMinFrameBytes || length > kMaxRecordBytes || !PlausibleLength(pending[off + 1], length))
        return {SplitAction::SkipByte, off, 0};
    if (held < length) return {SplitAction::NeedMore, off, 0};
    return {SplitAction::Record, off, length};
}

CStreamSplitter::CStreamSplitter(std::size_t chunkLimit)
    : m_chunkLimit(std::max<std::size_t>(chunkLimit, 1)), m_buffer(2 * m_chunkLimit)
{
}

void CStreamSplitter::Compact()
{
    if (m_scan == 0) return;
    m_base += m_scan;
    const std::size_t keep = m_count - m_scan;
    if (keep > 0) std::memmove(m_buffer.data(), m_buffer.data() + m_scan, keep);
    m_count = keep;
    m_scan = 0;
}

bool CStreamSplitter::Append(ByteSpan chunk)
{
    chunk = chunk.first(std::min(chunk.size(), m_chunkLimit));
    Compact();
    bool fits = true;
    if (m_count + chunk.size() > m_buffer.size()) {
        Clear();
        fits = false;
    }
    if (!chunk.empty()) std::memcpy(m_buffer.data() + m_count, chunk.data(), chunk.size());
    m_count += chunk.size();
    return fits;
}

SplitStep CStreamSplitter::Next(int beams, int cells)
{
    const ByteSpan held = ByteSpan(m_buffer).subspan(m_scan, m_count - m_scan);
    if (held.size() < kHeaderBytes) return {SplitAction::NeedMore, m_scan, 0};
    SplitStep step = ScanStream(held, beams, cells);
    step.offset += m_scan;
    switch (step.action) {
    case SplitAction::Discard: Clear(); break;
    case SplitAction::SkipByte: m_scan = step.offset + 1; break;
    case SplitAction::NeedMore:
    case SplitAction::Record: m_scan = step.offset; break;
    }
    return step;
}

ByteSpan CStreamSplitter::RecordBytes(const SplitStep& step) const
{
    if (step.action != SplitAction::Record || step.offset + step.length > m_count) return {};
    return ByteSpan(m_buffer).subspan(step.offset, step.length);
}

void CStreamSplitter::Consume(const SplitStep& step)
{
    m_scan = std::min(step.offset + step.length, m_count);
}

void CStreamSplitter::SkipSync(const SplitStep& step) { m_scan = std::min(step.offset + 1, m_count); }

} // namespace kestra
