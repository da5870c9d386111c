#pragma once
// A recording medium of a fixed size: writes are buffered as the C library
// does, and the flush or close that would pass the size writes what fits and
// fails with "no space left" - a full disk or a small stick.

#include "link/RecordingWriter.h"

#include <cstdint>

namespace kestra::test {

// Opens files on disk that hold at most `capacity` bytes.
RecordingWriterFactory FillingWriterFactory(std::int64_t capacity);

// Makes every recording file opened while it lives hold at most `capacity`
// bytes; the disk comes back at its end.
class ScopedFillingRecordings {
public:
    explicit ScopedFillingRecordings(std::int64_t capacity);
    ~ScopedFillingRecordings();
    ScopedFillingRecordings(const ScopedFillingRecordings&) = delete;
    ScopedFillingRecordings& operator=(const ScopedFillingRecordings&) = delete;

private:
    RecordingWriterFactory previous_;
};

} // namespace kestra::test
