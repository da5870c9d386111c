/*
 * An in-memory serial line with two ends. Both MemoryPipeEnd objects share one MemoryPipeState
 * under a single mutex. Writes from one end go straight into the other end's Incoming queue, and
 * breaks are kept as marks at stream offsets. Read, WaitReadable and QueuedInput see a break only
 * as a line-error bit, while ReadSome stops at a break until TakeBreak removes it. When the two
 * rates differ, the writer's policy garbles or drops bytes. Each state change notifies the shared
 * condition variable so blocked waiters check again.
 */
#include "link/MemoryPipe.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace kestra {

namespace {

// Line-error bit for a received break, as the line-error query reports it.
constexpr std::uint32_t kLineErrorBreak = 0x10;
// What a byte sent at the wrong rate turns into: never the byte itself.
constexpr std::uint8_t kGarbleMask = 0x55;

struct BreakMark {
    std::uint64_t position; // stream offset of the first byte after the break
    // The hold time LineBreak was given, handed back by TakeBreak.
    std::uint32_t holdMs;
};

struct Incoming {
    std::deque<std::uint8_t> bytes;
    std::deque<BreakMark> breaks;
    // readOffset + bytes.size() is the offset of the next byte to arrive, counted the same way as
    // break positions.
    std::uint64_t readOffset = 0; // stream offset of bytes.front()
    // Counts every break queued; taking or skipping a break does not lower it.
    std::uint64_t breaksReceived = 0;
    std::uint32_t lineErrors = 0;
};

struct EndState {
    LineSettings settings;
    bool dtr = false;
    bool closed = false;
    MismatchPolicy policy = MismatchPolicy::Garble;
    std::uint64_t rateChanges = 0;
    Incoming in;
};

SerialStatus NotOpen() { return SerialStatus::Failure(SerialErrorCode::NotOpen, "The port is not open."); }

SerialStatus PeerGone()
{
    return SerialStatus::Failure(SerialErrorCode::Disconnected, "The other end of the line has closed.");
}

} // namespace

struct MemoryPipeState {
    mutable std::mutex mutex;
    std::condition_variable changed;
    EndState ends[2];

    EndState& Self(int side) { return ends[side]; }
    EndState& Peer(int side) { return ends[1 - side]; }

    // Bytes readable on `side` before the next break.
    std::size_t Readable(int side) const
    {
        const Incoming& in = ends[side].in;
        if (in.breaks.empty()) return in.bytes.size();
        // For example, readOffset 100 with a break at 104 leaves 4 bytes readable, however many
        // are queued after it.
        return static_cast<std::size_t>(in.breaks.front().position - in.readOffset);
    }

    bool BreakNext(int side) const
    {
        const Incoming& in = ends[side].in;
        // A break is next only once every byte before it has been taken.
        return !in.breaks.empty() && in.breaks.front().position == in.readOffset;
    }

    // The program's side sees a break only as a line error.
    void SkipBreaks(int side)
    {
        Incoming& in = ends[side].in;
        while (BreakNext(side)) {
            in.breaks.pop_front();
            in.lineErrors |= kLineErrorBreak;
        }
    }

    // Queues bytes written by `side` for the other end; the caller holds the lock.
    std::size_t Deliver(int side, ByteSpan data)
    {
        EndState& self = Self(side);
        EndState& peer = Peer(side);
        // Nothing is delivered when either end is closed, and 0 is returned.
        if (self.closed || peer.closed) return 0;
        const bool mismatch = self.settings.baud != peer.settings.baud;
        // Drop reports every byte written though none arrive. Garble XORs each byte with 0x55, so
        // no byte arrives unchanged. Any other policy passes bytes through.
        if (mismatch && self.policy == MismatchPolicy::Drop) return data.size();
        const bool garble = mismatch && self.policy == MismatchPolicy::Garble;
        for (std::uint8_t b : data)
            peer.in.bytes.push_back(garble ? static_cast<std::uint8_t>(b ^ kGarbleMask) : b);
        changed.notify_all();
        return data.size();
    }

    std::size_t Take(int side, MutableByteSpan out)
    {
        Incoming& in = ends[side].in;
        // Take never reads past the next break.
        const std::size_t n = std::min(out.size(), Readable(side));
        std::copy_n(in.bytes.begin(), n, out.begin());
        in.bytes.erase(in.bytes.begin(), in.bytes.begin() + static_cast<std::ptrdiff_t>(n));
        in.readOffset += n;
        return n;
    }
};

MemoryPipeEnd::MemoryPipeEnd(std::shared_ptr<MemoryPipeState> state, int side)
    : state_(std::move(state)), side_(side)
{
}

MemoryPipeEnd::~MemoryPipeEnd() { Close(); }

SerialStatus MemoryPipeEnd::Configure(const LineSettings& settings)
{
    // A zero rate is rejected before the lock is taken, even on a closed end.
    if (settings.baud == 0)
        return SerialStatus::Failure(SerialErrorCode::InvalidParameter, "Baud rate 0 is not valid.");
    std::lock_guard lock(state_->mutex);
    EndState& self = state_->Self(side_);
    if (self.closed) return NotOpen();
    // Only a real rate change is counted; WaitForActivity on the peer watches this counter.
    if (self.settings.baud != settings.baud) ++self.rateChanges;
    self.settings = settings;
    state_->changed.notify_all();
    return SerialStatus::Success();
}

SerialStatus MemoryPipeEnd::Read(MutableByteSpan buffer, const ReadTimeouts& timeouts, std::size_t& got)
{
    using Clock = std::chrono::steady_clock;
    got = 0;
    // Total time is multiplier × buffer size + constant. For example, multiplier 2, 10 bytes and
    // constant 100 give 120 ms.
    const auto total = std::chrono::milliseconds(
        static_cast<std::uint64_t>(timeouts.multiplier) * buffer.size() + timeouts.constant);
    const auto deadline = Clock::now() + total;
    const auto interval = std::chrono::milliseconds(timeouts.interval);
    auto lastByte = Clock::now();

    std::unique_lock lock(state_->mutex);
    bool timedOut = false;
    for (;;) {
        if (state_->Self(side_).closed) return NotOpen();
        state_->SkipBreaks(side_);
        const std::size_t n = state_->Take(side_, buffer.subspan(got));
        if (n > 0) lastByte = Clock::now();
        got += n;
        if (got == buffer.size()) return SerialStatus::Success();
        // Once the peer has closed and nothing is left, a partial read still succeeds; an empty
        // one reports the peer gone.
        if (state_->Peer(side_).closed && state_->Readable(side_) == 0 && !state_->BreakNext(side_))
            return got > 0 ? SerialStatus::Success() : PeerGone();
        auto until = deadline;
        // The interval limit applies only after the first byte and bounds the gap since the last
        // one.
        if (timeouts.interval != 0 && got > 0) until = std::min(until, lastByte + interval);
        // After a timed-out wait, the loop collects once more before returning success with
        // whatever arrived, possibly nothing.
        if (timedOut) return SerialStatus::Success();
        timedOut = state_->changed.wait_until(lock, until) == std::cv_status::timeout;
    }
}

SerialStatus MemoryPipeEnd::Write(ByteSpan data, const WriteTimeouts&, std::size_t& written)
{
    std::lock_guard lock(state_->mutex);
    written = 0;
    if (state_->Self(side_).closed) return NotOpen();
    if (state_->Peer(side_).closed) return PeerGone();
    written = state_->Deliver(side_, data);
    return SerialStatus::Success();
}

SerialStatus MemoryPipeEnd::WaitReadable(std::uint32_t waitMs, bool& ready)
{
    ready = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    std::unique_lock lock(state_->mutex);
    bool timedOut = false;
    for (;;) {
        if (state_->Self(side_).closed) return NotOpen();
        state_->SkipBreaks(side_);
        if (state_->Readable(side_) > 0) {
            ready = true;
            return SerialStatus::Success();
        }
        if (state_->Peer(side_).closed) return PeerGone();
        if (timedOut) return SerialStatus::Success();
        timedOut = state_->changed.wait_until(lock, deadline) == std::cv_status::timeout;
    }
}

SerialStatus MemoryPipeEnd::QueuedInput(std::size_t& count)
{
    std::lock_guard lock(state_->mutex);
    count = 0;
    if (state_->Self(side_).closed) return NotOpen();
    state_->SkipBreaks(side_);
    count = state_->Readable(side_);
    return SerialStatus::Success();
}

SerialStatus MemoryPipeEnd::LineBreak(std::uint32_t holdMs)
{
    std::lock_guard lock(state_->mutex);
    if (state_->Self(side_).closed) return NotOpen();
    Incoming& peerIn = state_->Peer(side_).in;
    // The break is placed after every byte queued so far, so it keeps its order with them.
    peerIn.breaks.push_back({peerIn.readOffset + peerIn.bytes.size(), holdMs});
    ++peerIn.breaksReceived;
    state_->changed.notify_all();
    return SerialStatus::Success();
}

SerialStatus MemoryPipeEnd::PurgeRx()
{
    std::lock_guard lock(state_->mutex);
    if (state_->Self(side_).closed) return NotOpen();
    Incoming& in = state_->Self(side_).in;
    // Advancing readOffset keeps later break positions in step with the stream.
    in.readOffset += in.bytes.size();
    in.bytes.clear();
    // Breaks are line events, not queued data: drop them with the bytes.
    in.breaks.clear();
    return SerialStatus::Success();
}

SerialStatus MemoryPipeEnd::PurgeTx()
{
    // Writes are delivered at once; there is never an output queue to drop.
    std::lock_guard lock(state_->mutex);
    return state_->Self(side_).closed ? NotOpen() : SerialStatus::Success();
}

SerialStatus MemoryPipeEnd::SetDtr(bool on)
{
    std::lock_guard lock(state_->mutex);
    if (state_->Self(side_).closed) return NotOpen();
    state_->Self(side_).dtr = on;
    state_->changed.notify_all();
    return SerialStatus::Success();
}

std::uint32_t MemoryPipeEnd::ClearLineErrors()
{
    std::lock_guard lock(state_->mutex);
    // Returns the bits gathered since the last call and clears them.
    return std::exchange(state_->Self(side_).in.lineErrors, 0u);
}

SerialStatus MemoryPipeEnd::Close()
{
    std::lock_guard lock(state_->mutex);
    EndState& self = state_->Self(side_);
    // Queued data stays, but every call on this end now reports not open. The destructor closes
    // too, so an end that goes away is seen as closed by its peer.
    self.closed = true;
    self.dtr = false;
    state_->changed.notify_all();
    return SerialStatus::Success();
}

std::size_t MemoryPipeEnd::ReadSome(MutableByteSpan buffer, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(state_->mutex);
    // Returns 0 on a time-out, on a closed end, or when a break is next; in that last case
    // TakeBreak must remove the break first.
    state_->changed.wait_until(lock, deadline, [&] {
        return state_->Self(side_).closed || state_->Peer(side_).closed || state_->Readable(side_) > 0 ||
               state_->BreakNext(side_);
    });
    if (state_->Self(side_).closed) return 0;
    return state_->Take(side_, buffer);
}

std::size_t MemoryPipeEnd::WriteBytes(ByteSpan data)
{
    std::lock_guard lock(state_->mutex);
    return state_->Deliver(side_, data);
}

bool MemoryPipeEnd::WaitForActivity(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(state_->mutex);
    // A change of the peer's rate after this snapshot also ends the wait.
    const std::uint64_t rateChanges = state_->Peer(side_).rateChanges;
    return state_->changed.wait_for(lock, timeout, [&] {
        return state_->Self(side_).closed || state_->Peer(side_).closed || state_->Readable(side_) > 0 ||
               state_->BreakNext(side_) || state_->Peer(side_).rateChanges != rateChanges;
    });
}

std::optional<std::uint32_t> MemoryPipeEnd::TakeBreak()
{
    std::lock_guard lock(state_->mutex);
    if (!state_->BreakNext(side_)) return std::nullopt;
    Incoming& in = state_->Self(side_).in;
    const std::uint32_t hold = in.breaks.front().holdMs;
    in.breaks.pop_front();
    return hold;
}

std::size_t MemoryPipeEnd::Available() const
{
    std::lock_guard lock(state_->mutex);
    return state_->Readable(side_);
}

std::uint64_t MemoryPipeEnd::BreaksReceived() const
{
    std::lock_guard lock(state_->mutex);
    return state_->ends[side_].in.breaksReceived;
}

std::uint64_t MemoryPipeEnd::PeerRateChanges() const
{
    std::lock_guard lock(state_->mutex);
    return state_->ends[1 - side_].rateChanges;
}

std::uint32_t MemoryPipeEnd::Baud() const
{
    std::lock_guard lock(state_->mutex);
    return state_->ends[side_].settings.baud;
}

void MemoryPipeEnd::SetBaud(std::uint32_t baud)
{
    // A zero rate or a closed end leaves the settings unchanged, and the status is discarded.
    LineSettings s = Settings();
    s.baud = baud;
    Configure(s);
}

std::uint32_t MemoryPipeEnd::PeerBaud() const
{
    std::lock_guard lock(state_->mutex);
    return state_->ends[1 - side_].settings.baud;
}

bool MemoryPipeEnd::RateMismatch() const
{
    std::lock_guard lock(state_->mutex);
    // Compares both ends, whichever side asks.
    return state_->ends[0].settings.baud != state_->ends[1].settings.baud;
}

LineSettings MemoryPipeEnd::Settings() const
{
    std::lock_guard lock(state_->mutex);
    return state_->ends[side_].settings;
}

bool MemoryPipeEnd::Dtr() const
{
    std::lock_guard lock(state_->mutex);
    return state_->ends[side_].dtr;
}

bool MemoryPipeEnd::PeerDtr() const
{
    std::lock_guard lock(state_->mutex);
    return state_->ends[1 - side_].dtr;
}

void MemoryPipeEnd::SetMismatchPolicy(MismatchPolicy policy)
{
    std::lock_guard lock(state_->mutex);
    state_->ends[side_].policy = policy;
}

bool MemoryPipeEnd::IsClosed() const
{
    std::lock_guard lock(state_->mutex);
    return state_->ends[side_].closed;
}

bool MemoryPipeEnd::PeerClosed() const
{
    std::lock_guard lock(state_->mutex);
    return state_->ends[1 - side_].closed;
}

MemoryPipePair MakeMemoryPipe(std::uint32_t baud)
{
    auto state = std::make_shared<MemoryPipeState>();
    // Both ends start at the same rate with no rate changes counted.
    state->ends[0].settings.baud = baud;
    state->ends[1].settings.baud = baud;
    return {std::make_unique<MemoryPipeEnd>(state, 0), std::make_unique<MemoryPipeEnd>(state, 1)};
}

} // namespace kestra
