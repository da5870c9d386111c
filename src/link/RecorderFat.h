#pragma once
// The recorder's file table as the program resolves it, and the address
// arithmetic every transfer shares: capacity, wrapped files, free space,
// display names and the first time stamp of a file. Pure functions over
// bytes; nothing here talks to the instrument.

#include "formats/ByteOrder.h"
#include "formats/SystemTimeClock.h"
#include "formats/ZorvConf.h"
#include "link/ProtocolConstants.h"
#include "link/RecorderTexts.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestra {

struct FatEntry {
    std::array<std::uint8_t, protocol::kFatNameBytes> name{};
    std::uint8_t number = 0; // bits 0-4 file number, bit 7 read-only
    std::uint8_t flags = 0;  // bit 0 wrapped, bit 1 cut point, bits 2-7 type code
    std::uint32_t start = 0;
    std::uint32_t end = 0; // 0: unused

    bool Used() const { return end != 0; }
    bool Wrapped() const { return flags & protocol::kFatWrapped; }
    bool CutPoint() const { return flags & protocol::kFatCutPoint; }
    int FileNumber() const { return number & protocol::kFatNumberMask; }
    bool ReadOnly() const { return number & protocol::kFatReadOnly; }
    int TypeCode() const { return flags >> protocol::kFatTypeShift; }
    // The 6-byte name up to its first NUL.
    std::string NameText() const;
};

FatEntry DecodeFatEntry(ByteSpan entry16);

// What the hardware configuration says about the recorder.
struct RecorderGeometry {
    std::uint64_t capacity = 0; // bytes; may exceed 4 GB on a card
    bool cardRecorder = false;

    // Highest address a transfer can name (addresses are 32-bit).
    std::uint64_t AddressLimit() const;
    std::uint64_t Usable() const; // capacity - data start, never negative
};
RecorderGeometry GeometryOf(const CZorvConf& conf);

// The table after the wrap cut point has been applied. Entries below the cut
// point (overwritten by a wrapping recorder) are zero.
struct ResolvedFat {
    std::array<FatEntry, protocol::kFatEntries> entries{};
    int count = 0;   // entries counted
    int highest = 0; // highest used index + 1
};

bool FatChecksumOk(ByteSpan fat);
// `fat` must hold kFatBytes; the checksum is not looked at here.
ResolvedFat ResolveFat(ByteSpan fat, std::uint64_t capacity);

// Bytes of a file: end - start, or for a wrapped file the data area minus
// the gap between end and start (the whole area when they are equal).
std::uint64_t FileSize(const FatEntry& e, std::uint64_t capacity);

// A physical address range [start, end).
struct AddressRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint64_t Size() const { return end > start ? end - start : 0; }
};

// The passes of a transfer request: [start, end) or, when end is not above
// start, [start, limit) then [data start, end). Empty passes are left out.
std::vector<AddressRange> TransferPasses(std::uint64_t start, std::uint64_t end, std::uint64_t limit);

// The physical passes holding bytes [from, to) of a file in logical order.
std::vector<AddressRange> LogicalRangePasses(const FatEntry& e, std::uint64_t from, std::uint64_t to,
                                             std::uint64_t limit);

// Free bytes after the newest file; 0 when the table is full or the newest
// file has wrapped.
std::uint64_t FreeSpace(const ResolvedFat& fat, std::uint64_t capacity);

// Extension of a file type code ("" for none).
std::string_view TypeExtension(int typeCode);

// Display names of all used entries: entries with the same name (ignoring
// case) are numbered by their file number, or counted in index order when
// they carry none. At most 15 characters.
std::array<std::string, protocol::kFatEntries> DisplayNames(const ResolvedFat& fat);

// The scan range for a file's first time stamp, or nullopt when the file is
// not scanned (file number 1, or nothing to read).
std::optional<AddressRange> FirstTimeStampRange(const FatEntry& e, const RecorderGeometry& g);

// The clock bytes of the first system data or velocity header record in
// `data`, for a file recorded with `beams` and `cells`.
std::optional<ClockBytes> FindFirstTimeStamp(ByteSpan data, int beams, int cells);

// The memory dump's range from the user's offset and amount in kB.
AddressRange DumpRange(bool includeFat, double offsetKb, double amountKb, std::uint64_t capacity);

// Path of part `n` of a split file: "_n" before the extension of the file
// name, or appended when the name has none.
std::string PartPath(const std::string& path, std::uint64_t n);

// The file name a recorder file is saved under: the display name with every
// character that could name a folder, a drive or a device (separators,
// wildcards, control characters, a leading dot, trailing dots) replaced by
// '_', a Windows device name (CON, NUL, COM1, ...) given a leading '_', and
// ".kst" appended when it has no extension. Never empty; never leaves the folder
// it is put in.
std::string RetrievalFileName(const std::string& displayName);

// Bytes per part: `maxPart` rounded down to whole kilobytes, at least one.
std::uint64_t PartSize(std::uint64_t maxPart);
// Parts of a split file of `size` bytes; never 0 for a file with data.
std::uint64_t PartCount(std::uint64_t size, std::uint64_t maxPart);

} // namespace kestra
