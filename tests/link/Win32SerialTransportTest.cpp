// The Windows serial transport where no device is needed: port names, the
// errors of ports that are not there, and the port list from the registry's
// serial device map (a map of our own under HKEY_CURRENT_USER here). The
// line itself is exercised end to end by scripts/wine-e2e.
#include "link/PortOpener.h"
#include "link/SystemPort.h"
#include "link/Win32SerialTransport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace kestra {
namespace {

TEST(Win32SerialTransport, PortNamesBecomeDevicePaths)
{
    const struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"COM1", "\\\\.\\COM1"},
        {"COM12", "\\\\.\\COM12"},
        {"\\\\.\\COM3", "\\\\.\\COM3"},
    };
    for (const auto& c : cases) EXPECT_EQ(Win32DevicePath(c.name), c.path) << c.name;
}

// A port another program holds and an adapter pulled out mid-transfer cannot
// be staged under Wine; their error codes must still read as on Linux.
TEST(Win32SerialTransport, SystemErrorsBecomeThePosixTransportsCodesAndTexts)
{
    const struct {
        bool open; // an error of opening, else of an open port
        DWORD error;
        SerialErrorCode code;
        const char* text;
    } cases[] = {
        {true, ERROR_FILE_NOT_FOUND, SerialErrorCode::NotFound, "Port COM7 does not exist"},
        {true, ERROR_ACCESS_DENIED, SerialErrorCode::AccessDenied, "Port COM7 is in use by another program"},
        {true, ERROR_SHARING_VIOLATION, SerialErrorCode::AccessDenied, "Port COM7 is in use by another program"},
        {false, ERROR_DEVICE_NOT_CONNECTED, SerialErrorCode::Disconnected, "Port COM7 was disconnected"},
        {false, ERROR_GEN_FAILURE, SerialErrorCode::Disconnected, "Port COM7 was disconnected"},
        {false, ERROR_OPERATION_ABORTED, SerialErrorCode::Disconnected, "Port COM7 was disconnected"},
        {false, ERROR_INVALID_PARAMETER, SerialErrorCode::InvalidParameter, "Port COM7 refused the line settings"},
        {false, ERROR_NOT_SUPPORTED, SerialErrorCode::NotSupported, "Port COM7 does not support this"},
        {false, ERROR_DISK_FULL, SerialErrorCode::IoError, "Port COM7 failed"},
    };
    for (const auto& c : cases) {
        const SerialStatus s = c.open ? Win32OpenErrorStatus(c.error, "COM7") : Win32LineErrorStatus(c.error, "COM7");
        EXPECT_EQ(s.code, c.code) << c.error;
        // The program's words, then the system's own in brackets.
        EXPECT_EQ(s.text.rfind(std::string(c.text) + " (", 0), 0u) << s.text;
        EXPECT_EQ(s.text.back(), ')') << s.text;
    }
}

TEST(Win32SerialTransport, MissingPortIsNotFoundWithTheProgramsText)
{
    for (const char* name : {"COM199", "NOSUCHPORT"}) {
        SerialStatus status;
        auto port = OpenTransport(name, status);
        EXPECT_EQ(port, nullptr) << name;
        EXPECT_EQ(status.code, SerialErrorCode::NotFound) << name;
        EXPECT_EQ(status.text.rfind(std::string("Port ") + name + " does not exist", 0), 0u) << status.text;
    }
}

class SerialCommMap : public ::testing::Test {
protected:
    static constexpr const char* kKey = "Software\\KestraTest\\SERIALCOMM";
    static constexpr const wchar_t* kWideKey = L"Software\\KestraTest\\SERIALCOMM";

    void SetUp() override
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, kWideKey);
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kWideKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override
    {
        RegCloseKey(key_);
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\KestraTest");
    }
    void Text(const wchar_t* name, const std::wstring& value)
    {
        ASSERT_EQ(RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }

    HKEY key_ = nullptr;
};

TEST_F(SerialCommMap, PortsAreSortedByNumberAndOtherValuesSkipped)
{
    Text(L"\\Device\\Serial0", L"COM10");
    Text(L"\\Device\\VCP0", L"COM2");
    Text(L"\\Device\\Serial1", L"COM3");
    Text(L"\\Device\\Empty", L"");
    const DWORD number = 7;
    ASSERT_EQ(RegSetValueExW(key_, L"\\Device\\Odd", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                             sizeof number),
              ERROR_SUCCESS);
    EXPECT_EQ(ListSerialCommPorts(false, kKey), (std::vector<std::string>{"COM2", "COM3", "COM10"}));
}

TEST_F(SerialCommMap, MissingMapListsNothing)
{
    EXPECT_TRUE(ListSerialCommPorts(false, "Software\\KestraTest\\NoSuchKey").empty());
}

TEST(Win32SerialTransport, FtdiLatencyOfAnUnknownPortChangesNothing)
{
    EXPECT_FALSE(SetSystemAdapterLatency("COM199", 2));
}

} // namespace
} // namespace kestra
