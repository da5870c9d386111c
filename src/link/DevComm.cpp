#include "link/DevComm.h"

#include <system_error>

namespace kestra {

namespace {

constexpr const char* kEventStartFailedText = "EnableCommEvent failed!";
constexpr const char* kThreadStartFailedText = "Unable to start data acquisition thread!";

} // namespace

CDevComm::CDevComm(IClock& clock) : CSerialPort(clock), recording_(clock)
{
    SetStreamBuffers(kDefaultStreamBufferSize, EventMode::AnyByte, kDefaultStreamEventChar, kDefaultReadWaitMs);
}

CDevComm::~CDevComm()
{
    ShutdownWorker();
    recording_.Close();
    Close();
}

void CDevComm::SetStreamBuffers(std::size_t size, std::uint8_t eventMode, std::uint8_t eventChar,
                                std::uint32_t readWaitMs)
{
    if (running_) return; // the worker reads into these buffers
    bufferSize_ = size;
    readBuffer_.assign(size + kStreamBufferSlack, 0);
    assemblyBuffer_.assign(size + kStreamBufferSlack, 0);
    workBuffer_.assign(size + kStreamBufferSlack, 0);
    eventMode_ = eventMode;
    eventChar_ = eventChar;
    readWaitMs_ = readWaitMs;
}

std::string CDevComm::LastErrorText() const
{
    std::lock_guard lock(textMutex_);
    return lastErrorText_;
}

void CDevComm::SetLastErrorText(std::string text)
{
    std::lock_guard lock(textMutex_);
    lastErrorText_ = std::move(text);
}

bool CDevComm::StartAcquisition()
{
    if (running_) return true;
    // A worker whose loop ended by itself has cleared running; collect it.
    if (worker_.joinable()) worker_.join();
    JoinFinishedWorkers();
    paused_ = false;
    const std::uint8_t chars[1] = {eventChar_};
    if (!StartEventThread(eventMode_, StampMode::AtReaderWake, chars)) {
        SetLastErrorText(kEventStartFailedText);
        StopEventThread();
        return false;
    }
    running_ = true;
    workerEnded_.Reset();
    try {
        worker_ = std::thread([this] {
            AcquisitionLoop();
            running_ = false;
            workerEnded_.Set();
        });
    } catch (const std::system_error&) {
        running_ = false;
        workerEnded_.Set();
        StopEventThread();
        SetLastErrorText(kThreadStartFailedText);
        return false;
    }
    return true;
}

void CDevComm::StopWorker()
{
    running_ = false;
    paused_ = false;
    resume_.Set(); // a paused worker need not sit out its poll interval
    // Called from the worker itself (through an event handler): it ends on
    // its own once it returns; it cannot wait for itself.
    if (!worker_.joinable() || worker_.get_id() == std::this_thread::get_id()) return;
    if (workerEnded_.Wait(StopTimeoutMs(), Clock()))
        worker_.join();
    else
        abandoned_.push_back(std::move(worker_));
}

void CDevComm::ShutdownWorker()
{
    running_ = false;
    paused_ = false;
    resume_.Set();
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
    JoinFinishedWorkers();
}

void CDevComm::JoinFinishedWorkers()
{
    // A worker given up on still ends: running is clear and its port closed.
    for (std::thread& t : abandoned_)
        if (t.joinable()) t.join();
    abandoned_.clear();
}

void CDevComm::StopAcquisition()
{
    StopWorker();
    Close();
}

bool CDevComm::PauseWorker()
{
    const bool wasPaused = paused_;
    if (!wasPaused && running_) {
        resume_.Reset();
        // Cleared before the flag is raised, so an acknowledgement seen below
        // is one for this pause.
        pauseAcknowledged_.Reset();
        paused_ = true;
        // The exchange goes ahead whether or not the worker answered.
        pauseAcknowledged_.Wait(PauseTimeoutMs(), Clock());
    }
    return wasPaused;
}

void CDevComm::ResumeWorker(bool wasPaused)
{
    if (!wasPaused && paused_) {
        paused_ = false;
        resume_.Set();
    }
}

int CDevComm::RunStreamLoop(const std::function<void(ByteSpan)>& consume)
{
    PurgeRx();
    while (running_) {
        if (paused_) {
            pauseAcknowledged_.Set();
            resume_.Wait(kPausedPollMs, Clock());
            continue;
        }
        std::size_t got = 0;
        const bool ok = ReadAvailable(MutableByteSpan(readBuffer_).first(bufferSize_), readWaitMs_, got);
        if (!ok && LastErrorCode() == SerialErrorCode::Timeout) continue;
        if (!ok && LastErrorCode() == SerialErrorCode::Disconnected) {
            // The port is gone for good: reading on would only spin.
            PostPortLost(PortErrorText());
            break;
        }
        if (!ok || got == 0) {
            Clock().SleepMs(kFailedReadRestMs);
            continue;
        }
        consume(ByteSpan(readBuffer_).first(got));
    }
    StopEventThread();
    return 0;
}

bool CDevComm::OpenRecording(const std::string& path, bool append) { return recording_.Open(path, append); }

bool CDevComm::WriteRecording(ByteSpan bytes) { return recording_.Write(bytes); }

bool CDevComm::CloseRecording() { return recording_.Close(); }

bool CDevComm::WriteLogLine(const std::string& text) { return recording_.WriteLogLine(text, UseUtc()); }

void CDevComm::SetEventsSink(std::shared_ptr<ILinkEvents> sink)
{
    std::lock_guard lock(sinkMutex_);
    sink_ = std::move(sink);
}

std::shared_ptr<ILinkEvents> CDevComm::Sink() const
{
    std::lock_guard lock(sinkMutex_);
    return sink_;
}

bool CDevComm::PostRecordDecoded(std::uint8_t recordId)
{
    auto s = Sink();
    if (s) s->RecordDecoded(recordId);
    return s != nullptr;
}

void CDevComm::PostStreamFault(int code, bool showTime)
{
    if (auto s = Sink()) s->StreamFault(code, showTime);
}

void CDevComm::PostTextLine(const std::string& text, int colour)
{
    if (auto s = Sink()) s->TextLine(text, colour);
}

void CDevComm::PostPortLost(const std::string& text)
{
    if (auto s = Sink()) s->PortLost(text);
}

void CDevComm::PostContactReestablished()
{
    if (auto s = Sink()) s->ContactReestablished();
}

} // namespace kestra
