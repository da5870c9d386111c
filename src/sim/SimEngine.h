#pragma once
// The simulated instrument. It owns one end of a byte transport but knows
// nothing of it: its host hands it the bytes the program sent (with the rate
// they were sent at), tells it of line breaks, moves its time forward, and
// takes the bytes it has put on the line. No threads, no sleeps: a test
// drives it step by step and a real host drives it with the wall clock.

#include "formats/ByteOrder.h"
#include "link/ProtocolConstants.h"
#include "sim/SimClock.h"
#include "sim/SimFaults.h"
#include "sim/SimIdentity.h"
#include "sim/SimLine.h"
#include "sim/SimLineTally.h"
#include "sim/SimMeasurement.h"
#include "sim/SimPhysics.h"
#include "sim/SimRecorder.h"

#include <functional>
#include <map>
#include <random>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestra::sim {

// How long the instrument takes to store the pressure offset register.
inline constexpr SimTime kRegisterStoreTime{250'000};

struct SimOptions {
    std::string preset = "kestra";
    std::uint64_t seed = 1;
    bool pace = false;               // bytes take their line time
    // Simulated seconds per wall-clock second, for hosts that serve the
    // engine on the wall clock (tests that wait on the instrument's motion
    // or its rate of samples run it faster).
    double speed = 1.0;
    std::int32_t baud = protocol::kDefaultBaud;
    double clockRate = 1.0;          // instrument seconds per simulated second
    bool clockStopped = false;       // a dead clock battery
    InstrumentMs clockStart = 0;     // 0: the computer's time now
    FaultPlan faults;
    double idleSleepSeconds = 0;     // command mode idle time before sleeping; 0: never
    double confirmTimeoutSeconds = 60; // after a break, back to measuring when nobody confirms
    double boundarySample = 210;     // probe check echo position, in range samples
    double batteryVolts = 13.4;      // pack voltage at the start; it sags slowly
    // A bench for the calibrations: a fixed depth and water temperature, and
    // the instrument turned over (Z axis down).
    std::optional<double> depth;
    std::optional<double> waterTemperature;
    bool zAxisDown = false;
    TurnAxis turnAxis = TurnAxis::Z;
};

class SimEngine : private MeasurementContext {
public:
    // Throws std::invalid_argument for an unknown preset.
    explicit SimEngine(const SimOptions& options);
    ~SimEngine() override;

    // Bytes from the program, sent at `senderBaud`.
    void Receive(ByteSpan bytes, std::int32_t senderBaud);
    // A line break from the program.
    void LineBreak();
    void Advance(SimTime dt);
    void AdvanceTo(SimTime t);
    SimTime Now() const { return now_; }
    // Bytes on the line by now, as a receiver at `receiverBaud` reads them.
    std::vector<std::uint8_t> TakeOutput(std::int32_t receiverBaud);
    // The latest time at which the host should call Advance again.
    SimTime NextEvent() const;

    std::int32_t Baud() const { return baud_; }
    void SetBatteryVolts(double v) { physics_.SetBatteryVolts(v); }
    void SetZAxisDown(bool down) { physics_.SetZAxisDown(down); }
    void SetTurnAxis(TurnAxis axis) { physics_.SetTurnAxis(axis); }
    // The faults from now on (a line that goes bad in the middle of a run).
    void SetFaults(const FaultPlan& faults, std::uint64_t seed = 1) { faults_ = FaultInjector(faults, seed); }
    void SetDepth(std::optional<double> dbar) { physics_.SetDepth(dbar); }
    void SetWaterTemperature(std::optional<double> c) { physics_.SetWaterTemperature(c); }
    // Refuses every later `c` until called again with refuse false (a fault
    // the tests aim at one command).
    void RefuseCommand(protocol::Command c, bool refuse = true);
    // Hears every later `c` and never answers it, as an instrument stuck in
    // a long erase, until called again with silent false.
    void SilenceCommand(protocol::Command c, bool silent = true);
    protocol::Mode Mode() const { return mode_; }
    bool Asleep() const { return asleep_; }
    void ForceSleep();
    const SimIdentity& Identity() const { return id_; }
    SimRecorder& Recorder() { return *recorder_; }
    const UserImage& UserConfig() const { return user_; }
    std::uint16_t LastConfigError() const { return configError_; }
    std::int16_t PressureRegister() const { return pressureRegister_; }
    InstrumentMs ClockNow() const { return clock_.At(now_); }
    // Records put on the line so far, and those the faults destroyed.
    const SimLineTally& LineTally() const { return tally_; }
    // Recorder data bytes answered to read commands, by the line rate they went at.
    const std::map<std::int32_t, std::uint64_t>& RecorderReadBytes() const { return recorderReadBytes_; }

    // State that survives a restart.
    struct Persistent {
        SimIdentity identity;
        UserImage user{};
        std::int32_t storedBaud = protocol::kDefaultBaud;
        std::int16_t pressureRegister = 0;
    };
    Persistent Save() const;
    void Restore(const Persistent& p);

    // A text line per event for the host's log (commands, mode changes).
    std::function<void(const std::string&)> onEvent;

private:
    // MeasurementContext
    ClockBytes ClockAt(SimTime t) override;
    double ReportedPressure(double trueDbar) override;
    double ReportedTemperature(double trueC) override;
    void EmitRecord(ByteSpan record, SimTime at, bool toLine, bool toRecorder) override;

    void Process(std::uint8_t byte);
    void Parse(std::uint8_t byte);
    void Housekeeping();
    void DispatchPending();
    bool Execute(protocol::Command c, ByteSpan params);
    std::optional<std::size_t> ParameterBytes(protocol::Command c) const;
    void HandleBreak();
    void Wake();
    void Send(ByteSpan bytes, SimTime delay = SimTime{0});
    void Ack(ByteSpan data = {}, SimTime delay = SimTime{0});
    void Nak();
    void SetMode(protocol::Mode m);
    void Event(const std::string& text);
    void StartMeasurement(int kind);
    void StopMeasurement(bool keepForResume);
    bool ExecuteRecorder(protocol::Command c, ByteSpan params);
    bool ExecuteFirmware(protocol::Command c, ByteSpan params);
    void FinishUpgradeImage();
    std::array<std::uint8_t, protocol::kAllConfigBytes> AllConfig() const;
    SimTime Delay(double seconds) const;

    SimOptions options_;
    SimIdentity id_;
    UserImage user_{};
    SimClock clock_;
    SimPhysics physics_;
    FaultInjector faults_;
    SimLine line_;
    SimLineTally tally_;
    std::unique_ptr<SimRecorder> recorder_;
    std::unique_ptr<SimMeasurement> measurement_;
    int suspendedKind_ = -1; // measurement interrupted by a break, resumable

    SimTime now_{0};
    protocol::Mode mode_ = protocol::Mode::Command;
    protocol::Mode beforeBreak_ = protocol::Mode::Command;
    bool asleep_ = false;
    SimTime wakeDoneAt_{0};
    SimTime busyUntil_{0}; // storing: bytes received meanwhile are lost
    SimTime lastActivity_{0};
    SimTime confirmSince_{0};
    std::int32_t baud_;
    std::map<std::int32_t, std::uint64_t> recorderReadBytes_;
    std::int32_t storedBaud_;
    std::vector<std::uint8_t> pending_;
    SimTime pendingSince_{0};
    std::array<std::uint8_t, 6> breakWindow_{};
    std::vector<std::uint8_t> breakCandidate_;
    std::mt19937_64 inGarble_;
    SimTime stayAwakeUntil_{0};
    std::uint16_t configError_ = 0;
    std::int16_t pressureRegister_ = -10000;
    std::vector<protocol::Command> refused_;
    std::vector<protocol::Command> silenced_;

    // Boot loader.
    bool bootLoader_ = false;
    bool receivingImage_ = false;
    std::vector<std::uint8_t> image_;
    SimTime imageLastByte_{0};
};

} // namespace kestra::sim
