/*
 * Plays an instrument on a background thread at the device end of an in-memory pipe, while the
 * program gets the other end wrapped in LoggingEnd, which records every write. Serve checks for
 * line breaks and reads bytes. Take frames those bytes one at a time into soft breaks, matched
 * against kSoftBreakCode, or into two-letter commands followed by as many parameter bytes as
 * ParameterBytes gives. Each framed event is logged under mutex_ and passed to a copy of the
 * current handler. Whatever the handler returns goes back on the line.
 */
#include "CommScriptedDevice.h"

#include "link/ProtocolConstants.h"

#include <algorithm>
#include <chrono>

namespace kestra::test {

Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes Acked(const Bytes& data)
{
    // With the default empty data, the result is just the two acknowledge bytes.
    Bytes b = data;
    b.push_back(protocol::kAck);
    b.push_back(protocol::kAck);
    return b;
}

namespace {

// Any letter pair not listed here takes no parameters, so it is dispatched as soon as its two
// letters arrive.
std::size_t ParameterBytes(const std::string& c)
{
    using namespace protocol;
    if (c == "CC") return kUserConfigBytes;
    if (c == "SC") return kClockBytes;
    if (c == "BR") return kBaudCodeBytes;
    if (c == "SB" || c == "FO" || c == "BL" || c == "BU" || c == "DI") return kGuardBytes;
    if (c == "OS") return kPressureOffsetBytes;
    if (c == "FC") return kFileIndexBytes;
    if (c == "RD" || c == "DC") return kAddressRangeBytes;
    return 0;
}

// Logs every write of the program's end.
class LoggingEnd final : public ISerialTransport
{
public:
    LoggingEnd(std::unique_ptr<MemoryPipeEnd> end, std::shared_ptr<std::vector<Bytes>> writes,
               std::shared_ptr<std::mutex> mutex)
        : end_(std::move(end)), writes_(std::move(writes)), mutex_(std::move(mutex))
    {
    }
    SerialStatus Configure(const LineSettings& s) override { return end_->Configure(s); }
    SerialStatus Read(MutableByteSpan b, const ReadTimeouts& t, std::size_t& got) override
    {
        return end_->Read(b, t, got);
    }
    SerialStatus Write(ByteSpan d, const WriteTimeouts& t, std::size_t& written) override
    {
        {
            std::lock_guard lock(*mutex_);
            // One log entry is made per Write call, holding the whole span the program passed,
            // before the pipe sees it.
            writes_->emplace_back(d.begin(), d.end());
        }
        return end_->Write(d, t, written);
    }
    SerialStatus WaitReadable(std::uint32_t ms, bool& ready) override { return end_->WaitReadable(ms, ready); }
    SerialStatus QueuedInput(std::size_t& n) override { return end_->QueuedInput(n); }
    SerialStatus LineBreak(std::uint32_t ms) override { return end_->LineBreak(ms); }
    SerialStatus PurgeRx() override { return end_->PurgeRx(); }
    SerialStatus PurgeTx() override { return end_->PurgeTx(); }
    SerialStatus SetDtr(bool on) override { return end_->SetDtr(on); }
    std::uint32_t ClearLineErrors() override { return end_->ClearLineErrors(); }
    SerialStatus Close() override { return end_->Close(); }

private:
    std::unique_ptr<MemoryPipeEnd> end_;
    std::shared_ptr<std::vector<Bytes>> writes_;
    std::shared_ptr<std::mutex> mutex_;
};

} // namespace

CommScriptedDevice::CommScriptedDevice(std::uint32_t baud)
    : pipe_(MakeMemoryPipe(baud)), writes_(std::make_shared<std::vector<Bytes>>()),
      writesMutex_(std::make_shared<std::mutex>())
{
    // pipe_.first is the program's side, and it is moved out so that TakeProgramEnd can hand it
    // over. pipe_.second stays as the instrument's side for the whole life of the object.
    programEnd_ = std::move(pipe_.first);
    // Default script: every command is acknowledged, and a break is answered with an acknowledge
    // followed by a command-mode banner.
    onCommand_ = [](const std::string&, const Bytes&) { return Acked(); };
    onBreak_ = [] { return Acked(ToBytes("\r\nCommand mode\r\n")); };
    // The thread starts last because Serve uses the handlers and the pipe right away.
    thread_ = std::thread([this] { Serve(); });
}

CommScriptedDevice::~CommScriptedDevice()
{
    // Serve rechecks stop_ after each read of at most 10 ms, so the join returns after that poll
    // and any handler already running. The instrument's end is closed only after the thread has
    // stopped using it.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    pipe_.second->Close();
}

std::unique_ptr<ISerialTransport> CommScriptedDevice::TakeProgramEnd()
{
    // A second call returns null because the first call moved programEnd_ out.
    if (!programEnd_) return nullptr;
    return std::make_unique<LoggingEnd>(std::move(programEnd_), writes_, writesMutex_);
}

void CommScriptedDevice::OnCommand(CommandHandler handler)
{
    std::lock_guard lock(mutex_);
    onCommand_ = std::move(handler);
}

void CommScriptedDevice::OnBreak(BreakHandler handler)
{
    std::lock_guard lock(mutex_);
    onBreak_ = std::move(handler);
}

void CommScriptedDevice::Send(const Bytes& bytes) { pipe_.second->WriteBytes(bytes); }

void CommScriptedDevice::SetBaud(std::uint32_t baud) { pipe_.second->SetBaud(baud); }

std::uint32_t CommScriptedDevice::ProgramBaud() const { return pipe_.second->PeerBaud(); }

std::vector<std::string> CommScriptedDevice::Commands() const
{
    std::lock_guard lock(mutex_);
    return commands_;
}

int CommScriptedDevice::CountOf(const std::string& command) const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count(commands_.begin(), commands_.end(), command));
}

Bytes CommScriptedDevice::ParamsOfLast(const std::string& command) const
{
    std::lock_guard lock(mutex_);
    // The search runs from the end so that the newest occurrence wins. params_ is appended in step
    // with commands_, so the same index applies to both. If the command never came, the result is
    // empty.
    for (std::size_t i = commands_.size(); i-- > 0;)
        if (commands_[i] == command) return params_[i];
    return {};
}

int CommScriptedDevice::Breaks() const
{
    std::lock_guard lock(mutex_);
    return breaks_;
}

std::vector<Bytes> CommScriptedDevice::ProgramWrites() const
{
    std::lock_guard lock(*writesMutex_);
    return *writes_;
}

void CommScriptedDevice::Reply(const Bytes& bytes)
{
    // An empty reply means silence, and nothing is written.
    if (!bytes.empty()) pipe_.second->WriteBytes(bytes);
}

void CommScriptedDevice::Take(std::uint8_t byte)
{
    const auto& code = protocol::kSoftBreakCode;
    // breakPrefix_ counts how many leading bytes of the soft-break code have matched in a row. On
    // a mismatch it restarts at 1 if this byte begins the code, and at 0 otherwise. It is reset on
    // a full match, so it never reaches code.size() when used as an index.
    breakPrefix_ = byte == code[breakPrefix_] ? breakPrefix_ + 1 : (byte == code[0] ? 1 : 0);
    if (breakPrefix_ == code.size()) {
        breakPrefix_ = 0;
        // A completed break throws away any half-framed command, so the next byte starts a fresh
        // frame.
        pending_.clear();
        BreakHandler h;
        {
            std::lock_guard lock(mutex_);
            ++breaks_;
            h = onBreak_;
        }
        Reply(h());
        return;
    }
    if (pending_.empty()) {
        // Filler, line ends, and what may be the start of a break code.
        if (byte == protocol::kSoftBreakFiller || byte == '\r' || byte == '\n' || breakPrefix_ > 0) return;
    }
    // Once a command has begun, every byte counts towards it, including CR, LF and filler.
    pending_.push_back(byte);
    if (pending_.size() < 2) return;
    const std::string command{static_cast<char>(pending_[0]), static_cast<char>(pending_[1])};
    // For example, after "RD" the frame needs 2 plus kAddressRangeBytes bytes, and bytes keep
    // collecting in pending_ until that many have arrived.
    const std::size_t need = 2 + ParameterBytes(command);
    if (pending_.size() < need) return;
    const Bytes params(pending_.begin() + 2, pending_.end());
    pending_.clear();
    CommandHandler h;
    {
        std::lock_guard lock(mutex_);
        commands_.push_back(command);
        params_.push_back(params);
        h = onCommand_;
    }
    // The handler is a copy called outside the lock, so a slow handler does not block OnCommand or
    // the queries on the test thread.
    Reply(h(command, params));
}

void CommScriptedDevice::Serve()
{
    MemoryPipeEnd& dev = *pipe_.second;
    std::uint8_t buf[1024];
    while (!stop_) {
        // This is checked before each read. A line break counts in breaks_ just like a soft break,
        // and it drops any partial command.
        if (dev.TakeBreak()) {
            BreakHandler h;
            {
                std::lock_guard lock(mutex_);
                ++breaks_;
                h = onBreak_;
            }
            pending_.clear();
            Reply(h());
            continue;
        }
        // The read waits at most 10 ms, so stop_ and line breaks are checked again regularly.
        const std::size_t n = dev.ReadSome(buf, std::chrono::milliseconds(10));
        for (std::size_t i = 0; i < n; ++i) Take(buf[i]);
    }
}

} // namespace kestra::test
