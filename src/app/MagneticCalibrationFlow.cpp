/*
 * Runs a magnetometer or compass calibration over the link. Start breaks into the instrument and
 * starts one calibration mode; OnCompassRecord corrects and logs records on the worker thread;
 * Poll turns queued record ids into readings; Stop ends the run, computes, and may write the
 * result. The magnetometer goes through up to four steps counted by step_, the compass through
 * one. Fields the worker thread touches are set or read under the link's record lock.
 */
#include "app/MagneticCalibrationFlow.h"

#include "app/AppTexts.h"
#include "files/Utf8Path.h"
#include "formats/ByteOrder.h"
#include "service/CalibrationLink.h"
#include "service/CompassRecordCorrection.h"

#include <cstdio>

namespace kestra::app {

namespace {
constexpr int kLastStep = 4;
// Mode of each magnetometer step, indexed by step_ minus one: Z down, Z up, then Y, then X.
constexpr std::array<int, kLastStep> kStepModes{CalibMode::MagnetometerZDown, CalibMode::MagnetometerZUp,
                                                CalibMode::MagnetometerY, CalibMode::MagnetometerX};
} // namespace

CMagneticCalibrationFlow::CMagneticCalibrationFlow(IUserInterface& ui, CZorvComm& link, bool compass)
    : ui_(ui), link_(link), compass_(compass), acquisition_(link)
{
}

CMagneticCalibrationFlow::~CMagneticCalibrationFlow() { Abandon(); }

std::string CMagneticCalibrationFlow::Title() const
{
    // Takes the head identification when the link has one, else the head serial number from the
    // configuration, and closes with a bracket.
    return std::string(compass_ ? text::CompassCalibrationTitle : text::MagnetometerCalibrationTitle) +
           (link_.HeadIdentification().empty() ? link_.Conf().GetHeadSerialNumber() : link_.HeadIdentification()) +
           "]";
}

bool CMagneticCalibrationFlow::SetLogFile(const std::string& path)
{
    {
        // Under the record lock because OnCompassRecord writes to log_ on the worker thread.
        std::lock_guard lock(link_.RecordLock());
        if (log_.is_open()) log_.close();
        if (path.empty()) return true;
        log_.open(PathFromUtf8(path), std::ios::out | std::ios::trunc);
        if (log_.is_open()) return true;
    }
    ui_.Message(text::CannotOpenCalibrationLog + path);
    return false;
}

std::string CMagneticCalibrationFlow::StepInstruction() const
{
    if (compass_) return text::CompassInstruction;
    return step_ == 1 ? text::MagnetometerStep1Instruction : text::MagnetometerStep2Instruction;
}

bool CMagneticCalibrationFlow::AwaitTurnOver()
{
    if (compass_ || step_ != 2) return true;
    // Only a magnetometer's step 2 waits for the turn-over; a wait set through turnOverWait_
    // replaces the OK/Cancel question.
    if (turnOverWait_) return turnOverWait_(text::TurnOverForStep2);
    return IsYes(ui_.Ask(text::TurnOverForStep2, Buttons::OkCancel));
}

bool CMagneticCalibrationFlow::Start(bool tilt, bool axisScaling)
{
    // Refused while a run is going or once step_ has passed the last step.
    if (running_ || step_ > kLastStep) return false;
    results_ = {};
    noResultReason_.clear();
    CWaitCursor wait(ui_);
    link_.SendBreak();
    const int mode = compass_ ? CalibMode::Compass : kStepModes[static_cast<std::size_t>(step_ - 1)];
    {
        std::lock_guard lock(link_.RecordLock());
        tilt_ = compass_ && tilt;
        headMatrix_ = link_.Conf().GetTransformationMatrix();
        checkOrientation_ = !compass_ && step_ <= 2; // the turns about Y and X take both
        orientationError_ = false;
    }
    // Attached before the start command so the first records reach OnCompassRecord; detached again
    // when the start fails.
    acquisition_.Attach(this);
    if (!StartMagneticCalibration(link_, calib_, mode, compass_ && axisScaling)) {
        acquisition_.Detach();
        return false;
    }
    running_ = true;
    return true;
}

void CMagneticCalibrationFlow::OnCompassRecord(ByteSpan, CSensorData& decoded)
{
    // Worker thread, record lock held.
    const std::array<std::int16_t, 3> raw = decoded.Magnetometer();
    // The raw counts were copied before this correction changes the record, so each log line holds
    // the raw triple beside the corrected heading, pitch and roll.
    CorrectCompassRecord(decoded, tilt_, headMatrix_, calib_);
    if (log_.is_open()) {
        char line[128];
        std::snprintf(line, sizeof line, "%d %d %d %.2f %.2f %.2f\n", raw[0], raw[1], raw[2], decoded.Heading(),
                      decoded.Pitch(), decoded.Roll());
        log_ << line;
    }
}

std::vector<CompassReading> CMagneticCalibrationFlow::Poll()
{
    std::vector<CompassReading> out;
    if (!running_) return out;
    for (std::uint8_t id : acquisition_.TakeRecordIds()) {
        if (id != RecordId::CompassSensor) continue;
        CSensorData s;
        CompassReading r;
        {
            std::lock_guard lock(link_.RecordLock());
            s = acquisition_.Handler().SensorLocked();
            // The sensor copy and sample count are taken together under the record lock; the
            // reading is built after release.
            r.samples = static_cast<int>(calib_.SampleCount());
        }
        r.heading = s.Heading();
        r.pitch = s.Pitch();
        r.roll = s.Roll();
        for (std::size_t i = 0; i < 3; ++i) r.field[i] = s.Magnetometer()[i] / 100.0;
        r.zAxisDown = ZAxisDown(s);
        out.push_back(r);
        // Only the first compass record after Start is checked, in steps 1 and 2; a mismatch with
        // the wanted Z direction is shown once and keeps step_ from advancing in Stop.
        if (checkOrientation_) {
            checkOrientation_ = false;
            const bool wanted = step_ == 1;
            if (r.zAxisDown != wanted) {
                orientationError_ = true;
                ui_.Message(wanted ? text::OrientationDown : text::OrientationUp);
            }
        }
    }
    return out;
}

void CMagneticCalibrationFlow::EndMeasurement()
{
    // Detached first, so no record reaches the flow while the log closes and calibration mode is
    // left.
    acquisition_.Detach();
    {
        // The run's log is complete now, not only when the dialog goes.
        std::lock_guard lock(link_.RecordLock());
        if (log_.is_open()) log_.close();
    }
    link_.SetCalibrationMode(false);
    running_ = false;
}

void CMagneticCalibrationFlow::Abandon()
{
    // Does nothing without a run; the destructor calls it so a dropped flow still stops the
    // instrument.
    if (!running_) return;
    link_.StopMeasurement(true);
    EndMeasurement();
}

StopOutcome CMagneticCalibrationFlow::Stop(const std::function<void(const CompassCalibResults&)>& show)
{
    if (!running_) return StopOutcome::NoResult;
    CWaitCursor wait(ui_);
    const bool stopped = link_.StopMeasurement(true);
    Poll(); // the records that came before the stop
    // Ends the measurement whether or not the stop succeeded, so the flow is never left attached.
    EndMeasurement();
    if (!stopped) {
        // The port failed: nothing goes to the instrument.
        const std::string why = link_.LastErrorText();
        if (!why.empty()) ui_.Message(why);
        noResultReason_ = std::string(text::NoResult) + text::InstrumentDidNotStop;
        return StopOutcome::NoResult;
    }
    if (!calib_.Compute()) {
        // The displayed values stay at zero; the count tells what came.
        results_ = {};
        results_.samples = static_cast<int>(calib_.SampleCount());
        noResultReason_ = text::NoResult;
        // Below kMinCalibSamples the reason gives both counts; with enough samples it says only
        // that no result could be computed.
        if (results_.samples < kMinCalibSamples) {
            char buf[96];
            std::snprintf(buf, sizeof buf, text::TooFewSamplesFormat, results_.samples, kMinCalibSamples);
            noResultReason_ += buf;
        } else {
            noResultReason_ += text::NoComputableResult;
        }
        return StopOutcome::NoResult;
    }
    results_ = calib_.Results();
    if (show) show(results_);
    if (!compass_ && results_.badSamples > 0) ui_.Message(text::BadSamples);
    // Step 1 is never written: it moves to step 2 only when its orientation was right, and is
    // otherwise repeated.
    if (!compass_ && step_ == 1) {
        if (!orientationError_) step_ = 2;
        return StopOutcome::Computed;
    }
    // A later magnetometer step with the wrong orientation is computed but not offered for
    // writing.
    if (!compass_ && orientationError_) return StopOutcome::Computed;
    if (ui_.Ask(text::UpdateInstrument, Buttons::YesNo) != Answer::Yes) return StopOutcome::Computed;
    std::string error;
    if (!WriteMagneticCalibration(link_, calib_, error)) {
        ui_.Message(error);
        return StopOutcome::WriteFailed;
    }
    // Only a written magnetometer step advances, so writing step 2 moves on to the turn about Y.
    if (!compass_) ++step_;
    return StopOutcome::Written;
}

std::vector<Triple> CMagneticCalibrationFlow::StepPoints(int step, bool processed) const
{
    return processed ? calib_.CorrectedPoints(step) : calib_.StepPoints(step);
}

bool CMagneticCalibrationFlow::SaveData(const std::string& path) const
{
    std::ofstream out(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
    if (!out) {
        ui_.Message(text::CannotSaveCalibrationData + path);
        return false;
    }
    // Each sample becomes six bytes, X, Y and Z as 16-bit values through PutI16, with no header.
    for (std::size_t i = 0; i < calib_.SampleCount(); ++i) {
        std::uint8_t b[6];
        PutI16(b, 0, calib_.SamplesX()[i]);
        PutI16(b, 2, calib_.SamplesY()[i]);
        PutI16(b, 4, calib_.SamplesZ()[i]);
        out.write(reinterpret_cast<const char*>(b), sizeof b);
    }
    if (out.flush()) return true;
    ui_.Message(text::CannotSaveCalibrationData + path);
    return false;
}

} // namespace kestra::app
