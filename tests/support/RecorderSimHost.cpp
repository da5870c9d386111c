/*
 * Runs the simulated instrument on its own thread behind an in-memory pipe, and fills the engine's
 * recorder directly for tests. Attach hands the program's end to the link and starts Serve. Serve
 * loops: it waits for activity, advances the engine to real elapsed time, feeds it breaks and
 * bytes, and sends its output back through the optional hooks. The recorder helpers write a table
 * entry, its configuration images and its data by page-wise read-modify-write.
 */
#include "RecorderSimHost.h"

#include "formats/RecordFraming.h"
#include "formats/ZorvConf.h"
#include "link/MemoryPipe.h"
#include "sim/SimIdentity.h"

#include <algorithm>
#include <chrono>

namespace kestra::test {

RecorderSimHost::RecorderSimHost(sim::SimOptions options) : engine_(options) {}

RecorderSimHost::~RecorderSimHost()
{
    // Stop and join before closing the device end, so Serve never uses a closed pipe.
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    if (device_) device_->Close();
}

bool RecorderSimHost::Attach(CZorvComm& link, std::uint32_t programBaud)
{
    auto pipe = MakeMemoryPipe(static_cast<std::uint32_t>(engine_.Baud()));
    pipe.first->SetMismatchPolicy(MismatchPolicy::Deliver);
    pipe.second->SetMismatchPolicy(MismatchPolicy::Deliver);
    device_ = std::move(pipe.second);
    // On failure no thread starts and false is returned.
    if (!link.OpenTransport("sim:", std::move(pipe.first))) return false;
    thread_ = std::thread([this] { Serve(); });
    link.SetAdapterProbe([] { return false; });
    link.SetShowErrors(false);
    const ReadTimeouts rt = link.GetReadTimeouts();
    const WriteTimeouts wt = link.GetWriteTimeouts();
    // The link runs at the program's baud with its own current timeout constants, while the pipe
    // started at the engine's baud.
    return link.Configure(programBaud, 8, Parity::None, StopBits::One, FlowControl::None, rt.constant, wt.constant);
}

void RecorderSimHost::Serve()
{
    using namespace std::chrono;
    MemoryPipeEnd& dev = *device_;
    const auto start = steady_clock::now();
    auto elapsed = [&] { return duration_cast<sim::SimTime>(steady_clock::now() - start); };
    std::vector<std::uint8_t> buf(4096);
    while (!stop_.load() && !dev.PeerClosed()) {
        // Waits until the engine's next event in whole milliseconds, clamped to 1..5: an event
        // 12'000 µs ahead waits 5 ms, one already past waits 1 ms.
        const auto wait = std::clamp<std::int64_t>((engine_.NextEvent() - elapsed()).count() / 1000, 1, 5);
        dev.WaitForActivity(milliseconds(wait));
        engine_.AdvanceTo(elapsed());
        for (;;) {
            // Breaks are drained before bytes, and the loop repeats without waiting until both are
            // empty.
            if (dev.TakeBreak()) {
                engine_.LineBreak();
                continue;
            }
            const std::size_t n = dev.ReadSome(buf, milliseconds(0));
            if (n == 0) break;
            if (onInput) onInput(ByteSpan(buf).first(n));
            engine_.Receive(ByteSpan(buf).first(n), static_cast<std::int32_t>(dev.PeerBaud()));
        }
        engine_.AdvanceTo(elapsed());
        // The line follows the engine's baud on each turn, so a baud change the engine accepted
        // takes effect on the pipe.
        dev.SetBaud(static_cast<std::uint32_t>(engine_.Baud()));
        auto out = engine_.TakeOutput(static_cast<std::int32_t>(dev.PeerBaud()));
        // onOutput may rewrite the batch in place before it is sent.
        if (!out.empty() && onOutput) onOutput(out);
        if (!out.empty()) dev.WriteBytes(out);
    }
}

void WriteRecorderBytes(sim::SimRecorder& recorder, std::uint64_t address, ByteSpan bytes)
{
    std::vector<std::uint8_t> page(sim::kPageBytes);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::uint64_t a = address + done;
        const std::uint64_t index = a / sim::kPageBytes;
        const std::size_t in = static_cast<std::size_t>(a % sim::kPageBytes);
        const std::size_t n = std::min<std::size_t>(bytes.size() - done, sim::kPageBytes - in);
        // Each page is read, patched and restored, so bytes around the span survive; with page
        // size P, five bytes at P - 2 patch two bytes of page 0 and three of page 1.
        recorder.Read(index * sim::kPageBytes, page);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(done), n, page.begin() + static_cast<std::ptrdiff_t>(in));
        recorder.RestorePage(index, page);
        done += n;
    }
}

std::vector<std::uint8_t> RecorderFileConfig(const sim::SimEngine& engine, const RecorderFileSetup& setup)
{
    CZorvConf conf = engine.Identity().conf;
    const auto user = sim::FactoryUserConfig(engine.Identity(), 0);
    conf.LoadUserConfig(user);
    conf.SetDeploymentName(setup.name);
    conf.SetComment(setup.comment);
    conf.UpdateChecksums();
    std::vector<std::uint8_t> out(conf.Hardware().begin(), conf.Hardware().end());
    out.insert(out.end(), conf.Head().begin(), conf.Head().end());
    out.insert(out.end(), conf.User().begin(), conf.User().end());
    return out;
}

void PutRecorderFile(sim::SimEngine& engine, const RecorderFileSetup& setup)
{
    sim::SimRecorder& r = engine.Recorder();
    sim::FileEntry e;
    // The name is cut to the entry's field size.
    std::copy_n(setup.name.begin(), std::min<std::size_t>(setup.name.size(), e.name.size()), e.name.begin());
    e.number = setup.number;
    e.flags = setup.flags;
    e.start = setup.start;
    e.end = setup.end;
    r.RestoreEntry(setup.index, e);
    const auto configs = RecorderFileConfig(engine, setup);
    WriteRecorderBytes(r, sim::kFileConfigBase + static_cast<std::uint64_t>(setup.index) * sim::kFileConfigBytes,
                       configs);
    // Data in logical order, continuing at the data start past the end.
    const std::uint64_t first = std::min<std::uint64_t>(setup.data.size(), r.Capacity() - setup.start);
    WriteRecorderBytes(r, setup.start, ByteSpan(setup.data).first(first));
    // With capacity C and start C - 100, 250 bytes write 100 at the end and the other 150 from the
    // data start.
    if (first < setup.data.size()) WriteRecorderBytes(r, protocol::kRecorderDataStart, ByteSpan(setup.data).subspan(first));
}

std::vector<std::uint8_t> RecorderPattern(std::size_t n, std::uint32_t seed)
{
    std::vector<std::uint8_t> b(n);
    // The same n and seed always give the same bytes; each byte is bits 8 to 15 of the state after
    // three shift-and-xor steps.
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& v : b) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        v = static_cast<std::uint8_t>(x >> 8);
    }
    return b;
}

} // namespace kestra::test
