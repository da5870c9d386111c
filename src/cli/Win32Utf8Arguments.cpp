#include "cli/Utf8Arguments.h"

#include "link/Win32Text.h"

#include <windows.h>

#include <shellapi.h>

namespace kestra::cli {

// The narrow argv is in the process's code page: UTF-8 only where the
// manifest's code page is honoured (Windows 10 1903 on). The wide command
// line holds every name as the user typed it.
Utf8Arguments::Utf8Arguments(int argc, char** argv)
{
    int n = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
    if (wide == nullptr || n != argc) {
        if (wide != nullptr) LocalFree(wide);
        Keep(std::vector<std::string>(argv, argv + argc));
        return;
    }
    std::vector<std::string> texts;
    for (int i = 0; i < n; ++i) texts.push_back(win32::Narrow(wide[i], wcslen(wide[i])));
    LocalFree(wide);
    Keep(std::move(texts));
}

} // namespace kestra::cli
