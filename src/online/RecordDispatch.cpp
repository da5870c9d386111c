/*
 * Turns each announced record id into user-interface updates. It copies the matching decoded
 * record from the handler under the record lock, counts samples, feeds the display filter and
 * notifies the subscribed views, then asks the recorder for its limit outcome. Start must run
 * before a collection, so that flags, copies, count and filter match the run. Which record counts
 * as a sample depends on the IMU transform.
 */
#include "online/RecordDispatch.h"

#include "formats/RecordIds.h"

#include <algorithm>

namespace kestra {

bool CountsAsSample(std::uint8_t id, bool imuTransform)
{
    // Example: with the transform on, only the inertial record counts and the velocity record does
    // not; with it off, the reverse.
    return imuTransform ? id == RecordId::Inertial : id == RecordId::VelocityData;
}

CRecordDispatch::CRecordDispatch(const CRecordHandler& handler, CDiskRecorder* recorder)
    : m_handler(handler), m_recorder(recorder)
{
}

void CRecordDispatch::Start(double samplingRateHz, double timeConstantSeconds, bool imuTransform, bool planImu)
{
    m_imuTransform = imuTransform;
    m_planImu = planImu;
    m_samples = 0;
    m_current.Reset();
    m_sensor.Reset();
    m_ins.Reset();
    m_probe.length = 0;
    ResetFilter(m_filter, samplingRateHz, timeConstantSeconds);
}

void CRecordDispatch::Subscribe(IOnlineViews* views)
{
    // Null and duplicate subscriptions are ignored, so each view hears an event once.
    if (views && std::find(m_views.begin(), m_views.end(), views) == m_views.end()) m_views.push_back(views);
}

void CRecordDispatch::Unsubscribe(IOnlineViews* views)
{
    // Removing a view that is not subscribed does nothing.
    m_views.erase(std::remove(m_views.begin(), m_views.end(), views), m_views.end());
}

void CRecordDispatch::ConfigurationPrepared()
{
    for (auto* v : m_views) v->ConfigurationPrepared();
}

void CRecordDispatch::CountSample()
{
    // The filter is fed from this copy, not from the handler's live record.
    m_handler.TakeCurrent(m_current);
    ++m_samples;
    if (m_recorder) m_recorder->CountSample();
    FeedFilter(m_filter, m_current);
}

void CRecordDispatch::OnRecord(std::uint8_t id)
{
    switch (id) {
    case RecordId::VelocityData:
        if (CountsAsSample(id, m_imuTransform)) {
            CountSample();
            // With planImu set, velocity records notify no view, and the inertial record case
            // below notifies instead.
            if (!m_planImu)
                for (auto* v : m_views) v->AddVelocitySamples();
        }
        break;
    case RecordId::Inertial:
        m_handler.TakeInertial(m_ins);
        // The inertial copy is taken and the views are told for every inertial record, whether or
        // not it counts as a sample.
        if (CountsAsSample(id, m_imuTransform)) CountSample();
        for (auto* v : m_views) v->AddVelocitySamples();
        break;
    case RecordId::SystemData:
    case RecordId::CompassSensor:
        m_handler.TakeSensor(m_sensor);
        // While the probe view is shown, system and compass records update the copy but add no
        // samples.
        if (!m_probeViewShown)
            for (auto* v : m_views) v->AddSystemSamples();
        break;
    case RecordId::ProbeCheck:
        // Probe check records are copied only while their view is shown.
        if (m_probeViewShown) {
            m_handler.TakeProbeCheck(m_probe);
            for (auto* v : m_views) v->UpdateProbeViews();
        }
        break;
    default: break;
    }
    // Every id, including ones not handled above, refreshes the last limit outcome.
    if (m_recorder) m_lastLimit = m_recorder->CheckRecordingLimits();
}

} // namespace kestra
