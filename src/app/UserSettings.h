#pragma once
// The desktop program's stored settings, read by the command-line tool from
// wherever this platform keeps them: the settings file elsewhere, the
// registry under the program's key on Windows. One implementation per
// platform (PosixUserSettings.cpp, Win32UserSettings.cpp).

#include "app/SettingsStore.h"

#include <string>

namespace kestra::app {

// Copies every stored value into `store`. False, with `error` set, when the
// settings exist but cannot be read; none stored is no error.
bool LoadUserSettings(ISettingsStore& store, std::string& error);

} // namespace kestra::app
