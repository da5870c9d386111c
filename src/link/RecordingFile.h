#pragma once
// The link's recording file: raw bytes from the worker and time-tagged text
// lines, under one lock. A write error (disk full, no permission...) closes
// the file and is reported once; later writes do nothing until it is opened
// again.

#include "formats/ByteOrder.h"
#include "link/Clock.h"
#include "link/RecordingWriter.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace kestra {

class CRecordingFile
{
public:
    static constexpr std::uint32_t kDefaultFlushIntervalMs = 5000;
    static constexpr std::uint32_t kRecordingFlushIntervalMs = 10000;

    // Formats the date part of a log line; the desktop program gives the
    // user's locale, the default is MM/DD/YYYY.
    using DateFormatter = std::function<std::string(const WallTime&)>;

    explicit CRecordingFile(IClock& clock);
    ~CRecordingFile();
    CRecordingFile(const CRecordingFile&) = delete;
    CRecordingFile& operator=(const CRecordingFile&) = delete;

    // Creates `path` (emptied unless `append`); false when it cannot be opened.
    bool Open(const std::string& path, bool append);
    // Flushes and closes; false when data still buffered could not be written.
    bool Close();
    bool IsOpen() const;

    // Appends raw bytes; false only when a write error has just closed the file.
    bool Write(ByteSpan bytes);
    // Appends "<date hh:mm:ss.cc> text\r\n"; false when no file is open or the
    // write failed.
    bool WriteLogLine(const std::string& text, bool utc);

    std::string Path() const;
    std::int64_t Length() const;     // as of the last flush
    std::string ErrorText() const;   // why the file was last closed by an error
    std::uint32_t FlushIntervalMs() const;
    void SetDateFormatter(DateFormatter formatter);
    // Where the next Open puts the bytes (the process default when empty).
    void SetWriterFactory(RecordingWriterFactory factory);

    // "< 09:05:07.12> " with the date put after the "<".
    static std::string FormatTimeTag(const WallTime& t, const DateFormatter& date);
    static std::string DefaultDate(const WallTime& t);

private:
    bool WriteLocked(ByteSpan bytes);
    void FailLocked(int err);

    IClock& clock_;
    mutable std::mutex mutex_; // the recording lock
    RecordingWriterFactory factory_;
    std::unique_ptr<IRecordingWriter> file_;
    std::string path_;
    std::int64_t length_ = 0;
    std::uint32_t flushIntervalMs_ = kDefaultFlushIntervalMs;
    CTickCount lastFlush_;
    std::string errorText_;
    DateFormatter date_;
};

} // namespace kestra
