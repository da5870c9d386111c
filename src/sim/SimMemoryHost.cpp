#include "sim/SimMemoryHost.h"

#include "link/MemoryPipe.h"
#include "link/PortOpener.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <thread>

namespace kestra::sim {

namespace {

template <typename T>
bool ParseNumber(std::string_view s, T& out)
{
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc{} && p == s.data() + s.size();
}

// Owns the program's end, the engine and the thread that serves it.
class SimulatedTransport final : public ISerialTransport {
public:
    SimulatedTransport(const SimOptions& options)
        : engine_(options), pipe_(MakeMemoryPipe(static_cast<std::uint32_t>(options.baud)))
    {
        // Rates are the engine's business: it garbles what a mismatch garbles.
        pipe_.first->SetMismatchPolicy(MismatchPolicy::Deliver);
        pipe_.second->SetMismatchPolicy(MismatchPolicy::Deliver);
        thread_ = std::thread([this] { Serve(); });
    }

    ~SimulatedTransport() override
    {
        stop_.store(true);
        pipe_.first->Close();
        if (thread_.joinable()) thread_.join();
        pipe_.second->Close();
    }

    SerialStatus Configure(const LineSettings& s) override { return pipe_.first->Configure(s); }
    SerialStatus Read(MutableByteSpan b, const ReadTimeouts& t, std::size_t& got) override
    {
        return pipe_.first->Read(b, t, got);
    }
    SerialStatus Write(ByteSpan d, const WriteTimeouts& t, std::size_t& written) override
    {
        return pipe_.first->Write(d, t, written);
    }
    SerialStatus WaitReadable(std::uint32_t ms, bool& ready) override { return pipe_.first->WaitReadable(ms, ready); }
    SerialStatus QueuedInput(std::size_t& n) override { return pipe_.first->QueuedInput(n); }
    SerialStatus LineBreak(std::uint32_t holdMs) override { return pipe_.first->LineBreak(holdMs); }
    SerialStatus PurgeRx() override { return pipe_.first->PurgeRx(); }
    SerialStatus PurgeTx() override { return pipe_.first->PurgeTx(); }
    SerialStatus SetDtr(bool on) override { return pipe_.first->SetDtr(on); }
    std::uint32_t ClearLineErrors() override { return pipe_.first->ClearLineErrors(); }
    SerialStatus Close() override { return pipe_.first->Close(); }

private:
    void Serve()
    {
        using namespace std::chrono;
        MemoryPipeEnd& dev = *pipe_.second;
        const auto start = steady_clock::now();
        auto elapsed = [&] { return duration_cast<SimTime>(steady_clock::now() - start); };
        std::vector<std::uint8_t> buf(4096);
        while (!stop_.load() && !dev.PeerClosed()) {
            const auto wait = std::clamp<std::int64_t>((engine_.NextEvent() - elapsed()).count() / 1000, 1, 5);
            dev.WaitForActivity(milliseconds(wait));
            engine_.AdvanceTo(elapsed());
            for (;;) {
                if (dev.TakeBreak()) {
                    engine_.LineBreak();
                    continue;
                }
                const std::size_t n = dev.ReadSome(buf, milliseconds(0));
                if (n == 0) break;
                engine_.Receive(ByteSpan(buf).first(n), static_cast<std::int32_t>(dev.PeerBaud()));
            }
            engine_.AdvanceTo(elapsed());
            dev.SetBaud(static_cast<std::uint32_t>(engine_.Baud()));
            const auto out = engine_.TakeOutput(static_cast<std::int32_t>(dev.PeerBaud()));
            if (!out.empty()) dev.WriteBytes(out);
        }
    }

    SimEngine engine_;
    MemoryPipePair pipe_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace

bool ParseSimulatedPortName(const std::string& name, SimOptions& out, std::string& error)
{
    if (!IsSimulatedPortName(name)) {
        error = "not a simulated port name: " + name;
        return false;
    }
    SimOptions o;
    std::string faults;
    std::string_view rest = std::string_view(name).substr(std::string_view(kSimulatedPortPrefix).size());
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        if (item.empty()) continue;
        const auto eq = item.find('=');
        const std::string_view key = item.substr(0, eq);
        const std::string_view value = eq == std::string_view::npos ? std::string_view{} : item.substr(eq + 1);
        bool ok = true;
        if (eq == std::string_view::npos) {
            if (item == "pace") o.pace = true;
            else if (item == "nopace") o.pace = false;
            else if (item == "clock-stopped") o.clockStopped = true;
            else if (MakePreset(item)) o.preset = std::string(item);
            else ok = false;
        } else if (key == "seed") {
            ok = ParseNumber(value, o.seed);
        } else if (key == "baud") {
            ok = ParseNumber(value, o.baud) && o.baud > 0;
        } else if (key == "clock-rate") {
            ok = ParseNumber(value, o.clockRate) && o.clockRate > 0;
        } else {
            faults += std::string(item) + ",";
        }
        if (!ok) {
            error = "simulated port: cannot use \"" + std::string(item) + "\"";
            return false;
        }
    }
    if (!faults.empty() && !ParseFaults(faults, o.faults, error)) return false;
    out = o;
    return true;
}

std::unique_ptr<ISerialTransport> OpenSimulatedPort(const std::string& name, std::string* error)
{
    SimOptions o;
    std::string e;
    if (!ParseSimulatedPortName(name, o, e)) {
        if (error) *error = e;
        return nullptr;
    }
    return std::make_unique<SimulatedTransport>(o);
}

void InstallSimulatedPortFactory()
{
    SetSimulatedPortFactory([](const std::string& name) { return OpenSimulatedPort(name); });
}

} // namespace kestra::sim
