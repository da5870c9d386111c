// The desktop program's settings read from the registry as QSettings keeps
// them on Windows: sections as sub-keys, text as REG_SZ, integers as
// REG_DWORD; the converter reads its analog scaling from there.
#include "app/SettingsStore.h"
#include "app/Win32RegistrySettings.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace kestra::app {
namespace {

// Everything under this root in HKEY_CURRENT_USER is deleted before and after each test. kTestKey
// is the root plus "Kestra", the key the loader reads.
constexpr const wchar_t* kTestRoot = L"Software\\KestraTest";
const std::string kTestKey = "Software\\KestraTest\\Kestra";

class RegistrySettings : public ::testing::Test {
protected:
    // The result is not checked because the key is usually absent already.
    void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, kTestRoot); }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, kTestRoot); }

    static HKEY Create(const std::wstring& sub)
    {
        HKEY key = nullptr;
        // An empty sub gives the Kestra key itself. The caller must close the opened key.
        const std::wstring path = std::wstring(kTestRoot) + L"\\Kestra" + (sub.empty() ? L"" : L"\\" + sub);
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        return key;
    }
    static void Text(HKEY key, const wchar_t* name, const std::wstring& value, bool terminated = true)
    {
        // The size counts the terminating wide null unless terminated is false, which lets a test
        // store text without one.
        const DWORD bytes = static_cast<DWORD>((value.size() + (terminated ? 1 : 0)) * sizeof(wchar_t));
        EXPECT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes),
                  ERROR_SUCCESS);
    }
    static void Int(HKEY key, const wchar_t* name, DWORD value)
    {
        EXPECT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
                  ERROR_SUCCESS);
    }
};

TEST_F(RegistrySettings, SectionsKindsAndTextsComeOverUnchanged)
{
    HKEY top = Create(L"Settings");
    Text(top, L"CommPort", L"COM7");
    Int(top, L"BaudSearch", 1);
    Int(top, L"Offset", 0xFFFFFFFEu); // a negative number stored as a DWORD
    Text(top, L"Name", L"Fj\u00f8rd \u00e9t\u00e9", false); // no terminator stored
    const BYTE blob[3] = {1, 2, 3};
    // A binary value, which the loader must skip.
    RegSetValueExW(top, L"Blob", 0, REG_BINARY, blob, sizeof blob);
    RegCloseKey(top);
    HKEY ct = Create(L"Settings\\CTSensor");
    Text(ct, L"Model", L"SBE");
    RegCloseKey(ct);

    CMemorySettingsStore store;
    std::string error;
    ASSERT_TRUE(LoadRegistrySettings(kTestKey, store, error)) << error;
    EXPECT_EQ(store.GetText("Settings", "CommPort", "-"), "COM7");
    EXPECT_EQ(store.GetInt("Settings", "BaudSearch", -1), 1);
    // The DWORD 0xFFFFFFFE comes back as the signed -2.
    EXPECT_EQ(store.GetInt("Settings", "Offset", 0), -2);
    // UTF-16 text in the registry comes back as the same characters in UTF-8.
    EXPECT_EQ(store.GetText("Settings", "Name", "-"), "Fj\xc3\xb8rd \xc3\xa9t\xc3\xa9");
    // The sub-key keeps its backslash in the section name.
    EXPECT_EQ(store.GetText("Settings\\CTSensor", "Model", "-"), "SBE");
    // A text value does not read as an integer, nor a binary one at all.
    EXPECT_EQ(store.GetInt("Settings", "CommPort", -1), -1);
    EXPECT_FALSE(store.Has("Settings", "Blob"));
    // Five values: CommPort, BaudSearch, Offset, Name and Model; Blob is not counted.
    EXPECT_EQ(store.Size(), 5u);
}

TEST_F(RegistrySettings, MissingKeyIsNoErrorAndCopiesNothing)
{
    CMemorySettingsStore store;
    std::string error;
    // A key that does not exist returns true with an empty error and an unchanged store.
    EXPECT_TRUE(LoadRegistrySettings(kTestKey, store, error));
    EXPECT_EQ(store.Size(), 0u);
    EXPECT_TRUE(error.empty());
}

TEST(UserSettingsKey, IsTheDesktopProgramsKey) { EXPECT_EQ(ProgramSettingsKey(), "Software\\Halvik\\Kestra"); }

} // namespace
} // namespace kestra::app
