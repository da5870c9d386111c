/*
 * Holds the two recorder sinks. The memory sink appends to a vector. The file sink writes through
 * a stdio handle, flushes on every Append and counts the appended bytes in written_. Create and
 * OpenForAppend each close any earlier handle first.
 */
#include "link/RecorderSink.h"

#include "files/Utf8Path.h"

namespace kestra {

bool CMemorySink::Append(ByteSpan b)
{
    bytes.insert(bytes.end(), b.begin(), b.end());
    return true;
}

CFileSink::~CFileSink() { Close(); }

bool CFileSink::Create(const std::string& path)
{
    Close();
    file_ = OpenFileUtf8(path, "wb");
    written_ = 0;
    return file_ != nullptr;
}

bool CFileSink::OpenForAppend(const std::string& path)
{
    Close();
    file_ = OpenFileUtf8(path, "r+b");
    written_ = 0;
    // A failed seek to the end closes the handle, so the call reports failure instead of writing
    // at the start of the file.
    if (file_ && std::fseek(file_, 0, SEEK_END) != 0) Close();
    return file_ != nullptr;
}

bool CFileSink::Overwrite(std::uint64_t offset, ByteSpan b)
{
    if (!file_) return false;
    const long back = std::ftell(file_);
    const bool ok = back >= 0 && std::fseek(file_, static_cast<long>(offset), SEEK_SET) == 0 &&
                    std::fwrite(b.data(), 1, b.size(), file_) == b.size() && std::fflush(file_) == 0;
    // The old position is restored even when the write failed, so later Appends still go to the
    // end.
    return std::fseek(file_, back, SEEK_SET) == 0 && ok;
}

bool CFileSink::Append(ByteSpan b)
{
    if (!file_) return false;
    // Flushed at once: a later failure must not take these bytes with it.
    if (!b.empty() && std::fwrite(b.data(), 1, b.size(), file_) != b.size()) return false;
    if (std::fflush(file_) != 0) return false;
    written_ += b.size();
    return true;
}

bool CFileSink::Close()
{
    if (!file_) return true;
    const bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok;
}

} // namespace kestra
