#pragma once
// What the user-interface side copies from the worker's decoded records, all
// under one lock so that the copies agree with each other.

#include "formats/ByteOrder.h"
#include "formats/CurrentData.h"
#include "formats/INSData.h"
#include "formats/RecordIds.h"
#include "formats/SensorData.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace kestra {

// A whole record kept by value: fixed storage, no allocation per record.
struct RecordCopy {
    std::array<std::uint8_t, kMaxRecordBytes> bytes{};
    std::size_t length = 0;

    void Assign(ByteSpan record)
    {
        length = std::min(record.size(), bytes.size());
        std::copy_n(record.begin(), length, bytes.begin());
    }
    ByteSpan Bytes() const { return ByteSpan(bytes).first(length); }
    bool Empty() const { return length == 0; }
};

struct OnlineSnapshot {
    CCurrentData current;
    CSensorData sensor;
    CINSData ins;
    RecordCopy probeCheck;    // the last 0x07 of a probe check run
    RecordCopy compassRecord; // the last 0x02, for compass calibration
    bool imuTransform = false;
    // IMU attitude, when the transform is on and an orientation came.
    bool hasImuAttitude = false;
    double imuHeading = 0.0, imuPitch = 0.0, imuRoll = 0.0;
};

} // namespace kestra
