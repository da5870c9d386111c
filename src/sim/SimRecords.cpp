#include "sim/SimRecords.h"

#include "formats/DataRecordLayout.h"
#include "formats/INSData.h"
#include "formats/RecordFraming.h"
#include "formats/RecordIds.h"

#include <algorithm>
#include <bit>

namespace kestra::sim {

namespace {

// A zeroed record with its sync byte, id and size word.
Record Framed(std::uint8_t id, std::size_t bytes)
{
    Record r(bytes, 0);
    r[0] = kSyncByte;
    r[1] = id;
    PutU16(r, 2, static_cast<std::uint16_t>(bytes / 2));
    return r;
}

void PutClock(Record& r, std::size_t off, const ClockBytes& c)
{
    for (std::size_t i = 0; i < c.size(); ++i) PutU8(r, off + i, c[i]);
}

void PutFloat(Record& r, std::size_t off, float v) { PutU32(r, off, std::bit_cast<std::uint32_t>(v)); }

} // namespace

Record BuildVelocityHeader(const ClockBytes& clock, std::uint16_t samples,
                           const std::array<std::uint8_t, 4>& noise,
                           const std::array<std::uint8_t, 4>& noiseCorrelation)
{
    namespace L = VelocityHeaderLayout;
    Record r = Framed(RecordId::VelocityHeader, L::Bytes);
    PutClock(r, L::Clock, clock);
    PutU16(r, L::AnnouncedSamples, samples);
    for (std::size_t i = 0; i < L::NoiseBeams; ++i) {
        PutU8(r, L::NoiseAmplitude + i, noise[i]);
        PutU8(r, L::NoiseCorrelation + i, noiseCorrelation[i]);
    }
    SetRecordChecksum(r);
    return r;
}

Record BuildVelocity(const VelocitySample& s, int beams)
{
    namespace L = VelocityLayout;
    const int nb = std::clamp(beams, 1, kMaxBeams);
    const auto b = static_cast<std::size_t>(nb);
    // The velocity record has no size word: its length follows from the beams.
    Record r(GetRecordSize(RecordId::VelocityData, nb, 1), 0);
    r[0] = kSyncByte;
    r[1] = RecordId::VelocityData;
    PutU8(r, L::AnalogInput2Low, static_cast<std::uint8_t>(s.analog2 & 0xFF));
    PutU8(r, L::SampleCounter, s.counter);
    PutU8(r, L::PressureHigh, static_cast<std::uint8_t>((s.pressure >> 16) & 0xFF));
    PutU8(r, L::AnalogInput2High, static_cast<std::uint8_t>(s.analog2 >> 8));
    PutU16(r, L::PressureLow, static_cast<std::uint16_t>(s.pressure & 0xFFFF));
    PutU16(r, L::AnalogInput1, s.analog1);
    // Velocities, then amplitudes, then correlations, each for every beam.
    for (std::size_t i = 0; i < b; ++i) {
        PutI16(r, L::Velocity + 2 * i, s.velocity[i]);
        PutU8(r, L::Velocity + 2 * b + i, s.amplitude[i]);
        PutU8(r, L::Velocity + 3 * b + i, s.correlation[i]);
    }
    SetRecordChecksum(r);
    return r;
}

Record BuildSystem(const SystemSample& s)
{
    namespace L = SystemDataLayout;
    Record r = Framed(RecordId::SystemData, L::Bytes);
    PutClock(r, L::Clock, s.clock);
    PutU16(r, L::Battery, s.battery);
    PutU16(r, L::SoundSpeed, s.soundSpeed);
    PutI16(r, L::Heading, s.heading);
    PutI16(r, L::Pitch, s.pitch);
    PutI16(r, L::Roll, s.roll);
    PutI16(r, L::Temperature, s.temperature);
    PutU8(r, L::Error, s.error);
    PutU8(r, L::Status, s.status);
    PutU16(r, L::SlowAnalogInput, s.analog);
    SetRecordChecksum(r);
    return r;
}

Record BuildSensor(const SensorSample& s)
{
    namespace L = CompassSensorLayout;
    Record r = Framed(RecordId::CompassSensor, L::Bytes);
    PutU16(r, L::Battery, s.battery);
    PutI16(r, L::Heading, s.heading);
    PutI16(r, L::Pitch, s.pitch);
    PutI16(r, L::Roll, s.roll);
    // The pressure's high byte doubles as the status; the orientation bit
    // shares it, so the pressure stays below 65.536 dbar in these records.
    PutU8(r, L::PressureHigh, static_cast<std::uint8_t>(((s.pressure >> 16) & 0xFE) | (s.status & 1)));
    PutU16(r, L::PressureLow, static_cast<std::uint16_t>(s.pressure & 0xFFFF));
    PutI16(r, L::Temperature, s.temperature);
    for (std::size_t i = 0; i < s.mag.size(); ++i) PutI16(r, L::Magnetometer + 2 * i, s.mag[i]);
    SetRecordChecksum(r);
    return r;
}

Record BuildProbeCheck(std::uint16_t firstIndex, const std::vector<std::vector<std::uint8_t>>& profiles)
{
    namespace L = ProbeCheckLayout;
    const std::size_t n = profiles.empty() ? 0 : profiles.front().size();
    // Profiles and checksum, padded to whole words.
    const std::size_t bytes = (L::Profiles + profiles.size() * n + 2 + 1) & ~std::size_t{1};
    Record r = Framed(RecordId::ProbeCheck, bytes);
    PutU16(r, L::SamplesPerBeam, static_cast<std::uint16_t>(n));
    PutU16(r, L::FirstSampleIndex, firstIndex);
    for (std::size_t b = 0; b < profiles.size(); ++b)
        for (std::size_t i = 0; i < n && i < profiles[b].size(); ++i) PutU8(r, L::Profiles + b * n + i, profiles[b][i]);
    SetRecordChecksum(r);
    return r;
}

Record BuildImu(const ImuSample& s)
{
    namespace L = InertialLayout;
    // A kind the IMU does not send is laid out as the one it sends by default.
    std::size_t bytes = InertialRecordLength(s.kind);
    if (bytes == 0) bytes = InertialRecordLength(InertialKind::AhrsC3);
    Record r = Framed(RecordId::Inertial, bytes);
    PutU8(r, L::EnsembleCounter, s.counter);
    PutU8(r, L::PacketKind, s.kind);
    std::size_t off = L::PacketData;
    auto put = [&](std::span<const float> v) {
        for (float f : v) {
            PutFloat(r, off, f);
            off += 4;
        }
    };
    const bool magnetic = s.kind == InertialKind::AhrsCC || s.kind == InertialKind::AhrsD2 ||
                          s.kind == InertialKind::AhrsD3;
    const bool orientation = !magnetic || s.kind == InertialKind::AhrsCC;
    put(s.a);
    put(s.b);
    if (magnetic) put(s.c);
    if (orientation) put(s.orientation);
    PutU32(r, off, s.timer);
    off += 4;
    // Every packet but the default one carries a byte sum after its timer,
    // over as many bytes from the kind byte on as it has data and timer bytes.
    if (magnetic) PutU16(r, off, CalcByteSum(ByteSpan(r).subspan(L::PacketKind), off - L::PacketData));
    SetRecordChecksum(r);
    return r;
}

} // namespace kestra::sim
