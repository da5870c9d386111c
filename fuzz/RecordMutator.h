#pragma once
// A structure-aware mutator for inputs made of framed records (sync byte, id,
// size, payload, checksum). Random byte changes almost always break a
// record's checksum, so the decoders behind it are seldom reached; this one
// mostly changes whole records or their payloads and then sets the checksums
// right again, so most mutants are records a decoder reads. A share of the
// mutants keeps its broken checksums, for the repair and gap paths.

#include "formats/RecordFraming.h"
#include "formats/RecordIds.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace kestra::fuzz {

struct FramedRecord {
    std::size_t offset = 0;
    std::size_t length = 0;
};

// Length of a record at `at` as the conversion frames it (the velocity
// record by the beam count), 0 when there is none.
inline std::size_t FramedLength(const std::uint8_t* data, std::size_t size, std::size_t at, int beams)
{
    if (at + 4 > size || data[at] != kSyncByte) return 0;
    const std::uint8_t id = data[at + 1];
    std::size_t length = 0;
    if (id == RecordId::VelocityData) length = 4u * static_cast<unsigned>(beams) + 12u;
    else if (IsKnownRecordId(id)) length = ContextFreeRecordLength(ByteSpan(data + at, 4));
    if (length <= 6) return 0;
    const std::size_t need = std::max(length, ChecksumOffset(id, length) + 2);
    return at + need <= size ? need : 0;
}

// The records found scanning from the start, skipping bytes that start none.
inline std::vector<FramedRecord> FindRecords(const std::uint8_t* data, std::size_t size, int beams)
{
    std::vector<FramedRecord> out;
    for (std::size_t at = 0; at + 4 <= size;) {
        const std::size_t n = FramedLength(data, size, at, beams);
        if (n == 0) {
            ++at;
            continue;
        }
        out.push_back({at, n});
        at += n;
    }
    return out;
}

inline void FixChecksums(std::uint8_t* data, const std::vector<FramedRecord>& records)
{
    for (const FramedRecord& r : records) {
        const std::uint8_t id = data[r.offset + 1];
        // The checksum word follows the record's length for 0x35, ends it otherwise.
        const std::size_t length = id == RecordId::ChecksumBehind ? r.length - 2 : r.length;
        const MutableByteSpan rec(data + r.offset, r.length);
        PutU16(rec, ChecksumOffset(id, length), CalcChecksum(rec, length / 2 - 1));
    }
}

// Mutates data[0, size) (at most maxSize bytes) in place; returns the new size.
inline std::size_t MutateRecords(std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned seed, int beams)
{
    std::minstd_rand rng(seed);
    auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    std::vector<FramedRecord> records = FindRecords(data, size, beams);
    if (records.empty() || pick(8) == 0) {
        size = LLVMFuzzerMutate(data, size, maxSize);
    } else {
        const FramedRecord r = records[pick(records.size())];
        switch (pick(5)) {
        case 0:
        case 1: {
            // The payload only: framing and length stay.
            const std::size_t payload = r.length - 6;
            if (payload == 0) break;
            std::uint8_t* p = data + r.offset + 4;
            const std::size_t got = LLVMFuzzerMutate(p, payload, payload);
            if (got < payload) std::memset(p + got, 0, payload - got);
            break;
        }
        case 2: // a copy of the record after it
            if (size + r.length <= maxSize) {
                std::memmove(data + r.offset + 2 * r.length, data + r.offset + r.length, size - r.offset - r.length);
                std::memcpy(data + r.offset + r.length, data + r.offset, r.length);
                size += r.length;
            }
            break;
        case 3: // the record removed
            std::memmove(data + r.offset, data + r.offset + r.length, size - r.offset - r.length);
            size -= r.length;
            break;
        default: { // another record copied over this one's place
            const FramedRecord s = records[pick(records.size())];
            if (s.offset == r.offset) break;
            std::vector<std::uint8_t> copy(data + s.offset, data + s.offset + s.length);
            std::vector<std::uint8_t> rest(data + r.offset + r.length, data + size);
            if (r.offset + copy.size() + rest.size() > maxSize) break;
            std::memcpy(data + r.offset, copy.data(), copy.size());
            std::memcpy(data + r.offset + copy.size(), rest.data(), rest.size());
            size = r.offset + copy.size() + rest.size();
            break;
        }
        }
    }
    if (pick(8) != 0) FixChecksums(data, FindRecords(data, size, beams));
    return size;
}

} // namespace kestra::fuzz
