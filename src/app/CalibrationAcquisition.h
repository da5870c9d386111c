#pragma once
// The record stream of a calibration run: its own decoder on the link's
// worker, with the ids of the records decoded queued for the user-interface
// thread, which takes them when it polls (a dialog's timer, the terminal's
// loop). Detached when destroyed.

#include "link/ZorvComm.h"
#include "online/OnlineEvents.h"
#include "online/OnlineStream.h"
#include "online/RecordHandler.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace kestra::app {

class CCalibrationAcquisition final : private IOnlineEvents {
public:
    explicit CCalibrationAcquisition(CZorvComm& link);
    ~CCalibrationAcquisition() override;
    CCalibrationAcquisition(const CCalibrationAcquisition&) = delete;
    CCalibrationAcquisition& operator=(const CCalibrationAcquisition&) = delete;

    // Before the measurement starts: the worker feeds this object; `compass`
    // (may be null) sees every sensor record.
    void Attach(ICompassRecordObserver* compass);
    void Detach();
    // The ids of the records decoded since the last call, oldest first.
    std::vector<std::uint8_t> TakeRecordIds();
    CRecordHandler& Handler() { return handler_; }
    std::uint64_t StreamFaults() const;

private:
    void RecordDecoded(std::uint8_t recordId) override;
    void StreamFault(int code) override;

    CZorvComm& link_;
    CRecordHandler handler_;
    COnlineStream stream_;
    std::mutex mutex_;
    std::vector<std::uint8_t> ids_;
};

} // namespace kestra::app
