#pragma once
// The simulated instrument on a pseudo-terminal, served by its own thread; it
// lives across the commands of a test as a real instrument does.

#include "sim/PtyHost.h"
#include "sim/SimEngine.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace kestra::test {

class PtyInstrument {
public:
    explicit PtyInstrument(std::int32_t baud);
    ~PtyInstrument();
    PtyInstrument(const PtyInstrument&) = delete;
    PtyInstrument& operator=(const PtyInstrument&) = delete;

    bool Ok() const { return ok_; }
    const std::string& Path() const { return host_.TerminalPath(); }

private:
    sim::SimEngine engine_;
    sim::PtyHost host_;
    std::atomic<bool> stop_{false};
    bool ok_ = false;
    std::thread thread_;
};

} // namespace kestra::test
