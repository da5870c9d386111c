#pragma once
// The terminal's session on the instrument link's open port: a reader thread
// that hands every received byte to the caller and to the log file, the
// writes of typed bytes and command lines, and the break. No acknowledge
// handling: the bytes go and come as they are.
//
// Threads: Start, Stop, Send, SendBreak and the log calls belong to the
// owner's thread; the callbacks run on the reader thread.

#include "formats/ByteOrder.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace kestra {

class CZorvComm;

class CTerminalSession
{
public:
    struct Events {
        std::function<void(ByteSpan)> received;
        // The log stopped taking bytes; logging has ended, the session goes on.
        std::function<void(const std::string& path)> logFailed;
        // The port failed under the reader; the reader has ended. The owner
        // calls EndAfterLoss() on its own thread.
        std::function<void()> portLost;
    };

    explicit CTerminalSession(CZorvComm& link);
    ~CTerminalSession(); // stops and waits for the reader
    CTerminalSession(const CTerminalSession&) = delete;
    CTerminalSession& operator=(const CTerminalSession&) = delete;

    // Wakes the reader on any received byte and starts it. False when the
    // port is not open.
    bool Start(Events events);
    // Clears the running flag and waits up to `waitMs` for the reader; true
    // when it has ended (false leaves it to a later Stop or the destructor).
    bool Stop(std::uint32_t waitMs);
    bool Running() const { return running_; }
    bool Lost() const { return lost_; }
    // After a loss: collects the reader and closes the port.
    void EndAfterLoss();

    bool PortOpen() const;
    // Writes the bytes when the port is open; false when it is closed or the write failed.
    bool Send(ByteSpan bytes);
    // The software break code, or a line break when the link uses one.
    bool SendBreak();

    // Every received byte goes to the file as received. False when it cannot
    // be opened (created or truncated).
    bool StartLog(const std::string& path);
    void StopLog();
    bool Logging() const;
    std::string LogPath() const;

private:
    void Reader();
    void WriteLog(ByteSpan bytes);
    void CloseLog();
    bool Collect(std::uint32_t waitMs);

    CZorvComm& link_;
    Events events_;
    std::atomic<bool> running_{false};
    std::atomic<bool> ended_{true};
    std::atomic<bool> lost_{false};
    std::thread reader_;

    mutable std::mutex logMutex_;
    std::FILE* log_ = nullptr;
    std::string logPath_;
};

} // namespace kestra
