#pragma once
// An instrument played by a test on the far end of an in-memory line: it
// frames what the program sends into breaks and two-letter commands with
// their parameters, logs them, and answers what the test's handler says.
// The program's end logs every write, so tests can see how bytes went out.

#include "link/MemoryPipe.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestra::test {

using Bytes = std::vector<std::uint8_t>;

Bytes ToBytes(std::string_view text);
// `data` followed by the acknowledge 0x06 0x06.
Bytes Acked(const Bytes& data = {});

class CommScriptedDevice
{
public:
    // Gets the two command letters and the parameter bytes; returns what the
    // instrument puts on the line (nothing: silence).
    using CommandHandler = std::function<Bytes(const std::string& command, const Bytes& params)>;
    // What the instrument says after a break (soft or line).
    using BreakHandler = std::function<Bytes()>;

    explicit CommScriptedDevice(std::uint32_t baud = 9600);
    ~CommScriptedDevice();
    CommScriptedDevice(const CommScriptedDevice&) = delete;
    CommScriptedDevice& operator=(const CommScriptedDevice&) = delete;

    // The program's end (once), wrapped so that its writes are logged.
    std::unique_ptr<ISerialTransport> TakeProgramEnd();

    void OnCommand(CommandHandler handler);
    void OnBreak(BreakHandler handler);
    // Unsolicited bytes to the program.
    void Send(const Bytes& bytes);
    // Rate of the instrument's end; bytes cross garbled while the rates differ.
    void SetBaud(std::uint32_t baud);
    std::uint32_t ProgramBaud() const;

    std::vector<std::string> Commands() const;
    int CountOf(const std::string& command) const;
    Bytes ParamsOfLast(const std::string& command) const;
    int Breaks() const;
    std::vector<Bytes> ProgramWrites() const;

private:
    void Serve();
    void Take(std::uint8_t byte);
    void Reply(const Bytes& bytes);

    MemoryPipePair pipe_;
    std::unique_ptr<MemoryPipeEnd> programEnd_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    CommandHandler onCommand_;
    BreakHandler onBreak_;
    std::vector<std::string> commands_;
    std::vector<Bytes> params_;
    int breaks_ = 0;
    Bytes pending_;
    std::size_t breakPrefix_ = 0;
    std::shared_ptr<std::vector<Bytes>> writes_;
    std::shared_ptr<std::mutex> writesMutex_;
    std::thread thread_;
};

} // namespace kestra::test
