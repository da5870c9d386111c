#pragma once
// The main window's title: the version text with "Version " shortened to "v",
// appended once.

#include <QString>

namespace kestra::gui {

// "Version 2.00.02".
QString VersionText();
// "v2.00.02".
QString ShortVersionText();
// title + " - v2.00.02", unless the title already holds the short version.
QString AppendShortVersion(const QString& title);
// "<document> - Kestra - v2.00.02".
QString FrameTitle(const QString& documentName);

} // namespace kestra::gui
