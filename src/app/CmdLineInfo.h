#pragma once
// The program's command line: a deployment file to open and the start-up
// switches ("/x", "-r15", ...). Arguments in, fields out; it only looks
// whether an argument names an existing file.

#include <cstdint>
#include <string>
#include <vector>

namespace kestra::app {

struct CCmdLineInfo {
    static constexpr int kDefaultAutoStartMinutes = 1;
    static constexpr int kDefaultModemNumber = 30;
    static constexpr std::uint32_t kDefaultBufferBytes = 8192;
    static constexpr std::uint32_t kSmallestLargeBuffer = 65536;
    static constexpr int kMaxAutoStartMinutes = 59;

    std::string fileName; // the deployment file to open; empty: a new document

    bool extended = false;      // x
    bool aFlag = false;         // a... (forced on after parsing)
    bool aw = false;
    bool am = false;            // baud rate never switched, baud search off
    int modemNumber = kDefaultModemNumber; // the am number
    bool z = false;
    bool imu = false, test = false, prod = false, otherProduct = false, diag = false, beta = false, dvl = false,
         qw208 = false, dist = false, ss = false, rs = false, fs = false, so = false, da = false, doFlag = false,
         dh = false, b4 = false, wl = false;
    bool tm = false;
    int tmNumber = 0;
    bool testTriple = false;
    int testValues[3] = {1000, 1, 1000};
    int configFileMask = 0;     // c[p][h][u]: 1 hardware, 2 head, 4 user
    bool recorderAutoStart = false; // d
    bool setClockOnAutoStart = false; // t
    bool recordOnAutoStart = false;   // f
    bool h = false;
    bool listenOnly = false;    // l
    bool p = false;
    std::string pName;
    bool pc = false;
    int probeAverage = 0;       // pc N
    bool autoStart = false;     // r N or s N
    int autoStartMinutes = kDefaultAutoStartMinutes;
    bool mag = false, wp = false, eb = false;
    std::uint32_t bufferBytes = kDefaultBufferBytes; // b N
    bool ws = false;
    int wsNumber = 0;
};

// An argument that ends in ".dep" or names an existing file is the plan to
// open, even when it starts with "/" or "-" (an absolute path).
bool NamesPlanFile(const std::string& argument);
// Matches one argument (with its "/" or "-") against the switch table.
void ParseParam(CCmdLineInfo& info, const std::string& argument);

// Parses every argument after the program name; forces the "a" flag on.
CCmdLineInfo ParseCommandLine(const std::vector<std::string>& arguments);

} // namespace kestra::app
