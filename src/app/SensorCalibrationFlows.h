#pragma once
// The pressure offset and temperature calibration flows behind the
// user-interface port. The instrument sends data continuously at 2 Hz; each
// poll hands the new readings back for the chart, and the pressure flow
// corrects the offset step by step until the reading agrees with the depth.

#include "app/CalibrationAcquisition.h"
#include "app/UserInterfacePort.h"
#include "formats/SystemTime.h"
#include "service/CalibrationLink.h"
#include "service/PressureOffset.h"

#include <string>
#include <vector>

namespace kestra::app {

struct CalibrationPoint {
    CSystemTime time; // reception
    double value = 0;
};

class CPressureOffsetFlow {
public:
    CPressureOffsetFlow(IUserInterface& ui, CZorvComm& link, bool prod);
    ~CPressureOffsetFlow();

    std::string Title() const;
    static double ClampDepth(double metres);
    bool Running() const { return running_; }
    const SensorRunState& State() const { return state_; }
    double Measured() const { return measured_; }
    // Main title, button and subtitle (with the coefficients under "prod").
    PressureStatus Status();

    // The button: Start when idle, else Cancel/Stop (asks while the offset
    // is not yet OK; No keeps running). True when the run state changed.
    bool Button(double depth);
    std::vector<CalibrationPoint> Poll();
    // "Done": false when the user chose to keep running.
    bool Done();

private:
    bool AskToCancel();
    void EndRun();

    IUserInterface& ui_;
    CZorvComm& link_;
    CLinkCalibration ops_;
    bool prod_;
    CCalibrationAcquisition acquisition_;
    SensorRunState state_;
    double depth_ = 0;
    double measured_ = 0;
    bool running_ = false;
    bool messageBoxOpen_ = false;
    int plotted_ = 0;
};

class CTemperatureCalibrationFlow {
public:
    CTemperatureCalibrationFlow(IUserInterface& ui, CZorvComm& link);
    ~CTemperatureCalibrationFlow();

    std::string Title() const;
    bool Running() const { return running_; }
    double Latest() const { return latest_; }
    static std::string ChartTitle(double temperature);

    bool Start();
    std::vector<CalibrationPoint> Poll();
    // Ends the run and, on Yes, shifts the offset so the reading becomes
    // `known`. True when the instrument was updated.
    bool Stop(double known);

private:
    IUserInterface& ui_;
    CZorvComm& link_;
    CLinkCalibration ops_;
    CCalibrationAcquisition acquisition_;
    SensorRunState state_;
    double latest_ = 0;
    bool haveReading_ = false; // in this run
    bool running_ = false;
};

} // namespace kestra::app
