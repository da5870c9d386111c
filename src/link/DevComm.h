#pragma once
// CDevComm: a serial port plus the worker thread that reads the device's
// stream in the background, the pause handshake that lets the commanding
// thread interleave exchanges with that stream, the recording file, and the
// events the link posts to the user interface.
//
// What the worker does with the bytes belongs to the derived class: it
// overrides AcquisitionLoop, usually as
//     return RunStreamLoop([&](ByteSpan bytes) { splitter.Feed(bytes); });
// A derived class whose AcquisitionLoop uses its own members must call
// ShutdownWorker in its destructor, before those members go.

#include "link/Clock.h"
#include "link/LinkEvents.h"
#include "link/ManualResetEvent.h"
#include "link/RecordingFile.h"
#include "link/SerialPort.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestra {

class CDevComm : public CSerialPort
{
public:
    static constexpr std::size_t kDefaultStreamBufferSize = 8192;
    static constexpr std::size_t kStreamBufferSlack = 10;
    static constexpr std::uint8_t kDefaultStreamEventChar = 0x0D;
    static constexpr std::uint32_t kDefaultReadWaitMs = 4000;
    // A pause waits read wait + this for the worker's acknowledgement, a stop
    // read wait + kStopExtraMs for the worker to end.
    static constexpr std::uint32_t kPauseExtraMs = 5000;
    static constexpr std::uint32_t kStopExtraMs = 1000;
    // A paused worker looks at its flags again this often.
    static constexpr std::uint32_t kPausedPollMs = 1000;
    // After a failed read that did not wait (line gone), the worker rests this
    // long instead of spinning.
    static constexpr std::uint32_t kFailedReadRestMs = 50;

    explicit CDevComm(IClock& clock = SystemClock());
    ~CDevComm() override;

    // --- Overridable steps.
    virtual bool WriteLogLine(const std::string& text);
    virtual int ReadNextRecord() { return 0; }
    // The worker's body; the base has nothing to read for.
    virtual int AcquisitionLoop() { return 1; }
    virtual int PlaybackLoop() { return 1; }

    void SetStreamBuffers(std::size_t size, std::uint8_t eventMode, std::uint8_t eventChar,
                          std::uint32_t readWaitMs);

    // Starts the worker; on failure LastErrorText() says why.
    bool StartAcquisition();
    // Stops the worker (waiting at most read wait + 1 s) and closes the port.
    virtual void StopAcquisition();

    // Stops the worker and waits for it without limit, with any worker an
    // earlier stop gave up on. For destructors: no thread may outlive the
    // object it runs on.
    void ShutdownWorker();

    // The pause handshake around every command exchange. PauseWorker returns
    // whether the worker was already paused; pass that to ResumeWorker.
    bool PauseWorker();
    void ResumeWorker(bool wasPaused);

    bool IsRunning() const { return running_; }
    bool IsPaused() const { return paused_; }
    std::uint32_t WorkerReadWaitMs() const { return readWaitMs_; }
    std::uint32_t PauseTimeoutMs() const { return readWaitMs_ + kPauseExtraMs; }
    std::uint32_t StopTimeoutMs() const { return readWaitMs_ + kStopExtraMs; }

    // --- Recording file.
    bool OpenRecording(const std::string& path, bool append);
    bool WriteRecording(ByteSpan bytes);
    bool CloseRecording();
    CRecordingFile& Recording() { return recording_; }
    const CRecordingFile& Recording() const { return recording_; }

    // --- Events to the user interface (null: nobody listens).
    void SetEventsSink(std::shared_ptr<ILinkEvents> sink);
    // False when nobody listens.
    bool PostRecordDecoded(std::uint8_t recordId);
    void PostStreamFault(int code, bool showTime = true);
    void PostTextLine(const std::string& text, int colour = 0);
    void PostContactReestablished();
    void PostPortLost(const std::string& text);

    // Guards the decoded records the worker fills and the user interface reads.
    std::mutex& RecordLock() { return recordLock_; }

    // The size of each stream buffer: what one read of the line may bring.
    std::size_t ReceiveBufferBytes() const { return bufferSize_; }
    bool ShowErrors() const { return showErrors_; }
    void SetShowErrors(bool show) { showErrors_ = show; }
    std::string LastErrorText() const;
    void SetLastErrorText(std::string text);

protected:
    // The worker frame: purge, then read and hand bytes to `consume` until
    // stopped, acknowledging pauses between reads.
    int RunStreamLoop(const std::function<void(ByteSpan)>& consume);

    std::size_t StreamBufferSize() const { return bufferSize_; }
    MutableByteSpan ReadBuffer() { return readBuffer_; }
    MutableByteSpan AssemblyBuffer() { return assemblyBuffer_; }
    MutableByteSpan WorkBuffer() { return workBuffer_; }

private:
    std::shared_ptr<ILinkEvents> Sink() const;
    void JoinFinishedWorkers();
    void StopWorker();

    std::atomic<bool> showErrors_{true};
    mutable std::mutex textMutex_;
    std::string lastErrorText_;
    std::uint8_t eventChar_ = kDefaultStreamEventChar;
    std::uint8_t eventMode_ = EventMode::AnyByte;
    std::uint32_t readWaitMs_ = kDefaultReadWaitMs;
    std::thread worker_;
    // Workers a stop gave up waiting for; joined before the next start and at
    // destruction, so no thread outlives the object it runs on.
    std::vector<std::thread> abandoned_;
    std::atomic<bool> running_{false};
    std::atomic<bool> paused_{false};
    ManualResetEvent resume_;
    ManualResetEvent pauseAcknowledged_;
    ManualResetEvent workerEnded_{true};
    std::size_t bufferSize_ = 0;
    std::vector<std::uint8_t> readBuffer_;
    std::vector<std::uint8_t> assemblyBuffer_;
    std::vector<std::uint8_t> workBuffer_;
    std::mutex recordLock_;
    CRecordingFile recording_;
    mutable std::mutex sinkMutex_;
    std::shared_ptr<ILinkEvents> sink_;
};

// Pauses the worker for the life of a command exchange.
class CWorkerPause
{
public:
    explicit CWorkerPause(CDevComm& link) : link_(link), wasPaused_(link.PauseWorker()) {}
    ~CWorkerPause() { link_.ResumeWorker(wasPaused_); }
    CWorkerPause(const CWorkerPause&) = delete;
    CWorkerPause& operator=(const CWorkerPause&) = delete;

private:
    CDevComm& link_;
    bool wasPaused_;
};

} // namespace kestra
