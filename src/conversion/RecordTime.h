#pragma once
// The instrument clock of a data record as calendar fields.

#include "conversion/ConversionTypes.h"
#include "formats/ByteOrder.h"

namespace kestra {

// Offset of the six-byte clock in system data and velocity header records.
inline constexpr std::size_t kRecordClockOffset = 4;
inline constexpr std::size_t kRecordClockBytes = 6;

// Decodes the BCD clock at `offset` (minute, second, day, hour, year, month);
// years below 90 are 20xx. Bytes that are not BCD give out-of-range fields.
RecordTime DecodeRecordClock(ByteSpan record, std::size_t offset = kRecordClockOffset);
// Stores a time as the BCD clock at `offset`.
void EncodeRecordClock(MutableByteSpan record, const RecordTime& t,
                       std::size_t offset = kRecordClockOffset);

} // namespace kestra
