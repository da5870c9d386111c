#include "link/RecordingFile.h"

#include "files/Utf8Path.h"

#include <cerrno>
#include <system_error>

namespace kestra {

CRecordingFile::CRecordingFile(IClock& clock) : clock_(clock), lastFlush_(clock), date_(&DefaultDate) {}

CRecordingFile::~CRecordingFile() { Close(); }

bool CRecordingFile::Open(const std::string& path, bool append)
{
    std::lock_guard lock(mutex_);
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    errno = 0;
    std::FILE* f = OpenFileUtf8(path, append ? "ab" : "wb");
    if (!f) {
        errorText_ = "Unable to open " + path + " (" +
                     std::error_code(errno, std::generic_category()).message() + ")";
        return false;
    }
    file_ = f;
    path_ = path;
    std::fseek(file_, 0, SEEK_END);
    length_ = std::ftell(file_);
    flushIntervalMs_ = kRecordingFlushIntervalMs;
    lastFlush_.Restart();
    errorText_.clear();
    return true;
}

bool CRecordingFile::Close()
{
    std::lock_guard lock(mutex_);
    if (!file_) return true;
    errno = 0;
    const bool ok = std::fflush(file_) == 0;
    const int err = errno;
    std::fclose(file_);
    file_ = nullptr;
    if (!ok) errorText_ = "Recording to " + path_ + " failed (" +
                          std::error_code(err, std::generic_category()).message() + ")";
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
    std::fclose(file_); // what is still buffered cannot be written either
    file_ = nullptr;
}

bool CRecordingFile::WriteLocked(ByteSpan bytes)
{
    if (!file_) return true;
    errno = 0;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        FailLocked(errno);
        return false;
    }
    if (lastFlush_.ElapsedMs() > flushIntervalMs_) {
        errno = 0;
        if (std::fflush(file_) != 0) {
            FailLocked(errno);
            return false;
        }
        lastFlush_.Restart();
        length_ = std::ftell(file_);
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
    std::snprintf(tag, sizeof tag, "< %2.2d:%2.2d:%2.2d.%2.2d> ", t.hour, t.minute, t.second,
                  t.millisecond / 10);
    std::string s = tag;
    s.insert(1, date ? date(t) : DefaultDate(t));
    return s;
}

std::string CRecordingFile::DefaultDate(const WallTime& t)
{
    char d[32];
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

void CRecordingFile::SetDateFormatter(DateFormatter formatter)
{
    std::lock_guard lock(mutex_);
    date_ = formatter ? std::move(formatter) : DateFormatter(&DefaultDate);
}

} // namespace kestra
