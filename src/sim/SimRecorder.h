#pragma once
// The instrument's recorder: a flat byte memory with the file table at
// address 0, the file configurations below the data area and the data of up
// to 31 files, which wrap around the recorder end when their deployment asks.
// Memory is held in sparse pages so that a card of gigabytes costs only what
// has been written.

#include "formats/ByteOrder.h"
#include "link/ProtocolConstants.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestra::sim {

struct FileEntry {
    std::array<std::uint8_t, protocol::kFatNameBytes> name{};
    std::uint8_t number = 0; // number and attributes byte
    std::uint8_t flags = 0;  // type and wrap flags byte
    std::uint32_t start = 0;
    std::uint32_t end = 0;   // 0: unused
    // Bookkeeping that the table image does not carry.
    std::uint64_t written = 0;
    std::uint64_t overwritten = 0;

    bool Used() const { return end != 0; }
};

inline constexpr std::uint32_t kFileConfigBase = protocol::kFatBytes;
inline constexpr std::uint32_t kFileConfigBytes = protocol::kAllConfigBytes;
inline constexpr std::uint32_t kPageBytes = 65536;

class SimRecorder {
public:
    explicit SimRecorder(std::uint64_t capacity);

    std::uint64_t Capacity() const { return capacity_; }
    // Bytes outside the capacity read as zero.
    void Read(std::uint64_t address, MutableByteSpan out) const;

    // Opens a new file for a deployment; nullopt when the table is full.
    std::optional<int> CreateFile(ByteSpan name6, std::uint8_t number, ByteSpan configs784, bool wrap);
    // Continues the newest file, or creates one when there is none.
    std::optional<int> AppendFile(ByteSpan name6, ByteSpan configs784, bool wrap);
    // Appends measurement data to the open file. False when the recorder is
    // full and the file may not wrap (the data are lost, as on the instrument).
    bool Write(ByteSpan data);
    void CloseFile() { open_ = -1; }
    bool HasOpenFile() const { return open_ >= 0; }

    std::uint64_t FreeSpace() const;
    void Erase();
    const std::array<FileEntry, protocol::kFatEntries>& Entries() const { return entries_; }

    // Persistence: the written pages and the table.
    const std::map<std::uint64_t, std::vector<std::uint8_t>>& Pages() const { return pages_; }
    void RestorePage(std::uint64_t index, ByteSpan bytes);
    void RestoreEntry(int index, const FileEntry& e);

private:
    void WriteRaw(std::uint64_t address, ByteSpan data);
    void PublishTable();
    std::uint64_t WritePosition() const;
    void NoteOverwrite(std::uint64_t from, std::uint64_t to);

    std::uint64_t capacity_;
    std::map<std::uint64_t, std::vector<std::uint8_t>> pages_;
    std::array<FileEntry, protocol::kFatEntries> entries_{};
    int open_ = -1;
    bool openWrap_ = true;
    std::uint64_t pos_ = 0; // physical write position of the open file
};

// The 16-byte table entry as it lies in the file table.
void EncodeFatEntry(const FileEntry& e, MutableByteSpan out16);
FileEntry DecodeFatEntry(ByteSpan in16);

} // namespace kestra::sim
