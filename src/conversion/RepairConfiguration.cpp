/*
 * Builds a configuration for a repaired file from a deployment plan, or falls back to the family
 * defaults.
 */
#include "conversion/RepairConfiguration.h"

#include "files/Utf8Path.h"
#include "planning/Config.h"
#include "planning/DeploymentFile.h"

#include <cmath>

namespace kestra {

namespace {
constexpr const char* kPlaceholderHeadSerial = "KST 0000";
constexpr double kHzPerKHz = 1000.0;
} // namespace

CZorvConf ConfigurationOfPlan(const CConfig& plan)
{
    // A copy, so Compute leaves the caller's plan untouched.
    CConfig computed = plan;
    computed.Compute();
    CZorvConf conf;
    conf.SetDefaultHeadConfig(static_cast<std::uint16_t>(std::lround(computed.frequency / kHzPerKHz)),
                              kPlaceholderHeadSerial, computed.headBeams);
    computed.ToInstrument(conf);
    // Checksums come last, after the head and user settings are filled in.
    conf.UpdateChecksums();
    return conf;
}

bool LoadRepairConfiguration(const std::string& deploymentPath, CZorvConf& conf, std::string& message)
{
    CConfig plan;
    const DeploymentReadResult read = LoadDeploymentFile(PathFromUtf8(deploymentPath), plan, {});
    switch (read.status) {
    case DeploymentReadStatus::Loaded:
    // A version warning still yields a usable plan.
    case DeploymentReadStatus::VersionWarning: break;
    case DeploymentReadStatus::NotFound:
    case DeploymentReadStatus::WrongFamily:
    case DeploymentReadStatus::Invalid:
        // With no text from the reader the path itself is the message.
        message = read.message.empty() ? deploymentPath : read.message;
        return false;
    }
    conf = ConfigurationOfPlan(plan);
    return true;
}

CZorvConf DefaultRepairConfiguration()
{
    CZorvConf conf;
    conf.SetDefaults(kFamilyKestra);
    return conf;
}

} // namespace kestra
