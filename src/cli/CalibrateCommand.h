#pragma once
// `kestra calibrate compass|magnetometer|pressure-offset|temperature`: the
// calibration dialogs' flows on the terminal, for scripted bench checks.

#include "cli/CliCommon.h"

#include <optional>
#include <ostream>
#include <string>

namespace kestra::cli {

struct CalibrateOptions {
    std::string which;    // compass, magnetometer, pressure-offset, temperature
    double seconds = 0;   // collection per run or step; 0: the calibration's own
    bool tilt = false;    // compass: transformation with pitch and roll
    bool axisScaling = false;
    double depth = 0;     // pressure: metres
    std::optional<double> known; // temperature: deg C, required
    bool noPause = false; // magnetometer: step 2 without waiting for Enter
    std::string log;      // compass: every record's line
    std::string save;     // compass, magnetometer: the samples (binary)
    bool yes = false;
};

int RunCalibrate(const LinkOptions& link, const CalibrateOptions& options, std::ostream& out, std::ostream& err);
void RegisterCalibrateCommand(CLI::App& app, LinkOptions& link, int& exitCode);

} // namespace kestra::cli
