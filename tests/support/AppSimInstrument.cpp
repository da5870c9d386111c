#include "AppSimInstrument.h"

#include "link/MemoryPipe.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace kestra::test {

// The program's end of one line to the shared engine, served by its own thread.
class PersistentSimLine final : public ISerialTransport
{
public:
    explicit PersistentSimLine(AppSimInstrument& owner)
        : owner_(owner), pipe_(MakeMemoryPipe(static_cast<std::uint32_t>(Baud(owner))))
    {
        pipe_.first->SetMismatchPolicy(MismatchPolicy::Deliver);
        pipe_.second->SetMismatchPolicy(MismatchPolicy::Deliver);
        thread_ = std::thread([this] { Serve(); });
    }
    ~PersistentSimLine() override
    {
        stop_ = true;
        pipe_.first->Close();
        if (thread_.joinable()) thread_.join();
        pipe_.second->Close();
    }

    SerialStatus Configure(const LineSettings& s) override { return pipe_.first->Configure(s); }
    SerialStatus Read(MutableByteSpan b, const ReadTimeouts& t, std::size_t& got) override
    {
        return pipe_.first->Read(b, t, got);
    }
    SerialStatus Write(ByteSpan d, const WriteTimeouts& t, std::size_t& n) override { return pipe_.first->Write(d, t, n); }
    SerialStatus WaitReadable(std::uint32_t ms, bool& ready) override { return pipe_.first->WaitReadable(ms, ready); }
    SerialStatus QueuedInput(std::size_t& n) override { return pipe_.first->QueuedInput(n); }
    SerialStatus LineBreak(std::uint32_t ms) override { return pipe_.first->LineBreak(ms); }
    SerialStatus PurgeRx() override { return pipe_.first->PurgeRx(); }
    SerialStatus PurgeTx() override { return pipe_.first->PurgeTx(); }
    SerialStatus SetDtr(bool on) override { return pipe_.first->SetDtr(on); }
    std::uint32_t ClearLineErrors() override { return pipe_.first->ClearLineErrors(); }
    SerialStatus Close() override { return pipe_.first->Close(); }

private:
    static std::int32_t Baud(AppSimInstrument& owner)
    {
        std::lock_guard lock(owner.engineMutex_);
        return owner.engine_.Baud();
    }

    void Serve()
    {
        using namespace std::chrono;
        MemoryPipeEnd& dev = *pipe_.second;
        std::vector<std::uint8_t> buf(4096);
        while (!stop_ && !dev.PeerClosed()) {
            sim::SimTime next;
            {
                std::lock_guard lock(owner_.engineMutex_);
                next = owner_.engine_.NextEvent();
            }
            const auto wait = std::clamp<std::int64_t>((next - owner_.Elapsed()).count() / 1000, 1, 5);
            dev.WaitForActivity(milliseconds(wait));
            std::lock_guard lock(owner_.engineMutex_);
            sim::SimEngine& engine = owner_.engine_;
            engine.AdvanceTo(std::max(engine.Now(), owner_.Elapsed()));
            for (;;) {
                if (dev.TakeBreak()) {
                    engine.LineBreak();
                    continue;
                }
                const std::size_t n = dev.ReadSome(buf, milliseconds(0));
                if (n == 0) break;
                engine.Receive(ByteSpan(buf).first(n), static_cast<std::int32_t>(dev.PeerBaud()));
            }
            engine.AdvanceTo(std::max(engine.Now(), owner_.Elapsed()));
            dev.SetBaud(static_cast<std::uint32_t>(engine.Baud()));
            const auto out = engine.TakeOutput(static_cast<std::int32_t>(dev.PeerBaud()));
            if (!out.empty()) dev.WriteBytes(out);
        }
    }

    AppSimInstrument& owner_;
    MemoryPipePair pipe_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

AppSimInstrument::AppSimInstrument(sim::SimOptions options) : engine_(options), start_(std::chrono::steady_clock::now())
{
    previous_ = SetSimulatedPortFactory([this](const std::string&) { return Open(); });
}

AppSimInstrument::~AppSimInstrument() { SetSimulatedPortFactory(previous_); }

std::unique_ptr<ISerialTransport> AppSimInstrument::Open()
{
    ++opens_;
    return std::make_unique<PersistentSimLine>(*this);
}

sim::SimTime AppSimInstrument::Elapsed() const
{
    return std::chrono::duration_cast<sim::SimTime>(std::chrono::steady_clock::now() - start_);
}

void AppSimInstrument::WithEngine(const std::function<void(sim::SimEngine&)>& f)
{
    std::lock_guard lock(engineMutex_);
    f(engine_);
}

} // namespace kestra::test
