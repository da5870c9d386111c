// The document's commands that are not a deployment or a collection: the
// connection check, the three ways into the planning sheet and its endings,
// the configuration preparation and write, the log's path.
#include "app/AppTexts.h"
#include "app/DeployDoc.h"
#include "files/Utf8Path.h"
#include "planning/DeploymentFile.h"
#include "planning/DeploymentLog.h"
#include "planning/PcfFile.h"
#include "planning/PlanPreparation.h"

#include <algorithm>

namespace kestra::app {

namespace {
constexpr double kHzPerKHz = 1000.0;
} // namespace

void CDeployDoc::OnConnect()
{
    // On success this is only a check: the connected text is shown and the instrument is
    // disconnected at once.
    if (EnterCommandMode(true, true)) {
        ui_.Message(session_.ConnectedText());
        ui_.RefreshViews();
        DisconnectInstrument();
        return;
    }
    // Only states 1, 4 and 5 get a message; any other failure just refreshes the views.
    if (state_ == 1 || state_ == 4 || state_ == 5) ui_.Message(text::InstrumentMeasuring);
    ui_.RefreshViews();
}

void CDeployDoc::OnUseExisting()
{
    // The sheet edits a copy, and plan_ changes only when FinishPlanningSheet accepts it; the SD
    // card setting is forced into that copy alone.
    CConfig working = plan_;
    if (settings_.sdMemoryCard != 0) working.sdCardRecorder = 1;
    const SheetEnd end = ui_.PlanningSheet(working, cmd_.extended);
    FinishPlanningSheet(end, working);
}

void CDeployDoc::OnLoadFromFile()
{
    FileRequest request;
    request.filter = text::DeploymentFilter;
    request.defaultExtension = "dep";
    request.mustExist = true;
    const auto file = ui_.ChooseOpenFile(request);
    if (file) {
        if (flags_.collecting) {
            // Reading is skipped while collecting: the running plan stays.
        } else {
            DeploymentReadOptions options;
            options.extended = cmd_.extended;
            options.imu = cmd_.imu;
            // Any message from the read is shown, whether the read succeeded or not.
            const DeploymentReadResult r = LoadDeploymentFile(PathFromUtf8(*file), plan_, options);
            if (!r.message.empty()) ui_.Message(r.message);
            ui_.RefreshViews();
        }
    }
    // The sheet opens even when the chooser was cancelled or the read was skipped, with whatever
    // plan_ holds.
    OnUseExisting();
}

void CDeployDoc::OnLoadFromInstrument()
{
    if (EnterCommandMode(true, false)) {
        DisconnectInstrument();
        std::string message;
        LoadFromInstrument(plan_, link_.Conf(), cmd_.extended, message);
        plan_.Compute();
        if (!message.empty()) ui_.Message(message);
    } else {
        // If command mode cannot be entered, the sheet still opens, with the current plan.
        ui_.Message(text::UsingExistingConfiguration);
    }
    OnUseExisting();
}

void CDeployDoc::FinishPlanningSheet(SheetEnd end, const CConfig& working)
{
    // Cancel leaves plan_ untouched, and while collecting no end may change it.
    if (end == SheetEnd::Cancel) return;
    if (flags_.collecting) {
        ui_.Message(text::CollectingUnableToChange);
        return;
    }
    plan_ = working;
    modified_ = true;
    UpdateDisplayFilter();
    ui_.RefreshViews();
    if (end == SheetEnd::Start) {
        StartCollection(kCollectionData);
    } else if (end == SheetEnd::Update) {
        // The collection kind is set before command mode is tried, so it stays set even when
        // entering fails.
        collectionKind_ = kCollectionUpdate;
        // Only the failure paths disconnect; a successful write leaves the instrument connected.
        if (!EnterCommandMode(true, false)) return;
        if (!PrepareConfiguration()) {
            DisconnectInstrument();
            return;
        }
        if (!WriteConfiguration()) {
            DisconnectInstrument();
            ui_.Message(text::UnableToWriteConfiguration);
            return;
        }
        ui_.Message(text::SuccessfullyConfigured);
    }
}

bool CDeployDoc::AcceptPrepared(CZorvConf& holder)
{
    // The plan's Hz value is truncated to whole kHz, for example 1999 Hz becomes 1 kHz.
    const int frequencyKHz = static_cast<int>(plan_.frequency / kHzPerKHz);
    if (!link_.AcceptConfiguration(holder.User(), frequencyKHz)) return false;
    // The check may have changed the coordinate system of its copy.
    const ByteSpan accepted = link_.Conf().User();
    std::copy(accepted.begin(), accepted.end(), holder.MutableUser().begin());
    return true;
}

void CDeployDoc::WriteConfigurationFileFor(const std::filesystem::path& deploymentPath)
{
    // A mask of 0 means no configuration file is written.
    if (cmd_.configFileMask == 0) return;
    CZorvConf holder = link_.Conf();
    kestra::PrepareConfiguration(plan_, holder, [this](CZorvConf& h) { return AcceptPrepared(h); });
    const std::filesystem::path pcf = ConfigurationFilePath(deploymentPath);
    std::string error;
    if (!WriteConfigurationFile(pcf, holder, cmd_.configFileMask, error))
        ui_.Message(error.empty() ? pcf.string() + text::UnableToOpenFileSuffix : error);
}

bool CDeployDoc::PrepareConfiguration()
{
    CZorvConf holder = link_.Conf();
    const bool ok = kestra::PrepareConfiguration(plan_, holder, [this](CZorvConf& h) { return AcceptPrepared(h); });
    // Only a successful preparation copies the prepared user bytes into the link's configuration
    // and tells the dispatcher; the views refresh either way.
    if (ok) {
        const ByteSpan prepared = holder.User();
        std::copy(prepared.begin(), prepared.end(), link_.Conf().MutableUser().begin());
        dispatch_.ConfigurationPrepared();
    }
    ui_.RefreshViews();
    return ok;
}

bool CDeployDoc::WriteConfiguration()
{
    // The status reads Configuring during the write and goes back to Connected whatever the
    // result.
    ui_.SetStatus(StatusPane::Connection, text::Configuring);
    const bool ok = link_.WriteConfig();
    ui_.SetStatus(StatusPane::Connection, text::Connected);
    return ok;
}

std::filesystem::path CDeployDoc::ViewLogPath() const { return DeploymentLogPath(path_, plan_.deploymentName); }

} // namespace kestra::app
