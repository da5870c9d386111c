/*
 * Drives the simulated instrument byte by byte. Receive passes bytes through the fault injector
 * and, at a mismatched rate, through garbling into Process. Process drops them while asleep,
 * waking or busy and watches for the break code, then Parse gathers command letters and parameters
 * and DispatchPending hands complete commands to Execute. Answers go through Send onto SimLine at
 * the current baud, delayed only on a paced line. AdvanceTo runs the measurement up to the new
 * time before moving now_, then Housekeeping applies the timeouts, sleep and the end of a firmware
 * image.
 */
#include "sim/SimEngine.h"

#include "formats/RecordFraming.h"
#include "sim/SimUserConfig.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace kestra::sim {

using namespace protocol;

namespace {
// For this long after waking, Process ignores every byte.
constexpr SimTime kWakeTime{100'000};
// An incomplete command or a held break prefix older than this is released by Housekeeping.
constexpr SimTime kPartialCommandTimeout{1'000'000};
// The boot loader takes the image as one stream and answers once it pauses.
constexpr SimTime kImageQuietTime{400'000};
// Calibrations the simulated sensors were made with; the factory head
// configuration is a little off them, so that a calibration has work to do.
constexpr std::int16_t kTruePressureRegister = -10300;
// Used for instruments without an extended head, against the head configuration's own pressure
// offset.
constexpr double kTruePressureOffsetCounts = 1400;
constexpr double kTrueTemperatureOffset = -35;

// Uppercase hex pairs separated by spaces for event text; buf holds two digits, a space and the
// terminator, and the trailing space is dropped.
std::string Hex(ByteSpan b)
{
    std::string s;
    char buf[4];
    for (std::uint8_t x : b) {
        std::snprintf(buf, sizeof buf, "%02X ", x);
        s += buf;
    }
    if (!s.empty()) s.pop_back();
    return s;
}
} // namespace

SimEngine::SimEngine(const SimOptions& options)
    : options_(options), id_([&] {
          auto p = MakePreset(options.preset);
          if (!p) throw std::invalid_argument("unknown preset \"" + options.preset + "\"");
          return *p;
      }()),
      clock_(options.clockStart ? options.clockStart : WallClockNowMs(), options.clockRate, options.clockStopped),
      physics_(options.seed, options.batteryVolts), faults_(options.faults, options.seed), line_(options.pace, options.seed),
      recorder_(std::make_unique<SimRecorder>(id_.conf.GetRecorderSize())), baud_(options.baud),
      storedBaud_(options.baud), inGarble_(options.seed ^ 0x5555)
{
    // The factory user configuration is stamped with the clock's reading at simulated time zero.
    user_ = FactoryUserConfig(id_, clock_.At(now_));
    physics_.SetDepth(options.depth);
    physics_.SetWaterTemperature(options.waterTemperature);
    physics_.SetZAxisDown(options.zAxisDown);
    physics_.SetTurnAxis(options.turnAxis);
}

SimEngine::~SimEngine() = default;

void SimEngine::Event(const std::string& text)
{
    if (onEvent) onEvent(text);
}

SimTime SimEngine::Delay(double seconds) const
{
    // Unpaced, every answer is due at once.
    return line_.Pacing() ? SimTime{static_cast<std::int64_t>(seconds * 1e6)} : SimTime{0};
}

void SimEngine::Send(ByteSpan bytes, SimTime delay)
{
    // Outgoing faults apply first; the line is handed baud_ as it is at this call.
    const auto out = faults_.ApplyOut(bytes);
    line_.Send(out, baud_, now_ + delay);
}

void SimEngine::Ack(ByteSpan data, SimTime delay)
{
    // A positive answer is its data followed by two ACK bytes; Nak sends two NAK bytes instead.
    std::vector<std::uint8_t> b(data.begin(), data.end());
    b.push_back(kAck);
    b.push_back(kAck);
    Send(b, delay);
}

void SimEngine::Nak()
{
    const std::uint8_t b[2] = {kNak, kNak};
    Send(b, Delay(0.002));
}

void SimEngine::SetMode(protocol::Mode m)
{
    if (m != mode_) Event("mode " + std::to_string(static_cast<int>(mode_)) + " -> " + std::to_string(static_cast<int>(m)));
    mode_ = m;
}

void SimEngine::ForceSleep()
{
    asleep_ = true;
    Event("asleep");
}

void SimEngine::Receive(ByteSpan bytes, std::int32_t senderBaud)
{
    std::vector<std::uint8_t> in = faults_.ApplyIn(bytes);
    // A sender at a different rate from the instrument's is heard as garbled bytes, drawn from
    // inGarble_.
    if (senderBaud != baud_) in = Garble(in, senderBaud, baud_, inGarble_);
    for (std::uint8_t b : in) Process(b);
}

void SimEngine::LineBreak()
{
    lastActivity_ = now_;
    // A break to a sleeping instrument only wakes it and is not handled as a break.
    if (asleep_) {
        Wake();
        return;
    }
    HandleBreak();
}

void SimEngine::Wake()
{
    asleep_ = false;
    wakeDoneAt_ = now_ + kWakeTime;
    // Keeps Housekeeping from sending the instrument back to sleep before the measurement's next
    // due time.
    if (measurement_) stayAwakeUntil_ = measurement_->NextDue();
    Event("woken");
    static constexpr char kText[] = "\r\nWAKEUP\r\n";
    Send(ByteSpan(reinterpret_cast<const std::uint8_t*>(kText), sizeof kText - 1), Delay(0.05));
}

void SimEngine::Process(std::uint8_t b)
{
    lastActivity_ = now_;
    if (asleep_) {
        Wake(); // the byte that wakes the instrument is lost
        return;
    }
    // Bytes are dropped while waking or busy, before the break window sees them. The six-byte
    // break window is checked next, so a software break is heard even while measuring or receiving
    // an image.
    if (now_ < wakeDoneAt_) return;
    if (now_ < busyUntil_) {
        Event("busy: byte lost");
        return;
    }

    std::rotate(breakWindow_.begin(), breakWindow_.begin() + 1, breakWindow_.end());
    breakWindow_.back() = b;
    if (breakWindow_ == kSoftBreakCode) {
        breakWindow_ = {};
        HandleBreak();
        return;
    }
    if (receivingImage_) {
        if (image_.size() < kFirmwareImageMax) image_.push_back(b);
        imageLastByte_ = now_;
        return;
    }
    if (mode_ == Mode::Measurement) return; // a measuring instrument hears only a break

    // At a command boundary, hold back what may be the start of a break code
    // so that it draws no refusals.
    if (pending_.empty()) {
        // A byte that could begin the break code is held in breakCandidate_ instead of parsed;
        // once the held bytes stop matching the code's start they are replayed through Parse. A
        // complete code never gathers here, since the break window above catches it first.
        if (!breakCandidate_.empty() || b == kSoftBreakCode[0]) {
            breakCandidate_.push_back(b);
            if (std::equal(breakCandidate_.begin(), breakCandidate_.end(), kSoftBreakCode.begin())) {
                // Setting pendingSince_ lets Housekeeping release a held prefix that never
                // completes.
                pendingSince_ = now_;
                return;
            }
            auto held = std::move(breakCandidate_);
            breakCandidate_.clear();
            for (std::uint8_t h : held) Parse(h);
            return;
        }
    }
    Parse(b);
}

void SimEngine::Parse(std::uint8_t b)
{
    if (pending_.empty()) {
        // Filler of the software break and a terminal's line ends.
        if (b == kSoftBreakFiller || b == '\r' || b == '\n' || b == ' ') return;
        pendingSince_ = now_;
    }
    pending_.push_back(b);
    DispatchPending();
}

void SimEngine::DispatchPending()
{
    // The command is known once two bytes are in. An unknown one is discarded at once with a NAK,
    // so any bytes after it are parsed as a new command.
    if (pending_.size() < 2) return;
    const Command c{static_cast<char>(pending_[0]), static_cast<char>(pending_[1])};
    const auto params = ParameterBytes(c);
    if (!params) {
        Event("unknown command " + Hex(ByteSpan(pending_).first(2)));
        pending_.clear();
        Nak();
        return;
    }
    if (pending_.size() < 2 + *params) return;
    std::vector<std::uint8_t> cmd;
    // The swap leaves pending_ empty before Execute runs, so the next byte starts a fresh command.
    cmd.swap(pending_);
    Event(std::string("command ") + c[0] + c[1] + (*params ? " + " + std::to_string(*params) + " bytes" : ""));
    // Each complete command draws its faults in this order: sleep, which loses the command and
    // announces a wake-up; silence; then refusal.
    if (faults_.Sleep()) {
        Event("fault: asleep before the command");
        asleep_ = true;
        Wake();
        return;
    }
    if (faults_.Silence() || std::find(silenced_.begin(), silenced_.end(), c) != silenced_.end()) {
        Event("fault: silent");
        return;
    }
    if (faults_.Nak() || std::find(refused_.begin(), refused_.end(), c) != refused_.end()) {
        Event("fault: refused");
        Nak();
        return;
    }
    if (!Execute(c, ByteSpan(cmd).subspan(2))) Nak();
}

void SimEngine::RefuseCommand(Command c, bool refuse)
{
    // Removing first keeps at most one entry per command, however often it is refused.
    refused_.erase(std::remove(refused_.begin(), refused_.end(), c), refused_.end());
    if (refuse) refused_.push_back(c);
}

void SimEngine::SilenceCommand(Command c, bool silent)
{
    silenced_.erase(std::remove(silenced_.begin(), silenced_.end(), c), silenced_.end());
    if (silent) silenced_.push_back(c);
}

void SimEngine::HandleBreak()
{
    // Any break discards partial input and an image in progress. From measurement, the measurement
    // is suspended with its file open and the instrument waits for confirmation; command and
    // retrieval modes only report their mode.
    pending_.clear();
    breakCandidate_.clear();
    receivingImage_ = false;
    Event("break");
    std::string text;
    if (bootLoader_) {
        text = "\r\nKestra boot loader mode\r\n";
    } else {
        switch (mode_) {
        case Mode::Measurement:
            StopMeasurement(true);
            beforeBreak_ = Mode::Measurement;
            [[fallthrough]];
        case Mode::ConfirmationPending:
        case Mode::Unassigned:
            SetMode(Mode::ConfirmationPending);
            confirmSince_ = now_;
            text = "\r\nKestra " + id_.conf.GetFirmwareVersionText() +
                   "\r\nConfirm: MC for command mode, RM for data retrieval mode\r\n";
            break;
        case Mode::Command: text = "\r\nCommand mode\r\n"; break;
        case Mode::DataRetrieval: text = "\r\nData retrieval mode\r\n"; break;
        case Mode::FirmwareUpgrade: text = "\r\nKestra boot loader mode\r\n"; break;
        }
    }
    std::vector<std::uint8_t> b(text.begin(), text.end());
    Ack(b, Delay(0.02));
    // The boot loader answers the first break at the old rate and listens at
    // its own from then on.
    if (bootLoader_) baud_ = kBootLoaderBaud;
}

void SimEngine::Advance(SimTime dt) { AdvanceTo(now_ + dt); }

void SimEngine::AdvanceTo(SimTime t)
{
    // Time never runs backward; an earlier t is ignored.
    if (t < now_) return;
    // The measurement runs up to t before now_ moves; the records it emits carry the times it
    // gives them.
    if (measurement_) measurement_->Run(t);
    now_ = t;
    Housekeeping();
}

void SimEngine::Housekeeping()
{
    // When nobody confirms after a break within the timeout, a suspended measurement resumes; with
    // none, the instrument goes to command mode.
    if (mode_ == Mode::ConfirmationPending && options_.confirmTimeoutSeconds > 0 &&
        now_ - confirmSince_ > SimTime{static_cast<std::int64_t>(options_.confirmTimeoutSeconds * 1e6)}) {
        Event("no confirmation: resuming");
        if (suspendedKind_ >= 0) StartMeasurement(suspendedKind_);
        else SetMode(Mode::Command);
    }
    if (mode_ == Mode::Command && !bootLoader_ && !asleep_ && options_.idleSleepSeconds > 0 &&
        now_ - lastActivity_ > SimTime{static_cast<std::int64_t>(options_.idleSleepSeconds * 1e6)})
        ForceSleep();
    // During a measurement the instrument sleeps only once stayAwakeUntil_ has passed, the
    // measurement is between samples and nothing is left queued on the line.
    if (mode_ == Mode::Measurement && measurement_ && !asleep_ && now_ >= stayAwakeUntil_ &&
        measurement_->SleepingAt(now_) && line_.NextArrival(now_) <= now_)
        asleep_ = true;
    // A sleeping instrument wakes by itself when its measurement is due to sample again.
    if (asleep_ && measurement_ && !measurement_->SleepingAt(now_)) asleep_ = false;
    // After a second without completion, the partial command is dropped; a held break prefix is
    // replayed through Parse first, which may dispatch or refuse a command, and whatever stays
    // partial is dropped too.
    if ((!pending_.empty() || !breakCandidate_.empty()) && now_ - pendingSince_ > kPartialCommandTimeout) {
        pending_.clear();
        auto held = std::move(breakCandidate_);
        breakCandidate_.clear();
        for (std::uint8_t h : held) Parse(h);
        pending_.clear();
    }
    if (receivingImage_ && !image_.empty() && now_ - imageLastByte_ > kImageQuietTime) FinishUpgradeImage();
}

SimTime SimEngine::NextEvent() const
{
    // At most 100 ms ahead, earlier if a line byte arrives or the measurement is due; a due time
    // already past is clamped to now.
    SimTime next = now_ + SimTime{100'000};
    if (line_.Pending()) next = std::min(next, line_.NextArrival(now_));
    if (measurement_) next = std::min(next, std::max(now_, measurement_->NextDue()));
    return next;
}

std::vector<std::uint8_t> SimEngine::TakeOutput(std::int32_t receiverBaud) { return line_.Take(now_, receiverBaud); }

ClockBytes SimEngine::ClockAt(SimTime t) { return clock_.BytesAt(t); }

double SimEngine::ReportedPressure(double truth)
{
    double p = truth;
    if (id_.HasExtendedHead()) {
        // Each register count away from kTruePressureRegister shifts the reading by 0.001 dbar:
        // the default register of -10000 reads 0.3 dbar high.
        p += (pressureRegister_ - kTruePressureRegister) / 1000.0;
    } else {
        // The offset error in counts is scaled by the pressure scale, times the multiplier when it
        // is nonzero.
        double l = id_.conf.GetPressureScale();
        if (const auto a2 = id_.conf.GetPressureMultiplier()) l *= a2;
        p += (kTruePressureOffsetCounts - id_.conf.GetPressureOffset()) * l / 4096000.0;
    }
    return std::max(0.0, p); // the sensor gives no negative pressure
}

double SimEngine::ReportedTemperature(double truth)
{
    const double gain = id_.conf.GetTemperatureGain();
    // The offset error is scaled by the temperature gain; an offset equal to
    // kTrueTemperatureOffset reports the truth unchanged.
    return truth + (id_.conf.GetTemperatureOffset() - kTrueTemperatureOffset) * gain / 6553600.0;
}

void SimEngine::EmitRecord(ByteSpan record, SimTime at, bool toLine, bool toRecorder)
{
    if (toLine) {
        bool destroyed = false;
        const auto out = faults_.ApplyRecord(record, &destroyed);
        // The tally is kept by the record's second byte, or 0 for a shorter record, noting whether
        // the faults destroyed it.
        tally_.Count(record.size() > 1 ? record[1] : 0, destroyed);
        line_.Send(out, baud_, at);
    }
    // When a write fails with a file open, the file is closed and the event logged.
    if (toRecorder && !recorder_->Write(record) && recorder_->HasOpenFile()) {
        Event("recorder full");
        recorder_->CloseFile();
    }
}

std::array<std::uint8_t, kAllConfigBytes> SimEngine::AllConfig() const
{
    // Hardware, head and user images laid back to back; any bytes after them stay zero.
    std::array<std::uint8_t, kAllConfigBytes> all{};
    const ByteSpan hardware = id_.conf.Hardware(), head = id_.conf.Head();
    std::copy(hardware.begin(), hardware.end(), all.begin());
    std::copy(head.begin(), head.end(), all.begin() + static_cast<std::ptrdiff_t>(hardware.size()));
    std::copy(user_.begin(), user_.end(), all.begin() + static_cast<std::ptrdiff_t>(hardware.size() + head.size()));
    return all;
}

SimEngine::Persistent SimEngine::Save() const { return {id_, user_, storedBaud_, pressureRegister_}; }

void SimEngine::Restore(const Persistent& p)
{
    // On a restart the stored rate becomes the live one, and a new, empty recorder is made with
    // the restored identity's size, so recorded files do not carry over.
    id_ = p.identity;
    user_ = p.user;
    storedBaud_ = p.storedBaud;
    baud_ = p.storedBaud;
    pressureRegister_ = p.pressureRegister;
    recorder_ = std::make_unique<SimRecorder>(id_.conf.GetRecorderSize());
}

} // namespace kestra::sim
