// Recorder deployment start and stop, and the baud-rate check the online
// starts share.
#include "app/AppClock.h"
#include "app/AppTexts.h"
#include "app/DeployDoc.h"
#include "files/Utf8Path.h"
#include "formats/SystemTimeClock.h"
#include "formats/ZorvConfLayout.h"
#include "planning/DeploymentFile.h"
#include "planning/DeploymentLog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace kestra::app {

namespace {

// The start command value, both written into the configuration and sent by StartMeasurement.
constexpr int kStartRecorderDeployment = 3;
constexpr double kVolts = 0.001; // the battery word is in millivolts
// A voltage strictly between these bounds raises the external-supply question: 15.0 V does, 14.3 V
// does not.
constexpr double kExternalSupplyLow = 14.3, kExternalSupplyHigh = 16.7;
// An alkaline pack below this voltage raises the used-battery question.
constexpr double kUsedAlkaline = 12.5;
constexpr int kAlkaline = 0, kTwoAlkaline = 1;
// Turns the plan's required megabytes into bytes: 2.5 MB is 2621440 bytes.
constexpr double kBytesPerMB = 1048576.0;
// The large-recorder question applies above this recorder size, with a next file index of at least
// kLargeRecorderFiles.
constexpr std::uint64_t kLargeRecorderBytes = 1073741824ull;
constexpr int kLargeRecorderFiles = 15;
// A next file index at or above this count explains a failed start as a full file table.
constexpr int kFatFull = 31;
constexpr int kStopCloseRecording = 1;
// Sampling-rate indexes that CheckBaudRate weighs against the baud rate.
constexpr int kRate16Hz = 4, kRate32Hz = 5, kRate64Hz = 6;
constexpr int kTelemetryBaud = 9600;
constexpr int kCardMinimumBaud = 9600;
constexpr double kSecondsPerDay = 86400.0;

// Formats into a 1024-byte buffer; snprintf cuts anything longer.
template <typename... Args>
std::string Format(const char* format, Args... args)
{
    char buf[1024];
    std::snprintf(buf, sizeof buf, format, args...);
    return buf;
}

ConfClockFields ClockFieldsOf(const CSystemTime& t)
{
    return {t.Year(), t.Month(), t.Day(), t.Hour(), t.Minute(), t.Second()};
}

} // namespace

// An empty name asks for a name. Any byte outside 0x20 to 0x7E, or any of the invalid characters,
// asks for a valid one. Success clears the message.
bool ValidateDeploymentName(const std::string& name, std::string& message)
{
    if (name.empty()) {
        message = text::EnterDeploymentName;
        return false;
    }
    const bool printableAscii = std::all_of(name.begin(), name.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u < 0x7F;
    });
    if (!printableAscii || name.find_first_of(text::InvalidNameCharacters) != std::string::npos) {
        message = text::EnterValidDeploymentName;
        return false;
    }
    message.clear();
    return true;
}

namespace {

// Every CR, LF or CR LF becomes one CR LF. So "a\nb" and "a\r\nb" both give "a\r\nb", while
// "a\r\rb" gives two line breaks.
std::string CrLfLineEnds(const std::string& utf8)
{
    std::string out;
    out.reserve(utf8.size() + 8);
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// UTF-8 continuation bytes start with the bits 10, so a cut before one would split a character.
bool Utf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

} // namespace

// Counts bytes after line-end normalization and before the 80-byte cut, the same count the dialogs
// limit typing by.
std::size_t StoredCommentBytes(const std::string& utf8) { return CrLfLineEnds(utf8).size(); }

std::string StoredComment(const std::string& utf8)
{
    std::string s = CrLfLineEnds(utf8);
    if (s.size() <= kMaxDeploymentComment) return s;
    // Index 80 is the first byte dropped. The cut moves back over continuation bytes, so a
    // multi-byte character that straddles the limit is dropped whole.
    std::size_t cut = kMaxDeploymentComment;
    while (cut > 0 && Utf8Continuation(s[cut])) --cut;
    // A cut that lands on the LF of a CR LF pair also drops the CR. If bytes 79 and 80 are CR LF,
    // the comment is resized to 79 and no lone CR stays.
    if (cut > 0 && s[cut] == '\n' && s[cut - 1] == '\r') --cut;
    s.resize(cut);
    return s;
}

void ApplyTelemetryRule(DeploymentDialogData& d)
{
    // Either telemetry option forces serial output on. With both off, serial output is cleared
    // only when its box is enabled, so a disabled box keeps its value.
    if (d.wickmark || d.acousticModem) {
        d.serialOutput = true;
    } else if (d.serialOutputEnabled) {
        d.serialOutput = false;
    }
}

DeploymentOptionBoxes EnabledOptionBoxes(const DeploymentDialogData& d)
{
    DeploymentOptionBoxes boxes;
    boxes.wickmark = d.wickmarkEnabled;
    boxes.acousticModem = d.acousticModemEnabled;
    // Telemetry needs the serial output, so its box is held while either is on.
    boxes.serialOutput = d.serialOutputEnabled && !d.wickmark && !d.acousticModem;
    return boxes;
}

void ApplyTelemetryClick(DeploymentDialogData& d, bool wickmarkClicked)
{
    // A click on a disabled box changes nothing. Otherwise the clicked option toggles and the
    // other goes off, so at most one stays on; then the rule sets serial output.
    if (wickmarkClicked) {
        if (!d.wickmarkEnabled) return;
        d.wickmark = !d.wickmark;
        d.acousticModem = false;
    } else {
        if (!d.acousticModemEnabled) return;
        d.acousticModem = !d.acousticModem;
        d.wickmark = false;
    }
    ApplyTelemetryRule(d);
}

// The two tests cannot both hold, since one needs more than 14.3 V and the other less than 12.5 V.
// E.g. 12.0 V with an alkaline index gives the used-alkaline question, and 15.0 V gives the
// external-supply question for any pack.
std::vector<const char*> BatteryQuestions(double volts, int batteryIndex)
{
    std::vector<const char*> questions;
    if (volts > kExternalSupplyLow && volts < kExternalSupplyHigh) questions.push_back(text::ExternalSupplyQuestion);
    if ((batteryIndex == kAlkaline || batteryIndex == kTwoAlkaline) && volts < kUsedAlkaline)
        questions.push_back(text::UsedAlkalineQuestion);
    return questions;
}

std::optional<std::string> FreeSpaceQuestion(std::int64_t freeBytes, std::int64_t requiredBytes, double plannedDays,
                                             bool wrapping)
{
    // No question when nothing is required or the space suffices.
    if (requiredBytes <= 0 || freeBytes >= requiredBytes) return std::nullopt;
    // The free space lasts freeBytes * plannedDays / requiredBytes days: 50 MB free of 100 MB
    // needed over 10 days gives 5 days.
    const double days = static_cast<double>(freeBytes) * plannedDays / static_cast<double>(requiredBytes);
    const char* wrap = wrapping ? text::WrapEnabled : text::WrapDisabled;
    const auto planned = static_cast<int>(plannedDays);
    // Negative free space is shown as 0.
    const auto freeText = static_cast<unsigned long long>(std::max<std::int64_t>(freeBytes, 0));
    if (days < 1) {
        // Under one day the time shows as hours:minutes:seconds, so 0.25 day gives 21600 s and
        // "06:00:00".
        const auto seconds = static_cast<long>(std::max(days, 0.0) * kSecondsPerDay);
        const std::string hms = Format("%2.2ld:%2.2ld:%2.2ld", seconds / 3600 % 24, seconds / 60 % 60, seconds % 60);
        return Format(text::FreeSpaceHoursFormat, planned, hms.c_str(), freeText, wrap);
    }
    return Format(text::FreeSpaceDaysFormat, planned, static_cast<int>(days), freeText, wrap);
}

bool CDeployDoc::CheckBaudRate()
{
    const int b = settings_.baudRate;
    const int rate = plan_.samplingRateIndex;
    const char* refusal = nullptr;
    // With IMU on, 64, 32 and 16 Hz need at least 115200, 57600 and 19200 baud. Without IMU only
    // 64 Hz needs 19200. A refusal fails the check before any rate change.
    if (plan_.imuEnabled != 0) {
        if (b < 115200 && rate == kRate64Hz) refusal = text::Baud115200For64Hz;
        else if (b < 57600 && rate == kRate32Hz) refusal = text::Baud57600For32Hz;
        else if (b < 19200 && rate == kRate16Hz) refusal = text::Baud19200For16Hz;
    } else if (b < 19200 && rate == kRate64Hz) {
        refusal = text::Baud19200For64Hz;
    }
    if (refusal) {
        ui_.Message(refusal);
        return false;
    }
    bool change = false;
    // The card case is tested first, so when both apply only the card question is asked. Cancel on
    // either question fails the check.
    if (SdCardRecorder() && b < kCardMinimumBaud) {
        if (!IsYes(ui_.Ask(Format(text::BaudCardFormat, kCardMinimumBaud), Buttons::OkCancel))) return false;
        change = true;
    } else if ((settings_.wickmark != 0 || settings_.acousticModem != 0) && b != kTelemetryBaud) {
        if (!IsYes(ui_.Ask(Format(text::BaudTelemetryFormat, kTelemetryBaud), Buttons::OkCancel))) return false;
        change = true;
    }
    if (!change) return true;
    if (!link_.IsOpen() && !link_.Open(settings_.LinkName())) {
        ui_.Message(text::UnableToOpenPort);
        return false;
    }
    // The settings take the new rate before SetLinkBaudRate. With the am switch or while busy,
    // that call returns true without touching the link.
    settings_.baudRate = kTelemetryBaud;
    if (!SetLinkBaudRate(kTelemetryBaud)) {
        ui_.Message(text::UnableToConfigurePort);
        return false;
    }
    return true;
}

bool CDeployDoc::FreeSpaceChecks(std::int64_t& freeBytes, int& nextIndex)
{
    RecorderSpace space;
    // Without a query, or when it fails, the checks pass and the out-parameters keep the caller's
    // values.
    if (!freeSpace_ || !freeSpace_(link_, space)) return true; // nothing to measure with
    freeBytes = space.freeBytes;
    nextIndex = space.nextIndex;
    // Kept for RecorderFreeSpace; declining either question below fails the checks.
    freeBytes_ = freeBytes;
    const auto required = static_cast<std::int64_t>(plan_.memoryRequired * kBytesPerMB);
    if (const auto question = FreeSpaceQuestion(freeBytes, required, plan_.assumedDuration, plan_.fileWrapping == 1)) {
        if (!IsYes(ui_.Ask(*question, Buttons::YesNo))) return false;
    }
    // Needs an SD card recorder above 1 GiB with a next file index of 15 or more.
    if (SdCardRecorder() && link_.Conf().GetRecorderSize() > kLargeRecorderBytes && nextIndex >= kLargeRecorderFiles) {
        if (!IsYes(ui_.Ask(text::LargeRecorderQuestion, Buttons::YesNo))) return false;
    }
    return true;
}

bool CDeployDoc::StartMeasurementNow(bool startNow)
{
    // Shows the link's last error with its configuration reason appended, and only when the link
    // shows errors.
    auto showStartError = [&] {
        if (!link_.ShowErrors()) return;
        std::string message = link_.LastErrorText();
        const std::string reason = link_.ConfErrText();
        if (!reason.empty()) message += reason;
        if (!message.empty()) ui_.Message(message);
    };
    // For Start Now the configuration's start time comes from the instrument's own clock. The
    // rewrite runs with error display off and restores it afterward, so a write failure is
    // reported here only when errors were shown before. Without startNow only the start command is
    // sent.
    if (startNow) {
        CSystemTime t2;
        if (!link_.GetClock(t2)) {
            showStartError();
            return false;
        }
        link_.Conf().SetDeploymentStartTime(ClockFieldsOf(t2));
        const bool shown = link_.ShowErrors();
        link_.SetShowErrors(false);
        const bool written = link_.WriteConfig();
        link_.SetShowErrors(shown);
        if (!written) {
            link_.SetLastErrorText(text::UnableToWriteConfiguration);
            if (shown) ui_.Message(text::UnableToWriteConfiguration);
            return false;
        }
    }
    if (!link_.StartMeasurement(kStartRecorderDeployment)) {
        showStartError();
        return false;
    }
    return true;
}

std::string CDeployDoc::DeploymentSuccessText(const CSystemTime& instrumentTime) const
{
    std::string m = text::SuccessfulDeployment;
    CSystemTime start;
    start.SetFromOleDate(plan_.startTime);
    // The DiffMs difference is rounded to whole seconds, half away from zero: 1499 ms gives 1 s
    // and 1500 ms gives 2 s. Then 90061 s reads 1 day 1 hour 1 minute.
    const std::int64_t ms = start.DiffMs(instrumentTime);
    const std::int64_t seconds = (ms + (ms >= 0 ? 500 : -500)) / 1000;
    // A zero or negative delay, or an invalid time, reads as an immediate start.
    if (start.IsValid() && instrumentTime.IsValid() && seconds > 0) {
        m += Format(text::StartInFormat, static_cast<int>(seconds / 86400), static_cast<int>(seconds / 3600 % 24),
                    static_cast<int>(seconds / 60 % 60));
    } else {
        m += text::StartImmediately;
    }
    m += text::PleaseDisconnect;
    m += plan_.serialCT == 1 ? text::ConnectSerialCt : text::DisconnectBeforeProceeding;
    m += text::DeploymentLogFile + logPath_;
    return m;
}

void CDeployDoc::EndOnLinkFailure()
{
    // The error text is read before disconnecting and shown afterward; an empty text falls back to
    // the generic failure.
    const std::string reason = link_.LastErrorText();
    DisconnectInstrument();
    ui_.Message(reason.empty() ? std::string(text::DeploymentFailed) : reason);
}

void CDeployDoc::StartDeployment()
{
    // Runs the numbered steps in order. deploymentStarted_ turns true only when the start command
    // succeeds.
    deploymentStarted_ = false;
    // 1-3: the deployment dialog.
    DeploymentDialogData d;
    d.wickmark = settings_.wickmark != 0;
    d.acousticModem = settings_.acousticModem != 0;
    d.serialOutput = settings_.serialOutput != 0;
    // A serial CT plan clears and disables all three output options and clears them in the
    // settings too.
    if (plan_.serialCT == 1) {
        d.wickmark = d.acousticModem = d.serialOutput = false;
        d.wickmarkEnabled = d.acousticModemEnabled = d.serialOutputEnabled = false;
        settings_.wickmark = settings_.acousticModem = settings_.serialOutput = 0;
    }
    CSystemTime now = LocalNow(*clock_);
    d.startTime = now;
    // The proposed start is the next whole minute: at 10:15:42.300, 17.7 s are added to reach
    // 10:16:00. At exactly a whole minute a full 60 s is added.
    d.startTime.AddMs(static_cast<std::int64_t>(60 - now.Second()) * 1000 - now.Milliseconds());
    d.name = plan_.deploymentName;
    d.comment = plan_.comment;
    for (;;) {
        if (!ui_.DeploymentDialog(d)) return;
        std::string refusal;
        // The name is checked as cut to six characters, the same cut that is stored below.
        if (!ValidateDeploymentName(d.name.substr(0, kMaxDeploymentName), refusal)) {
            ui_.Message(refusal);
        } else if (!d.startNow && !ClockHoldsYear(d.startTime.Year())) {
            ui_.Message(text::ClockYearRange); // a later century would start at once
        } else {
            break;
        }
    }
    settings_.wickmark = d.wickmark;
    settings_.acousticModem = d.acousticModem;
    settings_.serialOutput = d.serialOutput;
    // Start Now takes the computer's time now. Start At rebuilds the time from its fields and
    // drops the milliseconds.
    if (d.startNow) {
        plan_.startTime = LocalNow(*clock_).ToOleDate();
    } else {
        CSystemTime at(d.startTime.Year(), d.startTime.Month(), d.startTime.Day(), d.startTime.Hour(),
                       d.startTime.Minute(), d.startTime.Second());
        plan_.startTime = at.ToOleDate();
    }
    plan_.deploymentName = d.name.substr(0, kMaxDeploymentName);
    plan_.comment = StoredComment(d.comment);
    SetModifiedFlag(); // the plan now holds this deployment's time, name and comment

    // 4: save the plan.
    if (IsYes(ui_.Ask(text::SaveDeploymentQuestion, Buttons::YesNo))) {
        FileRequest request;
        request.filter = text::DeploymentFilter;
        request.defaultName = plan_.deploymentName + ".dep";
        request.defaultExtension = "dep";
        request.promptOverwrite = true;
        // A dismissed file choice goes on without saving. A failed save ends the start before
        // anything reaches the instrument.
        if (const auto file = ui_.ChooseSaveFile(request)) {
            std::string error;
            if (!SaveDeploymentFile(PathFromUtf8(*file), plan_, error)) {
                ui_.Message(*file + text::UnableToOpenFileSuffix);
                return;
            }
            path_ = PathFromUtf8(*file);
            modified_ = false;
            WriteConfigurationFileFor(path_);
            recent_.Add(*file);
        }
    }

    // 5: the clock.
    if (RunClockProcedure(true) == ClockProcedureResult::Failed) {
        DisconnectInstrument();
        ui_.Message(text::ClockNotSet);
        return;
    }

    // 6-7.
    if (!EnterCommandMode(true, false)) return;
    CWaitCursor wait(ui_);
    if (!CheckBaudRate()) {
        DisconnectInstrument();
        return;
    }

    // 8-9: the battery.
    std::uint16_t raw = 0;
    if (!link_.GetBattery(raw)) {
        EndOnLinkFailure();
        return;
    }
    // E.g. a raw 12800 reads 12.8 V.
    const double volts = raw * kVolts;
    batteryLevel_ = volts;
    // Every question must be answered Yes; a No disconnects and ends the start.
    for (const char* question : BatteryQuestions(volts, plan_.batteryIndex)) {
        if (!IsYes(ui_.Ask(question, Buttons::YesNo))) {
            DisconnectInstrument();
            return;
        }
    }

    // 10: wrapping is not for card recorders.
    if (SdCardRecorder() && plan_.fileWrapping == 1) {
        ui_.Message(text::WrapNotSupported);
        plan_.fileWrapping = 0;
        SetModifiedFlag();
        link_.Conf().SetWrapMode(0);
    }

    // 11-12: recorder space.
    std::int64_t freeBytes = 1;
    int nextIndex = 0;
    if (!FreeSpaceChecks(freeBytes, nextIndex)) {
        DisconnectInstrument();
        return;
    }

    // 13-15: the configuration.
    if (!PrepareConfiguration()) {
        DisconnectInstrument();
        return;
    }
    CZorvConf& conf = link_.Conf();
    std::uint16_t mode = conf.GetMode();
    // The serial output bit follows the dialog's choice and leaves every other mode bit as it is.
    mode = settings_.serialOutput != 0 ? (mode | ModeBit::SerialOutput) : (mode & ~ModeBit::SerialOutput);
    conf.SetMode(mode);
    conf.SetStartCommand(kStartRecorderDeployment);
    if (!WriteConfiguration()) {
        DisconnectInstrument();
        ui_.Message(text::UnableToWriteConfiguration);
        return;
    }

    // 16-17: the log and its confirmation.
    // A Start At is timed against this reading: without it the success text
    // would say "immediately".
    CSystemTime instrumentTime;
    if (!link_.GetClock(instrumentTime)) {
        EndOnLinkFailure();
        return;
    }
    // The confirmed log text is the same text written to disk after a successful start.
    logText_ = ComposeLogText(instrumentTime);
    if (!ui_.ConfirmDeployment(logText_)) {
        DisconnectInstrument();
        ui_.Message(text::DeploymentNotStarted);
        return;
    }

    // 18-20: the start.
    if (StartMeasurementNow(d.startNow)) {
        deploymentStarted_ = true;
        // The log goes beside the document path, named after the deployment. A failed write is
        // reported, but the start stands.
        const std::filesystem::path log = DeploymentLogPath(path_, plan_.deploymentName);
        logPath_ = log.string();
        std::string message;
        if (!WriteDeploymentLog(log, logText_, message)) ui_.Message(message);
        ui_.Message(DeploymentSuccessText(instrumentTime));
    } else {
        std::string m = text::DeploymentFailed;
        // A measured free space of zero or less adds the full-recorder reason. Otherwise a next
        // index of 31 or more adds the full-file-table reason.
        if (freeBytes <= 0) m += text::RecorderFull;
        else if (nextIndex >= kFatFull) m += text::RecorderFatFull;
        ui_.Message(m);
    }
    // Both outcomes end disconnected.
    DisconnectInstrument();
}

void CDeployDoc::StopDeployment()
{
    deploymentStopped_ = false;
    if (!ConnectInstrument(true, false)) {
        DisconnectInstrument();
        ui_.Message(text::UnableToConnect);
        return;
    }
    // A state already known as 2 is kept without asking the instrument again. States 1, 4 and 5
    // lead to the stop question; any other state only disconnects.
    const int state = state_ == 2 ? 2 : link_.GetState();
    state_ = state;
    if (state == 1 || state == 4 || state == 5) {
        const std::string question = std::string(text::InstrumentCollecting) + text::SureToStop;
        if (IsYes(ui_.Ask(question, Buttons::YesNo, true))) {
            ui_.SetStatus(StatusPane::Connection, text::Stopping);
            // After a successful stop the state becomes 2. The report shows the computer time at
            // the clock read, the instrument time and the link's clock difference.
            if (link_.StopMeasurement(kStopCloseRecording != 0)) {
                state_ = 2;
                deploymentStopped_ = true;
                CSystemTime instrumentTime;
                link_.GetClock(instrumentTime);
                ui_.Message(Format(text::DeploymentStoppedFormat, link_.ComputerTimeAtClockRead().Format().c_str(),
                                   instrumentTime.Format().c_str(), link_.ClockDifference()));
                // A link left at a rate other than the settings' rate is switched back.
                if (settings_.baudRate != static_cast<int>(link_.BaudRate())) SetLinkBaudRate(settings_.baudRate);
            }
        } else {
            // The connect's break holds the recording until confirmed; let it go on at once.
            ContinueMeasuring(state);
        }
    }
    DisconnectInstrument();
}

} // namespace kestra::app
