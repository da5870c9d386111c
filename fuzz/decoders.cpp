// Arbitrary bytes into every data record decoder and the clock decode.
// The first byte picks the decode settings; the rest is fed from every sync
// byte on, so records meet spans with trailing bytes and cut-off tails.

#include "formats/CurrentData.h"
#include "formats/DecodeSettings.h"
#include "formats/INSData.h"
#include "formats/ProbeCheckBoundary.h"
#include "formats/RecordIds.h"
#include "formats/SensorData.h"
#include "formats/SystemTimeClock.h"
#include "formats/ZorvConf.h"

#include <cstring>

using namespace kestra;

namespace {

RecordDecodeSettings Variant(std::uint8_t selector)
{
    RecordDecodeSettings s;
    s.beams = selector % 5 - 1; // -1 .. 3: out-of-range counts must be safe too
    s.velocityScale = (selector & 0x08) ? kVelocityScaleTenthMm : kVelocityScaleMm;
    s.input1 = static_cast<AnalogInputMode>((selector >> 4) % 3);
    s.input2 = static_cast<AnalogInputMode>((selector >> 6) % 3);
    s.fixedSoundSpeed = (selector & 0x20) != 0;
    s.salinity = (selector & 0x04) ? 0.0 : 35.0;
    return s;
}

void Exercise(ByteSpan bytes, const RecordDecodeSettings& settings, CCurrentData& current,
              CSensorData& sensor, CINSData& ins)
{
    const CSystemTime reception(2024, 6, 15, 12, 0, 0, 5);
    current.Decode(bytes, settings, &reception);
    current.Decode(bytes, settings);
    sensor.Decode(bytes, settings, &reception);
    sensor.Decode(bytes, settings);
    ins.Decode(bytes, &reception);
    ins.Decode(bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const RecordDecodeSettings settings = Variant(data[0]);
    const ByteSpan bytes(data + 1, size - 1);

    CCurrentData current;
    CSensorData sensor;
    CINSData ins;
    int starts = 0;
    for (std::size_t i = 0; i < bytes.size() && starts < 64; ++i) {
        if (bytes[i] != kSyncByte) continue;
        ++starts;
        Exercise(bytes.subspan(i), settings, current, sensor, ins);
    }
    Exercise(bytes, settings, current, sensor, ins);

    // The clock and the time value.
    const CSystemTime t = DecodeClock(bytes);
    (void)t.Format();
    (void)EncodeClock(t);
    (void)DecodeClockToOleDateTime(bytes);
    if (bytes.size() >= sizeof(double)) {
        double date = 0.0;
        std::memcpy(&date, bytes.data(), sizeof date);
        CSystemTime u;
        u.SetFromOleDateMs(date);
        (void)u.Format("%Y-%m-%d %H:%M:%S");
        (void)u.AddMs(static_cast<std::int64_t>(bytes.size()) * 86'400'000'000LL);
        (void)EncodeClock(OleDateTime{date, true});
    }

    // The boundary estimate on the raw bytes as one profile.
    (void)EstimateBoundary(bytes);

    // Decode settings taken from a user configuration image of these bytes.
    if (bytes.size() >= kUserConfigBytes) {
        CZorvConf conf;
        conf.SetVerifyChecksums(false);
        if (conf.LoadUserConfig(bytes.first(kUserConfigBytes))) {
            const RecordDecodeSettings fromConf = MakeDecodeSettings(conf);
            Exercise(bytes, fromConf, current, sensor, ins);
        }
    }
    return 0;
}
