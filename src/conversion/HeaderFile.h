#pragma once
// The header file (".hdr"): counters of the run, the deployment set-up, the
// hardware and head configuration, and the columns of every file written.

#include "conversion/ConversionTypes.h"
#include "conversion/TextFormat.h"

#include <string>

namespace kestra {

class CZorvFile;

struct HeaderFileInput {
    const CZorvFile* file = nullptr;
    ConversionCounters counters;
    bool headerOnly = false;
    bool enuActive = false;
    std::string baseName; // output base name without its folder
    bool velocityHeaderWritten = false;
    bool velocityWritten = false;
    bool sensorWritten = false;
    bool probeWritten = false;
};

void WriteHeaderFile(CTextBuffer& out, const HeaderFileInput& in);

} // namespace kestra
