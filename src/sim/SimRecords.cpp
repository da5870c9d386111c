#include "sim/SimRecords.h"

#include "formats/RecordFraming.h"
#include "formats/RecordIds.h"

#include <bit>
#include <cstring>

namespace kestra::sim {

namespace {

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
    Record r = Framed(RecordId::VelocityHeader, 42);
    PutClock(r, 4, clock);
    PutU16(r, 10, samples);
    for (std::size_t i = 0; i < 4; ++i) {
        PutU8(r, 12 + i, noise[i]);
        PutU8(r, 16 + i, noiseCorrelation[i]);
    }
    SetRecordChecksum(r);
    return r;
}

Record BuildVelocity(const VelocitySample& s, int beams)
{
    const std::size_t b = static_cast<std::size_t>(beams < 1 ? 1 : beams > 3 ? 3 : beams);
    Record r(GetRecordSize(RecordId::VelocityData, static_cast<int>(b), 1), 0);
    r[0] = kSyncByte;
    r[1] = RecordId::VelocityData;
    PutU8(r, 2, static_cast<std::uint8_t>(s.analog2 & 0xFF));
    PutU8(r, 3, s.counter);
    PutU8(r, 4, static_cast<std::uint8_t>((s.pressure >> 16) & 0xFF));
    PutU8(r, 5, static_cast<std::uint8_t>(s.analog2 >> 8));
    PutU16(r, 6, static_cast<std::uint16_t>(s.pressure & 0xFFFF));
    PutU16(r, 8, s.analog1);
    for (std::size_t i = 0; i < b; ++i) {
        PutI16(r, 10 + 2 * i, s.velocity[i]);
        PutU8(r, 10 + 2 * b + i, s.amplitude[i]);
        PutU8(r, 10 + 3 * b + i, s.correlation[i]);
    }
    SetRecordChecksum(r);
    return r;
}

Record BuildSystem(const SystemSample& s)
{
    Record r = Framed(RecordId::SystemData, 28);
    PutClock(r, 4, s.clock);
    PutU16(r, 10, s.battery);
    PutU16(r, 12, s.soundSpeed);
    PutI16(r, 14, s.heading);
    PutI16(r, 16, s.pitch);
    PutI16(r, 18, s.roll);
    PutI16(r, 20, s.temperature);
    PutU8(r, 22, s.error);
    PutU8(r, 23, s.status);
    PutU16(r, 24, s.analog);
    SetRecordChecksum(r);
    return r;
}

Record BuildSensor(const SensorSample& s)
{
    Record r = Framed(RecordId::CompassSensor, 32);
    PutU16(r, 4, s.battery);
    PutI16(r, 6, s.heading);
    PutI16(r, 8, s.pitch);
    PutI16(r, 10, s.roll);
    // The pressure's high byte doubles as the status; the orientation bit
    // shares it, so the pressure stays below 65.536 dbar in these records.
    PutU8(r, 12, static_cast<std::uint8_t>(((s.pressure >> 16) & 0xFE) | (s.status & 1)));
    PutU16(r, 14, static_cast<std::uint16_t>(s.pressure & 0xFFFF));
    PutI16(r, 16, s.temperature);
    for (std::size_t i = 0; i < 3; ++i) PutI16(r, 18 + 2 * i, s.mag[i]);
    SetRecordChecksum(r);
    return r;
}

Record BuildProbeCheck(std::uint16_t firstIndex, const std::vector<std::vector<std::uint8_t>>& profiles)
{
    const std::size_t n = profiles.empty() ? 0 : profiles.front().size();
    const std::size_t bytes = (profiles.size() * n + 10 + 1) & ~std::size_t{1};
    Record r = Framed(RecordId::ProbeCheck, bytes);
    PutU16(r, 4, static_cast<std::uint16_t>(n));
    PutU16(r, 6, firstIndex);
    for (std::size_t b = 0; b < profiles.size(); ++b)
        for (std::size_t i = 0; i < n && i < profiles[b].size(); ++i) PutU8(r, 8 + b * n + i, profiles[b][i]);
    SetRecordChecksum(r);
    return r;
}

Record BuildImu(const ImuSample& s)
{
    std::size_t bytes = 72;
    if (s.kind == 0xCC) bytes = 86;
    if (s.kind == 0xD2 || s.kind == 0xD3) bytes = 50;
    Record r = Framed(RecordId::Inertial, bytes);
    PutU8(r, 4, s.counter);
    PutU8(r, 5, s.kind);
    std::size_t off = 6;
    auto put3 = [&](const std::array<float, 3>& v) {
        for (float f : v) {
            PutFloat(r, off, f);
            off += 4;
        }
    };
    put3(s.a);
    put3(s.b);
    if (s.kind == 0xCC || s.kind == 0xD2 || s.kind == 0xD3) put3(s.c);
    if (s.kind == 0xC3 || s.kind == 0xCC)
        for (float f : s.orientation) {
            PutFloat(r, off, f);
            off += 4;
        }
    PutU32(r, off, s.timer);
    off += 4;
    if (s.kind != 0xC3) PutU16(r, off, CalcByteSum(ByteSpan(r).subspan(5), off - 6)); // the packet check stops one byte short of the timer end
    SetRecordChecksum(r);
    return r;
}

} // namespace kestra::sim
