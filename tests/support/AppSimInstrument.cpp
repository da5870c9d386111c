#include "AppSimInstrument.h"

#include "sim/SimMemoryLine.h"

namespace kestra::test {

namespace {

// The simulated line behind an adapter that can be pulled out.
class UnpluggableLine final : public ISerialTransport
{
public:
    UnpluggableLine(std::unique_ptr<ISerialTransport> line, std::shared_ptr<std::atomic<bool>> unplugged)
        : line_(std::move(line)), unplugged_(std::move(unplugged))
    {
    }
    SerialStatus Configure(const LineSettings& s) override { return Gone() ? Lost() : line_->Configure(s); }
    SerialStatus Read(MutableByteSpan b, const ReadTimeouts& t, std::size_t& got) override
    {
        got = 0;
        return Gone() ? Lost() : line_->Read(b, t, got);
    }
    SerialStatus Write(ByteSpan d, const WriteTimeouts& t, std::size_t& written) override
    {
        written = 0;
        return Gone() ? Lost() : line_->Write(d, t, written);
    }
    SerialStatus WaitReadable(std::uint32_t ms, bool& ready) override
    {
        ready = false;
        return Gone() ? Lost() : line_->WaitReadable(ms, ready);
    }
    SerialStatus QueuedInput(std::size_t& n) override
    {
        n = 0;
        return Gone() ? Lost() : line_->QueuedInput(n);
    }
    SerialStatus LineBreak(std::uint32_t holdMs) override { return Gone() ? Lost() : line_->LineBreak(holdMs); }
    SerialStatus PurgeRx() override { return Gone() ? Lost() : line_->PurgeRx(); }
    SerialStatus PurgeTx() override { return Gone() ? Lost() : line_->PurgeTx(); }
    SerialStatus SetDtr(bool on) override { return Gone() ? Lost() : line_->SetDtr(on); }
    std::uint32_t ClearLineErrors() override { return line_->ClearLineErrors(); }
    SerialStatus Close() override { return line_->Close(); }

private:
    bool Gone() const { return *unplugged_; }
    static SerialStatus Lost()
    {
        return SerialStatus::Failure(SerialErrorCode::Disconnected, "Port sim: was disconnected");
    }
    std::unique_ptr<ISerialTransport> line_;
    std::shared_ptr<std::atomic<bool>> unplugged_;
};

} // namespace

AppSimInstrument::AppSimInstrument(sim::SimOptions options) : engine_(options), start_(std::chrono::steady_clock::now())
{
    previous_ = SetSimulatedPortFactory([this](const std::string&) { return Open(); });
}

AppSimInstrument::~AppSimInstrument() { SetSimulatedPortFactory(previous_); }

std::unique_ptr<ISerialTransport> AppSimInstrument::Open()
{
    ++opens_;
    return std::make_unique<UnpluggableLine>(std::make_unique<sim::CSimMemoryLine>(engine_, engineMutex_, start_),
                                             unplugged_);
}

void AppSimInstrument::Unplug()
{
    unplugged_->store(true);
    unplugged_ = std::make_shared<std::atomic<bool>>(false);
}

void AppSimInstrument::WithEngine(const std::function<void(sim::SimEngine&)>& f)
{
    std::lock_guard lock(engineMutex_);
    f(engine_);
}

} // namespace kestra::test
