/*
 * Runs the terminal's session on the link. Start switches the link's event thread to wake on any
 * byte, purges input and launches Reader. Reader reads chunks and passes each one to the received
 * callback and the log, until running_ is cleared or a read fails with anything other than a
 * timeout. Stop and EndAfterLoss clear running_, then Collect polls ended_ and joins the reader.
 * The log file is shared by the owner's thread and the reader, and logMutex_ guards it.
 */
#include "service/TerminalSession.h"

#include "files/Utf8Path.h"
#include "link/ZorvComm.h"
#include "service/TerminalTexts.h"

#include <array>
#include <chrono>
#include <vector>

namespace kestra {

namespace {
constexpr auto kStopPoll = std::chrono::milliseconds(10);
}

CTerminalSession::CTerminalSession(CZorvComm& link) : link_(link) {}

CTerminalSession::~CTerminalSession()
{
    running_ = false;
    // Joining waits without a deadline, for as long as the reader's current read takes to return.
    if (reader_.joinable()) reader_.join();
    CloseLog();
}

bool CTerminalSession::Start(Events events)
{
    // Start is refused while a reader thread is still joinable, even one that has ended but not
    // yet been collected.
    if (reader_.joinable() || !link_.IsOpen()) return false;
    events_ = std::move(events);
    if (!link_.StartEventThread(EventMode::AnyByte, StampMode::None, {})) return false;
    // Purged here rather than in the reader, so that nothing the caller
    // sends right after Start can have its answer thrown away.
    link_.PurgeRx();
    lost_ = false;
    ended_ = false;
    running_ = true;
    reader_ = std::thread([this] { Reader(); });
    return true;
}

bool CTerminalSession::Collect(std::uint32_t waitMs)
{
    // Without a reader there is nothing to wait for, so this counts as ended.
    if (!reader_.joinable()) return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (!ended_ && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(kStopPoll);
    if (!ended_) return false;
    reader_.join();
    return true;
}

bool CTerminalSession::Stop(std::uint32_t waitMs)
{
    running_ = false;
    if (!Collect(waitMs)) return false;
    link_.StopEventThread();
    return true;
}

void CTerminalSession::EndAfterLoss()
{
    running_ = false;
    Collect(terminal::StopWaitMs);
    link_.Close();
}

bool CTerminalSession::PortOpen() const { return link_.IsOpen(); }

bool CTerminalSession::Send(ByteSpan bytes)
{
    if (!link_.IsOpen()) return false;
    if (bytes.empty()) return true;
    std::size_t written = 0;
    // A write that sends fewer bytes than given counts as a failure.
    return link_.Write(bytes, written) && written == bytes.size();
}

bool CTerminalSession::SendBreak()
{
    // Every break method other than the line break sends the software break code.
    if (link_.BreakMethod() != commdef::kBreakLine) return link_.SoftBreak();
    return link_.LineBreak(terminal::LineBreakMs);
}

void CTerminalSession::Reader()
{
    std::array<std::uint8_t, terminal::ReadChunk> buffer{};
    while (running_) {
        std::size_t got = 0;
        // Each read waits up to ReadWaitMs, so a cleared running_ is seen within about that time.
        if (!link_.ReadAvailable(buffer, terminal::ReadWaitMs, got)) {
            // The read's own failure: a write that failed meanwhile on the
            // owner's thread does not make a quiet line a lost port.
            if (link_.LastReadErrorCode() == SerialErrorCode::Timeout) continue;
            // Anything but a quiet line means the port has gone.
            lost_ = true;
            running_ = false;
            break;
        }
        if (got == 0) continue;
        const ByteSpan bytes(buffer.data(), got);
        // running_ is checked again, so bytes read after Stop are not handed to the caller. They
        // still go to the log.
        if (running_ && events_.received) events_.received(bytes);
        WriteLog(bytes);
    }
    link_.StopEventThread();
    CloseLog();
    // lost_ is copied before ended_ is published, because once ended_ is true the owner's Collect
    // may go on.
    const bool lost = lost_;
    ended_ = true;
    if (lost && events_.portLost) events_.portLost();
}

bool CTerminalSession::StartLog(const std::string& path)
{
    // The file is opened outside the lock. If opening fails, the current log is left as it was.
    std::FILE* f = OpenFileUtf8(path, "wb");
    if (f == nullptr) return false;
    std::lock_guard lock(logMutex_);
    if (log_ != nullptr) std::fclose(log_);
    log_ = f;
    logPath_ = path;
    return true;
}

void CTerminalSession::StopLog() { CloseLog(); }

void CTerminalSession::CloseLog()
{
    std::lock_guard lock(logMutex_);
    if (log_ != nullptr) std::fclose(log_);
    log_ = nullptr;
}

bool CTerminalSession::Logging() const
{
    std::lock_guard lock(logMutex_);
    return log_ != nullptr;
}

std::string CTerminalSession::LogPath() const
{
    std::lock_guard lock(logMutex_);
    return logPath_;
}

void CTerminalSession::WriteLog(ByteSpan bytes)
{
    std::string failed;
    {
        std::lock_guard lock(logMutex_);
        if (log_ == nullptr) return;
        // Flushed at once: what the instrument said is on disk even if the program dies.
        const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), log_) == bytes.size() && std::fflush(log_) == 0;
        if (ok) return;
        std::fclose(log_);
        log_ = nullptr;
        failed = logPath_;
    }
    // The callback runs after the lock is released, so it may call Logging or LogPath without
    // blocking on the non-recursive mutex.
    if (events_.logFailed) events_.logFailed(failed);
}

} // namespace kestra
