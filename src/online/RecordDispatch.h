#pragma once
// The user-interface side of each announced record: the copies the views
// draw from, the sample counter, the display filter and the recording
// limits. Views subscribe to hear when to add samples.

#include "formats/CurrentData.h"
#include "formats/INSData.h"
#include "formats/SensorData.h"
#include "online/DiskRecorder.h"
#include "online/DisplayFilter.h"
#include "online/OnlineSnapshot.h"
#include "online/RecordHandler.h"

#include <cstdint>
#include <vector>

namespace kestra {

class IOnlineViews {
public:
    virtual ~IOnlineViews() = default;
    virtual void AddVelocitySamples() {}
    virtual void AddSystemSamples() {}
    virtual void UpdateProbeViews() {}
    // The configuration for a run was prepared: graphs take the time span anew.
    virtual void ConfigurationPrepared() {}
};

// Whether a record of `id` counts as one velocity sample: with the IMU
// transform the inertial record does (it completes the rotated sample),
// otherwise the velocity record.
bool CountsAsSample(std::uint8_t id, bool imuTransform);

class CRecordDispatch {
public:
    // `recorder` may be null (no disk recording).
    CRecordDispatch(const CRecordHandler& handler, CDiskRecorder* recorder);

    // A run starts: the filter restarts for this rate and time constant.
    void Start(double samplingRateHz, double timeConstantSeconds, bool imuTransform, bool planImu);
    void SetProbeViewShown(bool shown) { m_probeViewShown = shown; }
    void Subscribe(IOnlineViews* views);
    void Unsubscribe(IOnlineViews* views);
    void ConfigurationPrepared();

    // One announced record (only while collecting).
    void OnRecord(std::uint8_t id);

    const CCurrentData& Current() const { return m_current; }
    const CSensorData& Sensor() const { return m_sensor; }
    const CINSData& Inertial() const { return m_ins; }
    const RecordCopy& ProbeCheck() const { return m_probe; }
    const DisplayFilter& Filter() const { return m_filter; }
    std::int64_t Samples() const { return m_samples; }
    LimitOutcome LastLimitOutcome() const { return m_lastLimit; }

private:
    void CountSample();

    const CRecordHandler& m_handler;
    CDiskRecorder* m_recorder;
    std::vector<IOnlineViews*> m_views;
    bool m_imuTransform = false;
    bool m_planImu = false;
    bool m_probeViewShown = false;
    CCurrentData m_current;
    CSensorData m_sensor;
    CINSData m_ins;
    RecordCopy m_probe;
    DisplayFilter m_filter;
    std::int64_t m_samples = 0;
    LimitOutcome m_lastLimit = LimitOutcome::None;
};

} // namespace kestra
