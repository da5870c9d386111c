// The instrument's command set: which commands it knows, in which modes, and
// what it answers.
#include "sim/SimEngine.h"

#include "formats/RecordFraming.h"
#include "sim/SimUserConfig.h"

#include <algorithm>

namespace kestra::sim {

using namespace protocol;

namespace {

bool Is(const Command& a, const Command& b) { return a == b; }

// True only when the parameters start with the four guard bytes; fewer than four bytes never pass,
// and bytes after the fourth are not looked at.
bool GuardOk(ByteSpan params, const std::array<std::uint8_t, 4>& guard)
{
    return params.size() >= 4 && std::equal(guard.begin(), guard.end(), params.begin());
}

// Pairs each start command with the measurement kind it begins; both ParameterBytes and Execute
// scan this table.
struct StartCommand {
    Command command;
    int kind;
};
constexpr StartCommand kStarts[] = {
    {cmd::StartSensors, kind::SensorsOnly},     {cmd::StartSerial, kind::SerialOutput},
    {cmd::StartSerialRecorder, kind::SerialWithRecorder}, {cmd::StartDeployment, kind::RecorderDeployment},
    {cmd::StartAppend, kind::Append},           {cmd::StartTest, kind::Test},
    {cmd::StartProbeCheck, kind::ProbeCheck},   {cmd::StartStageCheck, kind::StageCheck},
    {cmd::StartSdi12, kind::Sdi12},             {cmd::StartWaveBurst, kind::WaveBurst},
};

} // namespace

// Returns how many parameter bytes follow the two command letters, or nullopt for a command the
// instrument does not know, which DispatchPending answers with a NAK. The fixed table is searched
// first, so StartSdi12, listed both there and in kStarts, takes kSdi12ParameterBytes rather than
// zero.
std::optional<std::size_t> SimEngine::ParameterBytes(Command c) const
{
    struct P {
        Command c;
        std::size_t n;
    };
    static constexpr P kParams[] = {
        {cmd::State, 0}, {cmd::Battery, 0}, {cmd::Identification, 0}, {cmd::HeadId, 0},
        {cmd::EnterCommandMode, 0}, {cmd::EnterDataRetrieval, 0}, {cmd::Continue, 0},
        {cmd::BaudRate, kBaudCodeBytes}, {cmd::StoreBaud, kGuardBytes}, {cmd::ReadAllConfig, 0},
        {cmd::ReadHardwareConfig, 0}, {cmd::ReadHeadConfig, 0}, {cmd::ReadExtHeadConfig, 0},
        {cmd::ReadUserConfig, 0}, {cmd::WriteUserConfig, kestra::kUserConfigBytes}, {cmd::ConfigError, 0},
        {cmd::GetPressureOffset, 0}, {cmd::SetPressureOffset, kPressureOffsetBytes}, {cmd::ReadClock, 0},
        {cmd::SetClock, kestra::kClockBytes}, {cmd::FirmwareCrc, 0}, {cmd::ReadFat, 0},
        {cmd::ReadFileConfig, kFileIndexBytes}, {cmd::ReadData, kAddressRangeBytes},
        {cmd::ReadDataCrc, kAddressRangeBytes}, {cmd::Format, kGuardBytes}, {cmd::BootLower, kGuardBytes},
        {cmd::BootUpper, kGuardBytes}, {cmd::Upgrade, 0}, {cmd::ReadFirmware, 0},
        {cmd::StartSdi12, kSdi12ParameterBytes},
    };
    for (const auto& p : kParams)
        if (p.c == c) return p.n;
    // The head configuration's length depends on the identity: the extended head image follows the
    // main one only on instruments that have an extended head.
    if (c == cmd::WriteHeadConfig)
        return kestra::kHeadConfigBytes + (id_.HasExtendedHead() ? kExtendedHeadConfigBytes : 0);
    for (const auto& s : kStarts)
        if (s.command == c) return 0;
    return std::nullopt;
}

// Runs one complete command against the current mode; false makes DispatchPending send a NAK. The
// checks go from least to most restricted: State in any mode, then everything in the boot loader,
// then mode changes and the baud rate, then commands of command and retrieval mode, then command
// mode only.
bool SimEngine::Execute(Command c, ByteSpan params)
{
    const bool command = mode_ == Mode::Command && !bootLoader_;
    const bool retrieval = mode_ == Mode::DataRetrieval;
    const bool boot = bootLoader_;

    if (Is(c, cmd::State)) {
        std::uint8_t r[2];
        // In the boot loader the answer is FirmwareUpgrade, whatever mode_ holds.
        PutU16(r, 0, static_cast<std::uint16_t>(boot ? Mode::FirmwareUpgrade : mode_));
        Ack(r, Delay(0.005));
        return true;
    }
    if (boot) return ExecuteFirmware(c, params);

    if (Is(c, cmd::EnterCommandMode)) {
        if (!(mode_ == Mode::ConfirmationPending || command || retrieval)) return false;
        // Entering command mode drops any suspended measurement and closes the recorder file, so a
        // later Continue cannot resume it.
        suspendedKind_ = -1;
        recorder_->CloseFile();
        SetMode(Mode::Command);
        Ack({}, Delay(0.01));
        return true;
    }
    if (Is(c, cmd::EnterDataRetrieval)) {
        if (!(mode_ == Mode::ConfirmationPending || command || retrieval)) return false;
        SetMode(Mode::DataRetrieval);
        Ack({}, Delay(0.01));
        return true;
    }
    if (Is(c, cmd::Continue)) {
        if (!(retrieval || mode_ == Mode::ConfirmationPending)) return false;
        Ack({}, Delay(0.01));
        // Continue resumes a measurement that a break suspended, or falls back to command mode
        // when there is none.
        if (suspendedKind_ >= 0) StartMeasurement(suspendedKind_);
        else SetMode(Mode::Command);
        return true;
    }
    if (Is(c, cmd::BaudRate)) {
        // The two parameter bytes are a rate code; a code BaudForCode maps to zero is refused.
        const std::int32_t baud = BaudForCode(static_cast<char>(params[0]), static_cast<char>(params[1]));
        if (baud == 0) return false;
        // The acknowledgement is queued while baud_ still holds the old rate, so it goes out at
        // that rate and only later answers use the new one.
        Ack({}, Delay(0.005));
        Event("baud " + std::to_string(baud_) + " -> " + std::to_string(baud));
        baud_ = baud;
        return true;
    }
    if (!(command || retrieval)) return false;

    if (Is(c, cmd::Battery)) {
        // "BV" answers in millivolts (the system data record uses 0.1 V).
        std::uint8_t r[2];
        // Rounded to the nearest millivolt: 13.4 V gives 13400.5, stored as 13400.
        PutU16(r, 0, static_cast<std::uint16_t>(physics_.BatteryV(now_.count() / 1e6) * 1000 + 0.5));
        Ack(r, Delay(0.005));
        return true;
    }
    if (Is(c, cmd::Identification) || Is(c, cmd::HeadId)) {
        const std::string s = Is(c, cmd::Identification) ? id_.Identification() : id_.HeadIdentification();
        Ack(ByteSpan(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()), Delay(0.005));
        return true;
    }
    if (Is(c, cmd::ReadAllConfig)) {
        Ack(AllConfig(), Delay(0.01));
        return true;
    }
    // The comma operator queues the answer and still returns true.
    if (Is(c, cmd::ReadHardwareConfig)) return Ack(id_.conf.Hardware(), Delay(0.005)), true;
    if (Is(c, cmd::ReadHeadConfig)) return Ack(id_.conf.Head(), Delay(0.005)), true;
    if (Is(c, cmd::ReadExtHeadConfig)) {
        if (!id_.HasExtendedHead()) return false;
        Ack(id_.conf.ExtendedHead(), Delay(0.005));
        return true;
    }
    if (Is(c, cmd::ReadUserConfig)) return Ack(user_, Delay(0.005)), true;
    if (Is(c, cmd::ConfigError)) {
        if (!id_.knowsConfigError) return false;
        std::uint8_t r[2];
        PutU16(r, 0, configError_);
        Ack(r, Delay(0.005));
        return true;
    }
    if (Is(c, cmd::ReadClock)) return Ack(clock_.BytesAt(now_), Delay(0.005)), true;
    if (Is(c, cmd::SetClock)) {
        // Bytes that do not decode to a valid date and time are refused and leave the clock as it
        // was. On a stopped clock the new time is kept, but BytesAt still reads zeros.
        const auto t = InstrumentMsOf(params);
        if (!t) return false;
        clock_.Set(*t, now_);
        Ack({}, Delay(0.01));
        return true;
    }
    if (Is(c, cmd::Upgrade) || Is(c, cmd::ReadFirmware) || Is(c, cmd::FirmwareCrc) || Is(c, cmd::BootUpper))
        return false; // boot loader only
    // Recorder commands are served in both command and data retrieval mode; whatever
    // ExecuteRecorder does not take is refused in retrieval mode.
    if (ExecuteRecorder(c, params)) return true;
    if (!command) return false;

    // Command mode only from here.
    if (Is(c, cmd::WriteUserConfig)) {
        UserImage u{};
        // Takes the image from the parameters, whose length ParameterBytes fixed at
        // kUserConfigBytes.
        std::copy_n(params.begin(), u.size(), u.begin());
        // The check result stays in configError_ for the ConfigError command; a refused image
        // leaves user_ untouched.
        configError_ = CheckUserConfig(u, id_);
        if (configError_ != conferr::None) {
            Event("configuration refused, error " + std::to_string(configError_));
            return false;
        }
        user_ = u;
        Ack({}, Delay(0.05));
        return true;
    }
    if (Is(c, cmd::StoreBaud)) {
        if (!id_.knowsStoreBaud || !GuardOk(params, kGuardStoreBaud)) return false;
        // Only the rate in use is stored; Save keeps it and Restore makes it the live rate again.
        storedBaud_ = baud_;
        Ack({}, Delay(0.01));
        return true;
    }
    if (Is(c, cmd::GetPressureOffset) || Is(c, cmd::SetPressureOffset)) {
        if (!id_.HasExtendedHead()) return false;
        if (Is(c, cmd::SetPressureOffset)) {
            // Storing the register takes the instrument a while, paced line
            // or not; it hears nothing until it has acknowledged.
            pressureRegister_ = GetI16(params, 0);
            // While now_ is before busyUntil_, Process drops every received byte. The
            // acknowledgement waits the full store time even on an unpaced line, since it does not
            // go through Delay.
            busyUntil_ = now_ + kRegisterStoreTime;
            Ack({}, kRegisterStoreTime);
        } else {
            std::uint8_t r[2];
            PutI16(r, 0, pressureRegister_);
            Ack(r, Delay(0.005));
        }
        return true;
    }
    if (Is(c, cmd::WriteHeadConfig)) {
        // Each image is taken only with its header and checksum intact.
        const ByteSpan h = params.first(kestra::kHeadConfigBytes);
        // With an extended head, the extended image goes through LoadExtendedHeadConfig first. If
        // that check fails or the main image is invalid, InvalidHeadChecksum is recorded and the
        // command refused. The main image is loaded only after both checks pass.
        const bool extOk = !id_.HasExtendedHead() ||
                           id_.conf.LoadExtendedHeadConfig(params.subspan(kestra::kHeadConfigBytes));
        if (!id_.conf.IsValidHeadConfig(h) || !extOk) {
            configError_ = conferr::InvalidHeadChecksum;
            return false;
        }
        id_.conf.LoadHeadConfig(h);
        Ack({}, Delay(0.2));
        return true;
    }
    if (Is(c, cmd::BootLower)) {
        if (!GuardOk(params, kGuardBootLower)) return false;
        // The acknowledgement goes out before the switch; the boot loader's own rate is taken at
        // the next break, in HandleBreak.
        Ack({}, Delay(0.01));
        bootLoader_ = true;
        SetMode(Mode::FirmwareUpgrade);
        return true;
    }
    for (const auto& s : kStarts) {
        if (s.command != c) continue;
        // The setup is read from the current user image on each start, so a WriteUserConfig just
        // before takes effect.
        const Setup setup = ReadSetup(user_, id_);
        const Destinations d = DestinationsFor(s.kind);
        // A start that sends on the line needs a rate fast enough for the setup; otherwise
        // BaudTooLow is recorded and the start refused.
        if (d.line && LineTooSlow(setup, baud_)) {
            configError_ = conferr::BaudTooLow;
            return false;
        }
        // A new recorder file needs a free entry: the start is refused when the last FAT entry is
        // in use or the used entries reach kFatEntries. Append is exempt, since it adds to an
        // existing file.
        if (d.recorder && s.kind != kind::Append) {
            int used = 0;
            for (const auto& e : recorder_->Entries()) used += e.Used() ? 1 : 0;
            if (recorder_->Entries().back().Used() || used >= kFatEntries) {
                configError_ = conferr::RecorderFilesExceeded;
                return false;
            }
        }
        configError_ = conferr::None;
        // SensorsOnly starts with no acknowledgement; every other kind is acknowledged before
        // measuring begins.
        if (s.kind != kind::SensorsOnly) Ack({}, Delay(0.05));
        StartMeasurement(s.kind);
        return true;
    }
    return false;
}

void SimEngine::StartMeasurement(int kind)
{
    const Setup setup = ReadSetup(user_, id_);
    const Destinations d = DestinationsFor(kind);
    // The kind is written into the user image and its checksum renewed, so AllConfig and the
    // recorder file's configuration records carry the start command.
    PutU16(user_, UserOffset::StartCommand, static_cast<std::uint16_t>(kind));
    SetRecordChecksum(user_);
    // A file left open by a suspended measurement is kept, so a resumed measurement writes on into
    // the same file.
    if (d.recorder && !recorder_->HasOpenFile()) {
        const auto configs = AllConfig();
        const ByteSpan name = ByteSpan(user_).subspan(UserOffset::DeploymentName, UserOffset::DeploymentNameLength);
        const auto index = kind == kind::Append ? recorder_->AppendFile(name, configs, setup.wrap)
                                                : recorder_->CreateFile(name, 0, configs, setup.wrap);
        if (index) Event("recorder file " + std::to_string(*index));
    }
    MeasurementContext& ctx = *this;
    // The measurement gets the engine as its context and a start Delay(0.1) ahead, which on an
    // unpaced line is now itself.
    measurement_ = std::make_unique<SimMeasurement>(kind, setup, id_, physics_, ctx, now_ + Delay(0.1),
                                                    options_.boundarySample);
    suspendedKind_ = -1;
    // Setting stayAwakeUntil_ to now lets Housekeeping put the instrument to sleep as soon as the
    // measurement is between samples.
    stayAwakeUntil_ = now_;
    SetMode(Mode::Measurement);
}

void SimEngine::StopMeasurement(bool keepForResume)
{
    // With keepForResume the kind is kept for Continue or the confirmation timeout, and the
    // recorder file stays open; otherwise the file is closed.
    if (measurement_ && keepForResume) suspendedKind_ = measurement_->Kind();
    measurement_.reset();
    if (!keepForResume) recorder_->CloseFile();
}

} // namespace kestra::sim
