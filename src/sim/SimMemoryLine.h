#pragma once
// The program's end of an in-memory line whose device end a thread serves
// with a simulated instrument on the wall clock, so that the program's end
// behaves like a serial port. The engine is either the line's own (a fresh
// instrument per open) or shared with the lines opened after it (one
// instrument that outlives the port, its mutex held whenever a line touches it).

#include "link/MemoryPipe.h"
#include "link/SerialTransport.h"
#include "sim/SimEngine.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace kestra::sim {

// Simulated time since `origin` on the wall clock, run `speed` times faster.
SimTime SimTimeSince(std::chrono::steady_clock::time_point origin, double speed);

class CSimMemoryLine final : public ISerialTransport {
public:
    explicit CSimMemoryLine(const SimOptions& options);
    // Simulated time runs from `origin`, `speed` simulated seconds per wall-clock second.
    CSimMemoryLine(SimEngine& shared, std::mutex& sharedMutex, std::chrono::steady_clock::time_point origin,
                   double speed = 1.0);
    // Simulated time as `now` tells it (a soak that runs the instrument's
    // day faster than the wall clock); it must never go backwards.
    CSimMemoryLine(SimEngine& shared, std::mutex& sharedMutex, std::function<SimTime()> now);
    ~CSimMemoryLine() override;
    CSimMemoryLine(const CSimMemoryLine&) = delete;
    CSimMemoryLine& operator=(const CSimMemoryLine&) = delete;

    SerialStatus Configure(const LineSettings& s) override { return pipe_.first->Configure(s); }
    SerialStatus Read(MutableByteSpan b, const ReadTimeouts& t, std::size_t& got) override
    {
        return pipe_.first->Read(b, t, got);
    }
    SerialStatus Write(ByteSpan d, const WriteTimeouts& t, std::size_t& written) override
    {
        return pipe_.first->Write(d, t, written);
    }
    SerialStatus WaitReadable(std::uint32_t ms, bool& ready) override { return pipe_.first->WaitReadable(ms, ready); }
    SerialStatus QueuedInput(std::size_t& n) override { return pipe_.first->QueuedInput(n); }
    SerialStatus LineBreak(std::uint32_t holdMs) override { return pipe_.first->LineBreak(holdMs); }
    SerialStatus PurgeRx() override { return pipe_.first->PurgeRx(); }
    SerialStatus PurgeTx() override { return pipe_.first->PurgeTx(); }
    SerialStatus SetDtr(bool on) override { return pipe_.first->SetDtr(on); }
    std::uint32_t ClearLineErrors() override { return pipe_.first->ClearLineErrors(); }
    SerialStatus Close() override { return pipe_.first->Close(); }

private:
    void Start();
    void Serve();
    SimTime Elapsed() const;

    std::unique_ptr<SimEngine> owned_;
    std::mutex ownMutex_;
    SimEngine& engine_;
    std::mutex& mutex_;
    std::function<SimTime()> now_;
    double speed_ = 1.0; // simulated seconds per wall-clock second, for the serving waits
    MemoryPipePair pipe_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace kestra::sim
