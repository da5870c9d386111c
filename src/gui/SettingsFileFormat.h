#pragma once
// The settings file where the platform has no typed store (everywhere but
// Windows), in the format of app/SettingsFile.h, as a QSettings format.

#include <QSettings>

class QIODevice;

namespace kestra::gui {

bool ReadSettingsFile(QIODevice& device, QSettings::SettingsMap& map);
bool WriteSettingsFile(QIODevice& device, const QSettings::SettingsMap& map);

// The format registered with QSettings (once per process).
QSettings::Format TypedSettingsFormat();

} // namespace kestra::gui
