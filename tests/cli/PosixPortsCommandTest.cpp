// `kestra ports` against a fake sysfs tree: each tty links to its device as
// the kernel's does, and a USB adapter's identity sits a level or two above.
#include "cli/PortsCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace kestra::cli {
namespace {

namespace fs = std::filesystem;

class PortsCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("kestra-cli-sys-" + std::to_string(::getpid()));
        fs::create_directories(root / "bus" / "pnp");
        fs::create_directories(root / "class" / "tty");
    }
    void TearDown() override { fs::remove_all(root); }

    // A USB device with the given attribute files (an empty value: no file).
    fs::path AddUsbDevice(const std::string& name, const std::string& vendor, const std::string& product,
                          const std::string& manufacturer, const std::string& productName, const std::string& serial)
    {
        const fs::path dir = root / "devices" / "pci0000:00" / "usb1" / name;
        fs::create_directories(dir);
        const std::pair<const char*, const std::string*> files[] = {{"idVendor", &vendor},
                                                                    {"idProduct", &product},
                                                                    {"manufacturer", &manufacturer},
                                                                    {"product", &productName},
                                                                    {"serial", &serial}};
        for (const auto& [file, value] : files)
            if (!value->empty()) std::ofstream(dir / file) << *value << '\n';
        return dir;
    }

    // The tty's class entry, its "device" link pointing at `device`.
    void AddTty(const std::string& name, const fs::path& device)
    {
        fs::create_directories(device);
        const fs::path entry = root / "class" / "tty" / name;
        fs::create_directories(entry);
        fs::create_directory_symlink(device, entry / "device");
    }

    std::string Listing()
    {
        std::ostringstream out;
        EXPECT_EQ(RunPortsCommand(DescribeSerialPorts(root / "class" / "tty", "/dev"), out), kExitOk);
        return out.str();
    }

    fs::path root;
};

TEST_F(PortsCommand, ListsEachPortWithTheUsbAdapterBehindIt)
{
    // An FTDI adapter: tty below the interface below the device.
    const fs::path ftdi = AddUsbDevice("1-1", "0403", "6001", "FTDI", "FT232R USB UART", "A10K3Q2B");
    AddTty("ttyUSB0", ftdi / "1-1:1.0" / "ttyUSB0");
    // A modem-class adapter with no serial number: the tty sits on the interface.
    const fs::path acm = AddUsbDevice("1-2", "2341", "0043", "", "USB Serial", "");
    AddTty("ttyACM0", acm / "1-2:1.0");
    // A motherboard port: no USB device above it.
    const fs::path pnp = root / "devices" / "pnp0" / "00:05";
    AddTty("ttyS1", pnp);
    fs::create_directory_symlink(root / "bus" / "pnp", pnp / "subsystem");

    EXPECT_EQ(Listing(), "/dev/ttyACM0  USB 2341:0043  USB Serial\n"
                         "/dev/ttyUSB0  USB 0403:6001  FTDI  FT232R USB UART  serial A10K3Q2B\n"
                         "/dev/ttyS1\n");
}

TEST_F(PortsCommand, NoPortsSaysSo)
{
    EXPECT_EQ(Listing(), "No serial ports found.\n");
}

} // namespace
} // namespace kestra::cli
