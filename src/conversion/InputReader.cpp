/*
 * Reads a data file, or bytes owned by the caller, through a sequential window plus random reads.
 * For a file, a fixed buffer holds the window. Ensure moves the unread tail to the front and
 * refills the rest, Window exposes the buffered bytes, Advance consumes them, and m_windowStart +
 * m_pos gives the file position. For memory the bytes themselves are the window, and only m_pos
 * and m_end move. ReadAt reads elsewhere and then puts the file back at the current position, so
 * sequential reading resumes from there.
 */
#include "conversion/InputReader.h"

#include "files/Utf8Path.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace kestra {

bool SeekFile(std::FILE* f, std::uint64_t offset)
{
#if defined(_WIN32)
    return _fseeki64(f, static_cast<long long>(offset), SEEK_SET) == 0;
#else
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

InputOpenStatus CInputReader::Open(const std::string& path)
{
    Close();
    std::error_code ec;
    const std::filesystem::path name = PathFromUtf8(path);
    const auto status = std::filesystem::status(name, ec);
    // A path that is missing or whose status fails is NotFound. Something that exists but is not a
    // regular file, such as a directory, is Invalid and is never opened.
    if (ec || !std::filesystem::exists(status)) return InputOpenStatus::NotFound;
    if (!std::filesystem::is_regular_file(status)) return InputOpenStatus::Invalid;
    m_file = OpenFileUtf8(path, "rb");
    // If the file vanished after the check, errno makes it NotFound; any other open failure is
    // Invalid.
    if (m_file == nullptr) return errno == ENOENT ? InputOpenStatus::NotFound : InputOpenStatus::Invalid;
    const auto size = std::filesystem::file_size(name, ec);
    if (ec) {
        Close();
        return InputOpenStatus::Invalid;
    }
    m_size = size;
    // The buffer is allocated at kBufferBytes on each Open, and the window starts empty at offset
    // 0.
    m_buffer.assign(kBufferBytes, 0);
    m_windowStart = 0;
    m_pos = m_end = 0;
    return InputOpenStatus::Ok;
}

void CInputReader::OpenMemory(ByteSpan bytes)
{
    Close();
    // An empty span still counts as open, as an empty file does.
    static constexpr std::uint8_t kNoBytes = 0;
    // Kept non-null for an empty span because IsOpen tests m_memory; reads then return nothing
    // since the size is 0.
    m_memory = bytes.empty() ? &kNoBytes : bytes.data();
    m_size = bytes.size();
}

void CInputReader::Close()
{
    if (m_file != nullptr) std::fclose(m_file);
    m_file = nullptr;
    m_memory = nullptr;
    m_size = 0;
    m_pos = m_end = 0;
    m_windowStart = 0;
}

std::size_t CInputReader::ReadAt(std::uint64_t offset, MutableByteSpan out)
{
    // Offsets at or past the end read 0 bytes, and a read near the end is cut to the bytes left.
    if (!IsOpen() || offset >= m_size) return 0;
    if (m_memory != nullptr) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), m_size - offset));
        std::memcpy(out.data(), m_memory + offset, n);
        // Empties the window at the current position, as the file path does, so the next Ensure
        // sets it up again.
        m_end = m_pos;
        return n;
    }
    if (!SeekFile(m_file, offset)) return 0;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), m_size - offset));
    const std::size_t got = std::fread(out.data(), 1, want, m_file);
    // The sequential window reads from its own offset again.
    m_windowStart += m_pos;
    // Buffered bytes are dropped, and the file is repositioned so the next Ensure rereads from
    // Position.
    m_pos = m_end = 0;
    SeekFile(m_file, m_windowStart);
    return got;
}

void CInputReader::Seek(std::uint64_t position)
{
    if (m_memory != nullptr) {
        // Positions past the end clamp to the size; the window stays empty until Ensure.
        m_pos = m_end = static_cast<std::size_t>(std::min(position, m_size));
        return;
    }
    m_windowStart = std::min(position, m_size);
    m_pos = m_end = 0;
    if (m_file != nullptr) SeekFile(m_file, m_windowStart);
}

std::size_t CInputReader::Ensure(std::size_t n)
{
    n = std::min(n, kBufferBytes);
    // If enough bytes are buffered, or nothing is open, it returns what is buffered, capped at n.
    if (m_end - m_pos >= n || !IsOpen()) return std::min(n, m_end - m_pos);
    if (m_memory != nullptr) {
        // The window a file's buffer would hold after a refill here.
        m_end = static_cast<std::size_t>(std::min<std::uint64_t>(m_size, m_pos + kBufferBytes));
        return std::min(n, m_end - m_pos);
    }
    // Move the unread tail to the front and fill the rest.
    const std::size_t keep = m_end - m_pos;
    // Moving the tail forward means the window start advances by the consumed m_pos, so Position
    // does not change.
    if (keep > 0 && m_pos > 0) std::memmove(m_buffer.data(), m_buffer.data() + m_pos, keep);
    m_windowStart += m_pos;
    m_pos = 0;
    m_end = keep;
    // fread may return short counts, so the loop runs until the buffer is full or a read returns 0
    // at end of file or on error.
    while (m_end < m_buffer.size()) {
        const std::size_t got = std::fread(m_buffer.data() + m_end, 1, m_buffer.size() - m_end, m_file);
        if (got == 0) break;
        m_end += got;
    }
    // May be less than n near the end of the file.
    return std::min(n, m_end);
}

void CInputReader::Advance(std::size_t n)
{
    // Advancing past the buffered bytes stops at the window's end.
    m_pos += std::min(n, m_end - m_pos);
}

} // namespace kestra
