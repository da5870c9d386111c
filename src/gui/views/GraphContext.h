#pragma once
// What the online views read from the document: the plan, the configuration
// written to the instrument, the settings (time span, colours, analog
// scaling) and the record copies of the dispatch. Views never talk to the
// instrument themselves.

#include "app/AppSettings.h"
#include "formats/ZorvConf.h"
#include "online/RecordDispatch.h"
#include "planning/Config.h"

#include <functional>

namespace kestra::gui::views {

struct GraphContext {
    const CConfig* plan = nullptr;
    const CZorvConf* conf = nullptr;
    app::AppSettings* settings = nullptr;
    const CRecordDispatch* dispatch = nullptr;
    std::function<bool()> collecting;
    // The service switch "x" and the averaging count of "pc".
    bool extendedMode = false;
    int probeAveraging = 0;

    bool Collecting() const { return collecting && collecting(); }
};

} // namespace kestra::gui::views
