/*
 * Fills a fixed buffer with one annotation record (sync byte, record id, size in 16-bit words,
 * clock bytes, then text) and sets its checksum over the words the size counts.
 */
#include "online/AnnotationRecord.h"

#include "formats/RecordFraming.h"
#include "formats/RecordIds.h"

#include <algorithm>

namespace kestra {

std::size_t BuildAnnotationRecord(std::string_view text, const ClockBytes& clock,
                                  std::array<std::uint8_t, kMaxAnnotationText + kAnnotationOverhead>& out)
{
    text = text.substr(0, std::min(text.size(), kMaxAnnotationText));
    const std::size_t written = text.size() + kAnnotationOverhead;
    // Example: an 11-byte text gives written 27 and words 13, so only the first 26 bytes are
    // checksummed; the zero fill below keeps the uncounted byte and the gaps zero.
    const std::size_t words = written / 2;
    const std::size_t recordBytes = words * 2;
    out.fill(0);
    const MutableByteSpan b(out);
    PutU8(b, 0, kSyncByte);
    PutU8(b, 1, RecordId::Annotation);
    PutU16(b, 2, static_cast<std::uint16_t>(words));
    std::copy(clock.begin(), clock.end(), out.begin() + kAnnotationClockOffset);
    std::copy(text.begin(), text.end(), out.begin() + kAnnotationTextOffset);
    SetRecordChecksum(b.first(recordBytes));
    return written;
}

} // namespace kestra
