/*
 * Wraps the on-disk recording writer so that each file behaves like a medium of fixed capacity.
 * Writes collect in pending_. Flush sends to disk only as many bytes as the capacity still has
 * room for, and reports ENOSPC for the rest. FillingWriterFactory builds these writers.
 * ScopedFillingRecordings installs that factory as the default and restores the previous factory
 * when it is destroyed.
 */
#include "support/FillingRecordingWriter.h"

#include <algorithm>
#include <cerrno>
#include <vector>

namespace kestra::test {

namespace {

class CFillingWriter final : public IRecordingWriter {
public:
    // written_ starts at the disk position, so when a file is opened for append, its existing
    // bytes count against the capacity.
    CFillingWriter(std::unique_ptr<IRecordingWriter> disk, std::int64_t capacity)
        : disk_(std::move(disk)), written_(disk_->Position()), capacity_(capacity)
    {
    }

    bool Write(const std::uint8_t* data, std::size_t size) override
    {
        // After Close has reset disk_, every Write and Flush fails with EBADF.
        if (!disk_) return Fail(EBADF);
        pending_.insert(pending_.end(), data, data + size);
        return true;
    }
    bool Flush() override
    {
        if (!disk_) return Fail(EBADF);
        // The room is clamped at 0 when the file already exceeds the capacity. Example: with
        // capacity 100, 90 written and 25 pending, 10 bytes go to disk, 15 stay pending, and Flush
        // fails with ENOSPC.
        const auto room = static_cast<std::size_t>(std::max<std::int64_t>(capacity_ - written_, 0));
        const std::size_t n = std::min(room, pending_.size());
        const bool fits = n == pending_.size();
        if (n > 0 && !disk_->Write(pending_.data(), n)) return Fail(disk_->Error());
        written_ += static_cast<std::int64_t>(n);
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
        // The disk is flushed even when not everything fit, so the bytes that did fit reach the
        // file before the failure is reported.
        if (!disk_->Flush()) return Fail(disk_->Error());
        return fits ? true : Fail(ENOSPC);
    }
    bool Close() override
    {
        if (!disk_) return true;
        // Bytes that did not fit are dropped, and the disk is closed even if the flush failed;
        // both results decide the return value.
        const bool flushed = Flush();
        pending_.clear();
        const bool closed = disk_->Close();
        disk_.reset();
        return flushed && closed;
    }
    // Position includes pending bytes, even those that may never fit on the medium.
    std::int64_t Position() override { return written_ + static_cast<std::int64_t>(pending_.size()); }
    int Error() const override { return error_; }

private:
    bool Fail(int error)
    {
        error_ = error;
        return false;
    }

    std::unique_ptr<IRecordingWriter> disk_;
    std::vector<std::uint8_t> pending_;
    std::int64_t written_;
    std::int64_t capacity_;
    int error_ = 0;
};

} // namespace

RecordingWriterFactory FillingWriterFactory(std::int64_t capacity)
{
    return [capacity](const std::string& path, bool append, int& error) -> std::unique_ptr<IRecordingWriter> {
        std::unique_ptr<IRecordingWriter> disk = OpenRecordingWriterOnDisk(path, append, error);
        if (!disk) return nullptr;
        return std::make_unique<CFillingWriter>(std::move(disk), capacity);
    };
}

ScopedFillingRecordings::ScopedFillingRecordings(std::int64_t capacity)
    : previous_(SetDefaultRecordingWriterFactory(FillingWriterFactory(capacity)))
{
}

ScopedFillingRecordings::~ScopedFillingRecordings() { SetDefaultRecordingWriterFactory(previous_); }

} // namespace kestra::test
