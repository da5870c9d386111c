/*
 * Serves a single simulated instrument to the program's port layer. Each open of a simulated port
 * builds a new memory line on the shared engine and wraps it so the test can pull it out. The
 * wrapper checks a shared flag before each call and answers a disconnection once the flag is set.
 * Unplug sets the current flag and gives later ports a fresh one. A one-shot byte budget gives the
 * next port its own flag, which it sets itself after reading that many bytes.
 */
#include "AppSimInstrument.h"

#include "sim/SimMemoryLine.h"

#include <utility>

namespace kestra::test {

namespace {

// The simulated line behind an adapter that can be pulled out.
class UnpluggableLine final : public ISerialTransport
{
public:
    // An unplugAfter of 0 means the line never unplugs itself. Otherwise it counts bytes read and
    // sets its flag when the total reaches the limit.
    UnpluggableLine(std::unique_ptr<ISerialTransport> line, std::shared_ptr<std::atomic<bool>> unplugged,
                    std::size_t unplugAfter = 0)
        : line_(std::move(line)), unplugged_(std::move(unplugged)), unplugAfter_(unplugAfter)
    {
    }
    SerialStatus Configure(const LineSettings& s) override { return Gone() ? Lost() : line_->Configure(s); }
    SerialStatus Read(MutableByteSpan b, const ReadTimeouts& t, std::size_t& got) override
    {
        got = 0;
        // got is cleared first, so a lost line reports zero bytes read.
        if (Gone()) return Lost();
        const SerialStatus s = line_->Read(b, t, got);
        read_ += got;
        // The read that reaches the budget still returns its data; only the calls after it fail.
        if (unplugAfter_ > 0 && read_ >= unplugAfter_) *unplugged_ = true;
        return s;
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
    // Clearing errors and closing pass through even after unplugging, so a lost port can still be
    // shut.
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
    std::size_t unplugAfter_ = 0, read_ = 0;
};

} // namespace

AppSimInstrument::AppSimInstrument(sim::SimOptions options)
    : engine_(options), start_(std::chrono::steady_clock::now()), speed_(options.speed)
{
    // The factory captures this, so the destructor puts back the previous factory before the
    // object goes.
    previous_ = SetSimulatedPortFactory([this](const std::string&) { return Open(); });
}

AppSimInstrument::~AppSimInstrument() { SetSimulatedPortFactory(previous_); }

std::unique_ptr<ISerialTransport> AppSimInstrument::Open()
{
    ++opens_;
    // Every line shares the engine, its mutex, the start time and the speed, so all ports see one
    // instrument and one clock.
    auto line = std::make_unique<sim::CSimMemoryLine>(engine_, engineMutex_, start_, speed_);
    // std::exchange clears the budget, so only the next open gets it. That port has a flag of its
    // own, which Unplug does not touch.
    if (const std::size_t after = std::exchange(unplugAfter_, 0); after > 0)
        return std::make_unique<UnpluggableLine>(std::move(line), std::make_shared<std::atomic<bool>>(false), after);
    return std::make_unique<UnpluggableLine>(std::move(line), unplugged_);
}

void AppSimInstrument::Unplug()
{
    unplugged_->store(true);
    // Ports opened before keep the flag that is now set, and ports opened later share the fresh
    // one.
    unplugged_ = std::make_shared<std::atomic<bool>>(false);
}

sim::SimTime AppSimInstrument::Now() const
{
    // The lines' own measure, which runs whether or not a line is open.
    return sim::SimTimeSince(start_, speed_);
}

void AppSimInstrument::WithEngine(const std::function<void(sim::SimEngine&)>& f)
{
    // Holding engineMutex_ keeps every line from serving the engine while f runs.
    std::lock_guard lock(engineMutex_);
    f(engine_);
}

} // namespace kestra::test
