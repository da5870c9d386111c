#include "link/RecorderSink.h"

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
    file_ = std::fopen(path.c_str(), "wb");
    written_ = 0;
    return file_ != nullptr;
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
