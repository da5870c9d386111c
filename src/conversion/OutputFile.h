#pragma once
// One text output of a conversion: created on first use, written through a
// large buffer. Lines end in CR LF, written by the formatters themselves.

#include "conversion/TextFormat.h"

#include <cstdio>
#include <string>

namespace kestra {

// True when `output` names the file `input` (also through another spelling
// or a link): writing it would destroy the data being read.
bool IsSameFile(const std::string& output, const std::string& input);

class COutputFile {
public:
    static constexpr std::size_t kFlushBytes = 1u << 18;

    // The large buffer comes with the first Open onto a file: an engine has
    // many outputs and uses few, and in memory a small one grows as needed.
    COutputFile() = default;
    ~COutputFile() { Close(); }
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;

    // Creates (or overwrites) the file. False when it cannot be created.
    bool Open(const std::string& path);
    // Or, with `inMemory`, formats as usual but writes nothing: for checks
    // of the formatting alone (tests, fuzzing), where only the bytes count.
    bool Open(const std::string& path, bool inMemory);
    bool IsOpen() const { return m_file != nullptr || m_inMemory; }
    // Bytes written since Open.
    std::uint64_t BytesWritten() const { return m_written; }
    const std::string& Path() const { return m_path; }
    // True once the file has been created in this run, also after Close.
    bool WasCreated() const { return m_created; }

    // Where lines are formatted; call Commit after each line or group.
    CTextBuffer& Text() { return m_text; }
    void Commit()
    {
        if (m_text.Size() >= kFlushBytes) Flush();
    }
    void Flush();
    // False when any write failed.
    bool Good() const { return m_good; }
    // Flushes and closes; false when a write failed.
    bool Close();
    // Forgets that the file was created (a new run with the same object).
    void Reset()
    {
        Close();
        m_created = false;
        m_good = true;
    }

private:
    std::FILE* m_file = nullptr;
    bool m_inMemory = false;
    bool m_sized = false;
    std::uint64_t m_written = 0;
    std::string m_path;
    CTextBuffer m_text;
    bool m_good = true;
    bool m_created = false;
};

} // namespace kestra
