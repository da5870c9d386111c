// Framing on arbitrary bytes: the check, both length rules and the sums must
// stay inside the buffer whatever the size word says.
#include "formats/RecordFraming.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Copy so that ASan sees the exact end of the buffer.
    std::vector<std::uint8_t> bytes(data, data + size);
    const kestra::ByteSpan span(bytes);
    const bool ok = kestra::CheckRecord(span);
    const std::size_t length = kestra::ContextFreeRecordLength(span);
    if (ok && (length <= 6 || length > span.size())) __builtin_trap();
    for (int beams = 0; beams <= 4; ++beams)
        (void)kestra::StreamRecordLength(span, beams, size > 4 ? data[4] : 1);
    (void)kestra::CalcChecksum(span, size);
    (void)kestra::CalcByteSum(span, size + 3);
    if (size >= 2) (void)kestra::GetRecordSize(data[1], size > 2 ? data[2] % 5 : 3, size > 3 ? data[3] : 1);
    return 0;
}
