#pragma once
// The settings file of the desktop program where the platform has no typed
// store (everywhere but Windows): text values stay text and integer values
// stay integers, in a registry-export-like text file:
//
//   [Settings/CTSensor]
//   "CommPort"="COM1"
//   "BaudSearch"=dword:00000001
//
// Lines that do not parse are skipped, so a damaged file loses only its
// damaged lines. The desktop program reads and writes it through its
// settings store; the command-line tool reads it to use the same settings.

#include "app/SettingsStore.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace kestra::app {

// Files larger than this are not read at all.
inline constexpr std::uintmax_t kMaxSettingsFileBytes = 16 * 1024 * 1024;

using SettingsValue = std::variant<std::string, std::int32_t>;
// Keyed by "Section/Sub/Key".
using SettingsFileMap = std::map<std::string, SettingsValue>;

SettingsFileMap ParseSettingsFile(std::string_view text);
std::string FormatSettingsFile(const SettingsFileMap& map);

// Where the desktop program keeps this user's settings file: the user's
// configuration folder ($XDG_CONFIG_HOME, a relative one counted from the
// current folder, else ~/.config), then
// "Halvik/Kestra.settings". Empty where the platform keeps settings elsewhere
// (Windows) or no home folder is known.
std::filesystem::path UserSettingsFilePath();

// Copies every value of the file into `store`, sections named with "\" as the
// store's callers name them. False, with `error` set, when the file exists but
// cannot be read; a missing file is no error and copies nothing.
bool LoadSettingsFile(const std::filesystem::path& path, ISettingsStore& store, std::string& error);

} // namespace kestra::app
