#pragma once
// Where a recorder transfer puts its bytes: a memory buffer or an open file,
// written and flushed block by block so that what has arrived survives a
// failure later in the transfer.

#include "formats/ByteOrder.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kestra {

class IRecorderSink
{
public:
    virtual ~IRecorderSink() = default;
    virtual bool Append(ByteSpan bytes) = 0;
};

class CMemorySink final : public IRecorderSink
{
public:
    bool Append(ByteSpan bytes) override;
    std::vector<std::uint8_t> bytes;
};

class CFileSink final : public IRecorderSink
{
public:
    CFileSink() = default;
    ~CFileSink() override;
    CFileSink(const CFileSink&) = delete;
    CFileSink& operator=(const CFileSink&) = delete;

    // Creates (or truncates) the file.
    bool Create(const std::string& path);
    // Opens an existing file to add to its end; Written() counts from there.
    bool OpenForAppend(const std::string& path);
    // Puts `bytes` at `offset` (the header of a file being appended to).
    bool Overwrite(std::uint64_t offset, ByteSpan bytes);
    bool Append(ByteSpan bytes) override;
    bool Close();
    bool IsOpen() const { return file_ != nullptr; }
    std::uint64_t Written() const { return written_; }

private:
    std::FILE* file_ = nullptr;
    std::uint64_t written_ = 0;
};

} // namespace kestra
