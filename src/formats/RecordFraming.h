#pragma once
// The record frame: sync byte, id, size word, payload, 16-bit checksum.
// All functions are pure and bounded by the span they are given.

#include "formats/ByteOrder.h"
#include "formats/RecordIds.h"

#include <cstddef>
#include <cstdint>

namespace kestra {

// Length in bytes by the id table, always even; 0 for an id without a rule.
std::size_t GetRecordSize(std::uint8_t id, int beams, int cells);

// 16-bit checksum of the first `count` little-endian words of `bytes`,
// seeded with 0xB58C. Words beyond the span are not read.
std::uint16_t CalcChecksum(ByteSpan bytes, std::size_t count);

// 16-bit sum of the first `count` bytes (bounded by the span), from 0.
std::uint16_t CalcByteSum(ByteSpan bytes, std::size_t count);

// Ids the context-free check knows.
bool IsKnownRecordId(std::uint8_t id);

// Ids the live stream splitter accepts.
bool IsSplitterAcceptedId(std::uint8_t id);

// Length of the record at the start of `bytes` as the context-free check
// computes it (24 for 0x10 and 0x36, the dimension byte for 0x51, otherwise
// twice the size word). 0 when fewer than 4 bytes are there or the id is unknown.
std::size_t ContextFreeRecordLength(ByteSpan bytes);

// Length of a record in the live stream, given its first four bytes and the
// current beams and cells; 0 when the id is not accepted.
std::size_t StreamRecordLength(ByteSpan header, int beams, int cells);

// Where the stored checksum of a record of length `length` sits (one word
// later for id 0x35).
std::size_t ChecksumOffset(std::uint8_t id, std::size_t length);

// The context-free check: known id, length above 6 bytes, the whole record
// (checksum included) inside `record`, and the stored checksum matching.
bool CheckRecord(ByteSpan record);

// Recomputes and stores the checksum of a record whose length is record.size().
void SetRecordChecksum(MutableByteSpan record);

} // namespace kestra
