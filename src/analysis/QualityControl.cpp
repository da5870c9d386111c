/*
 * Sets the quality bits of every sample in one pass. Low correlation and low SNR are found per
 * beam. In XYZ or ENU they are OR-ed over all beams, so every component carries them. A failed
 * checksum marks every component, and the range test is made per component.
 */
#include "analysis/QualityControl.h"

#include <cmath>

namespace kestra {

void ApplyQualityControl(const QcInput& in, const QcThresholds& t,
                         const std::array<std::span<QcFlagWord>, kQcComponents>& flags)
{
    const int nc = in.components < kQcComponents ? in.components : kQcComponents;
    if (nc <= 0) return;
    // The sample count comes from the first flag column. An input column shorter than that simply
    // skips its test for the samples it lacks.
    const std::size_t n = flags[0].size();
    const bool limit = t.velocityLimit > 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        QcFlagWord beamBits[kQcComponents] = {};
        QcFlagWord mixed = 0;
        for (int k = 0; k < nc; ++k) {
            QcFlagWord w = 0;
            if (i < in.correlation[k].size() && in.correlation[k][i] < t.minCorrelation) w |= QcFlag::LowCorrelation;
            if (i < in.snr[k].size() && !(in.snr[k][i] >= t.minSnr)) w |= QcFlag::LowSnr;
            beamBits[k] = w;
            mixed |= w;
        }
        const QcFlagWord checksum =
            i < in.checksumFailed.size() && in.checksumFailed[i] != 0 ? QcFlag::ChecksumFailed : 0;
        for (int k = 0; k < nc; ++k) {
            QcFlagWord w = (in.beamCoordinates ? beamBits[k] : mixed) | checksum;
            // A NaN velocity fails the !(<=) test, so it is flagged out of range whenever a limit
            // is set.
            if (limit && i < in.velocity[k].size() && !(std::fabs(in.velocity[k][i]) <= t.velocityLimit))
                w |= QcFlag::OutOfRange;
            flags[static_cast<std::size_t>(k)][i] |= w;
        }
    }
}

} // namespace kestra
