#pragma once
// Disk recording of the online stream: the binary file (the raw stream as
// received, behind a configuration header and file marks) through the
// link's recording file, the optional ASCII file of one line per velocity
// sample, the sample and time limits, and the free-space stop.
//
// Threads: the worker writes (WriteChunk, WriteVelocityLine); the user
// interface starts, stops and checks the limits. One lock guards the state.

#include "formats/ByteOrder.h"
#include "formats/ZorvConf.h"
#include "link/Clock.h"
#include "link/RecordingFile.h"
#include "online/DiskRecordingOptions.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kestra {

class CRecordHandler;

// Free bytes on the drive that holds `path`; empty when it cannot be told.
using FreeSpaceQuery = std::function<std::optional<std::uint64_t>(const std::filesystem::path& path)>;
std::optional<std::uint64_t> FreeDiskSpace(const std::filesystem::path& path);

enum class LimitOutcome {
    None,
    Stopped,      // a limit with "stop recording"
    LowDiskSpace, // too little free space left: recording stopped
    NewFile,      // a limit with "create new file": recording goes on in a new file
    RestartFailed, // the new file could not be opened; recording is off
    WriteFailed    // closing the file at the limit lost data; recording is off
};

class CDiskRecorder {
public:
    // `binary` is the link's recording file; `clock` gives the start time of
    // a file name, the file marks' time and the limits' seconds.
    CDiskRecorder(CRecordingFile& binary, IClock& clock);
    ~CDiskRecorder();
    CDiskRecorder(const CDiskRecorder&) = delete;
    CDiskRecorder& operator=(const CDiskRecorder&) = delete;

    void SetFreeSpaceQuery(FreeSpaceQuery query);
    // Open, write and close the ASCII file for every line (the link's setting).
    void SetReopenAsciiPerLine(bool on) { m_reopenAscii = on; }
    // The configuration written at the head of each new binary file; copied.
    void SetConfiguration(const CZorvConf& conf);

    // Opens the files named by the options (the caller asked any question
    // first). False, with RecordingText::StartFailed, when a file cannot be
    // opened; nothing stays open then.
    bool StartDiskRecording(const DiskRecordingOptions& options);
    // False when this stop lost data (the last buffered bytes could not be
    // written, or the link had already closed the binary file on an error);
    // LastErrorText says why.
    bool StopDiskRecording();
    // The link closes its recording file when a measurement is stopped with
    // "close recording"; the recording then ends. True when it ended now.
    bool StopIfFileClosed();

    // Worker side.
    void WriteChunk(ByteSpan chunk);
    // The stream that feeds WriteChunk tells where its records end: from
    // then on, the bytes after the last end stay in memory until the record
    // they begin is whole (or a recording stop writes them), so that a new
    // file at a limit starts with that record instead of cutting it in two.
    void HoldBackUnframed() { m_holdBack = true; }
    // `bytesAfter` of the bytes written so far came after the record that
    // just ended.
    void RecordEnded(std::size_t bytesAfter);
    void WriteVelocityLine(const CRecordHandler& handler);

    // User-interface side, after every dispatched record.
    void CountSample() { ++m_samples; }
    LimitOutcome CheckRecordingLimits();

    bool IsRecording() const { return m_recording; }
    const DiskRecordingOptions& Options() const { return m_options; }
    std::string BinaryPath() const;
    std::string AsciiPath() const;
    std::int64_t SampleCount() const { return m_samples; }
    int FileMarkCounter() const;
    // Why the last recording stopped by itself (a file error), or empty.
    std::string LastErrorText() const;
    // Bytes in the binary file while recording (as last flushed), else 0.
    std::int64_t RecordedBytes() const;
    // "Recording to: ..." while recording, "Data recording off" otherwise.
    std::string StatusText() const;

private:
    bool StartLocked(const DiskRecordingOptions& options);
    bool OpenFilesLocked();
    bool StopLocked();
    bool FileClosedBehindLocked() const;
    void FailLocked(const std::string& text);
    bool WriteHeaderLocked();
    bool WriteLocked(ByteSpan bytes);
    bool WriteUnframedLocked(std::size_t count);
    bool WriteFileMarkLocked();
    bool WriteAsciiLocked(const char* line, std::size_t length);
    double SecondsNow() const;

    CRecordingFile& m_binary;
    IClock& m_clock;
    mutable std::mutex m_lock; // the recording lock around this state
    FreeSpaceQuery m_freeSpace;
    bool m_reopenAscii = false;

    DiskRecordingOptions m_options;
    std::string m_binaryPath;
    std::string m_asciiPath;
    std::FILE* m_ascii = nullptr;
    std::atomic<bool> m_recording{false};
    bool m_active = false;   // the writers may write
    bool m_newFile = true;   // the next chunk opens a new binary file
    int m_fileMarks = 0;
    bool m_markerPending = false;
    std::string m_error;
    bool m_holdBack = false;
    std::vector<std::uint8_t> m_unframed; // bytes after the last record end, held back

    CZorvConf::HardwareImage m_hardware{};
    CZorvConf::HeadImage m_head{};
    CZorvConf::UserImage m_user{};

    // Limits, on the user-interface side.
    std::atomic<std::int64_t> m_samples{0};
    bool m_limitClockStarted = false;
    double m_startSeconds = 0.0;
    double m_lastSpaceCheck = 0.0;
};

} // namespace kestra
