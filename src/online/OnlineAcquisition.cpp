/*
 * Wires the link's worker to the online stream. The constructor builds the record handler on the
 * link's record lock, the disk recorder on the link's recording, and the stream over both, and
 * makes this object the stream's event sink. Start resets the handler, stream, recorder
 * configuration and announce counter before it installs the chunk and tail consumers, so the
 * worker never feeds a half-reset pipeline. Each chunk is stamped with a reception time before it
 * reaches the stream, and decoded records and faults go back out as link posts.
 */
#include "online/OnlineAcquisition.h"

namespace kestra {

namespace {

CSystemTime ToSystemTime(const WallTime& t)
{
    return CSystemTime(t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond);
}

} // namespace

COnlineAcquisition::COnlineAcquisition(CZorvComm& link, IClock& clock)
    : m_link(link), m_clock(clock), m_handler(&link.RecordLock()), m_recorder(link.Recording(), clock),
      m_stream(m_handler, CDevComm::kDefaultStreamBufferSize)
{
    m_stream.SetEvents(this);
    m_stream.SetRecorder(&m_recorder);
    m_stream.SetYieldPerRecord(true);
}

COnlineAcquisition::~COnlineAcquisition() { Detach(); }

void COnlineAcquisition::Start() { Start(MakeOnlineRunSettings(m_link.Conf())); }

void COnlineAcquisition::Start(const OnlineRunSettings& settings)
{
    // Detach comes first, so the old consumers are gone before the handler, stream and counter
    // below are reset.
    Detach(); // waits for a chunk in progress
    m_handler.Start(settings);
    m_stream.Reset();
    m_recorder.SetConfiguration(m_link.Conf());
    m_announced = 0;
    // The consumers are installed last, once every part is ready for the run.
    m_link.SetStreamConsumer([this](ByteSpan bytes) { OnChunk(bytes); });
    m_link.SetStreamTailConsumer([this](ByteSpan bytes) { OnTail(bytes); });
}

void COnlineAcquisition::Detach()
{
    m_link.SetStreamConsumer({});
    m_link.SetStreamTailConsumer({});
}

CSystemTime COnlineAcquisition::ReceptionTime()
{
    // The port stamps each read when the reader wakes; without a stamp, now.
    WallTime stamp = m_link.EventTimeStamp();
    // A zero year is taken as the mark of a read with no stamp; the clock then gives the time in
    // the link's UTC choice.
    if (stamp.year == 0) stamp = m_clock.Now(m_link.UseUtc());
    return ToSystemTime(stamp);
}

void COnlineAcquisition::OnChunk(ByteSpan chunk)
{
    const CSystemTime reception = ReceptionTime();
    m_stream.Process(chunk, &reception);
}

void COnlineAcquisition::OnTail(ByteSpan chunk)
{
    // Tail bytes always take the clock's time, never the port's stamp.
    const CSystemTime reception = ToSystemTime(m_clock.Now(m_link.UseUtc()));
    m_stream.ProcessTail(chunk, &reception);
}

void COnlineAcquisition::RecordDecoded(std::uint8_t recordId)
{
    // Only posts the link accepts are counted, so Announced can fall below the stream's record
    // counter.
    if (m_link.PostRecordDecoded(recordId)) ++m_announced;
}

void COnlineAcquisition::StreamFault(int code) { m_link.PostStreamFault(code, true); }

} // namespace kestra
