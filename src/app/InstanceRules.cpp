/*
 * Turns a copy's instance number into its settings section name and its communication log file
 * name, and builds the store path of a section.
 */
#include "app/InstanceRules.h"

#include "app/AppTexts.h"

#include <cstdio>

namespace kestra::app {

std::string SettingsSectionName(int instance)
{
    if (instance <= 0) return "Settings";
    return "Settings" + std::to_string(instance);
}

std::string CommLogFileName(int instance)
{
    if (instance < 1) return text::CommLogName;
    // snprintf writes at most these 32 bytes, so a longer formatted name is cut short instead of
    // overrunning the buffer.
    char name[32];
    std::snprintf(name, sizeof name, text::CommLogNumberedFormat, instance);
    return name;
}

std::string SettingsStorePath(const std::string& section)
{
    return std::string("Software\\") + text::CompanyKey + "\\" + text::ApplicationName + "\\" + section;
}

} // namespace kestra::app
