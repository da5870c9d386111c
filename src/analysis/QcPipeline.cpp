/*
 * Runs each component through three stages in a fixed order: its flags are zeroed, quality control
 * sets its reasons, spikes are flagged burst by burst, and the replacement comes last. Replacement
 * therefore sees both the quality reasons and the spike bits.
 */
#include "analysis/QcPipeline.h"

#include <algorithm>

namespace kestra {

void RunQualityPipeline(const QcInput& in, std::span<const int> burst, const QcSettings& s, const QcOutputs& out,
                        CDespikeWorkspace& workspace)
{
    const int nc = std::clamp(in.components, 0, kQcComponents);
    for (int k = 0; k < nc; ++k) std::fill(out.flags[k].begin(), out.flags[k].end(), QcFlagWord{0});
    ApplyQualityControl(in, s.thresholds, out.flags);
    for (int k = 0; k < nc; ++k) {
        const std::span<const double> v = in.velocity[k];
        const std::span<QcFlagWord> f = out.flags[k];
        const std::size_t n = std::min(v.size(), f.size());
        std::size_t begin = 0;
        while (begin < n) {
            std::size_t end = n;
            if (!burst.empty()) {
                // A burst is a run of equal burst numbers. A sample at or past burst.size() forms
                // a run of one on its own.
                end = begin + 1;
                while (end < n && end < burst.size() && burst[end] == burst[begin]) ++end;
            }
            FlagSpikes(v.subspan(begin, end - begin), f.subspan(begin, end - begin), s.despike, workspace);
            begin = end;
        }
        ReplaceFlagged(v.first(n), f.first(n), s.replacement, out.cleaned[k]);
    }
}

} // namespace kestra
