#pragma once
// The state file of kestra-sim: configuration, stored rate, pressure offset
// register and recorder contents, so that they survive a restart.

#include "sim/SimEngine.h"

#include <string>

namespace kestra::sim {

bool SaveState(SimEngine& engine, const std::string& path, std::string& error);
// Refuses a file of another preset, version or shape with a reason.
bool LoadState(SimEngine& engine, const std::string& path, std::string& error);

} // namespace kestra::sim
