/*
 * Converts UTF-8 text to and from std::filesystem::path through char8_t strings, so the bytes are
 * read as UTF-8 and not in a code page, and opens a file by its UTF-8 name.
 */
#include "files/Utf8Path.h"

namespace kestra {

std::filesystem::path PathFromUtf8(std::string_view utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8FromPath(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::FILE* OpenFileUtf8(const std::string& utf8Path, const char* mode)
{
#if defined(_WIN32)
    // The mode is ASCII: widen it byte by byte.
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return _wfopen(PathFromUtf8(utf8Path).c_str(), wideMode.c_str());
#else
    // Elsewhere the UTF-8 bytes go to fopen unchanged.
    return std::fopen(utf8Path.c_str(), mode);
#endif
}

} // namespace kestra
