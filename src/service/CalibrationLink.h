#pragma once
// The instrument operations the calibrations use, behind an interface so the
// pressure steps can be checked exactly; CLinkCalibration runs them on the
// instrument link. Also the preparation and end of a run that makes the
// instrument send data continuously at 2 Hz, and the magnetic calibration's
// start and write.

#include "formats/ZorvConf.h"
#include "service/CompassCalib.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace kestra {

class CZorvComm;

class ICalibrationLink {
public:
    virtual ~ICalibrationLink() = default;
    virtual CZorvConf& Conf() = 0;
    virtual bool SendBreak() = 0;
    virtual bool WriteConfig() = 0;
    // Serial output only ("ST"), failures shown with the configuration error.
    virtual bool StartSerialOutput() = 0;
    virtual bool StopMeasurement() = 0;
    virtual std::int16_t GetPressOffset() = 0;
    virtual bool SetPressOffset(std::int16_t value) = 0;
    // The link's head configuration to the instrument; `erase` erases the recorder.
    virtual bool WriteHeadConfig(bool erase) = 0;
};

class CLinkCalibration final : public ICalibrationLink {
public:
    explicit CLinkCalibration(CZorvComm& link) : link_(link) {}
    CZorvConf& Conf() override;
    bool SendBreak() override;
    bool WriteConfig() override;
    bool StartSerialOutput() override;
    bool StopMeasurement() override;
    std::int16_t GetPressOffset() override;
    bool SetPressOffset(std::int16_t value) override;
    bool WriteHeadConfig(bool erase) override;
    CZorvComm& Link() { return link_; }

private:
    CZorvComm& link_;
};

// What the pressure and temperature runs keep between start and stop.
struct SensorRunState {
    bool offsetOk = true;
    bool offsetFailed = false;
    int stepCount = 0;
    std::int16_t lastOffsetSent = 0;
    // A step could not stop the instrument or write the head configuration;
    // the link's last error tells why. The flow reports it and clears it.
    bool writeFailed = false;
    std::array<std::uint8_t, kUserConfigBytes> backup{};
};

// Start of a pressure (`pressure`) or temperature run: break, user
// configuration backed up and changed to continuous 2 Hz output, written,
// measurement started. False when the write or the start failed.
bool PrepareSensorRun(ICalibrationLink& link, SensorRunState& state, bool pressure);
// Stops the measurement and puts the backed-up user configuration back into
// the link (not into the instrument) when it is intact.
void EndSensorRun(ICalibrationLink& link, const SensorRunState& state);

// The new temperature offset word: the reading `measured` is to become
// `known` (deg C). None when the gain is 0 or the word cannot hold the result.
std::optional<std::int16_t> CorrectedTemperatureOffset(std::int16_t offset, double measured, double known,
                                                       std::uint16_t gain);

// Magnetic calibration start: head configuration reset where the mode asks
// (erasing the recorder), K and offsets loaded into `calib`, the sensors-only
// measurement started in calibration mode.
bool StartMagneticCalibration(CZorvComm& link, CCompassCalib& calib, int mode, bool axisScaling);
// Writes the computed result into the link's head configuration and the instrument.
bool WriteMagneticCalibration(CZorvComm& link, const CCompassCalib& calib, std::string& error);

} // namespace kestra
