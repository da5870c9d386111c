#pragma once
// Which controls of the disk recording options are enabled, and the values
// the rules force, as pure functions of the options.

#include "online/DiskRecordingOptions.h"

namespace kestra::gui {

struct RecordingControlsEnabled {
    bool limit = false;          // the value, the unit and the two "on reaching" choices
    bool appendDateTime = true;
    bool append = true;
    bool fileMark = false;
};

RecordingControlsEnabled RecordingControlRules(const DiskRecordingOptions& options);

// The browse result without its extension ("run.kst" -> "run").
std::string BaseNameFromChosenFile(const std::string& path);

} // namespace kestra::gui
