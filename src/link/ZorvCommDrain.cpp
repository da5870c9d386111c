// The end of a continuous stream: what the instrument sent before it heard
// the break still belongs to the run.
#include "link/ZorvComm.h"
#include "link/ZorvCommConstants.h"

#include <vector>

namespace kestra {

namespace {
// The line is quiet when nothing more comes for this long.
constexpr std::uint32_t kDrainQuietMs = 200;
using commdef::kWakeSettleMs;
} // namespace

void CZorvComm::SetStreamTailConsumer(std::function<void(ByteSpan)> consumer)
{
    std::lock_guard lock(consumerMutex_);
    tailConsumer_ = std::move(consumer);
}

bool CZorvComm::DrainStream()
{
    if (!acquiring_ || !IsOpen()) return false;
    const bool wasPaused = PauseWorker();
    std::vector<std::uint8_t> buffer(kDefaultStreamBufferSize);
    auto handTail = [&](std::uint32_t waitMs, std::uint32_t longestMs) {
        CTickCount elapsed(Clock());
        for (;;) {
            std::size_t got = 0;
            if (!ReadAvailable(buffer, waitMs, got) || got == 0) return;
            {
                std::lock_guard lock(consumerMutex_);
                if (tailConsumer_) tailConsumer_(ByteSpan(buffer).first(got));
            }
            if (elapsed.ElapsedMs() >= longestMs) return;
        }
    };
    // What the worker had not read yet; then the instrument stops sending,
    // and the record it was sending comes whole.
    handTail(0, kWakeSettleMs);
    const bool broken = BreakLine();
    if (broken) handTail(kDrainQuietMs, kWakeSettleMs);
    ResumeWorker(wasPaused);
    return broken;
}

} // namespace kestra
