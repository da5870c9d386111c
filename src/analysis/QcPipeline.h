#pragma once
// The whole cleaning of a record: quality control, then despiking of each
// component burst by burst (or window by window), then the replacement.

#include "analysis/Despike.h"
#include "analysis/QualityControl.h"

#include <span>

namespace kestra {

struct QcSettings {
    QcThresholds thresholds;
    DespikeOptions despike;
    Replacement replacement = Replacement::None;
};

struct QcOutputs {
    std::array<std::span<QcFlagWord>, kQcComponents> flags; // zeroed and filled
    std::array<std::span<double>, kQcComponents> cleaned;   // may alias the input velocity
};

// burst[i] numbers the burst of sample i; empty for a continuous record.
void RunQualityPipeline(const QcInput& in, std::span<const int> burst, const QcSettings& settings,
                        const QcOutputs& out, CDespikeWorkspace& workspace);

} // namespace kestra
