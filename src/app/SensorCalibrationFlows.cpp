/*
 * Two calibration flows share one pattern: attach the acquisition, PrepareSensorRun, poll the
 * record ids while running, then EndSensorRun and detach. The pressure flow runs
 * PressureOffsetStep on every second pressure reading, and never while one of its message boxes is
 * open. The temperature flow collects readings and, on Stop, asks whether to write a corrected
 * offset into the head configuration. If that write fails, the link's copy is put back. CBoxOpen
 * marks the time a box is shown so that Poll holds off the steps.
 */
#include "app/SensorCalibrationFlows.h"

#include "app/AppTexts.h"
#include "formats/RecordIds.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace kestra::app {

namespace {

constexpr std::uint16_t kOffsetRegisterHead = 0x0400;

// Shows a message box of the flow with the steps held off meanwhile.
class CBoxOpen {
public:
    // Sets the referenced flag for as long as the object lives and clears it when the scope ends,
    // including on an early return.
    explicit CBoxOpen(bool& flag) : flag_(flag) { flag_ = true; }
    ~CBoxOpen() { flag_ = false; }
    // Copies are barred because a second owner would clear the flag while the first box is still
    // shown.
    CBoxOpen(const CBoxOpen&) = delete;
    CBoxOpen& operator=(const CBoxOpen&) = delete;

private:
    bool& flag_;
};

} // namespace

// ---- pressure offset ----

CPressureOffsetFlow::CPressureOffsetFlow(IUserInterface& ui, CZorvComm& link, bool prod)
    : ui_(ui), link_(link), ops_(link), prod_(prod), acquisition_(link)
{
}

CPressureOffsetFlow::~CPressureOffsetFlow()
{
    // Closing stops the instrument; the backup is not put back on this path.
    if (running_) link_.StopMeasurement(true);
    acquisition_.Detach();
}

std::string CPressureOffsetFlow::Title() const
{
    return std::string(text::PressureOffsetTitle) + link_.Conf().GetHeadSerialNumber() + "]";
}

// Keeps the target depth between 0 and kMaxCalibrationDepth, so a negative entry becomes 0.
double CPressureOffsetFlow::ClampDepth(double metres) { return std::clamp(metres, 0.0, kMaxCalibrationDepth); }

PressureStatus CPressureOffsetFlow::Status()
{
    PressureStatus st = DescribePressureStatus(running_, state_, measured_);
    // Under prod, the head checksum is updated first, then the coefficients for the last offset
    // sent are appended to the subtitle.
    if (prod_) {
        link_.Conf().UpdateHeadChecksum();
        st.subtitle += PressureCoefficients(link_.Conf(), state_.lastOffsetSent);
    }
    return st;
}

bool CPressureOffsetFlow::AskToCancel()
{
    // Once the offset is OK, the run ends without asking. Before that, only Yes ends it.
    if (state_.offsetOk) return true;
    CBoxOpen box(messageBoxOpen_);
    return ui_.Ask(text::CalibrationRunning, Buttons::YesNo) == Answer::Yes;
}

void CPressureOffsetFlow::EndRun()
{
    EndSensorRun(ops_, state_);
    acquisition_.Detach();
    state_.stepCount = 0;
    running_ = false;
}

bool CPressureOffsetFlow::Button(double depth)
{
    if (!running_) {
        // The depth is clamped and kept before the run is prepared. A failed preparation detaches
        // again and leaves the flow idle.
        depth_ = ClampDepth(depth);
        acquisition_.Attach(nullptr);
        if (!PrepareSensorRun(ops_, state_, true)) {
            acquisition_.Detach();
            return false;
        }
        running_ = true;
        plotted_ = 0;
        return true;
    }
    // No keeps the run going and reports no change of state.
    if (!AskToCancel()) return false;
    EndRun();
    return true;
}

std::vector<CalibrationPoint> CPressureOffsetFlow::Poll()
{
    std::vector<CalibrationPoint> out;
    if (!running_) return out;
    for (std::uint8_t id : acquisition_.TakeRecordIds()) {
        // Only velocity records carry the pressure reading, so other record ids are dropped.
        if (id != RecordId::VelocityData) continue;
        CCurrentData c;
        acquisition_.Handler().TakeCurrent(c);
        measured_ = c.Pressure();
        out.push_back({c.ReceptionTime(), measured_});
        ++plotted_;
        // A step runs on every second reading (plotted_ at 2, 4, 6 ...), and not while a box of
        // the flow is open.
        if (plotted_ % 2 == 0 && !messageBoxOpen_ && running_) {
            PressureOffsetStep(ops_, state_, measured_, depth_);
            // std::exchange reads and clears the failure in one step, so each failed write is
            // reported once.
            if (std::exchange(state_.writeFailed, false)) {
                CBoxOpen box(messageBoxOpen_);
                const std::string why = link_.LastErrorText();
                ui_.Message(std::string(text::PressureOffsetNotWritten) + (why.empty() ? "" : "\r" + why));
            }
            // Each step restarts the instrument: what came before is stale.
            acquisition_.TakeRecordIds();
            // The rest of this batch came before the restart, so it is not read either.
            break;
        }
    }
    return out;
}

bool CPressureOffsetFlow::Done()
{
    if (running_) {
        if (!AskToCancel()) return false;
        EndRun();
    }
    // An offset that never became OK, or a failed step, is reported, but Done still returns true.
    if (!state_.offsetOk || state_.offsetFailed) {
        CBoxOpen box(messageBoxOpen_);
        ui_.Message(text::PressureCalibrationIncomplete);
    }
    return true;
}

// ---- temperature ----

CTemperatureCalibrationFlow::CTemperatureCalibrationFlow(IUserInterface& ui, CZorvComm& link)
    : ui_(ui), link_(link), ops_(link), acquisition_(link)
{
}

CTemperatureCalibrationFlow::~CTemperatureCalibrationFlow()
{
    if (running_) link_.StopMeasurement(true);
    acquisition_.Detach();
}

std::string CTemperatureCalibrationFlow::Title() const
{
    return std::string(text::TemperatureCalibrationTitle) + link_.Conf().GetHeadSerialNumber() + "]";
}

std::string CTemperatureCalibrationFlow::ChartTitle(double temperature)
{
    char buf[64];
    // For example, 21.5 gives "Temperature  21.50 deg C".
    std::snprintf(buf, sizeof buf, "Temperature  %.2f deg C", temperature);
    return buf;
}

bool CTemperatureCalibrationFlow::Start()
{
    // A second Start during a run is refused and changes nothing.
    if (running_) return false;
    CWaitCursor wait(ui_);
    // Cleared before the run, so Stop never uses a reading from an earlier run.
    haveReading_ = false;
    acquisition_.Attach(nullptr);
    if (!PrepareSensorRun(ops_, state_, false)) {
        acquisition_.Detach();
        return false;
    }
    running_ = true;
    return true;
}

std::vector<CalibrationPoint> CTemperatureCalibrationFlow::Poll()
{
    std::vector<CalibrationPoint> out;
    if (!running_) return out;
    for (std::uint8_t id : acquisition_.TakeRecordIds()) {
        (void)id;
        CSensorData s;
        acquisition_.Handler().TakeSensor(s);
        // A take with an empty reception time carries no sensor data and adds no chart point.
        if (s.ReceptionTime().IsEmpty()) continue; // no sensor data yet
        latest_ = s.Temperature();
        haveReading_ = true;
        out.push_back({s.ReceptionTime(), latest_});
    }
    return out;
}

bool CTemperatureCalibrationFlow::Stop(double known)
{
    if (!running_) return false;
    // The run ends before any question, so the instrument is stopped whatever the answer.
    EndSensorRun(ops_, state_);
    acquisition_.Detach();
    running_ = false;
    // A correction needs this run's reading, not the last run's or none.
    if (!haveReading_) {
        ui_.Message(text::NoTemperatureReading);
        return false;
    }
    if (ui_.Ask(text::UpdateInstrument, Buttons::YesNo) != Answer::Yes) return false;
    CZorvConf& conf = link_.Conf();
    conf.UpdateHeadChecksum();
    const auto offset =
        CorrectedTemperatureOffset(conf.GetTemperatureOffset(), latest_, known, conf.GetTemperatureGain());
    // When CorrectedTemperatureOffset yields nothing, the correction does not fit and nothing is
    // written.
    if (!offset) {
        ui_.Message(text::TemperatureCorrectionDoesNotFit);
        return false;
    }
    // The previous offset is kept so that a failed write can restore the link's copy.
    const std::int16_t previous = conf.GetTemperatureOffset();
    conf.SetTemperatureOffset(*offset);
    conf.UpdateHeadChecksum();
    // The head configuration is written with the new offset and checksum. On failure, both are put
    // back before any error text is shown.
    if (!ops_.WriteHeadConfig(false)) {
        // The link's copy keeps what the instrument holds.
        conf.SetTemperatureOffset(previous);
        conf.UpdateHeadChecksum();
        const std::string why = link_.LastErrorText();
        if (!why.empty()) ui_.Message(why);
        return false;
    }
    // True is returned only here, after the instrument took the new offset.
    ui_.Message(text::TemperatureCalibrationSucceeded);
    return true;
}

} // namespace kestra::app
