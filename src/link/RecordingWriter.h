#pragma once
// Where the recording file's bytes go: a file on disk, through the C
// library's buffer. The port lets a test put in a medium that fills up.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kestra {

class IRecordingWriter {
public:
    virtual ~IRecordingWriter() = default;
    // May only buffer: a full medium can show first at Flush or Close.
    virtual bool Write(const std::uint8_t* data, std::size_t size) = 0;
    virtual bool Flush() = 0;
    // Flushes and releases the file; false when buffered bytes were lost.
    virtual bool Close() = 0;
    // Bytes in the file, as far as written.
    virtual std::int64_t Position() = 0;
    // The error number of the last failure (0 when none was given).
    virtual int Error() const = 0;
};

// Opens `path` (emptied unless `append`); null with `error` set on failure.
using RecordingWriterFactory =
    std::function<std::unique_ptr<IRecordingWriter>(const std::string& path, bool append, int& error)>;

std::unique_ptr<IRecordingWriter> OpenRecordingWriterOnDisk(const std::string& path, bool append, int& error);

// The factory new recording files take: the disk unless replaced. Returns
// the one it replaces; an empty factory puts the disk back.
RecordingWriterFactory SetDefaultRecordingWriterFactory(RecordingWriterFactory factory);
RecordingWriterFactory DefaultRecordingWriterFactory();

} // namespace kestra
