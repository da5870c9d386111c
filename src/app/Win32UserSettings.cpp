/*
 * Copies the program's settings from the current user's registry into a settings store.
 * LoadUserSettings opens the program key, and CopyKey walks it depth first, handing each key to
 * CopyValues. CopyValues stores each REG_SZ as text and each 4-byte REG_DWORD as an integer, under
 * a section named by the sub-key path; the root key's own values go under the empty section.
 */
#include "app/UserSettings.h"

#include "app/AppTexts.h"
#include "app/Win32RegistrySettings.h"
#include "link/Win32Text.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace kestra::app {

using win32::Narrow;
using win32::Wide;

namespace {

// Sub-keys deeper than this are not followed (a loop of links cannot hold us).
constexpr int kMaxDepth = 16;

void CopyValues(HKEY key, const std::string& section, ISettingsStore& store)
{
    // Asks for the longest value name (in characters) and the longest data (in bytes), so that one
    // pair of buffers serves every value.
    DWORD maxName = 0, maxData = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName, &maxData,
                         nullptr, nullptr) != ERROR_SUCCESS)
        return;
    std::vector<wchar_t> name(maxName + 1);
    // Room for a terminator that a REG_SZ may lack.
    std::vector<BYTE> data(maxData + sizeof(wchar_t));
    for (DWORD i = 0;; ++i) {
        // Reset each pass, because RegEnumValueW overwrites both lengths with what it read.
        DWORD nameLen = static_cast<DWORD>(name.size());
        DWORD dataLen = static_cast<DWORD>(data.size() - sizeof(wchar_t));
        DWORD type = 0;
        const LONG r = RegEnumValueW(key, i, name.data(), &nameLen, nullptr, &type, data.data(), &dataLen);
        if (r == ERROR_NO_MORE_ITEMS) break;
        // A value whose data no longer fits the buffer also fails here and is skipped.
        if (r != ERROR_SUCCESS) continue; // changed while we read: skip that value
        const std::string valueName = Narrow(name.data(), nameLen);
        if (type == REG_SZ) {
            const auto* text = reinterpret_cast<const wchar_t*>(data.data());
            std::size_t chars = dataLen / sizeof(wchar_t);
            while (chars > 0 && text[chars - 1] == L'\0') --chars;
            store.SetText(section, valueName, Narrow(text, chars));
        } else if (type == REG_DWORD && dataLen == sizeof(DWORD)) {
            DWORD v = 0;
            std::memcpy(&v, data.data(), sizeof v);
            // Values above 2^31 - 1 become negative: 0xFFFFFFFF is stored as -1.
            store.SetInt(section, valueName, static_cast<std::int32_t>(v));
        }
    }
}

void CopyKey(HKEY key, const std::string& section, ISettingsStore& store, int depth)
{
    CopyValues(key, section, store);
    if (depth >= kMaxDepth) return;
    // Registry key names have at most 255 characters, so 256 holds any name with its terminator.
    wchar_t child[256];
    for (DWORD i = 0;; ++i) {
        // Reset each pass, because the call sets it to the length of the name it read.
        DWORD len = 256;
        const LONG r = RegEnumKeyExW(key, i, child, &len, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_NO_MORE_ITEMS) break;
        if (r != ERROR_SUCCESS) continue;
        HKEY sub = nullptr;
        if (RegOpenKeyExW(key, child, 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
        const std::string name = Narrow(child, len);
        // Children of the root are named plainly and deeper keys are joined with a backslash, as
        // in "Settings\CTSensor".
        CopyKey(sub, section.empty() ? name : section + "\\" + name, store, depth + 1);
        RegCloseKey(sub);
    }
}

} // namespace

std::string ProgramSettingsKey() { return std::string("Software\\") + text::CompanyKey + "\\" + text::ApplicationName; }

bool LoadRegistrySettings(const std::string& key, ISettingsStore& store, std::string& error)
{
    HKEY root = nullptr;
    const LONG r = RegOpenKeyExW(HKEY_CURRENT_USER, Wide(key).c_str(), 0, KEY_READ, &root);
    // A missing program key counts as success with nothing copied.
    if (r == ERROR_FILE_NOT_FOUND) return true;
    if (r != ERROR_SUCCESS) {
        error = "Cannot read the settings in the registry key HKEY_CURRENT_USER\\" + key + " (error " +
                std::to_string(r) + ").";
        return false;
    }
    CopyKey(root, "", store, 0);
    RegCloseKey(root);
    return true;
}

bool LoadUserSettings(ISettingsStore& store, std::string& error)
{
    return LoadRegistrySettings(ProgramSettingsKey(), store, error);
}

} // namespace kestra::app
