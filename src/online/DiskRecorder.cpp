/*
 * Records the online stream to disk under one lock shared by the worker and the user-interface
 * thread. Start opens a binary file through the link's recording file and, optionally, an ASCII
 * file; stop flushes held-back bytes and closes both. The first write after a start puts the
 * configuration header and a pending file mark ahead of the stream bytes. When records are framed,
 * bytes after the last record end wait in memory until the record ends. The user interface checks
 * the sample or time limit and free space; at a limit it stops, or closes and reopens under a new
 * name without releasing the lock.
 */
#include "online/DiskRecorder.h"

#include "files/Utf8Path.h"
#include "formats/RecordFraming.h"
#include "formats/SystemTimeClock.h"
#include "online/AnnotationRecord.h"
#include "online/AsciiRecordingLine.h"
#include "online/RecordHandler.h"

#include <cstdio>
#include <system_error>

namespace kestra {

namespace {

// More held-back bytes than any record has: they are no record's start, and
// go to the file as received.
constexpr std::size_t kMaxUnframedBytes = 64 * 1024;

// Files have no archive attribute here; where a platform has one, recording
// clears it so that backups take the file again.
void ClearArchiveAttribute(const std::string& /*path*/) {}

// Fourteen digits from year down to second, so the names of timed files sort by start time.
std::string StartTimeText(const WallTime& t)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return buf;
}

// The error-code overload turns an unreadable path into "does not exist" instead of an exception.
bool Exists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::exists(PathFromUtf8(path), ec);
}

} // namespace

// An error gives no value, which CheckRecordingLimits treats as no reason to stop.
std::optional<std::uint64_t> FreeDiskSpace(const std::filesystem::path& path)
{
    std::error_code ec;
    const std::filesystem::space_info info = std::filesystem::space(path, ec);
    if (ec) return std::nullopt;
    return static_cast<std::uint64_t>(info.available);
}

CDiskRecorder::CDiskRecorder(CRecordingFile& binary, IClock& clock)
    : m_binary(binary), m_clock(clock), m_freeSpace(&FreeDiskSpace)
{
}

CDiskRecorder::~CDiskRecorder()
{
    std::lock_guard lock(m_lock);
    StopLocked();
}

void CDiskRecorder::SetFreeSpaceQuery(FreeSpaceQuery query)
{
    std::lock_guard lock(m_lock);
    // An empty function falls back to the real drive query, so m_freeSpace can always be called.
    m_freeSpace = query ? std::move(query) : FreeSpaceQuery(&FreeDiskSpace);
}

void CDiskRecorder::SetConfiguration(const CZorvConf& conf)
{
    std::lock_guard lock(m_lock);
    // Stored without checksums; WriteHeaderLocked sets them on copies each time a header is
    // written.
    std::copy(conf.Hardware().begin(), conf.Hardware().end(), m_hardware.begin());
    std::copy(conf.Head().begin(), conf.Head().end(), m_head.begin());
    std::copy(conf.User().begin(), conf.User().end(), m_user.begin());
}

bool CDiskRecorder::StartDiskRecording(const DiskRecordingOptions& options)
{
    std::lock_guard lock(m_lock);
    return StartLocked(options);
}

bool CDiskRecorder::StartLocked(const DiskRecordingOptions& options)
{
    // A running recording is closed first, so a restart never leaves the old files open.
    if (m_recording) StopLocked();
    m_options = options;
    m_options.baseName = NormaliseBaseName(m_options.baseName);
    m_error.clear();
    // Options are checked before any file is touched, so an invalid start opens nothing.
    if (m_options.baseName.empty() || !RecordingOptionsProblem(m_options).empty() || !OpenFilesLocked()) {
        m_error = RecordingText::StartFailed;
        return false;
    }
    m_active = true;
    // With file marks the counter is kept from the last start, so appended sessions number their
    // marks on; the pending flag makes the first write of this start add one.
    if (!m_options.fileMark) {
        m_fileMarks = 0;
        m_markerPending = false;
    } else {
        m_markerPending = true;
    }
    m_samples = 0;
    // The next CheckRecordingLimits takes its time as the start of the time limit.
    m_limitClockStarted = false;
    m_recording = true;
    return true;
}

bool CDiskRecorder::OpenFilesLocked()
{
    std::string name = m_options.baseName;
    if (m_options.appendDateTime) {
        name += StartTimeText(m_clock.Now(false));
        // Two files started within one second would share a name; the second
        // must not empty the first.
        if (!m_options.append) {
            const std::string stem = name;
            // Example: base "run" started twice in one second gives run<time> and then
            // run<time>_2; both extensions are tested so the binary and text files share the
            // suffix.
            for (int n = 2; Exists(name + kBinaryRecordingExtension) || Exists(name + kAsciiRecordingExtension); ++n)
                name = stem + "_" + std::to_string(n);
        }
    }
    m_binaryPath = m_options.binaryFormat ? name + kBinaryRecordingExtension : std::string();
    m_asciiPath = m_options.asciiFormat ? name + kAsciiRecordingExtension : std::string();

    if (!m_binaryPath.empty() && !m_binary.Open(m_binaryPath, m_options.append)) return false;
    if (!m_asciiPath.empty()) {
        // "wb" empties an existing file; "ab" keeps it and writes at its end.
        m_ascii = OpenFileUtf8(m_asciiPath, m_options.append ? "ab" : "wb");
        if (!m_ascii) {
            // The binary file is closed again so a failed start leaves nothing open.
            m_binary.Close();
            return false;
        }
        // In per-line mode this open only creates or empties the file and proves it can be
        // written; each line reopens it for appending.
        if (m_reopenAscii) {
            std::fclose(m_ascii);
            m_ascii = nullptr;
        }
    }
    ClearArchiveAttribute(m_binaryPath);
    ClearArchiveAttribute(m_asciiPath);
    return true;
}

bool CDiskRecorder::StopDiskRecording()
{
    std::lock_guard lock(m_lock);
    return StopLocked();
}

bool CDiskRecorder::StopIfFileClosed()
{
    std::lock_guard lock(m_lock);
    if (!FileClosedBehindLocked()) return false;
    StopLocked();
    return true;
}

bool CDiskRecorder::FileClosedBehindLocked() const
{
    // The binary file is in use but no longer open: the link closed it behind the recorder.
    return m_active && !m_binaryPath.empty() && !m_binary.IsOpen();
}

bool CDiskRecorder::StopLocked()
{
    bool written = true;
    // Held-back bytes are written before the close, so the file ends with every received byte.
    const bool binaryInUse = m_active && !m_binaryPath.empty();
    // The end of the stream goes into the file too, whole record or not.
    if (binaryInUse && m_binary.IsOpen() && !m_unframed.empty() && !WriteUnframedLocked(m_unframed.size()))
        written = false;
    m_unframed.clear();
    // The file may be closed already (by the link, or by a write error); the
    // reason of a failed last flush stays with it until it is opened again.
    const bool closed = m_binary.Close();
    if (binaryInUse) {
        const std::string why = m_binary.ErrorText();
        if (!closed || !why.empty()) {
            written = false;
            // Only the first reason is kept, so the text FailLocked set before stopping survives
            // the close errors it causes.
            if (m_error.empty()) m_error = why.empty() ? "Unable to write " + m_binaryPath : why;
        }
    }
    if (m_ascii) {
        if (std::fclose(m_ascii) != 0) {
            written = false;
            if (m_error.empty()) m_error = "Unable to write " + m_asciiPath;
        }
        m_ascii = nullptr;
    }
    // The next start's first write puts a fresh configuration header at the head of the file.
    m_newFile = true;
    m_active = false;
    m_markerPending = false;
    m_recording = false;
    return written;
}

void CDiskRecorder::FailLocked(const std::string& text)
{
    // Set before the stop so StopLocked keeps this text as the reason.
    m_error = text;
    StopLocked();
}

bool CDiskRecorder::WriteHeaderLocked()
{
    // Copies, so the checksums never alter the stored images; the three records go hardware, head,
    // user.
    CZorvConf::HardwareImage hw = m_hardware;
    CZorvConf::HeadImage head = m_head;
    CZorvConf::UserImage user = m_user;
    SetRecordChecksum(hw);
    SetRecordChecksum(head);
    SetRecordChecksum(user);
    if (!m_binary.Write(hw) || !m_binary.Write(head) || !m_binary.Write(user)) return false;
    // The recording file flushes on its own interval only; reopening for
    // appending puts the header on disk at once.
    return m_binary.Close() && m_binary.Open(m_binaryPath, true);
}

bool CDiskRecorder::WriteFileMarkLocked()
{
    char text[32];
    // The counter was already raised by WriteLocked, so the first mark of a start reads "File
    // mark: 1" when counting from zero.
    std::snprintf(text, sizeof text, RecordingText::FileMark, m_fileMarks);
    std::array<std::uint8_t, kMaxAnnotationText + kAnnotationOverhead> record;
    const WallTime now = m_clock.Now(false);
    const ClockBytes clock = EncodeClock(now.year, now.month, now.day, now.hour, now.minute, now.second);
    const std::size_t n = BuildAnnotationRecord(text, clock, record);
    return m_binary.Write(ByteSpan(record).first(n));
}

void CDiskRecorder::WriteChunk(ByteSpan chunk)
{
    std::lock_guard lock(m_lock);
    if (FileClosedBehindLocked()) {
        StopLocked();
        return;
    }
    if (!m_active || !m_binary.IsOpen()) return;
    // Without framing information chunks go straight to the file; with it they wait in m_unframed
    // and are flushed unframed only past kMaxUnframedBytes.
    if (!m_holdBack) {
        if (!WriteLocked(chunk)) FailLocked(m_binary.ErrorText());
        return;
    }
    m_unframed.insert(m_unframed.end(), chunk.begin(), chunk.end());
    if (m_unframed.size() > kMaxUnframedBytes && !WriteUnframedLocked(m_unframed.size()))
        FailLocked(m_binary.ErrorText());
}

void CDiskRecorder::RecordEnded(std::size_t bytesAfter)
{
    std::lock_guard lock(m_lock);
    // Example: 100 held-back bytes with bytesAfter 30 writes the first 70 and keeps 30 as the
    // start of the next record; bytesAfter at or past the buffer size writes nothing.
    if (!m_active || !m_binary.IsOpen() || bytesAfter >= m_unframed.size()) return;
    if (!WriteUnframedLocked(m_unframed.size() - bytesAfter)) FailLocked(m_binary.ErrorText());
}

bool CDiskRecorder::WriteUnframedLocked(std::size_t count)
{
    const bool ok = WriteLocked(ByteSpan(m_unframed).first(count));
    // The bytes leave the buffer whether or not the write succeeded; callers turn a failure into a
    // stop.
    m_unframed.erase(m_unframed.begin(), m_unframed.begin() + static_cast<std::ptrdiff_t>(count));
    return ok;
}

bool CDiskRecorder::WriteLocked(ByteSpan bytes)
{
    // The header is written only while the mark counter is 0 or 1; once it has reached 2, an
    // appended session gets just its mark, not another header.
    if (m_newFile && m_fileMarks <= 1) {
        if (!WriteHeaderLocked()) return false;
        m_newFile = false;
    }
    if (m_markerPending) {
        ++m_fileMarks;
        m_markerPending = false;
        if (!WriteFileMarkLocked()) return false;
    }
    if (!m_binary.Write(bytes)) return false;
    ClearArchiveAttribute(m_binaryPath);
    return true;
}

void CDiskRecorder::WriteVelocityLine(const CRecordHandler& handler)
{
    // An unlocked early skip on the atomic flag; the real check is repeated under the lock below.
    if (!m_recording) return;
    char line[kAsciiLineCapacity];
    std::size_t length = 0;
    {
        std::lock_guard records(handler.RecordLock());
        length = FormatAsciiLine(handler.CurrentLocked(), handler.SensorLocked(), line);
    }
    std::lock_guard lock(m_lock);
    if (!m_active || m_asciiPath.empty()) return;
    if (!WriteAsciiLocked(line, length)) FailLocked("Unable to write " + m_asciiPath);
}

bool CDiskRecorder::WriteAsciiLocked(const char* line, std::size_t length)
{
    if (!m_reopenAscii) return m_ascii && std::fwrite(line, 1, length, m_ascii) == length;
    std::FILE* f = OpenFileUtf8(m_asciiPath, "ab");
    if (!f) return false;
    const bool ok = std::fwrite(line, 1, length, f) == length;
    // The line counts as written only if both the write and the close succeed.
    return std::fclose(f) == 0 && ok;
}

double CDiskRecorder::SecondsNow() const { return static_cast<double>(m_clock.TickMs()) / 1000.0; }

LimitOutcome CDiskRecorder::CheckRecordingLimits()
{
    std::lock_guard lock(m_lock);
    if (FileClosedBehindLocked()) StopLocked();
    if (!m_recording) return LimitOutcome::None;
    const double now = SecondsNow();
    // The time limit and the space check count from the first check after a start.
    if (!m_limitClockStarted) {
        m_limitClockStarted = true;
        m_startSeconds = now;
        m_lastSpaceCheck = now;
    }
    if (m_options.maxSizeEnabled) {
        // Example: maxLength 2 in minutes gives 120, reached when 120 seconds have passed since
        // the first check.
        const std::int64_t limit = LimitValue(m_options);
        const bool reached = m_options.maxSizeUnit == RecordingLimitUnit::Samples
                                 ? m_samples >= limit
                                 : now - m_startSeconds >= static_cast<double>(limit);
        if (reached) {
            if (m_options.onMaxSize != OnMaxSize::CreateNewFile)
                return StopLocked() ? LimitOutcome::Stopped : LimitOutcome::WriteFailed;
            // The next file opens under the same lock hold, so that no chunk
            // from the worker falls between the two files; a record the
            // worker has begun goes on in the next one.
            std::vector<std::uint8_t> begun = std::move(m_unframed);
            // The moved-from vector is set empty so StopLocked does not write the begun record
            // into the closing file.
            m_unframed.clear();
            if (!StopLocked()) return LimitOutcome::WriteFailed;
            DiskRecordingOptions restart = m_options;
            // A forced date/time name keeps the new file from replacing the one just closed.
            restart.appendDateTime = true;
            if (!StartLocked(restart)) return LimitOutcome::RestartFailed;
            // The begun record becomes the first bytes of the new file, written behind its header
            // when the record ends.
            m_unframed = std::move(begun);
            return LimitOutcome::NewFile;
        }
    }
    // Free space is checked at most every kFreeSpaceCheckSeconds, on the folder of the file in
    // use, with "." for a bare file name.
    if (now - m_lastSpaceCheck > static_cast<double>(kFreeSpaceCheckSeconds)) {
        m_lastSpaceCheck = now;
        const std::string file = m_binaryPath.empty() ? m_asciiPath : m_binaryPath;
        std::filesystem::path folder = PathFromUtf8(file).parent_path();
        if (folder.empty()) folder = ".";
        const std::optional<std::uint64_t> free = m_freeSpace(folder);
        // An unknown free space does not stop recording.
        if (free && *free < kMinFreeDiskBytes) {
            StopLocked();
            return LimitOutcome::LowDiskSpace;
        }
    }
    return LimitOutcome::None;
}

std::string CDiskRecorder::BinaryPath() const
{
    std::lock_guard lock(m_lock);
    return m_binaryPath;
}

std::string CDiskRecorder::AsciiPath() const
{
    std::lock_guard lock(m_lock);
    return m_asciiPath;
}

int CDiskRecorder::FileMarkCounter() const
{
    std::lock_guard lock(m_lock);
    return m_fileMarks;
}

std::string CDiskRecorder::LastErrorText() const
{
    std::lock_guard lock(m_lock);
    return m_error;
}

std::int64_t CDiskRecorder::RecordedBytes() const
{
    std::lock_guard lock(m_lock);
    return m_recording ? m_binary.Length() : 0;
}

std::string CDiskRecorder::StatusText() const
{
    std::lock_guard lock(m_lock);
    if (!m_recording) return RecordingText::Off;
    return RecordingStatusText(m_options.baseName, m_binary.Length());
}

} // namespace kestra
