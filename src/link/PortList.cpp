#include "link/PortList.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string_view>
#include <system_error>
#include <tuple>

namespace kestra {

namespace fs = std::filesystem;

namespace {

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool IsRealPort(const fs::path& entry, const std::string& name)
{
    std::error_code ec;
    if (!fs::exists(entry / "device", ec)) return false;
    if (StartsWith(name, "ttyUSB") || StartsWith(name, "ttyACM")) return true;
    if (!StartsWith(name, "ttyS")) return false;
    // Every kernel registers ttyS0..3 on the legacy platform driver whether a
    // UART is there or not; a port that exists sits on a real bus.
    const fs::path subsystem = fs::read_symlink(entry / "device" / "subsystem", ec);
    return !ec && subsystem.filename() != "platform";
}

// The first line of a sysfs attribute file; empty when it has none.
std::string Attribute(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    return line;
}

// The tty's device lies below its USB interface, which lies below the USB
// device holding idVendor/idProduct: a few levels up at most.
constexpr int kUsbDeviceSearchDepth = 4;

void ReadUsbDetails(const fs::path& ttyEntry, SerialPortDetails& port)
{
    std::error_code ec;
    fs::path dir = fs::canonical(ttyEntry / "device", ec);
    if (ec) return;
    for (int level = 0; level < kUsbDeviceSearchDepth && dir.has_relative_path(); ++level, dir = dir.parent_path()) {
        if (!fs::exists(dir / "idVendor", ec)) continue;
        port.vendorId = Attribute(dir / "idVendor");
        port.productId = Attribute(dir / "idProduct");
        port.manufacturer = Attribute(dir / "manufacturer");
        port.product = Attribute(dir / "product");
        port.serial = Attribute(dir / "serial");
        return;
    }
}

} // namespace

long PortNumber(const std::string& name)
{
    const auto first = std::find_if(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c); });
    if (first == name.end()) return -1;
    long n = 0;
    for (auto it = first; it != name.end() && std::isdigit(static_cast<unsigned char>(*it)); ++it) {
        n = n * 10 + (*it - '0');
        if (n > 1'000'000) break; // no real port has such a number; keep it bounded
    }
    return n;
}

std::vector<std::string> ListSerialPorts(const fs::path& sysClassTty, const fs::path& devDir)
{
    std::vector<std::tuple<long, std::string>> found;
    std::error_code ec;
    for (fs::directory_iterator it(sysClassTty, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (IsRealPort(it->path(), name)) found.emplace_back(PortNumber(name), name);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    paths.reserve(found.size());
    for (const auto& [number, name] : found) paths.push_back((devDir / name).string());
    return paths;
}

std::vector<SerialPortDetails> DescribeSerialPorts(const fs::path& sysClassTty, const fs::path& devDir)
{
    std::vector<SerialPortDetails> ports;
    for (const std::string& path : ListSerialPorts(sysClassTty, devDir)) {
        SerialPortDetails port;
        port.path = path;
        ReadUsbDetails(sysClassTty / fs::path(path).filename(), port);
        ports.push_back(std::move(port));
    }
    return ports;
}

bool WriteFtdiLatency(const fs::path& usbSerialDevices, const std::string& portPath, std::uint32_t ms)
{
    std::error_code ec;
    fs::path device = fs::canonical(portPath, ec);
    if (ec) device = portPath;
    const std::string tty = device.filename().string();
    if (tty.empty()) return false;
    const fs::path file = usbSerialDevices / tty / "latency_timer";
    if (!fs::exists(file, ec)) return false;
    std::ofstream out(file);
    out << ms << '\n';
    out.flush();
    return static_cast<bool>(out);
}

} // namespace kestra
