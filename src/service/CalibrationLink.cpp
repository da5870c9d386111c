/*
 * Runs the calibrations' instrument steps. CLinkCalibration forwards most calls to the CZorvComm
 * link. The free functions bracket a pressure or temperature run, and start or write a magnetic
 * calibration. PrepareSensorRun backs up the user configuration into SensorRunState and
 * EndSensorRun restores it, so the two are called as a pair. The magnetic functions take a
 * snapshot of the head configuration and put it back when the instrument write fails.
 */
#include "service/CalibrationLink.h"

#include "formats/ByteOrder.h"
#include "formats/RecordFraming.h"
#include "link/FirmwareUpgrade.h"
#include "link/ProtocolConstants.h"
#include "link/ZorvComm.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestra {

namespace {

constexpr std::uint16_t kTwoHertzPeriod = 256;
constexpr std::uint16_t kContinuous = 0;
constexpr std::uint16_t kModeSerialData = 0x20;
constexpr std::size_t kMatrixOffset = 150;
constexpr std::size_t kMatrixResetBytes = 32;
constexpr std::int16_t kUnitWord = 0x7FFF;
constexpr std::uint8_t kUserSync = 0xA5;
constexpr std::uint16_t kUserWords = 256;
// Temperature correction: hundredths of a degree over a 16-bit gain.
constexpr double kTemperatureScale = 100.0 * 65536.0;

// The backup counts as intact when the sync byte matches, the second byte is zero and the word at
// bytes 2-3 is 256. With verify, the checksum computed with kUserWords - 1 must also equal the
// image's last word.
bool BackupIntact(const SensorRunState& s, bool verify)
{
    if (s.backup[0] != kUserSync || s.backup[1] != 0x00 || GetU16(s.backup, 2) != kUserWords) return false;
    if (!verify) return true;
    return CalcChecksum(s.backup, kUserWords - 1) == GetU16(s.backup, kUserConfigBytes - 2);
}

} // namespace

CZorvConf& CLinkCalibration::Conf() { return link_.Conf(); }
bool CLinkCalibration::SendBreak() { return link_.SendBreak(); }
bool CLinkCalibration::WriteConfig() { return link_.WriteConfig(); }
bool CLinkCalibration::StopMeasurement() { return link_.StopMeasurement(true); }
std::int16_t CLinkCalibration::GetPressOffset() { return link_.GetPressOffset(); }

// When the start fails and errors are shown, the link's last error and the configuration error are
// joined into one message. Nothing is shown when both are empty.
bool CLinkCalibration::StartSerialOutput()
{
    if (link_.StartMeasurement(protocol::kind::SerialOutput)) return true;
    if (link_.ShowErrors()) {
        const std::string text = link_.LastErrorText() + link_.ConfErrText();
        if (!text.empty()) link_.Progress().Message(text);
    }
    return false;
}

bool CLinkCalibration::SetPressOffset(std::int16_t value)
{
    std::array<std::uint8_t, 2> word{};
    PutI16(word, 0, value);
    // The acknowledge is awaited: a late one would otherwise answer the
    // start that follows, while the instrument, still storing, missed it.
    return link_.SendCommand(true, link_.CommandTimeoutBase(), protocol::cmd::SetPressureOffset, {}, true, word);
}

bool CLinkCalibration::WriteHeadConfig(bool erase)
{
    CFirmwareUpgrade upgrade(link_);
    return upgrade.WriteHeadConfig({}, erase);
}

bool PrepareSensorRun(ICalibrationLink& link, SensorRunState& state, bool pressure)
{
    link.SendBreak();
    CZorvConf& conf = link.Conf();
    conf.UpdateUserChecksum();
    // The backup is taken after UpdateUserChecksum, so it carries a current checksum and passes
    // BackupIntact. It is taken before the changes below, so the user's own settings are what get
    // restored.
    std::copy_n(conf.User().begin(), kUserConfigBytes, state.backup.begin());
    // Only a pressure run resets the step counters and flags; a temperature run leaves them as
    // they were.
    if (pressure) {
        state.lastOffsetSent = 0;
        state.stepCount = 0;
        state.offsetOk = false;
        state.offsetFailed = false;
        state.writeFailed = false;
    }
    if (conf.GetCoordinateSystem() == 0 && !conf.HasCompass()) conf.SetCoordinateSystem(1);
    conf.SetSamplePeriod(kTwoHertzPeriod);
    conf.SetSamplesPerBurst(kContinuous);
    conf.SetMode(static_cast<std::uint16_t>(conf.GetMode() | kModeSerialData));
    return link.WriteConfig() && link.StartSerialOutput();
}

void EndSensorRun(ICalibrationLink& link, const SensorRunState& state)
{
    link.StopMeasurement();
    CZorvConf& conf = link.Conf();
    // If the backup fails the check, the run's 2 Hz settings stay in the link's copy. Neither path
    // writes to the instrument.
    if (BackupIntact(state, conf.GetVerifyChecksums()))
        std::copy(state.backup.begin(), state.backup.end(), conf.MutableUser().begin());
}

std::optional<std::int16_t> CorrectedTemperatureOffset(std::int16_t offset, double measured, double known,
                                                       std::uint16_t gain)
{
    if (gain == 0) return std::nullopt;
    // Example: offset 100, measured 25.5, known 25.0 and gain 32768 give 0.5 x 6553600 / 32768 =
    // 100, so the new word is 0.
    const double value = offset - (measured - known) * kTemperatureScale / gain;
    const double rounded = RoundHalfAway(value);
    // The value itself is tested because a NaN reading fails neither range comparison.
    if (!std::isfinite(value) || rounded < -32768 || rounded > 32767) return std::nullopt;
    return static_cast<std::int16_t>(rounded);
}

bool StartMagneticCalibration(CZorvComm& link, CCompassCalib& calib, int mode, bool axisScaling)
{
    CZorvConf& conf = link.Conf();
    conf.UpdateHeadChecksum();
    // The first magnetometer step always resets. The compass resets only when the first matrix
    // word, K[0][0], is 0.
    const bool reset = mode == CalibMode::MagnetometerZDown ||
                       (mode == CalibMode::Compass && GetI16(conf.Head(), kMatrixOffset) == 0);
    if (reset) {
        const std::vector<std::uint8_t> before(conf.Head().begin(), conf.Head().end());
        const MutableByteSpan head = conf.MutableHead();
        // The 32 bytes cleared from offset 150 cover the nine matrix words and the offset words at
        // 168. Writing 0x7FFF (K = 1 in units of 32767) at 150, 158 and 166 fills the diagonal,
        // giving an identity K with zero offsets.
        std::fill_n(head.begin() + kMatrixOffset, kMatrixResetBytes, std::uint8_t{0});
        for (std::size_t i = 0; i < 3; ++i) PutI16(head, kMatrixOffset + 8 * i, kUnitWord);
        conf.UpdateHeadChecksum();
        CFirmwareUpgrade upgrade(link);
        if (!upgrade.WriteHeadConfig({}, true)) {
            // The instrument kept its correction, and so does our copy.
            std::copy(before.begin(), before.end(), conf.MutableHead().begin());
            if (link.ShowErrors() && !upgrade.LastErrorText().empty()) link.Progress().Message(upgrade.LastErrorText());
            return false;
        }
    }
    // Later magnetometer steps without a reset keep the calib's own K, which Begin takes from the
    // step before.
    if (reset || mode == CalibMode::Compass) calib.LoadFrom(conf.Head());
    calib.Begin(mode, axisScaling);
    link.SetCalibrationMode(true);
    if (link.StartMeasurement(protocol::kind::SensorsOnly)) return true;
    link.SetCalibrationMode(false);
    if (link.ShowErrors() && !link.LastErrorText().empty()) link.Progress().Message(link.LastErrorText());
    return false;
}

bool WriteMagneticCalibration(CZorvComm& link, const CCompassCalib& calib, std::string& error)
{
    CZorvConf& conf = link.Conf();
    conf.UpdateHeadChecksum();
    // The link's copy must keep matching the instrument: the compass adds its
    // correction to the stored words, so a copy holding a failed write would
    // make the next run add to values the instrument never had.
    const std::vector<std::uint8_t> before(conf.Head().begin(), conf.Head().end());
    // StoreInto leaves the image unchanged when it refuses, so only a failed instrument write
    // needs the snapshot put back.
    if (const StoreResult stored = calib.StoreInto(conf.MutableHead()); stored != StoreResult::Stored) {
        error = StoreResultText(stored);
        return false;
    }
    // StoreInto leaves the checksum stale, so it is recomputed before the write.
    conf.UpdateHeadChecksum();
    CFirmwareUpgrade upgrade(link);
    const bool ok = upgrade.WriteHeadConfig({}, false);
    if (!ok) {
        error = upgrade.LastErrorText();
        std::copy(before.begin(), before.end(), conf.MutableHead().begin());
    }
    return ok;
}

} // namespace kestra
