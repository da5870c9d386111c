/*
 * Loads the user settings from the user settings file into the store.
 */
#include "app/UserSettings.h"

#include "app/SettingsFile.h"

namespace kestra::app {

bool LoadUserSettings(ISettingsStore& store, std::string& error)
{
    return LoadSettingsFile(UserSettingsFilePath(), store, error);
}

} // namespace kestra::app
