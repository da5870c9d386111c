#pragma once
// Settings kept in the Windows registry the way the desktop program's
// settings store (QSettings' native format) keeps them: one key per section
// below the program's key, text values as REG_SZ, integers as REG_DWORD.

#include "app/SettingsStore.h"

#include <string>

namespace kestra::app {

// HKEY_CURRENT_USER\Software\<company>\<application>.
std::string ProgramSettingsKey();

// Copies every REG_SZ and REG_DWORD value below HKEY_CURRENT_USER\`key` into
// `store`, named by the sub-key path ("Settings\CTSensor"). Values of other
// kinds are skipped. A missing key copies nothing and is no error.
bool LoadRegistrySettings(const std::string& key, ISettingsStore& store, std::string& error);

} // namespace kestra::app
