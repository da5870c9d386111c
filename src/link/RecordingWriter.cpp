/*
 * Supplies the disk writer behind recording files and a process-wide factory that can be swapped
 * for another medium. The stdio writer stores errno at each failing call so Error() can tell why.
 * Its Close flushes before fclose, so a full disk still shows up as a false result. The factory
 * sits in a function-local static guarded by its own mutex, and replacing it returns the old one
 * so a test can put it back.
 */
#include "link/RecordingWriter.h"

#include "files/Utf8Path.h"

#include <cerrno>
#include <cstdio>
#include <mutex>

namespace kestra {

namespace {

class CStdioRecordingWriter final : public IRecordingWriter {
public:
    explicit CStdioRecordingWriter(std::FILE* file) : file_(file) {}
    ~CStdioRecordingWriter() override { Close(); }

    bool Write(const std::uint8_t* data, std::size_t size) override
    {
        // errno is cleared first so that a failing call which leaves errno untouched gives Error()
        // 0 rather than an older number.
        errno = 0;
        if (!file_ || std::fwrite(data, 1, size, file_) != size) return Failed();
        return true;
    }
    bool Flush() override
    {
        errno = 0;
        if (!file_ || std::fflush(file_) != 0) return Failed();
        return true;
    }
    bool Close() override
    {
        if (!file_) return true;
        errno = 0;
        bool ok = std::fflush(file_) == 0;
        if (!ok) Failed();
        // The first failure wins: a flush error keeps its errno, and an fclose error is recorded
        // only when the flush succeeded.
        errno = 0;
        if (std::fclose(file_) != 0 && ok) ok = Failed();
        // The handle is dropped even after a failed fclose, so the destructor's later Close
        // returns true without touching it.
        file_ = nullptr;
        return ok;
    }
    std::int64_t Position() override { return file_ ? std::ftell(file_) : 0; }
    int Error() const override { return error_; }

private:
    bool Failed()
    {
        error_ = errno;
        return false;
    }

    std::FILE* file_;
    int error_ = 0;
};

std::mutex& FactoryLock()
{
    static std::mutex lock;
    return lock;
}

RecordingWriterFactory& Factory()
{
    static RecordingWriterFactory factory = &OpenRecordingWriterOnDisk;
    return factory;
}

} // namespace

std::unique_ptr<IRecordingWriter> OpenRecordingWriterOnDisk(const std::string& path, bool append, int& error)
{
    errno = 0;
    std::FILE* f = OpenFileUtf8(path, append ? "ab" : "wb");
    if (!f) {
        error = errno;
        return nullptr;
    }
    // After seeking to the end, Position() reports the length of an appended file at once instead
    // of a start position left to the platform.
    std::fseek(f, 0, SEEK_END);
    return std::make_unique<CStdioRecordingWriter>(f);
}

RecordingWriterFactory SetDefaultRecordingWriterFactory(RecordingWriterFactory factory)
{
    std::lock_guard lock(FactoryLock());
    RecordingWriterFactory previous = Factory();
    // An empty factory is turned back into the disk opener, so Factory() is never left holding an
    // empty function.
    Factory() = factory ? std::move(factory) : RecordingWriterFactory(&OpenRecordingWriterOnDisk);
    return previous;
}

RecordingWriterFactory DefaultRecordingWriterFactory()
{
    std::lock_guard lock(FactoryLock());
    return Factory();
}

} // namespace kestra
