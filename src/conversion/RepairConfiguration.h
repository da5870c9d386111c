#pragma once
// Where a repaired copy takes the configuration that its damaged file lacks:
// the deployment that recorded it, or defaults when none is known.

#include "formats/ZorvConf.h"

#include <string>

namespace kestra {

class CConfig;

// The configuration images a plan gives: its user configuration and a head of
// its frequency and beams.
CZorvConf ConfigurationOfPlan(const CConfig& plan);

// Reads a deployment file (.dep) into `conf`. False with `message` when the
// file cannot be used (missing, invalid, another instrument type).
bool LoadRepairConfiguration(const std::string& deploymentPath, CZorvConf& conf, std::string& message);

// The default configuration, used when the user names no deployment.
CZorvConf DefaultRepairConfiguration();

} // namespace kestra
