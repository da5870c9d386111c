/*
 * Feeds a calibration's link bytes into a private decoder and queues the decoded record ids under
 * a mutex, because the link's worker adds ids while the polling thread takes them.
 */
#include "app/CalibrationAcquisition.h"

#include "link/Clock.h"
#include "online/OnlineRunSettings.h"

#include <utility>

namespace kestra::app {

namespace {
// A run that nobody polls must not grow without bound.
constexpr std::size_t kMaxQueuedIds = 4096;
} // namespace

CCalibrationAcquisition::CCalibrationAcquisition(CZorvComm& link)
    : link_(link), handler_(&link.RecordLock()), stream_(handler_, CDevComm::kDefaultStreamBufferSize)
{
    stream_.SetEvents(this);
}

CCalibrationAcquisition::~CCalibrationAcquisition() { Detach(); }

void CCalibrationAcquisition::Attach(ICompassRecordObserver* compass)
{
    Detach();
    // The handler restarts with run settings built from the link's current configuration, and the
    // decoder and queue are emptied, so nothing from an earlier run leaks into this one.
    handler_.Start(MakeOnlineRunSettings(link_.Conf()));
    handler_.SetCompassObserver(compass);
    stream_.Reset();
    {
        std::lock_guard lock(mutex_);
        ids_.clear();
    }
    link_.SetStreamConsumer([this](ByteSpan bytes) {
        WallTime t = link_.EventTimeStamp();
        // A zero year means the link gave no timestamp for the event; the computer's clock stands
        // in.
        if (t.year == 0) t = SystemClock().Now(link_.UseUtc());
        const CSystemTime reception(t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond);
        stream_.Process(bytes, &reception);
    });
}

void CCalibrationAcquisition::Detach() { link_.SetStreamConsumer({}); }

std::vector<std::uint8_t> CCalibrationAcquisition::TakeRecordIds()
{
    std::lock_guard lock(mutex_);
    // Swaps in an empty vector under the lock, so the caller gets all ids queued so far and the
    // next call starts from none.
    return std::exchange(ids_, {});
}

std::uint64_t CCalibrationAcquisition::StreamFaults() const { return stream_.Counters().checksumErrors; }

void CCalibrationAcquisition::RecordDecoded(std::uint8_t recordId)
{
    std::lock_guard lock(mutex_);
    // Once the cap is reached, further ids are dropped rather than queued.
    if (ids_.size() < kMaxQueuedIds) ids_.push_back(recordId);
}

// Faults are not queued; StreamFaults reports the decoder's checksum error count instead.
void CCalibrationAcquisition::StreamFault(int) {}

} // namespace kestra::app
