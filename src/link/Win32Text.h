/*
 * Converts between UTF-8 std::string and UTF-16 std::wstring using the Win32 conversion calls.
 * Each conversion takes two passes: the first asks for the output length, and the second fills a
 * buffer of exactly that size.
 */
#pragma once
// UTF-8 <-> UTF-16 for the wide Windows APIs.

#include <windows.h>

#include <string>

namespace kestra::win32 {

inline std::wstring Wide(const std::string& s)
{
    if (s.empty()) return {};
    // A failed length query (n of 0) gives an empty result rather than an error. Without flags,
    // invalid input is replaced rather than rejected.
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

inline std::string Narrow(const wchar_t* w, std::size_t len)
{
    if (len == 0) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(len), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(len), s.data(), n, nullptr, nullptr);
    return s;
}

inline std::string Narrow(const std::wstring& w) { return Narrow(w.data(), w.size()); }

} // namespace kestra::win32
