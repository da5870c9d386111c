/*
 * Turns the configuration holder into the plain settings the record decoders read, and clamps the
 * beam count those decoders lay records out for.
 */
#include "formats/DecodeSettings.h"

#include "formats/RecordIds.h"
#include "formats/ZorvConf.h"

#include <algorithm>

namespace kestra {

int DecodeBeams(const RecordDecodeSettings& settings)
{
    // Settings built by hand may hold any count, so it is clamped rather than trusted: 0 or a
    // negative count becomes 1, and a large one becomes kMaxBeams.
    return std::clamp(settings.beams, 1, kMaxBeams);
}

RecordDecodeSettings MakeDecodeSettings(const CZorvConf& conf)
{
    RecordDecodeSettings s;
    s.velocityScale = conf.UsesTenthMmScaling() ? kVelocityScaleTenthMm : kVelocityScaleMm;
    // Without a head image the head counts no beams; the user's count stands then.
    int beams = conf.HasHeadConfig() ? conf.GetEffectiveBeams() : conf.GetBeams();
    // A zero or negative count means all beams rather than none.
    if (beams <= 0) beams = kMaxBeams;
    s.beams = std::min(beams, kMaxBeams);
    const AnalogInputModes modes = conf.GetAnalogInputModes();
    s.input1 = modes.input1;
    s.input2 = modes.input2;
    s.fixedSoundSpeed = conf.UsesFixedSoundSpeed();
    s.soundSpeed = conf.GetSoundSpeed();
    s.salinity = conf.GetSalinity();
    return s;
}

} // namespace kestra
