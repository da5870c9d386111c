// The texts an errno from the serial device becomes; a refused permission
// says which group to join and that a new login is needed.
#include "link/PortPermission.h"
#include "link/PosixSerialPort.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <grp.h>
#include <unistd.h>

namespace kestra {
namespace {

namespace fs = std::filesystem;

std::string GroupOfThisProcess()
{
    const struct group* g = ::getgrgid(::getegid());
    return g != nullptr && g->gr_name != nullptr ? g->gr_name : "";
}

TEST(PosixPortError, EachErrnoBecomesTheProgramsCodeAndText)
{
    // A device file this process made belongs to its group.
    const fs::path device = fs::temp_directory_path() / ("kestra-port-" + std::to_string(::getpid()));
    std::ofstream(device).put('x');
    const std::string group = GroupOfThisProcess();
    ASSERT_FALSE(group.empty());
    const std::string path = device.string();

    struct Row {
        int err;
        std::string path;
        SerialErrorCode code;
        std::vector<std::string> says;
    };
    const std::vector<Row> rows{
        {ENOENT, "/dev/ttyUSB9", SerialErrorCode::NotFound, {"Port /dev/ttyUSB9 does not exist"}},
        {EACCES, path, SerialErrorCode::AccessDenied,
         {"No permission to use port " + path, "group \"" + group + "\"", "usermod -aG " + group + " $USER",
          "log out and log in again"}},
        {EACCES, "/dev/no-such-kestra-port", SerialErrorCode::AccessDenied,
         {"No permission to use port /dev/no-such-kestra-port", "the group that owns the port",
          "log out and log in again"}},
        {EBUSY, "/dev/ttyUSB0", SerialErrorCode::AccessDenied, {"in use by another program"}},
        {EIO, "/dev/ttyUSB0", SerialErrorCode::Disconnected, {"was disconnected"}},
    };
    for (const Row& row : rows) {
        const SerialStatus status = PosixPortError(row.err, row.path);
        EXPECT_EQ(status.code, row.code) << row.err;
        for (const std::string& part : row.says)
            EXPECT_NE(status.text.find(part), std::string::npos) << status.text << "\n  lacks: " << part;
    }
    // Only the refused permission gives advice.
    EXPECT_EQ(PosixPortError(EBUSY, path).text.find("usermod"), std::string::npos);
    fs::remove(device);
}

} // namespace
} // namespace kestra
