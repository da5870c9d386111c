#pragma once
// The compass and magnetometer calibration flows behind the user-interface
// port: start, the readings of each record, stop with the result and the
// question whether to update the instrument. The dialogs and the terminal
// command drive the same flow.

#include "app/CalibrationAcquisition.h"
#include "app/UserInterfacePort.h"
#include "service/CompassCalib.h"

#include <array>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestra::app {

struct CompassReading {
    double heading = 0, pitch = 0, roll = 0;
    std::array<double, 3> field{}; // counts / 100
    bool zAxisDown = false;
    int samples = 0;
};

enum class StopOutcome {
    NoResult,     // too few samples, a singular matrix or the port failed
    Computed,     // a result; not written (No, or a step that only collects)
    Written,      // the instrument was updated
    WriteFailed,  // the update failed (shown)
};

class CMagneticCalibrationFlow final : private ICompassRecordObserver {
public:
    // `compass`: the compass calibration, else the magnetometer's steps.
    CMagneticCalibrationFlow(IUserInterface& ui, CZorvComm& link, bool compass);
    ~CMagneticCalibrationFlow() override;

    std::string Title() const;
    bool Compass() const { return compass_; }
    // Magnetometer: 1 (Z axis down), 2 (Z axis up), then the steps no dialog
    // offers, 3 (turned about the Y axis) and 4 (about the X axis); 5 when
    // those are done too. The dialog's steps end with 3.
    int Step() const { return step_; }
    bool Running() const { return running_; }

    // Ctrl+Start: every record also goes to this log file. False (and
    // said) when it cannot be opened; the run goes on without it.
    bool SetLogFile(const std::string& path);
    // On a terminal, before a step: what to do in it, and for step 2 the
    // pause while the user turns the instrument over (the dialog's Start
    // button is that pause). False when the user stopped there.
    std::string StepInstruction() const;
    bool AwaitTurnOver();
    // How the terminal waits for the turn (Enter, or at once for scripts);
    // unset: an OK/Cancel question.
    void SetTurnOverWait(std::function<bool(const std::string&)> wait) { turnOverWait_ = std::move(wait); }
    bool Start(bool tilt, bool axisScaling);
    // The records decoded since the last call, as displayed.
    std::vector<CompassReading> Poll();
    // `show` displays the result before the question is asked.
    StopOutcome Stop(const std::function<void(const CompassCalibResults&)>& show = {});
    // Ends a run in progress without a result (the dialog closing).
    void Abandon();

    const CompassCalibResults& Results() const { return results_; }
    // Why the last Stop gave no result ("No result: ..."); empty otherwise.
    const std::string& NoResultReason() const { return noResultReason_; }
    // The points the graph shows for a magnetometer step, raw or corrected.
    std::vector<Triple> StepPoints(int step, bool processed) const;
    // False (and said) when the file cannot be written.
    bool SaveData(const std::string& path) const;

private:
    void OnCompassRecord(ByteSpan record, CSensorData& decoded) override;
    void EndMeasurement();

    IUserInterface& ui_;
    CZorvComm& link_;
    bool compass_;
    int step_ = 1;
    bool running_ = false;
    bool tilt_ = false;
    bool checkOrientation_ = false;
    bool orientationError_ = false;
    CCompassCalib calib_; // fed on the worker under the record lock
    CompassCalibResults results_;
    std::string noResultReason_;
    std::function<bool(const std::string&)> turnOverWait_;
    CCalibrationAcquisition acquisition_;
    std::array<std::int16_t, 9> headMatrix_{};
    std::ofstream log_;
};

} // namespace kestra::app
