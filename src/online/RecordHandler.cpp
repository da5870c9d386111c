/*
 * Validates and decodes one framed record at a time under the record lock, which is the link's
 * lock when one is given and the handler's own otherwise. HandleRecord works out the expected
 * length from the id, the run's beams and the cells of the last accepted record. It trims the span
 * to that length, tests the checksum, then decodes by id into the shared current, sensor and
 * inertial records. With the IMU transform on, inertial records rotate the last velocity and set
 * the attitude. The Take methods copy under the same lock, so a copy never sees a record that is
 * half decoded.
 */
#include "online/RecordHandler.h"

#include "formats/RecordFraming.h"

namespace kestra {

namespace {

// Ids never checksum-tested on the live stream.
constexpr std::uint8_t kUncheckedId = 0x03;
constexpr std::size_t kFixed24Bytes = 24;

// The handler's length rule: like the splitter's, with 0x36 fixed.
std::size_t HandlerRecordLength(ByteSpan record, int beams, int cells)
{
    const std::uint8_t id = record[1];
    switch (id) {
    // Velocity data is always sized for one cell; Dimensioned records use the current cell count.
    case RecordId::VelocityData: return GetRecordSize(id, beams, 1);
    case RecordId::Dimensioned: return GetRecordSize(id, beams, cells);
    case RecordId::Fixed24: return kFixed24Bytes;
    // Other ids carry their length in 16-bit words at byte 2; a word of 12 gives 24 bytes.
    default: return 2u * GetU16(record, 2);
    }
}

bool ChecksumTested(ByteSpan record, std::size_t length)
{
    const std::uint8_t id = record[1];
    // Records of this id are accepted without any checksum test.
    if (id == kUncheckedId) return false;
    // A probe check record may go out with no checksum at all.
    if (id == RecordId::ProbeCheck && GetU16(record, length - 2) == 0) return false;
    return true;
}

} // namespace

// m_lock is never null, so every method can lock it without a check.
CRecordHandler::CRecordHandler(std::mutex* recordLock) : m_lock(recordLock ? recordLock : &m_ownLock) {}

void CRecordHandler::Start(const OnlineRunSettings& settings)
{
    std::lock_guard lock(*m_lock);
    m_settings = settings;
    // At least one cell, even when the settings give 0.
    m_cells = std::max(settings.cells, 1);
    m_current.Reset();
    m_sensor.Reset();
    m_ins.Reset();
    m_imu = CImuOrientation();
    m_velocityUnrotated = false;
    m_probeCheck.length = 0;
    m_compassRecord.length = 0;
    m_lastRecord.length = 0;
}

void CRecordHandler::SetCompassObserver(ICompassRecordObserver* observer)
{
    std::lock_guard lock(*m_lock);
    m_compassObserver = observer;
}

HandleResult CRecordHandler::HandleRecord(ByteSpan record, const CSystemTime* reception)
{
    std::lock_guard lock(*m_lock);
    // Four bytes are the fewest that hold the id and the length word read below.
    if (record.size() < 4 || record[0] != kSyncByte) return HandleResult::Refused;
    const std::uint8_t id = record[1];
    const std::size_t length = HandlerRecordLength(record, m_settings.beams, m_cells);
    // A length that is too short, too long for the fixed copy buffer, or longer than what was
    // framed is refused. This keeps the checksum word inside the span and the record copies
    // untruncated.
    if (length < 6 || length > kMaxRecordBytes || length > record.size()) return HandleResult::Refused;
    record = record.first(length);

    // Sums the words before the last one and compares the result with the final word; a 24-byte
    // record sums 11 words and checks them against bytes 22 and 23.
    if (ChecksumTested(record, length) && CalcChecksum(record, length / 2 - 1) != GetU16(record, length - 2))
        return HandleResult::ChecksumError;

    const HandleResult result = Decode(record, id, reception);
    if (result != HandleResult::Accepted) return result;
    // The cell count changes only on an accepted record and stays at least 1; it sets the length
    // rule for the next frames.
    m_cells = std::max(m_current.Cells(), 1);
    m_lastRecord.Assign(record);
    return HandleResult::Accepted;
}

HandleResult CRecordHandler::Decode(ByteSpan record, std::uint8_t id, const CSystemTime* reception)
{
    const RecordDecodeSettings& s = m_settings.decode;
    switch (id) {
    case RecordId::CompassSensor:
        // The raw record is kept before decoding, so even one that is then refused stays available
        // for compass calibration.
        m_compassRecord.Assign(record);
        if (!m_sensor.Decode(record, s, reception)) return HandleResult::Refused;
        m_lastTemperature = m_sensor.Temperature();
        // Called while the record lock is held; the observer may correct m_sensor in place before
        // any view copies it.
        if (m_compassObserver) m_compassObserver->OnCompassRecord(record, m_sensor);
        return HandleResult::Accepted;
    case RecordId::ProbeCheck:
        // A probe check run keeps only the raw bytes; otherwise the record is decoded into the
        // current data.
        if (m_settings.probeCheckRun) {
            m_probeCheck.Assign(record);
            return HandleResult::Accepted;
        }
        return m_current.Decode(record, s, reception) ? HandleResult::Accepted : HandleResult::Refused;
    case RecordId::VelocityData:
        if (!m_current.Decode(record, s, reception)) return HandleResult::Refused;
        // Marks a fresh velocity for ApplyImu to save before it rotates.
        m_velocityUnrotated = true;
        return HandleResult::Accepted;
    case RecordId::VelocityHeader:
        return m_current.Decode(record, s, reception) ? HandleResult::Accepted : HandleResult::Refused;
    case RecordId::SystemData:
        if (!m_sensor.Decode(record, s, reception)) return HandleResult::Refused;
        m_lastTemperature = m_sensor.Temperature();
        // With the transform on, the attitude from the IMU replaces the attitude this record
        // decoded, once an orientation has come.
        if (m_settings.imuTransform && m_imu.HasOrientation())
            m_sensor.SetAttitude(m_imu.Heading(), m_imu.Pitch(), m_imu.Roll());
        return HandleResult::Accepted;
    case RecordId::Inertial:
        if (!m_ins.Decode(record, reception)) return HandleResult::Refused;
        if (m_settings.imuTransform) ApplyImu();
        return HandleResult::Accepted;
    default:
        // Records of the other families: framed and checked, not decoded.
        return HandleResult::Accepted;
    }
}

void CRecordHandler::ApplyImu()
{
    // Packets without an orientation matrix leave the velocity as measured.
    if (m_ins.PacketKind() != InertialKind::AhrsC3 && m_ins.PacketKind() != InertialKind::AhrsCC) return;
    // A matrix the orientation does not take leaves the velocity and attitude unchanged.
    if (!m_imu.SetOrientation(m_ins.Orientation())) return;

    // Rotate from the velocity as measured, so that a second inertial record
    // for the same sample does not rotate it twice.
    if (m_velocityUnrotated) {
        const CurrentCell& cell = m_current.Cell();
        // The first three beams of the current cell are saved as the unrotated velocity.
        m_current.SetUnrotatedVelocity({cell.velocity[0], cell.velocity[1], cell.velocity[2]});
        m_velocityUnrotated = false;
    }
    const std::array<double, 3> in = m_current.UnrotatedVelocity();
    std::array<double, 3> out = in;
    // If the rotation fails, the velocity stays as it was and the attitude is not set.
    if (!m_imu.Rotate(in, out)) return;
    for (int b = 0; b < 3; ++b) m_current.SetVelocity(b, out[static_cast<std::size_t>(b)]);
    m_sensor.SetAttitude(m_imu.Heading(), m_imu.Pitch(), m_imu.Roll());
}

void CRecordHandler::TakeSnapshot(OnlineSnapshot& out) const
{
    std::lock_guard lock(*m_lock);
    out.current.Copy(m_current);
    out.sensor.Copy(m_sensor);
    out.ins.Copy(m_ins);
    out.probeCheck.Assign(m_probeCheck.Bytes());
    out.compassRecord.Assign(m_compassRecord.Bytes());
    out.imuTransform = m_settings.imuTransform;
    // The attitude is flagged only when the transform is on and an orientation has come; the
    // angles are copied either way.
    out.hasImuAttitude = m_settings.imuTransform && m_imu.HasOrientation();
    out.imuHeading = m_imu.Heading();
    out.imuPitch = m_imu.Pitch();
    out.imuRoll = m_imu.Roll();
}

void CRecordHandler::TakeCurrent(CCurrentData& out) const
{
    std::lock_guard lock(*m_lock);
    out.Copy(m_current);
}

double CRecordHandler::LastTemperature() const
{
    std::lock_guard lock(*m_lock);
    return m_lastTemperature;
}

void CRecordHandler::SetLastTemperature(double celsius)
{
    std::lock_guard lock(*m_lock);
    // Setting a mark value here lets a caller see when a later system record brings a new
    // temperature.
    m_lastTemperature = celsius;
}

void CRecordHandler::TakeSensor(CSensorData& out) const
{
    std::lock_guard lock(*m_lock);
    out.Copy(m_sensor);
}

void CRecordHandler::TakeInertial(CINSData& out) const
{
    std::lock_guard lock(*m_lock);
    out.Copy(m_ins);
}

void CRecordHandler::TakeProbeCheck(RecordCopy& out) const
{
    std::lock_guard lock(*m_lock);
    out.Assign(m_probeCheck.Bytes());
}

} // namespace kestra
