#pragma once
// The core's texts in Qt's terms: "\r" line breaks and the file-filter form
// "Name (*.ext) | *.ext; | All Files (*.*) | *.*; ||".

#include <QString>

#include <string>

namespace kestra::gui {

// "\r\n", "\r" and "\n" all become one line feed.
QString MessageText(const std::string& text);

// "Binary Files (*.bin) | *.bin; | All Files (*.*) | *.*; ||" ->
// "Binary Files (*.bin);;All Files (*)". Empty or unreadable: "All Files (*)".
QString FileDialogFilter(const std::string& filter);

} // namespace kestra::gui
