#pragma once
// Chooses the transport by the port name: a device path opens the serial
// port; "sim:" (optionally followed by a preset or options the simulator
// understands) opens the in-process simulated instrument, which a higher
// layer registers here because the link cannot know it.

#include "link/SerialTransport.h"

#include <functional>
#include <memory>
#include <string>

namespace kestra {

inline constexpr const char* kSimulatedPortPrefix = "sim:";

// Makes the program's end of a line to a fresh simulated instrument; gets the
// whole port name. Returns null when the instrument cannot be made.
using SimulatedPortFactory = std::function<std::unique_ptr<ISerialTransport>(const std::string& name)>;

// Installs (or, with an empty function, removes) the factory for "sim:" names;
// returns the one it replaces.
SimulatedPortFactory SetSimulatedPortFactory(SimulatedPortFactory factory);

bool HasSimulatedPortFactory();

bool IsSimulatedPortName(const std::string& name);

// Opens the transport for `name`; null with `status` set on failure.
std::unique_ptr<ISerialTransport> OpenTransport(const std::string& name, SerialStatus& status);

} // namespace kestra
