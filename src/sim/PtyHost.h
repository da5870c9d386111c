#pragma once
// Puts the simulated instrument on a pseudo-terminal that the program opens
// like a serial port, driven by the wall clock.
//
// A pseudo-terminal carries no line break: tcsendbreak on its far end does
// nothing, so there the instrument is woken by the software break code,
// which is the program's default break method.

#include "sim/SimEngine.h"

#include <atomic>
#include <ostream>
#include <string>

namespace kestra::sim {

class PtyHost {
public:
    PtyHost(SimEngine& engine, std::ostream* log);
    ~PtyHost();
    PtyHost(const PtyHost&) = delete;
    PtyHost& operator=(const PtyHost&) = delete;

    // Creates the terminal and, when `linkPath` is not empty, a symbolic link
    // to it there (replacing an earlier link, never a file).
    bool Open(const std::string& linkPath, std::string& error);
    const std::string& TerminalPath() const { return slavePath_; }
    // Serves until `stop` is set; calls `tick` about once a second.
    void Run(const std::atomic<bool>& stop, const std::function<void()>& tick);

private:
    std::int32_t ProgramBaud() const;
    void Log(char direction, const std::vector<std::uint8_t>& bytes);

    SimEngine& engine_;
    std::ostream* log_;
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
    std::string linkPath_;
    std::vector<std::uint8_t> unsent_;
};

} // namespace kestra::sim
