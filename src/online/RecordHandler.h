#pragma once
// The record handler: length and checksum policy, decoding into the shared
// decoded records, and the bookkeeping of one framed record. It runs on the
// worker thread under the record lock; the user-interface side copies what
// it needs under the same lock (TakeSnapshot).

#include "formats/ByteOrder.h"
#include "formats/CurrentData.h"
#include "formats/INSData.h"
#include "formats/ImuOrientation.h"
#include "formats/RecordIds.h"
#include "formats/SensorData.h"
#include "formats/SystemTime.h"
#include "online/OnlineRunSettings.h"
#include "online/OnlineSnapshot.h"

#include <array>
#include <cstdint>
#include <mutex>

namespace kestra {

enum class HandleResult {
    Accepted,      // announce the record
    ChecksumError, // report a stream fault, skip the sync byte
    Refused,       // skip the sync byte quietly
};

// Compass calibration takes every sensor record (0x02) right after it is
// decoded: on the worker thread, under the record lock, so it must not take
// that lock itself. It may correct the decoded values it is given (tilt
// compensation of the magnetometer); the views then see the corrected ones.
class ICompassRecordObserver {
public:
    virtual ~ICompassRecordObserver() = default;
    virtual void OnCompassRecord(ByteSpan record, CSensorData& decoded) = 0;
};

// What the last temperature is before any system record has brought one.
inline constexpr double kNoTemperature = -9999.0;

class CRecordHandler {
public:
    // `recordLock` guards the decoded records (the link's record lock); null:
    // the handler uses its own.
    explicit CRecordHandler(std::mutex* recordLock = nullptr);

    // Clears the decoded records and takes the run's settings.
    void Start(const OnlineRunSettings& settings);

    HandleResult HandleRecord(ByteSpan record, const CSystemTime* reception);

    // Attached for a calibration run, null to detach; it outlives its
    // attachment. Kept across Start, so it may be attached before the run.
    void SetCompassObserver(ICompassRecordObserver* observer);

    // Copies everything the views use, under the record lock.
    void TakeSnapshot(OnlineSnapshot& out) const;
    // The single copies the record dispatch takes, each under the record lock.
    void TakeCurrent(CCurrentData& out) const;
    void TakeSensor(CSensorData& out) const;
    void TakeInertial(CINSData& out) const;
    void TakeProbeCheck(RecordCopy& out) const;

    // The temperature of the last system record (0x11, 0x02), read and set
    // under the record lock; a caller sets a mark value to see a new one come.
    double LastTemperature() const;
    void SetLastTemperature(double celsius);

    // Splitter's length rules: beams fixed for the run, cells from the data.
    int Beams() const { return m_settings.beams; }
    int Cells() const { return m_cells; }
    bool ImuTransform() const { return m_settings.imuTransform; }
    std::mutex& RecordLock() const { return *m_lock; }

    // For callers already holding the record lock (the ASCII line writer).
    const CCurrentData& CurrentLocked() const { return m_current; }
    const CSensorData& SensorLocked() const { return m_sensor; }

private:
    HandleResult Decode(ByteSpan record, std::uint8_t id, const CSystemTime* reception);
    void ApplyImu();

    mutable std::mutex m_ownLock;
    std::mutex* m_lock;
    OnlineRunSettings m_settings;
    int m_cells = 1;
    double m_lastTemperature = kNoTemperature;

    CCurrentData m_current;
    CSensorData m_sensor;
    CINSData m_ins;
    CImuOrientation m_imu;
    // The velocity record decoded last has not been rotated yet.
    bool m_velocityUnrotated = false;

    ICompassRecordObserver* m_compassObserver = nullptr;
    RecordCopy m_probeCheck;
    RecordCopy m_compassRecord;
    RecordCopy m_lastRecord;
};

} // namespace kestra
