/*
 * Checks and decodes the three record kinds of the current data: velocity records, whose checksum
 * position depends on the beam count, velocity header records that supply the per-beam noise, and
 * probe check records whose per-beam profiles give boundary estimates. Decode checks each record
 * first and only then takes the settings and decodes, so a rejected record leaves the object as it
 * was. A header before the velocity records gives SNR its noise levels, and it restarts the
 * extended sample numbering.
 */
#include "formats/CurrentData.h"

#include "formats/DataRecordLayout.h"
#include "formats/ProbeCheckBoundary.h"
#include "formats/RecordFraming.h"

namespace kestra {

namespace {

std::size_t VelocityRecordBytes(int beams)
{
    return GetRecordSize(RecordId::VelocityData, beams, 1);
}

} // namespace

bool CheckVelocityRecord(ByteSpan record, int beams)
{
    if (record.size() < 2 || record[0] != kSyncByte || record[1] != RecordId::VelocityData)
        return false;
    // The context-free check lays every velocity record out for three beams;
    // records of fewer beams are shorter and carry their checksum earlier.
    if (beams >= kMaxBeams) return CheckRecord(record);
    const std::size_t length = VelocityRecordBytes(beams);
    if (record.size() < length) return false;
    // Example: a 20-byte record passes 9 to CalcChecksum and compares the result with the 16-bit
    // value in bytes 18 and 19.
    return CalcChecksum(record, length / 2 - 1) == GetU16(record, length - 2);
}

bool CCurrentData::Decode(ByteSpan record, const RecordDecodeSettings& settings,
                          const CSystemTime* reception)
{
    // Shorter records are refused before the id is read.
    if (record.size() < 4) return false;
    const int beams = DecodeBeams(settings);
    const std::uint8_t id = record[1];

    if (id == RecordId::VelocityData) {
        if (!CheckVelocityRecord(record, beams)) return false;
        TakeSettings(settings, beams);
        DecodeVelocity(record, beams);
        // Only velocity records receive the reception stamp.
        StampReception(reception, m_time, m_receptionTime);
    } else {
        if (!CheckRecord(record)) return false;
        const std::size_t length = ContextFreeRecordLength(record);
        if (id == RecordId::VelocityHeader) {
            // The length must cover the header layout so the noise bytes are read inside the
            // record.
            if (length < VelocityHeaderLayout::Bytes) return false;
            TakeSettings(settings, beams);
            DecodeHeader(record);
        } else if (id == RecordId::ProbeCheck) {
            // The profiles must fit between the header and the checksum,
            // whatever the sample count claims.
            const std::size_t samples = GetU16(record, ProbeCheckLayout::SamplesPerBeam);
            // Example: with the profiles at offset P, three beams of 100 samples need P + 300 + 2
            // bytes, the 2 being the checksum.
            if (ProbeCheckLayout::Profiles + static_cast<std::size_t>(beams) * samples + 2 > length)
                return false;
            TakeSettings(settings, beams);
            DecodeProbeCheck(record, beams, samples);
        } else {
            return false;
        }
    }
    m_dataValid = true;
    return true;
}

void CCurrentData::TakeSettings(const RecordDecodeSettings& settings, int beams)
{
    m_velocityScale = settings.velocityScale;
    m_beams = beams;
    m_input1 = settings.input1;
    m_input2 = settings.input2;
}

void CCurrentData::DecodeHeader(ByteSpan record)
{
    for (std::size_t b = 0; b < VelocityHeaderLayout::NoiseBeams; ++b)
        m_noise[b] = GetU8(record, VelocityHeaderLayout::NoiseAmplitude + b);
    // Clearing both restarts the extended sample numbering at the next velocity record.
    m_counterHigh = 0;
    m_extendedSample = 0;
}

void CCurrentData::DecodeVelocity(ByteSpan record, int beams)
{
    namespace L = VelocityLayout;
    const std::uint8_t counter = GetU8(record, L::SampleCounter);
    // A counter below the last one's low byte means the 8-bit counter wrapped; example: last 255,
    // now 3 gives high part 1 and extended number 259.
    if (counter < (m_extendedSample & 0xFF)) ++m_counterHigh; // wraps 65535 -> 0 as a uint16
    m_sampleCounter = counter;
    m_extendedSample = static_cast<std::uint32_t>(m_counterHigh) * 256u + counter;
    m_cells = kCurrentDataCells;

    const auto nb = static_cast<std::size_t>(beams);
    // Two velocity bytes per beam come first, then one amplitude byte per beam, then one
    // correlation byte per beam; with three beams amplitudes start 6 bytes after the velocities
    // and correlations 3 bytes later.
    const std::size_t amplitudeAt = L::Velocity + 2 * nb;
    const std::size_t correlationAt = amplitudeAt + nb;
    CurrentCell cell;
    int amplitudeSum = 0, correlationSum = 0;
    double snrSum = 0.0;
    for (std::size_t b = 0; b < nb; ++b) {
        cell.velocity[b] = GetI16(record, L::Velocity + 2 * b) * m_velocityScale;
        cell.amplitude[b] = GetU8(record, amplitudeAt + b);
        cell.correlation[b] = GetU8(record, correlationAt + b);
        // SNR is the amplitude minus that beam's header noise, scaled, so it is negative when the
        // amplitude is below the noise.
        cell.snr[b] = (static_cast<int>(cell.amplitude[b]) - static_cast<int>(m_noise[b])) * Scale::Snr;
        amplitudeSum += cell.amplitude[b];
        correlationSum += cell.correlation[b];
        snrSum += cell.snr[b];
    }
    // Integer division truncates: amplitudes 10, 11 and 11 give a mean of 10.
    cell.meanAmplitude = amplitudeSum / beams;
    cell.meanCorrelation = correlationSum / beams;
    cell.meanSnr = snrSum / beams;
    m_cell[0] = cell;

    // An 8-bit high part and a 16-bit low part form a 24-bit count before scaling.
    m_pressure = (GetU8(record, L::PressureHigh) * 65536.0 + GetU16(record, L::PressureLow)) * Scale::Pressure;
    // Analog values are taken only for inputs in Fast mode, else 0; input 2 is read high byte
    // first, unlike the little-endian input 1.
    m_analog1 = m_input1 == AnalogInputMode::Fast ? GetU16(record, L::AnalogInput1) : 0;
    m_analog2 = m_input2 == AnalogInputMode::Fast
                    ? static_cast<std::uint16_t>(GetU8(record, L::AnalogInput2High) * 256 +
                                                 GetU8(record, L::AnalogInput2Low))
                    : 0;
}

void CCurrentData::DecodeProbeCheck(ByteSpan record, int beams, std::size_t samples)
{
    // Slots for beams the file does not have stay at kNoBoundary.
    m_beamBoundary = {kNoBoundary, kNoBoundary, kNoBoundary};
    for (std::size_t b = 0; b < static_cast<std::size_t>(beams); ++b)
        m_beamBoundary[b] = EstimateBoundary(record.subspan(ProbeCheckLayout::Profiles + b * samples, samples));
    m_boundary = CombineBoundaryEstimates(std::span<const float>(m_beamBoundary.data(),
                                                                 static_cast<std::size_t>(beams)));
}

} // namespace kestra
