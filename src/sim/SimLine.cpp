#include "sim/SimLine.h"

#include <algorithm>

namespace kestra::sim {

std::vector<std::uint8_t> Garble(ByteSpan bytes, std::int32_t senderBaud, std::int32_t receiverBaud,
                                 std::mt19937_64& rng)
{
    if (senderBaud == receiverBaud || senderBaud <= 0 || receiverBaud <= 0) return {bytes.begin(), bytes.end()};
    // A slower receiver frames fewer bytes than were sent, a faster one about
    // one per start bit it sees; what it frames is mostly nonsense, with the
    // all-zero and all-one patterns of long bits common.
    const double perByte = std::min(1.0, static_cast<double>(receiverBaud) / senderBaud) * 1.05;
    static constexpr std::uint8_t kTypical[] = {0x00, 0xFF, 0x80, 0xF8, 0xE0, 0xFE, 0x78, 0x1E};
    std::vector<std::uint8_t> out;
    double acc = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        acc += perByte;
        while (acc >= 1.0) {
            acc -= 1.0;
            const std::uint64_t r = rng();
            std::uint8_t g = (r & 3) == 0 ? kTypical[(r >> 2) % 8] : static_cast<std::uint8_t>(r >> 8);
            if (g == bytes[i]) g = static_cast<std::uint8_t>(~g);
            out.push_back(g);
        }
    }
    return out;
}

SimLine::SimLine(bool pace, std::uint64_t seed) : pace_(pace), rng_(seed ^ 0x4444) {}

void SimLine::Send(ByteSpan bytes, std::int32_t baud, SimTime earliest)
{
    const SimTime start = pace_ ? std::max(earliest, lineFreeAt_) : earliest;
    // Each byte's arrival counts from the start of the run: a byte time in
    // whole microseconds (8 for 8.33 at 1,200,000 baud) added byte by byte
    // would make a long answer several per cent faster than the line.
    const bool paced = pace_ && baud > 0;
    SimTime t = start;
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        if (paced) t = start + SimTime{static_cast<long long>((k + 1) * kBitsPerByte * 1'000'000ULL / baud)};
        queue_.push_back({bytes[k], baud, t});
    }
    lineFreeAt_ = std::max(lineFreeAt_, t);
}

std::vector<std::uint8_t> SimLine::Take(SimTime now, std::int32_t receiverBaud)
{
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> run;
    std::int32_t runBaud = 0;
    auto flush = [&] {
        if (run.empty()) return;
        const auto g = Garble(run, runBaud, receiverBaud, rng_);
        out.insert(out.end(), g.begin(), g.end());
        run.clear();
    };
    while (!queue_.empty() && queue_.front().at <= now) {
        const OutByte b = queue_.front();
        queue_.pop_front();
        if (b.baud != runBaud) {
            flush();
            runBaud = b.baud;
        }
        run.push_back(b.byte);
    }
    flush();
    return out;
}

SimTime SimLine::NextArrival(SimTime now) const
{
    return queue_.empty() ? now : std::max(now, queue_.front().at);
}

} // namespace kestra::sim
