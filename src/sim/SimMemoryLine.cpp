/*
 * Runs the device end of an in-memory pipe on a background thread, which feeds received bytes and
 * breaks to a SimEngine and writes the engine's output back. The program uses the other end
 * through the transport's forwarding methods. Simulated time is the wall clock scaled by speed, or
 * a caller-supplied function. Every engine access holds the line's mutex, which lines sharing one
 * engine also share.
 */
#include "sim/SimMemoryLine.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace kestra::sim {

namespace {

std::uint32_t BaudOf(SimEngine& engine, std::mutex& mutex)
{
    std::lock_guard lock(mutex);
    return static_cast<std::uint32_t>(engine.Baud());
}

std::function<SimTime()> ScaledTimeSince(std::chrono::steady_clock::time_point origin, double speed)
{
    return [origin, speed] { return SimTimeSince(origin, speed); };
}

} // namespace

// owned_ and ownMutex_ are declared before engine_ and mutex_, so the references bind to
// constructed objects; the pipe starts at the engine's baud.
CSimMemoryLine::CSimMemoryLine(const SimOptions& options)
    : owned_(std::make_unique<SimEngine>(options)), engine_(*owned_), mutex_(ownMutex_),
      now_(ScaledTimeSince(std::chrono::steady_clock::now(), options.speed)), speed_(options.speed),
      pipe_(MakeMemoryPipe(BaudOf(engine_, mutex_)))
{
    Start();
}

CSimMemoryLine::CSimMemoryLine(SimEngine& shared, std::mutex& sharedMutex,
                               std::chrono::steady_clock::time_point origin, double speed)
    : engine_(shared), mutex_(sharedMutex), now_(ScaledTimeSince(origin, speed)), speed_(speed),
      pipe_(MakeMemoryPipe(BaudOf(engine_, mutex_)))
{
    Start();
}

CSimMemoryLine::CSimMemoryLine(SimEngine& shared, std::mutex& sharedMutex, std::function<SimTime()> now)
    : engine_(shared), mutex_(sharedMutex), now_(std::move(now)), pipe_(MakeMemoryPipe(BaudOf(engine_, mutex_)))
{
    Start();
}

CSimMemoryLine::~CSimMemoryLine()
{
    // The stop flag and closing the program end both end the serving loop. The device end closes
    // only after the join, because Serve reads and writes it until then.
    stop_.store(true);
    pipe_.first->Close();
    if (thread_.joinable()) thread_.join();
    pipe_.second->Close();
}

void CSimMemoryLine::Start()
{
    // Rates are the engine's business: it garbles what a mismatch garbles.
    pipe_.first->SetMismatchPolicy(MismatchPolicy::Deliver);
    pipe_.second->SetMismatchPolicy(MismatchPolicy::Deliver);
    // The thread starts last, once the pipe and policies are set, since Serve uses them at once.
    thread_ = std::thread([this] { Serve(); });
}

SimTime SimTimeSince(std::chrono::steady_clock::time_point origin, double speed)
{
    const std::chrono::duration<double, std::micro> wall = std::chrono::steady_clock::now() - origin;
    // E.g. 2.5 s of wall time at speed 4 gives 10000000 µs.
    return SimTime{static_cast<SimTime::rep>(wall.count() * speed)};
}

SimTime CSimMemoryLine::Elapsed() const { return now_(); }

void CSimMemoryLine::Serve()
{
    using namespace std::chrono;
    MemoryPipeEnd& dev = *pipe_.second;
    std::vector<std::uint8_t> buf(4096);
    while (!stop_.load() && !dev.PeerClosed()) {
        SimTime next;
        {
            std::lock_guard lock(mutex_);
            next = engine_.NextEvent();
        }
        const auto wait =
            std::clamp<std::int64_t>(static_cast<std::int64_t>(double((next - Elapsed()).count()) / 1000 / speed_), 1, 5);
        dev.WaitForActivity(milliseconds(wait));
        std::lock_guard lock(mutex_);
        // A shared engine may already be ahead of this line's clock.
        engine_.AdvanceTo(std::max(engine_.Now(), Elapsed()));
        for (;;) {
            // Breaks go before any pending bytes, and the loop drains both until neither is left.
            if (dev.TakeBreak()) {
                engine_.LineBreak();
                continue;
            }
            const std::size_t n = dev.ReadSome(buf, milliseconds(0));
            if (n == 0) break;
            engine_.Receive(ByteSpan(buf).first(n), static_cast<std::int32_t>(dev.PeerBaud()));
        }
        // A second advance produces output that the input made due. The device baud then follows
        // any rate the engine switched to.
        engine_.AdvanceTo(std::max(engine_.Now(), Elapsed()));
        dev.SetBaud(static_cast<std::uint32_t>(engine_.Baud()));
        const auto out = engine_.TakeOutput(static_cast<std::int32_t>(dev.PeerBaud()));
        if (!out.empty()) dev.WriteBytes(out);
    }
}

} // namespace kestra::sim
