/*
 * Holds one output as a text buffer that Commit flushes once it reaches kFlushBytes, either to a
 * file opened in binary or, in memory, by counting and then discarding the bytes. Open closes any
 * previous target first, and Close flushes and reports whether every write succeeded.
 */
#include "conversion/OutputFile.h"

#include "files/Utf8Path.h"

#include <filesystem>

namespace kestra {

bool IsSameFile(const std::string& output, const std::string& input)
{
    // equivalent fails with ec set when either path is missing, and the && !ec turns that into
    // false.
    std::error_code ec;
    // A file that does not exist yet is no input.
    return std::filesystem::equivalent(PathFromUtf8(output), PathFromUtf8(input), ec) && !ec;
}

bool COutputFile::Open(const std::string& path, bool inMemory)
{
    if (!inMemory) return Open(path);
    Close();
    m_path = path;
    m_text.Clear();
    m_good = true;
    m_written = 0;
    m_inMemory = true;
    m_created = true;
    return true;
}

bool COutputFile::Open(const std::string& path)
{
    Close();
    m_path = path;
    if (!m_sized) {
        m_text = CTextBuffer(kFlushBytes + 4096);
        m_sized = true;
    }
    m_text.Clear();
    m_good = true;
    m_written = 0;
    // Binary: the formatters write CR LF themselves, the same on every platform.
    m_file = OpenFileUtf8(path, "wb");
    if (m_file == nullptr) return false;
    // Unbuffered, since the text buffer already batches the output and each Flush hands it to the
    // file in one fwrite.
    std::setvbuf(m_file, nullptr, _IONBF, 0);
    m_created = true;
    return true;
}

void COutputFile::Flush()
{
    if (m_file == nullptr) {
        if (m_inMemory) m_written += m_text.Size();
        m_text.Clear();
        return;
    }
    if (!m_text.Empty() && std::fwrite(m_text.Data(), 1, m_text.Size(), m_file) != m_text.Size())
        m_good = false;
    else
        m_written += m_text.Size();
    m_text.Clear();
}

bool COutputFile::Close()
{
    if (m_inMemory) {
        Flush();
        m_inMemory = false;
        return m_good;
    }
    if (m_file == nullptr) return m_good;
    Flush();
    if (std::fclose(m_file) != 0) m_good = false;
    m_file = nullptr;
    return m_good;
}

} // namespace kestra
