#pragma once
// Whole records in a binary recording, by id: each record that passes the
// context-free check counts; bytes that start none (a record cut at a file's
// end or start) are skipped one by one, as a converter resynchronises.

#include "formats/RecordFraming.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace kestra::bench {

struct RecordingCount {
    std::array<std::int64_t, 256> records{};
    std::int64_t skippedBytes = 0;
};

inline void CountRecordsIn(const std::filesystem::path& file, RecordingCount& count)
{
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::size_t pos = 0; pos < bytes.size();) {
        const ByteSpan rest = ByteSpan(bytes).subspan(pos);
        const std::size_t length = ContextFreeRecordLength(rest);
        if (length == 0 || length > rest.size() || !CheckRecord(rest.first(length))) {
            ++count.skippedBytes;
            ++pos;
            continue;
        }
        ++count.records[rest[1]];
        pos += length;
    }
}

} // namespace kestra::bench
