#include "gui/dialogs/DiskRecordingRules.h"

#include <filesystem>

namespace kestra::gui {

RecordingControlsEnabled RecordingControlRules(const DiskRecordingOptions& o)
{
    RecordingControlsEnabled e;
    e.limit = o.maxSizeEnabled;
    // A new file per limit needs a new name each time.
    e.appendDateTime = !(o.maxSizeEnabled && o.onMaxSize == OnMaxSize::CreateNewFile);
    e.append = !o.maxSizeEnabled;
    e.fileMark = !o.maxSizeEnabled && o.append;
    return e;
}

std::string BaseNameFromChosenFile(const std::string& path)
{
    std::filesystem::path p(path);
    if (p.has_extension()) p.replace_extension();
    return p.string();
}

} // namespace kestra::gui
