// The probe check: a short sensors-only run for the water temperature, then
// the instrument started in its probe check mode with the probe check view in
// the lower pane.
#include "app/AppTexts.h"
#include "app/DeployDoc.h"
#include "link/ProtocolConstants.h"

namespace kestra::app {

namespace {
constexpr int kTemperatureTries = 10;
constexpr std::uint32_t kTemperatureWaitMs = 1000;
// A temperature at or below this was not measured.
constexpr double kLowestTemperature = -9990.0;
} // namespace

bool CDeployDoc::AcquireTemperature()
{
    CRecordHandler& handler = online_.Handler();
    online_.Start();
    const bool started = link_.StartMeasurement(protocol::kind::SensorsOnly);
    if (!started) {
        if (link_.ErrorId() != 0) ui_.Message(link_.LastErrorText());
    } else {
        handler.SetLastTemperature(kNoTemperature);
        for (int i = 0; i < kTemperatureTries; ++i) {
            clock_->SleepMs(kTemperatureWaitMs);
            if (handler.LastTemperature() > kNoTemperature) break;
        }
    }
    online_.Detach();
    const bool stopped = link_.StopMeasurement(false);
    lastTemperature_ = handler.LastTemperature();
    return started && stopped && lastTemperature_ >= kLowestTemperature;
}

void CDeployDoc::StartProbeCheck()
{
    if (!CheckBaudRate()) return;
    if (!EnterCommandMode(true, false)) return;
    if (!PrepareConfiguration()) {
        DisconnectInstrument();
        return;
    }
    // Without a temperature the check ends quietly; the instrument stays connected.
    if (!AcquireTemperature()) return;

    link_.Conf().SetStartCommand(static_cast<std::uint16_t>(protocol::kind::ProbeCheck));
    if (!WriteConfiguration()) {
        DisconnectInstrument();
        ui_.Message(text::UnableToWriteConfiguration);
        return;
    }
    ui_.ShowLowerView(LowerView::ProbeCheck);
    dispatch_.SetProbeViewShown(true);
    online_.Start();
    UpdateDisplayFilter();
    if (!link_.StartMeasurement(protocol::kind::ProbeCheck)) {
        if (link_.ErrorId() != 0) ui_.Message(link_.LastErrorText());
        DisconnectInstrument();
        dispatch_.SetProbeViewShown(false);
        ui_.ShowLowerView(LowerView::Graphs);
        return;
    }
    collectionKind_ = kCollectionProbeCheck;
    flags_.collecting = true;
    flags_.probeViewShown = true;
    ui_.SetStatus(StatusPane::Connection, text::Collecting);
    ui_.RefreshViews();
}

} // namespace kestra::app
