#pragma once
// A binary data file as a recorder download writes it: the three
// configuration records, then the recorded records of a deployment.

#include "sim/SimClock.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kestra::sim {

struct DataFileRequest {
    std::string preset = "kestra";
    double rateHz = 8;         // a power of two from 1 to 64
    double minutes = 10;
    int samplesPerBurst = 0;   // 0: continuous
    int burstIntervalS = 60;
    int coordinates = -1;      // -1: ENU with a compass, else XYZ
    std::uint16_t lag1 = 40;   // selects the velocity range
    bool imu = false;
    std::uint64_t seed = 1;
    InstrumentMs start = 0;    // 0: 2024-06-15 12:00:00
    std::string name = "DEMO01";
};

// The file's bytes; false with a reason for a request the instrument would refuse.
bool MakeDataFile(const DataFileRequest& wanted, std::vector<std::uint8_t>& out, std::string& error);

} // namespace kestra::sim
