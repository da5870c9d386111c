/*
 * Connects to the instrument in command mode and prints a fixed-width description of the
 * instrument, its sensor head and its stored user configuration. The helpers turn numeric codes
 * from the link and its configuration into names, and Row aligns each label to a 22-character
 * column before its value. The session is disconnected only after every row has been printed from
 * the configuration read while connected.
 */
#include "cli/InfoCommand.h"

#include "cli/CliLink.h"

#include <cstdio>
#include <iostream>

namespace kestra::cli {

namespace {

// Codes without a case, such as 3, fall into the default text; only -1 prints "unknown".
const char* ModeName(int mode)
{
    switch (mode) {
    case 0: return "firmware upgrade";
    case 1: return "measurement";
    case 2: return "command";
    case 4: return "data retrieval";
    case 5: return "confirmation pending";
    case -1: return "unknown";
    default: return "not in command mode";
    }
}

const char* StartKindName(int kind)
{
    switch (kind) {
    case protocol::kind::SensorsOnly: return "Sensors only";
    case protocol::kind::SerialOutput: return "Serial output only";
    case protocol::kind::SerialWithRecorder: return "Serial output with recorder";
    case protocol::kind::RecorderDeployment: return "Recorder deployment";
    case protocol::kind::Append: return "Append";
    case protocol::kind::Test: return "Test";
    case protocol::kind::ProbeCheck: return "Probe check";
    case protocol::kind::RangeCheck: return "Range check";
    case protocol::kind::StageCheck: return "Stage check";
    case protocol::kind::Sdi12: return "SDI-12";
    case protocol::kind::WaveBurst: return "Single wave burst";
    case protocol::kind::None: return "None";
    default: return "unknown";
    }
}

const char* CoordinateName(int system)
{
    switch (system) {
    case 0: return "ENU";
    case 1: return "XYZ";
    case 2: return "beam";
    default: return "unknown";
    }
}

// The label is left-justified and padded to 22 characters so the values line up. A longer label is
// kept whole up to the 39 characters the buffer holds, which pushes its value right.
void Row(std::ostream& out, const char* label, const std::string& value)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%-22s", label);
    out << buf << value << '\n';
}

// The format must take exactly one double; output beyond 63 characters is cut.
std::string Number(const char* format, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

void PrintUserConfiguration(std::ostream& out, const CZorvConf& c)
{
    out << "User configuration\n";
    constexpr double kSamplePeriodUnit = 512.0;
    const std::uint16_t period = c.GetSamplePeriod();
    // The rate is the unit divided by the stored period: a period of 64 gives "8 Hz" and 1024
    // gives "0.5 Hz". A period of zero prints "not set" instead of dividing.
    Row(out, "  Sampling rate:", period ? Number("%g Hz", kSamplePeriodUnit / period) : "not set");
    Row(out, "  Coordinate system:", CoordinateName(c.GetCoordinateSystem()));
    Row(out, "  Beams, cells:", std::to_string(c.GetBeams()) + ", " + std::to_string(c.GetCells()));
    Row(out, "  Velocity range:", Number("%g m/s (nominal)", c.GetNominalVelocityRange()));
    Row(out, "  Burst interval:", std::to_string(c.GetBurstInterval()) + " s");
    Row(out, "  Samples per burst:", std::to_string(c.GetSamplesPerBurst()));
    // Only one figure is shown: the sound speed when it is fixed, otherwise the salinity.
    Row(out, "  Sound speed:",
        c.UsesFixedSoundSpeed() ? Number("fixed, %.0f m/s", c.GetSoundSpeed())
                                : Number("measured, salinity %.1f ppt", c.GetSalinity()));
    Row(out, "  Deployment name:", Printable(c.GetDeploymentName()));
    Row(out, "  Recorder wrapping:", c.GetWrapMode() ? "on" : "off");
    Row(out, "  Last start:", StartKindName(c.GetStartCommand()));
    Row(out, "  Comment:", Printable(c.GetComment()));
}

} // namespace

int RunInfoCommand(const LinkOptions& linkOptions, std::ostream& out, std::ostream& err)
{
    CZorvComm link;
    app::CInstrumentSession session(link);
    CTerminalProgress progress(err);
    // The document's "Connect": command mode (a measuring instrument only
    // when the user stops it), then the identification.
    if (int rc = EnterCommandMode(session, linkOptions, progress, err, "info"); rc != kExitOk) return rc;
    out << ForTerminal(session.ConnectedText()) << '\n';

    const CZorvConf& c = link.Conf();
    const int mode = link.InstrumentMode();
    Row(out, "Port:", linkOptions.port + ", " + std::to_string(link.BaudRate()) + " bps");
    Row(out, "State:", std::to_string(mode) + " (" + ModeName(mode) + ")");
    Row(out, "Identification:", Printable(link.Identification()));
    Row(out, "Serial number:", Printable(c.GetSerialNumber()));
    Row(out, "Firmware version:", Printable(c.GetFirmwareVersionText()));
    const int revision = c.GetHardwareRevision();
    // Revisions 0 to 25 also show a letter, so 2 prints "2 (C)"; 26 and above print the number
    // alone.
    Row(out, "Hardware revision:", std::to_string(revision) +
                                       (revision < 26 ? std::string(" (") + static_cast<char>('A' + revision) + ")" : ""));
    // Bytes are shown in binary megabytes, so 4194304 bytes prints "4.0 MByte".
    Row(out, "Recorder size:", Number("%.1f MByte", static_cast<double>(c.GetRecorderSize()) / (1024.0 * 1024.0)));
    Row(out, "Head serial number:", Printable(c.GetHeadSerialNumber()));
    Row(out, "Head frequency:", std::to_string(c.GetHeadFrequency()) + " kHz");
    Row(out, "Head beams:", std::to_string(c.GetHeadBeams()));
    std::string sensors;
    // Each present sensor is appended with a comma only between names, so pressure and tilt give
    // "pressure, tilt"; with none present the row reads "none".
    auto add = [&](bool has, const char* name) {
        if (!has) return;
        if (!sensors.empty()) sensors += ", ";
        sensors += name;
    };
    add(c.HasPressureSensor(), "pressure");
    add(c.HasCompass(), "compass");
    add(c.HasTiltSensor(), "tilt");
    add(c.HasImuSensor(), "IMU");
    Row(out, "Sensors:", sensors.empty() ? "none" : sensors);
    PrintUserConfiguration(out, c);
    session.Disconnect();
    return kExitOk;
}

void RegisterInfoCommand(CLI::App& app, LinkOptions& link, int& exitCode)
{
    CLI::App* cmd = app.add_subcommand("info", "Connect and describe the instrument and its configuration");
    cmd->callback([&link, &exitCode] { exitCode = RunInfoCommand(link, std::cout, std::cerr); });
}

} // namespace kestra::cli
