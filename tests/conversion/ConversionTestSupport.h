/*
 * Provides the base fixture and helpers for the conversion tests. ConversionTest gives each test a
 * fresh folder named after its suite, test and process, writes the input as in.kst, and runs
 * CConversionEngine to the base name "out". RecordWithFaults builds the quality-control input
 * burst. The Expected*Line builders reproduce the text line formats through Printf, and NcDump and
 * NcValues read NetCDF output by running the ncdump tool.
 */
#pragma once
// Shared pieces of the conversion tests: a temporary folder, a run of the
// engine, and the expected lines built with printf from the line formats.

#include "conversion/ConversionEngine.h"
#include "conversion/ZorvFile.h"
#include "support/ConversionFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace kestra::test {

inline std::string Printf(const char* fmt, ...)
{
    char buf[2048];
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    // If vsnprintf fails and returns a negative count, the result is an empty string.
    return std::string(buf, static_cast<std::size_t>(n > 0 ? n : 0));
}

// The velocity line of a record as the line format gives it.
inline std::string ExpectedVelocityLine(int burst, int ensemble, const VelocitySample& s, int beams, double scale,
                                        std::array<int, 3> noise, int flag)
{
    double v[3] = {0, 0, 0};
    int amp[3] = {0, 0, 0}, corr[3] = {0, 0, 0};
    // Beams past `beams` keep zero velocity, amplitude and correlation. Velocities are raw counts
    // times `scale`.
    for (int k = 0; k < beams; ++k) {
        v[k] = s.velocity[static_cast<std::size_t>(k)] * scale;
        amp[k] = s.amplitude[static_cast<std::size_t>(k)];
        corr[k] = s.correlation[static_cast<std::size_t>(k)];
    }
    const std::string a1 = Printf("%5d", s.analog1);
    const std::string a2 = Printf("%5d", s.analog2);
    // Each beam's amplitude above its noise count is printed times 0.43. Pressure joins the high
    // word and low word: high 1 and low 0 give 65536 × 0.001 = 65.536. The analog values are
    // preformatted to five-wide fields.
    return Printf("%5d%s%5d%s%8.4f%s%8.4f%s%8.4f%s%5d%s%5d%s%5d%s%6.1f%s%6.1f%s%6.1f%s%5d%s%5d%s%5d%s%7.3f%s%s%s%s%s%2d",
                  burst, " ", ensemble, " ", v[0], " ", v[1], " ", v[2], " ", amp[0], " ", amp[1], " ", amp[2], " ",
                  (amp[0] - noise[0]) * 0.43, " ", (amp[1] - noise[1]) * 0.43, " ", (amp[2] - noise[2]) * 0.43, " ",
                  corr[0], " ", corr[1], " ", corr[2], " ", (s.pressureHigh * 65536 + s.pressureLow) * 0.001, " ",
                  a1.c_str(), " ", a2.c_str(), " ", flag);
}

inline std::string ExpectedSensorLine(const ClockTime& t, const char* error, const char* status, int battery,
                                      int soundSpeed, int heading, int pitch, int roll, int temperature, int analog,
                                      int flag)
{
    const std::string a = Printf("%5d", analog);
    // Date and time fields are zero-padded; battery 120 prints as 12.0, and temperature is in
    // hundredths.
    return Printf("%2.2d%s%2.2d%s%4.4d%s%2.2d%s%2.2d%s%2.2d%s%s%s%s%s%5.1f%s%6.1f%s%5.1f%s%5.1f%s%5.1f%s%6.2f%s%s%s%2d",
                  t.month, " ", t.day, " ", t.year, " ", t.hour, " ", t.minute, " ", t.second, " ", error, " ",
                  status, " ", battery * 0.1, " ", soundSpeed * 0.1, " ", heading * 0.1, " ", pitch * 0.1, " ",
                  roll * 0.1, " ", temperature * 0.01, " ", a.c_str(), " ", flag);
}

// What ncdump prints for a variable, or for the header with `variable` empty
// (with the storage attributes when `storage`).
inline std::string NcDump(const std::string& path, const std::string& variable, bool storage = false)
{
    // An empty variable gives the header only (-h, or -hs for storage attributes). Otherwise the
    // data of one variable is printed with -p 9,17, which sets the significant digits for float
    // and double values.
    const std::string command = variable.empty() ? std::string(storage ? "ncdump -hs '" : "ncdump -h '") + path + "'"
                                                 : "ncdump -p 9,17 -v " + variable + " '" + path + "'";
    std::string text;
    // If the command cannot be started the result is empty. The exit status is not checked, so a
    // failing ncdump yields only whatever it printed.
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
        ::pclose(p);
    }
    return text;
}

// The values of one variable; fill values ("_") as NaN.
inline std::vector<double> NcValues(const std::string& path, const std::string& variable)
{
    const std::string text = NcDump(path, variable);
    const std::size_t data = text.find("\ndata:");
    // The search starts after "data:", so the header's declaration of the same name is skipped.
    const std::size_t at = text.find(" " + variable + " =", data == std::string::npos ? 0 : data);
    if (data == std::string::npos || at == std::string::npos) return {};
    // Skips " ", the name and " =": for example " psd = 1, 2 ;" leaves "1, 2 " up to the
    // semicolon.
    const std::size_t begin = at + variable.size() + 3;
    std::string list = text.substr(begin, text.find(';', begin) - begin);
    for (char& c : list) if (c == ',') c = ' ';
    std::istringstream in(list);
    std::vector<double> values;
    // The fill marker "_" becomes NaN. Other tokens must parse as numbers, or stod throws.
    for (std::string token; in >> token;) values.push_back(token == "_" ? std::nan("") : std::stod(token));
    return values;
}

// Where the quality-control fixture puts its faults.
struct QcFaults {
    // Sample indexes are 0-based within the single burst.
    int samples = 200;
    int lowCorrelationAt = 50;
    int spikeAt = 100;
    int badChecksumAt = 150;
};
inline constexpr QcFaults kQcFaults{};

// A burst of a smooth wave with one low-correlation sample (second beam), one
// spike on the first component and one record that fails its checksum.
inline Bytes RecordWithFaults(const QcFaults& at = kQcFaults)
{
    // The wave in the first component is 300 + lround(50·sin(2πi/40)) counts, so at i = 10 it is
    // 350. The second component is −100 + lround(20·cos(2πi/25)), and the third is a constant 10.
    // The test converts these at 0.001 m/s per count.
    Bytes file = ConfigHeader(MakeFixtureConf({}));
    Append(file, SystemData({}));
    Append(file, VelocityHeader({}, static_cast<std::uint16_t>(at.samples)));
    for (int i = 0; i < at.samples; ++i) {
        VelocitySample s;
        s.counter = static_cast<std::uint8_t>(i);
        s.velocity = {static_cast<std::int16_t>(300 + std::lround(50 * std::sin(2 * 3.14159265 * i / 40.0))),
                      static_cast<std::int16_t>(-100 + std::lround(20 * std::cos(2 * 3.14159265 * i / 25.0))), 10};
        s.amplitude = {140, 140, 140};
        s.correlation = {90, 90, 90};
        // Only the second beam drops, but the QC test expects all three XYZ components to be
        // flagged.
        if (i == at.lowCorrelationAt) s.correlation[1] = 60;
        // Adding 900 counts makes the first component 1200 at index 100, far off the wave.
        if (i == at.spikeAt) s.velocity[0] = static_cast<std::int16_t>(s.velocity[0] + 900);
        Bytes rec = Velocity(s);
        // XORing the record's last byte corrupts it so that its checksum fails.
        if (i == at.badChecksumAt) rec.back() ^= 0x5A;
        Append(file, rec);
    }
    return file;
}

class ConversionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The suite name, test name and process id keep concurrent runs and tests from sharing a
        // folder. The folder is cleared first in case a run left it behind.
        m_dir = std::filesystem::temp_directory_path() /
                ("kestra-conv-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
                 std::to_string(::getpid()));
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string Path(const std::string& name) const { return (m_dir / name).string(); }
    bool Exists(const std::string& name) const { return std::filesystem::exists(m_dir / name); }

    // Writes `bytes` as in.kst and converts it to the base name "out".
    ConversionResult Convert(const Bytes& bytes, const ConversionOptions& options = {})
    {
        WriteFile(Path("in.kst"), bytes);
        CZorvFile file;
        // A failed open is recorded but not fatal, so the conversion still runs and its result
        // shows the failure too.
        EXPECT_TRUE(file.Open(Path("in.kst"), options.checksumControl)) << file.Message();
        CConversionEngine engine;
        // The engine derives every output name from the base "out", such as out.dat, out_QC.dat or
        // out.nc.
        return engine.Convert(file, Path("out"), options);
    }
    std::vector<std::string> Lines(const std::string& name) const { return ReadLines(Path(name)); }

    std::filesystem::path m_dir;
};

} // namespace kestra::test
