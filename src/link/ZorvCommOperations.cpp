// The inquiries and the measurement start and stop.
#include "link/ZorvComm.h"

#include "formats/ZorvConfErrors.h"

#include <algorithm>
#include <cmath>

namespace kestra {

using namespace commdef;

namespace {
// The modes are turned into ints so they can be compared with mode_ and put in the lists given to
// RequireMode.
constexpr int kFirmwareMode = static_cast<int>(protocol::Mode::FirmwareUpgrade);
constexpr int kMeasurementMode = static_cast<int>(protocol::Mode::Measurement);
constexpr int kCommandMode = static_cast<int>(protocol::Mode::Command);
constexpr int kRetrievalMode = static_cast<int>(protocol::Mode::DataRetrieval);

// The instrument's text fields: up to the first NUL, at most `n` bytes.
std::string TextOf(ByteSpan bytes)
{
    // With no NUL, find returns the end and the whole span becomes the text. The reply arrays are
    // zero-filled first, so a short reply stops at its first unfilled byte.
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    return std::string(bytes.begin(), end);
}

struct StartCommandOf {
    protocol::Command command;
    bool awaitsAck;
};

// SensorsOnly is the only start that does not wait for an acknowledge. ProbeCheck and RangeCheck
// share one command. Any unlisted kind, None included, falls back to StartSerial with an
// acknowledge, although StartMeasurement never sends a command for None.
StartCommandOf StartCommandFor(int kind)
{
    using namespace protocol;
    switch (kind) {
    case kind::SensorsOnly: return {cmd::StartSensors, false};
    case kind::SerialOutput: return {cmd::StartSerial, true};
    case kind::SerialWithRecorder: return {cmd::StartSerialRecorder, true};
    case kind::RecorderDeployment: return {cmd::StartDeployment, true};
    case kind::Append: return {cmd::StartAppend, true};
    case kind::Test: return {cmd::StartTest, true};
    case kind::ProbeCheck:
    case kind::RangeCheck: return {cmd::StartProbeCheck, true};
    case kind::StageCheck: return {cmd::StartStageCheck, true};
    case kind::Sdi12: return {cmd::StartSdi12, true};
    case kind::WaveBurst: return {cmd::StartWaveBurst, true};
    default: return {cmd::StartSerial, true};
    }
}

} // namespace

// raw is zeroed first, so any failure leaves it at 0. Both command and data retrieval mode are
// accepted.
bool CZorvComm::GetBattery(std::uint16_t& raw)
{
    raw = 0;
    ClearError();
    if (!RequireMode("GetBattery", {kCommandMode, kRetrievalMode}, CommError::NotInCommandMode)) return false;
    std::array<std::uint8_t, protocol::kBatteryReplyBytes> reply{};
    if (!SendCommand(true, timeoutBase_, protocol::cmd::Battery, reply, true))
        return FailOperation("GetBattery", CommText::AcknowledgeNotReceived);
    raw = GetU16(reply, 0);
    return true;
}

// Unlike the other inquiries, a failure here is also shown through ShowIfWanted. Both failure
// paths set ok to false, so they share that one display step. The reply gets kReadExtraMs on top
// of the base timeout.
bool CZorvComm::GetID()
{
    ClearError();
    identification_.clear();
    bool ok = RequireMode("GetID", {kFirmwareMode, kCommandMode, kRetrievalMode}, CommError::NotInCommandOrFirmwareMode);
    std::array<std::uint8_t, protocol::kIdReplyBytes> reply{};
    if (ok && !SendCommand(true, timeoutBase_ + kReadExtraMs, protocol::cmd::Identification, reply, true))
        ok = FailOperation("GetID", CommText::AcknowledgeNotReceived);
    if (!ok) {
        ShowIfWanted(LastErrorText());
        return false;
    }
    identification_ = TextOf(reply);
    return true;
}

// A failure leaves headIdentification_ empty and is not shown here.
bool CZorvComm::GetHeadID()
{
    ClearError();
    headIdentification_.clear();
    if (!RequireMode("GetHeadID", {kCommandMode}, CommError::NotInCommandMode)) return false;
    std::array<std::uint8_t, protocol::kHeadIdReplyBytes> reply{};
    if (!SendCommand(true, timeoutBase_ + kReadExtraMs, protocol::cmd::HeadId, reply, true))
        return FailOperation("GetHeadID", CommText::AcknowledgeNotReceived);
    headIdentification_ = TextOf(reply);
    return true;
}

bool CZorvComm::GetConfErr(std::uint16_t& code)
{
    code = 0;
    ClearError();
    if (!RequireMode("GetConfErr", {kCommandMode}, CommError::NotInCommandMode)) return false;
    std::array<std::uint8_t, protocol::kConfigErrorReplyBytes> reply{};
    if (!SendCommand(true, timeoutBase_, protocol::cmd::ConfigError, reply, true))
        return FailOperation("GetConfErr", CommText::AcknowledgeNotReceived);
    code = GetU16(reply, 0);
    return true;
}

// GetConfErr clears the stored error, and may set its own, so the id and text are saved first and
// put back afterwards. If the inquiry fails, the returned reason is empty.
std::string CZorvComm::ConfErrText()
{
    // Asking must not disturb the failure being reported.
    const int id = errorId_;
    const std::string text = LastErrorText();
    std::uint16_t code = 0;
    std::string reason;
    if (GetConfErr(code)) reason = ConfigurationErrorText(code);
    errorId_ = id;
    SetLastErrorText(text);
    return reason;
}

// Failure is signalled by returning kPressOffsetFailed, so callers must compare the result with it
// rather than treat every value as an offset.
std::int16_t CZorvComm::GetPressOffset()
{
    ClearError();
    if (!RequireMode("GetPressOffset", {kCommandMode}, CommError::NotInCommandMode)) return kPressOffsetFailed;
    std::array<std::uint8_t, protocol::kPressureOffsetReplyBytes> reply{};
    if (!SendCommand(true, timeoutBase_, protocol::cmd::GetPressureOffset, reply, true)) {
        FailOperation("GetPressOffset", CommText::AcknowledgeNotReceived);
        return kPressOffsetFailed;
    }
    return GetI16(reply, 0);
}

// Only firmware upgrade mode passes the check, even though the id reports command or firmware
// mode.
bool CZorvComm::GetCRC(std::uint16_t& crc)
{
    crc = 0;
    ClearError();
    if (!RequireMode("GetCRC", {kFirmwareMode}, CommError::NotInCommandOrFirmwareMode)) return false;
    std::array<std::uint8_t, protocol::kCrcReplyBytes> reply{};
    if (!SendCommand(true, timeoutBase_, protocol::cmd::FirmwareCrc, reply, true))
        return FailOperation("GetCRC", CommText::AcknowledgeNotReceived);
    crc = GetU16(reply, 0);
    return true;
}

// There is no mode check. An empty reply span means success needs an acknowledge pair after at
// least two received bytes.
bool CZorvComm::Continue()
{
    ClearError();
    if (!SendCommand(true, timeoutBase_, protocol::cmd::Continue, {}, true))
        return FailOperation("Continue", CommText::AcknowledgeNotReceived);
    return true;
}

// The checks apply only to the two recorder kinds, and only when the firmware is newer than
// kFirmwareCardRecorder and a logger module is present. It returns false only when the user
// answers no to one of the questions.
bool CZorvComm::CheckCardBeforeStart(int kind)
{
    if (kind != protocol::kind::SerialWithRecorder && kind != protocol::kind::RecorderDeployment) return true;
    if (!(conf_.GetFirmwareVersion() > kFirmwareCardRecorder && conf_.HasLoggerModule())) return true;
    if (!conf_.IsSdCardInserted()) {
        // The instrument refuses the start itself; this tells the user why.
        progress_->Message(std::string(CommText::CardNotInserted) + std::string(CommText::CardInsertPlease));
        return true;
    }
    if (!conf_.IsSdCardSupported() &&
        !progress_->Ask(std::string(CommText::CardTypeChanged) + std::string(CommText::CardPerformance) +
                        std::string(CommText::CardRecommendation) + std::string(CommText::ContinueQuestion)))
        return false;
    if (conf_.IsSdCardWriteProtected() &&
        !progress_->Ask(std::string(CommText::CardWriteProtected) + std::string(CommText::StartRecordingQuestion)))
        return false;
    return true;
}

bool CZorvComm::CheckClockBeforeStart()
{
    CSystemTime t;
    // If the clock cannot be read, the test is skipped, the error is cleared and the start goes
    // ahead.
    const bool read = GetClock(t);
    // A clock that never started reads as (or next to) the date origin.
    constexpr double kHalfSecondDays = 0.5 / 86400.0;
    // The bound is half a second in days (about 5.8e-6), so any reading within half a second of
    // the origin counts as a clock that never started.
    if (read && (!t.IsValid() || std::fabs(t.ToOleDateMs()) <= kHalfSecondDays)) {
        Fail(CommError::CommandFailed, std::string(CommText::ClockProblem) + std::string(CommText::ClockProblemEffect) +
                                           std::string(CommText::ClockProblemSupport));
        ShowIfWanted(LastErrorText());
        return false;
    }
    ClearError();
    return true;
}

bool CZorvComm::StartMeasurement(int kind, std::uint16_t sdiWord1, std::uint16_t sdiWord2)
{
    ClearError();
    // A start while already running succeeds without sending anything.
    if (IsRunning()) return true;
    if (!CheckCardBeforeStart(kind)) return false;
    const bool recorderKind = kind == protocol::kind::SerialWithRecorder || kind == protocol::kind::RecorderDeployment;
    // The clock check applies only to recorder kinds on firmware at least kFirmwareConfigErrors.
    if (recorderKind && conf_.GetFirmwareVersion() >= kFirmwareConfigErrors && !CheckClockBeforeStart()) return false;

    // No start command is sent when the instrument is already in measurement mode; only the
    // acquisition is started.
    if (mode_ != kMeasurementMode) {
        if (mode_ != kCommandMode)
            return FailOperation("StartMeasurement", CommText::NotInCommandOrMeasurementMode,
                                 CommError::NotInCommandOrMeasurementMode);
        if (kind != protocol::kind::None) {
            std::uint32_t timeout = timeoutBase_ + kStartExtraMs;
            // Kinds from SensorsOnly to RecorderDeployment get kCardStartExtraMs more time when a
            // card recorder is present, under the same firmware and logger test as the card check.
            if (kind >= protocol::kind::SensorsOnly && kind <= protocol::kind::RecorderDeployment &&
                conf_.GetFirmwareVersion() > kFirmwareCardRecorder && conf_.HasLoggerModule())
                timeout += kCardStartExtraMs;
            const StartCommandOf start = StartCommandFor(kind);
            std::array<std::uint8_t, protocol::kSdi12ParameterBytes> sdi{};
            ByteSpan params;
            if (kind == protocol::kind::Sdi12) {
                // Only Sdi12 sends parameters: the two words at byte offsets 0 and 2.
                PutU16(sdi, 0, sdiWord1);
                PutU16(sdi, 2, sdiWord2);
                params = sdi;
            }
            // A failed send matters only when an acknowledge was expected. For SensorsOnly the
            // result is ignored.
            if (!SendCommand(start.awaitsAck, timeout, start.command, {}, true, params) && start.awaitsAck)
                return Fail(CommError::UnableToEnterAcquisition, std::string(CommText::UnableToEnterAcquisition));
        }
    }
    if (kind == protocol::kind::SensorsOnly && calibrationMode_) Wait(kCalibrationStartMs);
    if (!StartAcquisition()) return false;
    // mode_ and acquiring_ are set only after StartAcquisition succeeds, so a failed start leaves
    // both as they were.
    mode_ = kMeasurementMode;
    acquiring_ = true;
    return true;
}

bool CZorvComm::StopMeasurement(bool closeRecording)
{
    // The port stays open: the instrument is to be brought back to command mode.
    ShutdownWorker();
    acquiring_ = false;
    if (closeRecording) CloseRecording();
    return SetCommandMode();
}

} // namespace kestra
