#pragma once
// Decoded velocity data: velocity header (0x12), velocity (0x10) and probe
// check (0x07) records.

#include "formats/ByteOrder.h"
#include "formats/DataRecord.h"
#include "formats/DecodeSettings.h"
#include "formats/SystemTime.h"

#include <array>
#include <cstdint>

namespace kestra {

// Per-beam arrays hold up to four beams; the Kestra fills at most three.
inline constexpr int kRecordBeamSlots = 4;
inline constexpr int kNoiseBeams = 4;
// The Kestra measures in one cell.
inline constexpr int kCurrentDataCells = 1;

struct CurrentCell {
    std::array<double, kRecordBeamSlots> velocity{};             // m/s
    std::array<std::uint8_t, kRecordBeamSlots> amplitude{};      // counts
    int meanAmplitude = 0;
    std::array<double, kRecordBeamSlots> snr{};                  // dB
    double meanSnr = 0.0;
    std::array<std::uint8_t, kRecordBeamSlots> correlation{};    // percent
    int meanCorrelation = 0;
};

// The checksum of a velocity record laid out for `beams` (1..3) beams.
bool CheckVelocityRecord(ByteSpan record, int beams);

class CCurrentData : public CDataRecord {
public:
    CCurrentData() : CDataRecord("Current") {}
    CCurrentData(const CCurrentData&) = default;
    CCurrentData& operator=(const CCurrentData&) = default;

    // Decodes a 0x12, 0x10 or 0x07 record. False, and nothing changed, when
    // the record fails its check, is shorter than its layout or has another id.
    bool Decode(ByteSpan record, const RecordDecodeSettings& settings,
                const CSystemTime* reception = nullptr);
    void Reset() { *this = CCurrentData(); }
    void Copy(const CCurrentData& other) { *this = other; }

    double VelocityScale() const { return m_velocityScale; }
    int Beams() const { return m_beams; }
    int Cells() const { return m_cells; }
    AnalogInputMode Input1Mode() const { return m_input1; }
    AnalogInputMode Input2Mode() const { return m_input2; }

    const CSystemTime& Time() const { return m_time; }
    const CSystemTime& ReceptionTime() const { return m_receptionTime; }
    int SampleCounter() const { return m_sampleCounter; }
    std::uint32_t ExtendedSampleNumber() const { return m_extendedSample; }
    double Pressure() const { return m_pressure; } // dbar
    std::uint16_t AnalogInput1() const { return m_analog1; }
    std::uint16_t AnalogInput2() const { return m_analog2; }
    const std::array<std::uint8_t, kNoiseBeams>& NoiseAmplitude() const { return m_noise; }

    // Probe check boundary in range samples, -1 when none.
    double Boundary() const { return m_boundary; }
    const std::array<float, 3>& BeamBoundaries() const { return m_beamBoundary; }

    bool DataValid() const { return m_dataValid; }
    const CurrentCell& Cell(int cell = 0) const { return m_cell[static_cast<std::size_t>(cell)]; }

    // The IMU path keeps the velocity as measured and writes the rotated one back.
    const std::array<double, 3>& UnrotatedVelocity() const { return m_unrotated; }
    void SetUnrotatedVelocity(const std::array<double, 3>& v) { m_unrotated = v; }
    void SetVelocity(int beam, double metresPerSecond, int cell = 0)
    {
        m_cell[static_cast<std::size_t>(cell)].velocity[static_cast<std::size_t>(beam)] = metresPerSecond;
    }

private:
    void DecodeHeader(ByteSpan record);
    void DecodeVelocity(ByteSpan record, int beams);
    void DecodeProbeCheck(ByteSpan record, int beams, std::size_t samples);
    void TakeSettings(const RecordDecodeSettings& settings, int beams);

    double m_velocityScale = kVelocityScaleMm;
    int m_beams = 3;
    int m_cells = kCurrentDataCells;
    AnalogInputMode m_input1 = AnalogInputMode::None;
    AnalogInputMode m_input2 = AnalogInputMode::None;

    CSystemTime m_time;
    CSystemTime m_receptionTime;
    int m_sampleCounter = 0;
    std::uint16_t m_counterHigh = 0;
    std::uint32_t m_extendedSample = 0;
    double m_pressure = 0.0;
    std::uint16_t m_analog1 = 0;
    std::uint16_t m_analog2 = 0;
    std::array<std::uint8_t, kNoiseBeams> m_noise{};
    double m_boundary = -1.0;
    std::array<float, 3> m_beamBoundary{-1.0f, -1.0f, -1.0f};
    std::array<double, 3> m_unrotated{};
    bool m_dataValid = false;
    std::array<CurrentCell, kCurrentDataCells> m_cell{};
};

} // namespace kestra
