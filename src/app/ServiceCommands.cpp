// The service commands: firmware upgrade, sensor head configuration, the
// test run and the calibration dialogs.
#include "app/AppTexts.h"
#include "app/DeployDoc.h"
#include "app/FirmwareService.h"

#include <algorithm>

namespace kestra::app {

namespace {

constexpr int kCalibrationRate = 38400;

// Firmware that has both magnetic calibrations.
bool MagneticCalibrationSupported(double version)
{
    return version >= 2.0 || (version >= 1.14 && version < 2.0) || (version >= 0.14 && version < 1.0);
}

} // namespace

std::optional<std::string> CDeployDoc::ChooseBinaryFile(FirmwareLoad load)
{
    FileRequest request;
    request.title = FirmwareLoadTitle(load);
    request.filter = text::BinaryFilter;
    request.mustExist = true;
    const auto file = ui_.ChooseOpenFile(request);
    if (!file) return std::nullopt;
    if (!IsYes(ui_.Ask(FirmwareLoadQuestion(load), Buttons::OkCancel))) return std::nullopt;
    return file;
}

void CDeployDoc::OnFirmwareUpgrade()
{
    const auto file = ChooseBinaryFile(FirmwareLoad::Firmware);
    if (!file) return;
    if (!ConnectInstrument(true, false)) {
        DisconnectInstrument();
        ui_.Message(text::UnableToConnect);
        return;
    }
    const int rate = flags_.busy ? settings_.baudRate : settings_.highBaudRate;
    {
        CWaitCursor wait(ui_);
        // The upgrade shows its own failures in the progress window's boxes.
        LoadFirmware(link_, *clock_, *file, rate);
    }
    DisconnectInstrument();
    ui_.RefreshViews();
}

void CDeployDoc::OnSensorHead()
{
    const auto file = ChooseBinaryFile(FirmwareLoad::HeadConfiguration);
    if (!file) return;
    if (!ConnectInstrument(false, false)) {
        DisconnectInstrument();
        ui_.Message(text::UnableToConnect);
        return;
    }
    FirmwareOutcome outcome;
    {
        CWaitCursor wait(ui_);
        outcome = LoadHeadConfiguration(link_, *clock_, *file);
    }
    DisconnectInstrument();
    // The write reports nothing itself: a refused file or a failed write
    // must not pass in silence.
    ui_.Message(outcome.text);
    ui_.RefreshViews();
}

void CDeployDoc::OnStartTest()
{
    if (!cmd_.extended) return;
    StartCollection(kCollectionTest);
}

void CDeployDoc::OnCalibration(CalibrationDialog which)
{
    if (which == CalibrationDialog::Magnetometer && !cmd_.mag) return;
    if (which == CalibrationDialog::Temperature && !cmd_.prod) return;
    if (!EnterCommandMode(true, false)) return;
    const bool magnetic = which == CalibrationDialog::Compass || which == CalibrationDialog::Magnetometer;
    bool switched = false;
    if (magnetic) {
        if (!MagneticCalibrationSupported(link_.Conf().GetFirmwareVersion())) {
            DisconnectInstrument();
            ui_.Message(std::string(text::CalibrationNotSupported) +
                        (which == CalibrationDialog::Compass ? text::CompassCalibrationName
                                                             : text::MagnetometerCalibrationName) +
                        text::ContactForFirmware);
            return;
        }
        // Without a compass there is no field to fit, only zeros to write.
        if (!link_.Conf().HasCompass()) {
            DisconnectInstrument();
            ui_.Message(text::NoCompassInstalled);
            return;
        }
        // The magnetometer always runs at the calibration rate, the compass
        // only where the rate can be searched for again.
        const bool wanted = which == CalibrationDialog::Magnetometer || settings_.baudSearch != 0;
        if (wanted && !cmd_.am && !flags_.busy) {
            ShowLinkText(kCalibrationRate);
            if (!link_.SetInstrumentBaudRate(kCalibrationRate, true)) {
                const LineSettings line = link_.GetLineSettings();
                link_.Configure(static_cast<std::uint32_t>(std::max(settings_.baudRate, 1)), line.byteSize,
                                line.parity, line.stopBits, line.flow, link_.GetReadTimeouts().constant,
                                link_.GetWriteTimeouts().constant);
                ShowLinkText(settings_.baudRate);
                DisconnectInstrument();
                ui_.Message(text::UnableToChangeBaudRate);
                return;
            }
            switched = true;
        }
    }
    ui_.RunCalibrationDialog(which, link_);
    // Stopping the calibration's measurement closes the recording file.
    FollowClosedRecordingFile();
    if (switched) SetLinkBaudRate(settings_.baudRate);
    DisconnectInstrument();
    ui_.RefreshViews();
}

} // namespace kestra::app
