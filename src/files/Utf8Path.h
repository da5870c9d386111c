#pragma once
// File names travel through the program as UTF-8 text: the command line, the
// settings, the documents and the file dialogs all give them so. A
// std::filesystem::path built from a narrow string reads it in the C runtime's
// code page on Windows instead (MinGW's libstdc++ and MSVC alike), so a name
// with non-ASCII characters would open the wrong file or be created garbled.
// Every UTF-8 name becomes a path or an open file through these.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestra {

std::filesystem::path PathFromUtf8(std::string_view utf8);
std::string Utf8FromPath(const std::filesystem::path& path);

// std::fopen for a UTF-8 name; on Windows through the wide-character open, so
// the name does not depend on the process's code page.
std::FILE* OpenFileUtf8(const std::string& utf8Path, const char* mode);

} // namespace kestra
