#pragma once
// Puts an instrument link on a fresh in-process simulated instrument.

#include "link/ZorvComm.h"

#include <string>

namespace kestra::test {

// Opens `simName` ("sim:" and the simulator's options) on `link` with the
// program's end at `programBaud`; the USB adapter is taken as absent unless
// `adapter` is set, and error boxes are off.
bool OpenSimLink(CZorvComm& link, const std::string& simName, std::uint32_t programBaud = 9600,
                 bool adapter = false);

} // namespace kestra::test
