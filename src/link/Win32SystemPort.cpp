/*
 * Implements the platform-independent port functions on Windows. Opening goes to
 * Win32SerialTransport. The port list comes from the registry key that maps serial drivers to port
 * names. The adapter latency is written into the adapter driver's per-device registry keys. Port
 * details carry only the names, because the registry list holds nothing more.
 */
#include "link/SystemPort.h"

#include "link/PortList.h"
#include "link/Win32SerialTransport.h"
#include "link/Win32Text.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <tuple>

namespace kestra {

using win32::Narrow;
using win32::Wide;

namespace {

// The prefix is four characters long, which is why the latency writer strips it with substr(4).
constexpr const char* kDevicePrefix = "\\\\.\\";

} // namespace

std::unique_ptr<ISerialTransport> OpenSystemSerialPort(const std::string& name, SerialStatus& status)
{
    return Win32SerialTransport::Open(name, status);
}

std::vector<std::string> SystemSerialPorts() { return ListSerialCommPorts(true, kSerialCommKey); }

std::vector<SerialPortDetails> SystemSerialPortDetails()
{
    // The registry's port list names no USB device.
    std::vector<SerialPortDetails> ports;
    // Every field other than the name stays value-initialized.
    for (const std::string& name : SystemSerialPorts()) ports.push_back(SerialPortDetails{name, {}, {}, {}, {}, {}});
    return ports;
}

bool SetSystemAdapterLatency(const std::string& name, std::uint32_t ms) { return WriteFtdiLatencyRegistry(name, ms); }

std::vector<std::string> ListSerialCommPorts(bool localMachine, const std::string& subKey)
{
    std::vector<std::tuple<long, std::string>> found;
    HKEY key = nullptr;
    if (RegOpenKeyExW(localMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, Wide(subKey).c_str(), 0, KEY_READ,
                      &key) != ERROR_SUCCESS)
        return {};
    // Values are enumerated by index until ERROR_NO_MORE_ITEMS. A value that fails to read, for
    // instance with a name or data too long for 256 characters, or that is not REG_SZ, is skipped.
    // A key that cannot be opened gives an empty list.
    for (DWORD i = 0;; ++i) {
        wchar_t valueName[256];
        DWORD nameLen = 256;
        wchar_t data[256] = {};
        DWORD dataBytes = sizeof data - sizeof(wchar_t); // room for a terminator the value may lack
        DWORD type = 0;
        const LONG r = RegEnumValueW(key, i, valueName, &nameLen, nullptr, &type, reinterpret_cast<BYTE*>(data),
                                     &dataBytes);
        if (r == ERROR_NO_MORE_ITEMS) break;
        if (r != ERROR_SUCCESS || type != REG_SZ) continue;
        // wcsnlen, bounded by the bytes actually returned, stops at a stored terminator, so no
        // trailing null enters the name.
        const std::string port = Narrow(std::wstring(data, wcsnlen(data, dataBytes / sizeof(wchar_t))));
        if (!port.empty()) found.emplace_back(PortNumber(port), port);
    }
    RegCloseKey(key);
    // The tuples sort by PortNumber's key first and then by text. std::unique removes only
    // adjacent equals, which the sort makes of every duplicate.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    std::vector<std::string> ports;
    for (const auto& [number, port] : found) ports.push_back(port);
    return ports;
}

// Walks the device-id and instance keys under the bus key and opens each instance's Device
// Parameters for reading and writing. It writes LatencyTimer into the first key whose PortName
// matches. Keys that fail to open are skipped, so without write access the result is false. Both
// loops stop once a write succeeds.
bool WriteFtdiLatencyRegistry(const std::string& name, std::uint32_t ms)
{
    // Each FTDI adapter has a key "Device Parameters" with its PortName and
    // LatencyTimer, below FTDIBUS, its device id and its instance.
    const std::wstring root = L"SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS";
    HKEY bus = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, root.c_str(), 0, KEY_READ, &bus) != ERROR_SUCCESS) return false;
    // With the prefix removed and _wcsicmp ignoring case, "\\.\COM7", "COM7" and "com7" all match
    // a PortName of COM7.
    const std::wstring wanted = Wide(name.rfind(kDevicePrefix, 0) == 0 ? name.substr(4) : name);
    bool written = false;
    wchar_t device[256];
    for (DWORD i = 0; !written; ++i) {
        DWORD len = 256;
        if (RegEnumKeyExW(bus, i, device, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        HKEY dev = nullptr;
        if (RegOpenKeyExW(bus, device, 0, KEY_READ, &dev) != ERROR_SUCCESS) continue;
        wchar_t instance[256];
        for (DWORD j = 0; !written; ++j) {
            DWORD ilen = 256;
            if (RegEnumKeyExW(dev, j, instance, &ilen, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            const std::wstring params = std::wstring(instance) + L"\\Device Parameters";
            HKEY p = nullptr;
            if (RegOpenKeyExW(dev, params.c_str(), 0, KEY_READ | KEY_SET_VALUE, &p) != ERROR_SUCCESS) continue;
            wchar_t port[64] = {};
            // A PortName longer than 63 characters fails to read, and that instance is skipped.
            DWORD bytes = sizeof port - sizeof(wchar_t);
            DWORD type = 0;
            if (RegQueryValueExW(p, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(port), &bytes) ==
                    ERROR_SUCCESS &&
                type == REG_SZ && _wcsicmp(port, wanted.c_str()) == 0) {
                // The value is stored as REG_DWORD exactly as passed. No range check happens here.
                const DWORD value = ms;
                written = RegSetValueExW(p, L"LatencyTimer", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                         sizeof value) == ERROR_SUCCESS;
            }
            RegCloseKey(p);
        }
        RegCloseKey(dev);
    }
    RegCloseKey(bus);
    return written;
}

} // namespace kestra
