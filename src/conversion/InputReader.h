#pragma once
// Bounded, buffered reading of a binary data file: a window of at most one
// buffer over the file, so memory stays flat whatever the file's size.

#include "formats/ByteOrder.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kestra {

enum class InputOpenStatus { Ok, NotFound, Invalid };

class CInputReader {
public:
    static constexpr std::size_t kBufferBytes = 1u << 20;

    CInputReader() = default;
    ~CInputReader() { Close(); }
    CInputReader(const CInputReader&) = delete;
    CInputReader& operator=(const CInputReader&) = delete;

    // Read-only, binary. A directory or an unreadable path is Invalid.
    InputOpenStatus Open(const std::string& path);
    // Reads the caller's bytes instead of a file (they must outlive the
    // reading); the window behaves as over a file of the same bytes.
    void OpenMemory(ByteSpan bytes);
    void Close();
    bool IsOpen() const { return m_file != nullptr || m_memory != nullptr; }
    std::uint64_t Size() const { return m_size; }

    // Random access outside the sequential window; returns the bytes read.
    std::size_t ReadAt(std::uint64_t offset, MutableByteSpan out);

    // Sequential window.
    void Seek(std::uint64_t position);
    std::uint64_t Position() const { return m_windowStart + m_pos; }
    // Makes `n` bytes (n <= kBufferBytes) available at the position when the
    // file has them; returns how many are available (at most n).
    std::size_t Ensure(std::size_t n);
    // The bytes at the position, as many as are buffered.
    ByteSpan Window() const
    {
        return ByteSpan((m_memory != nullptr ? m_memory : m_buffer.data()) + m_pos, m_end - m_pos);
    }
    void Advance(std::size_t n);

private:
    std::FILE* m_file = nullptr;
    // In memory, the window's start stays 0 and m_pos is the position.
    const std::uint8_t* m_memory = nullptr;
    std::uint64_t m_size = 0;
    std::vector<std::uint8_t> m_buffer;
    std::uint64_t m_windowStart = 0; // file offset of m_buffer[0]
    std::size_t m_pos = 0;           // position inside the buffer
    std::size_t m_end = 0;           // bytes valid in the buffer
};

// 64-bit seek on every platform.
bool SeekFile(std::FILE* f, std::uint64_t offset);

} // namespace kestra
