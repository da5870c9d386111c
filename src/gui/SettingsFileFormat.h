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
// damaged lines.

#include <QSettings>

class QIODevice;

namespace kestra::gui {

// Files larger than this are not read at all.
inline constexpr qint64 kMaxSettingsFileBytes = 16 * 1024 * 1024;

bool ReadSettingsFile(QIODevice& device, QSettings::SettingsMap& map);
bool WriteSettingsFile(QIODevice& device, const QSettings::SettingsMap& map);

// The format registered with QSettings (once per process).
QSettings::Format TypedSettingsFormat();

} // namespace kestra::gui
