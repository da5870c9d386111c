/*
 * Builds instrument data files for conversion tests. MakeFixtureConf prepares hardware, head and
 * user configuration images from a FixtureSetup, and ConfigHeader lays them back to back. The
 * record functions fill RecordBuilder fields at their layout offsets, with clocks in BCD. Tests
 * join the parts with Append and write them with WriteFile. ReadLines reads the converted text
 * back and asserts that every line ends in CR LF.
 */
#include "ConversionFixtures.h"

#include "formats/DataRecordLayout.h"
#include "formats/RecordFraming.h"
#include "formats/RecordIds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace kestra::test {

namespace {

// Gives packed BCD of a value from 0 to 99, so 47 becomes 0x47.
std::uint8_t Bcd(int v) { return static_cast<std::uint8_t>(((v / 10) << 4) | (v % 10)); }

void PutClock(RecordBuilder& r, const ClockTime& t)
{
    // Writes six BCD bytes from offset 4 in the order minute, second, day, hour, year, month. Only
    // the last two digits of the year are kept, so 2024 is stored as 0x24.
    r.Raw(4, {Bcd(t.minute), Bcd(t.second), Bcd(t.day), Bcd(t.hour), Bcd(t.year % 100), Bcd(t.month)});
}

} // namespace

CZorvConf MakeFixtureConf(const FixtureSetup& s)
{
    CZorvConf conf;
    conf.SetDefaults(kFamilyKestra, ConfClockFields{2024, 6, 1, 8, 0, 0});
    // A headBeams of 0 gives the head the same beam count as the user configuration.
    conf.SetDefaultHeadConfig(6000, "KSH0001", static_cast<std::uint16_t>(s.headBeams != 0 ? s.headBeams : s.beams));
    RecordBuilder hw(RecordId::HardwareConfig, kHardwareConfigBytes);
    hw.Raw(HwOffset::SerialNumber, {'K', 'S', 'T', ' ', '1', '2', '3', '4'});
    hw.U16(HwOffset::BoardFlags, s.boardFlags);
    hw.U16(HwOffset::HardwareRevision, 2);
    hw.U16(HwOffset::RecorderSize, 64);
    // The first four characters of firmware are stored one per byte, so "3.42" becomes '3', '.',
    // '4', '2'. firmware must therefore have at least four characters.
    for (std::size_t i = 0; i < 4; ++i) hw.U8(HwOffset::FirmwareVersion + i, static_cast<std::uint8_t>(s.firmware[i]));
    const Bytes hwImage = hw.Build();
    // The built record is copied over the start of the hardware image, which must be at least
    // hwImage.size() bytes long.
    std::memcpy(conf.MutableHardware().data(), hwImage.data(), hwImage.size());
    conf.SetBeams(static_cast<std::uint16_t>(s.beams));
    std::uint16_t mode = conf.GetMode();
    // These bits are ORed into the default mode, so a setup can only turn them on.
    if (s.tenthMm) mode |= ModeBit::TenthMmScaling;
    if (s.imu) mode |= ModeBit::Imu;
    conf.SetMode(mode);
    conf.SetImuDataTypeWord(s.imuType);
    conf.SetCoordinateSystem(s.coordinates);
    conf.SetSamplePeriod(s.samplePeriod);
    // The comment contains an embedded CR LF, giving it two lines.
    conf.SetComment("first line\r\nsecond line");
    // This runs after every field has been set, so the checksums are computed from the final
    // images.
    conf.UpdateChecksums();
    conf.UpdateFamily();
    return conf;
}

Bytes ConfigHeader(const CZorvConf& conf)
{
    Bytes out(conf.Hardware().begin(), conf.Hardware().end());
    out.insert(out.end(), conf.Head().begin(), conf.Head().end());
    out.insert(out.end(), conf.User().begin(), conf.User().end());
    return out;
}

Bytes SystemData(const ClockTime& t, std::uint16_t battery, std::uint16_t soundSpeed, std::int16_t heading,
                 std::int16_t pitch, std::int16_t roll, std::int16_t temperature, std::uint8_t error,
                 std::uint8_t status, std::uint16_t analog)
{
    RecordBuilder r(RecordId::SystemData, SystemDataLayout::Bytes);
    PutClock(r, t);
    r.U16(SystemDataLayout::Battery, battery).U16(SystemDataLayout::SoundSpeed, soundSpeed);
    r.I16(SystemDataLayout::Heading, heading).I16(SystemDataLayout::Pitch, pitch).I16(SystemDataLayout::Roll, roll);
    r.I16(SystemDataLayout::Temperature, temperature).U8(SystemDataLayout::Error, error);
    r.U8(SystemDataLayout::Status, status).U16(SystemDataLayout::SlowAnalogInput, analog);
    return r.Build();
}

Bytes VelocityHeader(const ClockTime& t, std::uint16_t samples, std::array<std::uint8_t, 3> noise,
                     std::array<std::uint8_t, 3> correlation)
{
    RecordBuilder r(RecordId::VelocityHeader, VelocityHeaderLayout::Bytes);
    PutClock(r, t);
    r.U16(VelocityHeaderLayout::AnnouncedSamples, samples);
    for (std::size_t k = 0; k < 3; ++k) {
        r.U8(VelocityHeaderLayout::NoiseAmplitude + k, noise[k]);
        r.U8(VelocityHeaderLayout::NoiseCorrelation + k, correlation[k]);
    }
    return r.Build();
}

Bytes Velocity(const VelocitySample& s, int beams)
{
    const std::size_t b = static_cast<std::size_t>(beams);
    // Each beam takes four bytes (a two-byte velocity, one amplitude byte and one correlation
    // byte), plus 12 fixed bytes: 3 beams give 24.
    RecordBuilder r(RecordId::VelocityData, 4 * b + 12);
    r.U8(VelocityLayout::AnalogInput2Low, static_cast<std::uint8_t>(s.analog2 & 0xFF));
    r.U8(VelocityLayout::SampleCounter, s.counter);
    r.U8(VelocityLayout::PressureHigh, s.pressureHigh);
    r.U8(VelocityLayout::AnalogInput2High, static_cast<std::uint8_t>(s.analog2 >> 8));
    r.U16(VelocityLayout::PressureLow, s.pressureLow);
    r.U16(VelocityLayout::AnalogInput1, s.analog1);
    // All velocities come first, then all amplitudes, then all correlations. With 3 beams,
    // velocities sit at Velocity+0 to +5, amplitudes at +6 to +8, and correlations at +9 to +11.
    for (std::size_t k = 0; k < b; ++k) {
        r.I16(VelocityLayout::Velocity + 2 * k, s.velocity[k]);
        r.U8(VelocityLayout::Velocity + 2 * b + k, s.amplitude[k]);
        r.U8(VelocityLayout::Velocity + 3 * b + k, s.correlation[k]);
    }
    return r.Build();
}

// Index 0 gives 0.1 and index 8 gives 0.9.
float InertialFloat(int index) { return 0.1f * static_cast<float>(index + 1); }

std::array<float, 9> InertialOrientation()
{
    // A rotation of 30 degrees about Z, stored column by column.
    const float c = 0.8660254f, s = 0.5f;
    return {c, -s, 0.0f, s, c, 0.0f, 0.0f, 0.0f, 1.0f};
}

Bytes Inertial(std::uint8_t type, std::uint8_t counter, std::uint32_t timer)
{
    // The default packet is 50 bytes with 9 floats and the timer at 42. 0xC3 and 0xCC switch to
    // larger layouts.
    std::size_t length = 50, timerAt = 42;
    int floats = 9;
    if (type == 0xC3) length = 72, timerAt = 66, floats = 15;
    if (type == 0xCC) length = 86, timerAt = 78, floats = 18;
    RecordBuilder r(RecordId::Inertial, length);
    r.U8(InertialLayout::EnsembleCounter, counter).U8(InertialLayout::PacketKind, type);
    for (int i = 0; i < floats; ++i) r.F32(InertialLayout::PacketData + 4 * static_cast<std::size_t>(i), InertialFloat(i));
    if (type == 0xC3) {
        const auto m = InertialOrientation();
        // These matrix floats are written after the index floats, so where their offsets overlap,
        // the matrix values are the ones kept.
        for (std::size_t i = 0; i < 9; ++i) r.F32(30 + 4 * i, m[i]);
    }
    r.U32(timerAt, timer);
    if (type != 0xC3) {
        // The packet's own byte sum covers the bytes from the kind to the timer.
        const Bytes& u = r.Unsealed();
        // The count runs from the packet kind through the last timer byte. In the 50-byte packet
        // the timer ends at 46, and the two-byte sum is stored there.
        const std::size_t count = timerAt + 4 - InertialLayout::PacketKind;
        // Unsealed exposes the bytes written so far, which lets the sum be taken before Build
        // finishes the record.
        r.U16(timerAt + 4, CalcByteSum(ByteSpan(u.data() + InertialLayout::PacketKind, count), count));
    }
    return r.Build();
}

Bytes ProbeCheck(int beams, std::uint16_t samples, int boundaryAt)
{
    const std::size_t b = static_cast<std::size_t>(beams);
    std::size_t length = b * samples + 10;
    // The length is the profile bytes plus 10, rounded up to an even number: 3 beams of 5 samples
    // give 25, which becomes 26.
    length += length & 1;
    RecordBuilder r(RecordId::ProbeCheck, length);
    r.U16(ProbeCheckLayout::SamplesPerBeam, samples);
    for (std::size_t k = 0; k < b; ++k)
        for (std::size_t x = 0; x < samples; ++x) {
            // The baseline cycles from 30 to 36 every 7 samples. Each beam's values are raised by
            // its index.
            int v = 30 + static_cast<int>(x % 7);
            if (boundaryAt > 0) {
                const int dx = static_cast<int>(x) - boundaryAt;
                // This is a peak over 13 samples starting at boundaryAt: 56 at dx 0 and dx 12, and
                // 200 at dx 6. A boundaryAt of 0 or less adds no peak.
                if (dx >= 0 && dx <= 12) v = 200 - (dx - 6) * (dx - 6) * 4;
            }
            r.U8(ProbeCheckLayout::Profiles + k * samples + x, static_cast<std::uint8_t>(v + static_cast<int>(k)));
        }
    return r.Build();
}

void Append(Bytes& file, const Bytes& part) { file.insert(file.end(), part.begin(), part.end()); }

void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> ReadLines(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // The file is read as raw bytes so that each CR stays in the text for the check below.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t nl = text.find('\n', at);
        // A final fragment without an LF is still returned, after the test has been failed.
        if (nl == std::string::npos) {
            ADD_FAILURE() << path << ": last line has no line end";
            lines.push_back(text.substr(at));
            break;
        }
        EXPECT_TRUE(nl > at && text[nl - 1] == '\r') << path << ": line without CR LF";
        // A line without CR fails the check but is still kept. "ab\r\n" yields "ab", "ab\n" yields
        // "ab" with a failure, and a bare "\n" yields an empty line with a failure.
        lines.push_back(text.substr(at, nl - at - (nl > at && text[nl - 1] == '\r' ? 1 : 0)));
        at = nl + 1;
    }
    return lines;
}

} // namespace kestra::test
