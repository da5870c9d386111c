#pragma once
// A simulated instrument whose engine the test can reach: it fills the
// recorder before the link attaches, and may watch or alter the bytes on the
// line (to spoil chosen blocks) while the engine serves the link from its
// own thread over an in-memory line.

#include "link/MemoryPipe.h"
#include "link/ZorvComm.h"
#include "sim/SimEngine.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kestra::test {

class RecorderSimHost {
public:
    explicit RecorderSimHost(sim::SimOptions options = {});
    ~RecorderSimHost();
    RecorderSimHost(const RecorderSimHost&) = delete;
    RecorderSimHost& operator=(const RecorderSimHost&) = delete;

    // Only before Attach: the serving thread owns it afterwards.
    sim::SimEngine& Engine() { return engine_; }

    // Gives `link` the program's end of the line and starts serving.
    bool Attach(CZorvComm& link, std::uint32_t programBaud = 9600);

    // Called on the serving thread: each batch of bytes from the program,
    // and each batch to it (which the hook may change).
    std::function<void(ByteSpan)> onInput;
    std::function<void(std::vector<std::uint8_t>&)> onOutput;

private:
    void Serve();

    sim::SimEngine engine_;
    std::unique_ptr<MemoryPipeEnd> device_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Recorder contents for tests, written straight into the engine's memory.
void WriteRecorderBytes(sim::SimRecorder& recorder, std::uint64_t address, ByteSpan bytes);

// A table entry with its data (in logical order, across the recorder end
// for a wrapped entry) and a file configuration of the instrument's images
// with `name`, `beams` and `cells` in the user configuration.
struct RecorderFileSetup {
    int index = 0;
    std::string name = "TEST";
    std::uint8_t number = 0;
    std::uint8_t flags = protocol::kFatTypeKestraData << protocol::kFatTypeShift;
    std::uint32_t start = protocol::kRecorderDataStart;
    std::uint32_t end = 0;
    std::vector<std::uint8_t> data;
    std::string comment;
};
void PutRecorderFile(sim::SimEngine& engine, const RecorderFileSetup& setup);

// The 784 configuration bytes PutRecorderFile stores for `setup`.
std::vector<std::uint8_t> RecorderFileConfig(const sim::SimEngine& engine, const RecorderFileSetup& setup);

// Bytes that look like nothing in particular, reproducibly.
std::vector<std::uint8_t> RecorderPattern(std::size_t n, std::uint32_t seed);

} // namespace kestra::test
