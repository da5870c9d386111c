#pragma once
// The online acquisition on the instrument link: the worker body (stream
// splitter, record handler, disk recording) installed as the link's stream
// consumer, with its events posted through the link.

#include "link/Clock.h"
#include "link/ZorvComm.h"
#include "online/DiskRecorder.h"
#include "online/OnlineEvents.h"
#include "online/OnlineRunSettings.h"
#include "online/OnlineSnapshot.h"
#include "online/OnlineStream.h"
#include "online/RecordHandler.h"

#include <atomic>

namespace kestra {

class COnlineAcquisition final : private IOnlineEvents {
public:
    explicit COnlineAcquisition(CZorvComm& link, IClock& clock = SystemClock());
    ~COnlineAcquisition() override;
    COnlineAcquisition(const COnlineAcquisition&) = delete;
    COnlineAcquisition& operator=(const COnlineAcquisition&) = delete;

    // Takes the run's settings (from the link's configuration unless given),
    // forgets what is pending and makes the link's worker feed this object.
    // Call before the measurement starts.
    void Start();
    void Start(const OnlineRunSettings& settings);
    // The worker no longer feeds this object.
    void Detach();

    // The worker's body for one read (what the link's consumer calls), and
    // for the stream's last bytes when the link drains it.
    void OnChunk(ByteSpan chunk);
    void OnTail(ByteSpan chunk);
    // Records announced to a listener since Start.
    std::uint64_t Announced() const { return m_announced; }

    CRecordHandler& Handler() { return m_handler; }
    CDiskRecorder& Recorder() { return m_recorder; }
    COnlineStream& Stream() { return m_stream; }
    void TakeSnapshot(OnlineSnapshot& out) const { m_handler.TakeSnapshot(out); }

private:
    CSystemTime ReceptionTime();
    void RecordDecoded(std::uint8_t recordId) override;
    void StreamFault(int code) override;

    CZorvComm& m_link;
    IClock& m_clock;
    CRecordHandler m_handler;
    CDiskRecorder m_recorder;
    COnlineStream m_stream;
    std::atomic<std::uint64_t> m_announced{0};
};

} // namespace kestra
