#pragma once
// One simulated instrument that outlives the port: every open of a "sim:"
// name while this object lives reaches the same engine (its recorder, mode
// and configuration stay), as a real instrument stays when the program
// closes its port. Installed as the simulated-port factory for its lifetime.

#include "link/PortOpener.h"
#include "sim/SimEngine.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace kestra::test {

class AppSimInstrument
{
public:
    explicit AppSimInstrument(sim::SimOptions options = {});
    ~AppSimInstrument();
    AppSimInstrument(const AppSimInstrument&) = delete;
    AppSimInstrument& operator=(const AppSimInstrument&) = delete;

    // The instrument's time since it was made: its lines serve it `speed`
    // (the options') times faster than the wall clock.
    sim::SimTime Now() const;
    // Runs `f` on the engine while no line serves it.
    void WithEngine(const std::function<void(sim::SimEngine&)>& f);
    int Opens() const { return opens_; }
    // Pulls the adapter out: every port opened so far fails from now on as
    // a vanished device does; ports opened later work again.
    void Unplug();
    // The next port opened is pulled out once `bytes` bytes have been read
    // from it, in the middle of whatever runs then.
    void UnplugNextPortAfterReading(std::size_t bytes) { unplugAfter_ = bytes; }

private:
    std::unique_ptr<ISerialTransport> Open();

    std::mutex engineMutex_;
    sim::SimEngine engine_;
    std::chrono::steady_clock::time_point start_;
    double speed_;
    SimulatedPortFactory previous_;
    int opens_ = 0;
    std::size_t unplugAfter_ = 0;
    std::shared_ptr<std::atomic<bool>> unplugged_ = std::make_shared<std::atomic<bool>>(false);
};

} // namespace kestra::test
