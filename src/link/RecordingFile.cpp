/*
 * Writes a recording through a writer made by a replaceable factory. Every public method takes the
 * same mutex, so calls from several threads are serialized. Writes go straight to the writer,
 * which is flushed only after the flush interval has passed, and the cached length is refreshed at
 * each flush. A write or flush failure closes the file and records a message in ErrorText.
 */
#include "link/RecordingFile.h"

#include <cerrno>
#include <system_error>

namespace kestra {

CRecordingFile::CRecordingFile(IClock& clock)
    : clock_(clock), factory_(DefaultRecordingWriterFactory()), lastFlush_(clock), date_(&DefaultDate)
{
}

CRecordingFile::~CRecordingFile() { Close(); }

// Closes any open writer first. If the factory fails, the old file stays closed and errorText_
// names the path and the error, using EIO when err is 0.
bool CRecordingFile::Open(const std::string& path, bool append)
{
    std::lock_guard lock(mutex_);
    if (file_) {
        file_->Close();
        file_.reset();
    }
    int err = 0;
    std::unique_ptr<IRecordingWriter> f = factory_(path, append, err);
    if (!f) {
        errorText_ = "Unable to open " + path + " (" +
                     std::error_code(err ? err : EIO, std::generic_category()).message() + ")";
        return false;
    }
    file_ = std::move(f);
    path_ = path;
    length_ = file_->Position();
    flushIntervalMs_ = kRecordingFlushIntervalMs;
    lastFlush_.Restart();
    errorText_.clear();
    return true;
}

bool CRecordingFile::Close()
{
    std::lock_guard lock(mutex_);
    if (!file_) return true;
    const bool ok = file_->Close();
    const int err = file_->Error();
    file_.reset();
    // A failed close still drops the writer, so IsOpen turns false either way.
    if (!ok) errorText_ = "Recording to " + path_ + " failed (" +
                          std::error_code(err ? err : EIO, std::generic_category()).message() + ")";
    return ok;
}

bool CRecordingFile::IsOpen() const
{
    std::lock_guard lock(mutex_);
    return file_ != nullptr;
}

void CRecordingFile::FailLocked(int err)
{
    errorText_ = "Recording to " + path_ + " stopped (" +
                 std::error_code(err ? err : EIO, std::generic_category()).message() + ")";
    file_->Close(); // what is still buffered cannot be written either
    file_.reset();
}

bool CRecordingFile::WriteLocked(ByteSpan bytes)
{
    // With no file open, Write does nothing and returns true; WriteLogLine returns false instead.
    if (!file_) return true;
    if (!bytes.empty() && !file_->Write(bytes.data(), bytes.size())) {
        FailLocked(file_->Error());
        return false;
    }
    // Flushing depends on elapsed time, not on size, so length_ lags behind bytes written since
    // the last flush.
    if (lastFlush_.ElapsedMs() > flushIntervalMs_) {
        if (!file_->Flush()) {
            FailLocked(file_->Error());
            return false;
        }
        lastFlush_.Restart();
        length_ = file_->Position();
    }
    return true;
}

bool CRecordingFile::Write(ByteSpan bytes)
{
    std::lock_guard lock(mutex_);
    return WriteLocked(bytes);
}

bool CRecordingFile::WriteLogLine(const std::string& text, bool utc)
{
    std::lock_guard lock(mutex_);
    if (!file_) return false;
    const std::string line = FormatTimeTag(clock_.Now(utc), date_) + text + "\r\n";
    return WriteLocked({reinterpret_cast<const std::uint8_t*>(line.data()), line.size()});
}

std::string CRecordingFile::FormatTimeTag(const WallTime& t, const DateFormatter& date)
{
    char tag[48];
    // Builds "< HH:MM:SS.cc> " with hundredths taken as milliseconds / 10, so 12:05:07 and 345 ms
    // give 12:05:07.34. The date is then inserted right after the '<'.
    std::snprintf(tag, sizeof tag, "< %2.2d:%2.2d:%2.2d.%2.2d> ", t.hour, t.minute, t.second,
                  t.millisecond / 10);
    std::string s = tag;
    s.insert(1, date ? date(t) : DefaultDate(t));
    return s;
}

std::string CRecordingFile::DefaultDate(const WallTime& t)
{
    char d[32];
    // Month first, then day and a four-digit year, each zero padded.
    std::snprintf(d, sizeof d, "%2.2d/%2.2d/%4.4d", t.month, t.day, t.year);
    return d;
}

std::string CRecordingFile::Path() const
{
    std::lock_guard lock(mutex_);
    return path_;
}

std::int64_t CRecordingFile::Length() const
{
    std::lock_guard lock(mutex_);
    return length_;
}

std::string CRecordingFile::ErrorText() const
{
    std::lock_guard lock(mutex_);
    return errorText_;
}

std::uint32_t CRecordingFile::FlushIntervalMs() const
{
    std::lock_guard lock(mutex_);
    return flushIntervalMs_;
}

void CRecordingFile::SetWriterFactory(RecordingWriterFactory factory)
{
    std::lock_guard lock(mutex_);
    // An empty factory restores the default; SetDateFormatter below treats an empty formatter the
    // same way.
    factory_ = factory ? std::move(factory) : DefaultRecordingWriterFactory();
}

void CRecordingFile::SetDateFormatter(DateFormatter formatter)
{
    std::lock_guard lock(mutex_);
    date_ = formatter ? std::move(formatter) : DateFormatter(&DefaultDate);
}

} // namespace kestra
