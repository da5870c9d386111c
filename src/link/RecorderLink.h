#pragma once
// CRecorderLink: the recorder operations of the instrument link. It works
// through a connected CZorvComm (the command layer, the port and the
// progress window) and keeps what the recorder operations find: the
// resolved file table, a RecorderFile per table index, the CRC-read
// capability and the counters of the last transfer.
//
// Like the link's own operations, each returns success or failure and leaves
// an error id (ErrorId) and a text, which it also hands to the link so that
// the link's LastErrorText() tells the same story.

#include "formats/ZorvConf.h"
#include "link/Clock.h"
#include "link/RecorderFat.h"
#include "link/RecorderSink.h"
#include "link/RetrievalResume.h"
#include "link/ZorvComm.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace kestra {

struct RecorderFile {
    std::string displayName;
    CZorvConf::HardwareImage hardware{};
    CZorvConf::HeadImage head{};
    CZorvConf::UserImage user{};
    ClockBytes firstTimeStamp{};
    bool configRead = false; // the three images arrived intact
};

struct RecorderFileInfo {
    std::string name;
    std::uint64_t size = 0;
    std::string attributes;
    std::string comment;
    CSystemTime startTime; // empty when no time stamp was found
};

class CRecorderLink
{
public:
    static constexpr std::uint16_t kFailed = 0xFFFF;
    // RetrieveFile's failure: its part count is 64-bit, so that no count of
    // parts can be taken for it.
    static constexpr std::uint64_t kRetrieveFailed = ~std::uint64_t{0};
    // A checked transfer moves half the link's receive buffer per block.
    static constexpr std::size_t kDefaultBlockBytes = 4096;
    static constexpr std::size_t kMaxBlockBytes = 1u << 16;
    static constexpr int kAttempts = 3;

    explicit CRecorderLink(CZorvComm& link, IClock& clock = SystemClock());

    // ---- file table ----
    std::uint16_t ReadFAT(int* highest = nullptr);
    bool ReadFileConfig(int index);
    std::uint16_t ReadDirectory();
    // The table and the display names only: no configuration, no time stamp.
    std::uint16_t ReadTable();
    // One file's configuration (unless read already) and first time stamp,
    // after ReadTable. False only when cancelled; other failures leave them
    // unread, as the directory read does.
    bool ReadFileDetails(int index);
    // A measuring instrument in data retrieval mode answers no configuration
    // read: its configuration is taken from the newest file on the recorder
    // (the one it is writing), hardware image included, so that addresses
    // and capacity are known. The link's reader on connect.
    CZorvComm::RecorderRead AdoptNewestFileConfig();
    bool GetFileInfo(int index, RecorderFileInfo& info);
    std::uint64_t GetFreeSpace();
    // Free space, or nullopt (with the error) when the table could not be read.
    std::optional<std::uint64_t> ReadFreeSpace();
    bool IsCrcReadSupported();

    // ---- transfers ----
    // [start, end), wrapped when end is not above start. `count` receives the
    // address reached.
    bool ReadData(std::uint64_t start, std::uint64_t end, IRecorderSink& sink, bool blockChecksums,
                  bool closeProgress, std::uint64_t& count);
    bool ReadDataPlain(std::uint64_t start, std::uint64_t end, IRecorderSink& sink);

    // ---- files, dump, erase ----
    // Number of files written, 0 when nothing was written, kRetrieveFailed on
    // failure (the file written so far stays; a single file can be resumed).
    std::uint64_t RetrieveFile(int index, bool split, bool header, std::uint64_t maxPart, const std::string& path,
                               bool blockChecksums);
    // Continues a single-file download that failed or was cut, from the
    // bytes the file already holds (each was verified before it was
    // written), once the recorder entry proves to be the same file. 1 on
    // success, kRetrieveFailed otherwise.
    std::uint64_t ResumeRetrieveFile(int index, const std::string& path, bool blockChecksums);
    // The raw memory dump of [range.start, range.end) into a new file.
    bool DumpMemory(const AddressRange& range, const std::string& path, bool blockChecksums);
    bool Format(bool reportReadOnly);

    // ---- what the operations found ----
    const ResolvedFat& Fat() const { return fat_; }
    const RecorderFile& File(int index) const { return files_.at(static_cast<std::size_t>(index)); }
    // Which recorder file index `index` is now (for resuming a download).
    RetrievalIdentity IdentityOf(int index) const;
    RecorderGeometry Geometry() const { return GeometryOf(link_.Conf()); }
    int ReadRetries() const { return readRetries_; }
    int CrcErrors() const { return crcErrors_; }
    bool Cancelled() const { return cancelled_; }
    // The last transfer went without block checksums because the instrument
    // did not take checked reads.
    bool UsedPlainTransfer() const { return plainUsed_; }
    int ErrorId() const { return errorId_; }
    const std::string& LastErrorText() const { return lastError_; }
    // The file a failed retrieval was writing (kept as far as it got) and
    // what the transfer itself reported.
    const std::string& LastPartPath() const { return lastPartPath_; }
    const std::string& TransferError() const { return transferError_; }
    bool ShowMessages() const { return showMessages_; }
    void SetShowMessages(bool on) { showMessages_ = on; }
    std::size_t BlockBytes() const { return blockBytes_; }
    void SetBlockBytes(std::size_t bytes);
    // The CRC-read answer belongs to one connection.
    void ForgetCrcCapability()
    {
        crcCapability_ = Capability::Unknown;
        crcRefusals_ = 0;
    }

private:
    enum class Capability { Unknown, Yes, No };
    enum class ProbeAnswer { Answered, Refused, Unclear };

    ProbeAnswer ProbeCrcRead();
    std::uint64_t FailRetrieve(CFileSink& sink);
    bool WriteRetrievalHeader(CFileSink& sink, int index, bool checked);
    bool Fail(int id, std::string text);
    void ClearError();
    bool RequireRecorderMode(std::string_view operation);
    bool TransferChecked(const std::vector<AddressRange>& passes, IRecorderSink& sink, bool blockChecksums,
                         bool closeProgress, std::uint64_t& count);
    bool TransferPlain(std::vector<AddressRange> passes, IRecorderSink& sink);
    // The checked transfer, or the plain one when the instrument has no
    // checked reads.
    bool Transfer(const std::vector<AddressRange>& passes, IRecorderSink& sink, bool checked);
    void OpenProgress(std::uint64_t total, std::size_t step);
    bool CheckCancel();
    bool ReadExact(MutableByteSpan buffer, std::size_t& got);
    void Wait(std::uint32_t ms);
    bool ConfirmCardErase();
    bool EnsureFileConfig(int index);


    CZorvComm& link_;
    IClock& clock_;
    ResolvedFat fat_;
    std::array<RecorderFile, protocol::kFatEntries> files_{};
    Capability crcCapability_ = Capability::Unknown;
    int crcRefusals_ = 0;
    bool plainUsed_ = false;
    int readRetries_ = 0;
    int crcErrors_ = 0;
    bool cancelled_ = false;
    int errorId_ = 0;
    std::string lastError_;
    bool showMessages_ = true;
    std::size_t blockBytes_ = kDefaultBlockBytes;
    bool scanning_ = false; // first time stamp scan: no progress of its own
    std::string lastPartPath_;
    std::string transferError_;
};

} // namespace kestra
