#pragma once
// The in-process simulated instrument behind a "sim:" port name: the engine
// on the device end of an in-memory line, served by its own thread with the
// wall clock, so that the program's end behaves like a serial port.
//
// Port names: "sim:" followed by comma-separated items: a preset name,
// "pace" (bytes take their line time; off by default here, for fast tests),
// "seed=N", "baud=N", "clock-rate=X", "clock-stopped", "speed=X" (simulated
// seconds per wall-clock second), a calibration bench
// ("depth=M", "water-temp=C", "z-down", "turn=x|y" for the horizontal turn
// axes), and faults as
// kestra-sim takes them ("noise=0.001", "out.drop=0.01", "nak=0.1", ...).

#include "link/SerialTransport.h"
#include "sim/SimEngine.h"

#include <memory>
#include <string>

namespace kestra::sim {

bool ParseSimulatedPortName(const std::string& name, SimOptions& out, std::string& error);

// The program's end of a line to a fresh simulated instrument; null when the
// name is not understood.
std::unique_ptr<ISerialTransport> OpenSimulatedPort(const std::string& name, std::string* error = nullptr);

// Makes "sim:" port names open the in-process simulated instrument.
void InstallSimulatedPortFactory();
// The same, unless a host has already put its own instrument behind "sim:"
// (a test that fills the recorder, then runs a command-line command).
void InstallSimulatedPortFactoryUnlessSet();

// The program's end of a line to the simulated instrument this port name has
// named since the program started: it keeps its recorder, clock and
// deployment between connections, as an instrument on a cable does.
std::unique_ptr<ISerialTransport> OpenKeptSimulatedPort(const std::string& name, std::string* error = nullptr);

// Makes "sim:" port names open kept instruments (the desktop program, where
// one run deploys, stops and downloads over several connections).
void InstallKeptSimulatedPortFactory();

} // namespace kestra::sim
