/*
 * Tests port discovery against a fake sysfs tree built in the temp folder, along with the FTDI
 * latency write and opening ports by name. ListSerialPorts walks a class/tty folder and returns
 * device paths for the entries it keeps, ordered by the number at the end of each name.
 * WriteFtdiLatency writes a latency_timer file only where one exists. The opener tests swap the
 * process-wide simulated-port factory, which "sim:" names go through, and restore it at the end.
 */
#include "link/MemoryPipe.h"
#include "link/PortList.h"
#include "link/PortOpener.h"
#include "link/SerialPort.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace kestra {
namespace {

namespace fs = std::filesystem;

class FakeSysfs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id in the name keeps separate runs of this program from sharing a tree.
        root = fs::temp_directory_path() / ("kestra-link-sys-" + std::to_string(::getpid()));
        // Only the pnp, platform and usb-serial bus folders exist; ttyACM4's link points at a usb
        // folder that is never created.
        fs::create_directories(root / "bus" / "pnp");
        fs::create_directories(root / "bus" / "platform");
        fs::create_directories(root / "bus" / "usb-serial");
    }
    void TearDown() override { fs::remove_all(root); }

    // A tty entry; `bus` empty means no device behind it.
    void AddTty(const std::string& name, const std::string& bus)
    {
        const fs::path entry = root / "class" / "tty" / name;
        fs::create_directories(entry);
        // No device folder, as for ttyUSB5 and console, both of which the listing leaves out.
        if (bus.empty()) return;
        fs::create_directories(entry / "device");
        // The subsystem symlink names the bus behind the entry.
        fs::create_directory_symlink(root / "bus" / bus, entry / "device" / "subsystem");
    }

    fs::path root;
};

TEST_F(FakeSysfs, ListsRealSerialDevicesSortedByNumber)
{
    AddTty("ttyUSB12", "usb-serial");
    // Left out of the result, as is tty7, though both sit on platform; ttyS1 on pnp is kept.
    AddTty("ttyS0", "platform"); // the placeholder every kernel registers
    AddTty("ttyS1", "pnp");
    AddTty("ttyACM4", "usb");
    AddTty("ttyUSB3", "usb-serial");
    AddTty("ttyUSB5", "");      // no device behind it
    AddTty("tty7", "platform"); // a virtual console
    AddTty("console", "");

    // Ordered by the trailing number, 1, 3, 4 and 12, not alphabetically.
    EXPECT_EQ(ListSerialPorts(root / "class" / "tty", "/dev"),
              (std::vector<std::string>{"/dev/ttyS1", "/dev/ttyUSB3", "/dev/ttyACM4", "/dev/ttyUSB12"}));
}

TEST_F(FakeSysfs, MissingTreeGivesAnEmptyList)
{
    EXPECT_TRUE(ListSerialPorts(root / "nothing", "/dev").empty());
}

TEST_F(FakeSysfs, FtdiLatencyIsWrittenOnlyWhereTheAdapterHasIt)
{
    const fs::path usb = root / "bus" / "usb-serial" / "devices";
    fs::create_directories(usb / "ttyUSB0");
    std::ofstream(usb / "ttyUSB0" / "latency_timer") << "16\n";

    // The file held 16 and is overwritten with 2.
    EXPECT_TRUE(WriteFtdiLatency(usb, "/dev/ttyUSB0", 2));
    std::ifstream in(usb / "ttyUSB0" / "latency_timer");
    int value = 0;
    in >> value;
    EXPECT_EQ(value, 2);

    // There is no latency_timer for ttyUSB1, so the write fails without creating the folder; a
    // "sim:" name fails too.
    EXPECT_FALSE(WriteFtdiLatency(usb, "/dev/ttyUSB1", 2));
    EXPECT_FALSE(fs::exists(usb / "ttyUSB1"));
    EXPECT_FALSE(WriteFtdiLatency(usb, "sim:", 2));
}

TEST(SerialPortLatency, APortWithoutTheSettingStaysAsItWas)
{
    CSerialPort port;
    auto pipe = MakeMemoryPipe();
    ASSERT_TRUE(port.OpenTransport("sim:", std::move(pipe.first)));
    // The simulated transport has no latency setting; the call still succeeds and leaves the port
    // open.
    EXPECT_TRUE(port.SetFtdiLatency(1));
    EXPECT_TRUE(port.IsOpen());
    EXPECT_FALSE(pipe.second->PeerClosed());
}

TEST(PortOpener, SimulatedNamesUseTheInstalledFactory)
{
    CSerialPort port;
    // Installing an empty factory returns the previous one, which is restored at the end so later
    // tests keep it.
    const SimulatedPortFactory installed = SetSimulatedPortFactory({});
    EXPECT_FALSE(port.Open("sim:"));
    EXPECT_EQ(port.LastErrorCode(), SerialErrorCode::NotFound);
    EXPECT_EQ(port.PortErrorText(), "The simulated instrument is not available.");

    std::unique_ptr<MemoryPipeEnd> device;
    std::string asked;
    SetSimulatedPortFactory([&](const std::string& name) -> std::unique_ptr<ISerialTransport> {
        asked = name;
        auto pipe = MakeMemoryPipe();
        device = std::move(pipe.second);
        return std::move(pipe.first);
    });
    // The full name, options included, reaches the factory.
    ASSERT_TRUE(port.Open("sim:preset=lab"));
    EXPECT_EQ(asked, "sim:preset=lab");
    ASSERT_TRUE(port.Configure(115200, 8, Parity::None, StopBits::One, FlowControl::None, 1000, 1000));
    EXPECT_EQ(device->PeerBaud(), 115200u); // the device side sees the rate change
    EXPECT_TRUE(device->RateMismatch());
    // DTR is up after opening and configuring, and dropped on close.
    EXPECT_TRUE(device->PeerDtr());

    ASSERT_TRUE(port.LineBreak(300));
    EXPECT_EQ(device->TakeBreak(), std::optional<std::uint32_t>(300));
    port.Close();
    EXPECT_TRUE(device->PeerClosed());
    EXPECT_FALSE(device->PeerDtr()); // dropped on close
    SetSimulatedPortFactory(installed);
}

TEST(PortOpener, EmptyNameIsRefused)
{
    SerialStatus st;
    // An empty name gives no transport and NotFound.
    EXPECT_EQ(OpenTransport("", st), nullptr);
    EXPECT_EQ(st.code, SerialErrorCode::NotFound);
}

} // namespace
} // namespace kestra
