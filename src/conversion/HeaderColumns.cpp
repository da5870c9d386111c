/*
 * Builds the numbered column list that the header file prints for each kind of data file, chosen
 * by the file's ending. Small helpers append named columns and their units to a vector, and Emit
 * writes them as numbered lines, padding the name to a fixed width when a unit follows. For the
 * velocity file, IMU columns continue the numbering from 19 when the file has a user configuration
 * with the IMU enabled, and the IMU data type picks which set is used. With type 0xC3 and ENU
 * output, three heading, pitch and roll columns follow the IMU block.
 */
#include "conversion/HeaderColumns.h"

#include "conversion/ConversionTypes.h"
#include "conversion/ZorvFile.h"

#include <cstring>
#include <string>
#include <vector>

namespace kestra {

namespace {

// Width the name is padded to when a unit follows, so the units line up in one column.
constexpr int kNameWidth = 33;

struct Column {
    std::string name;
    std::string unit;
};
using Columns = std::vector<Column>;

void AddBeams(Columns& c, const char* name, const char* unit)
{
    // Three columns, one per beam, such as "SNR (Beam1)" to "SNR (Beam3)", all with the same unit.
    for (int b = 1; b <= 3; ++b) c.push_back({std::string(name) + " (Beam" + std::to_string(b) + ")", unit});
}

void AddXyz(Columns& c, const char* name, const char* unit)
{
    for (const char* axis : {"X", "Y", "Z"}) c.push_back({std::string(name) + " " + axis, unit});
}

void AddOrientation(Columns& c)
{
    // Nine unitless columns in row-major order, "Orientation Matrix 1,1" through "3,3".
    for (int r = 1; r <= 3; ++r)
        for (int k = 1; k <= 3; ++k) c.push_back({"Orientation Matrix " + std::to_string(r) + "," + std::to_string(k), ""});
}

void AddDate(Columns& c)
{
    c.insert(c.end(), {{"Month", "(1-12)"}, {"Day", "(1-31)"}, {"Year", ""}, {"Hour", "(0-23)"},
                       {"Minute", "(0-59)"}, {"Second", "(0-59)"}});
}

// Lines numbered from `first`, joined by line ends.
void Emit(CTextBuffer& out, const Columns& cols, int first)
{
    for (std::size_t i = 0; i < cols.size(); ++i) {
        if (i > 0) out.AppendNewline();
        // Each line is numbered first + i, so a block emitted from 19 is numbered 19, 20 and so
        // on.
        out.AppendInt(first + static_cast<long long>(i), 2);
        out.Append("   ");
        // Unitless columns print the bare name without padding, so those lines carry no trailing
        // spaces.
        if (cols[i].unit.empty()) {
            out.Append(cols[i].name);
        } else {
            out.AppendLeft(cols[i].name, kNameWidth);
            out.Append(cols[i].unit);
        }
    }
}

} // namespace

void AppendColumnDescription(CTextBuffer& out, const char* ending, const CZorvFile& file, bool enuActive)
{
    Columns c;
    // Endings are compared by content as C strings. An ending that matches none of the four
    // branches appends nothing.
    if (std::strcmp(ending, OutputEnding::VelocityHeader) == 0) {
        AddDate(c);
        c.push_back({"Burst counter", ""});
        c.push_back({"No of velocity samples", ""});
        AddBeams(c, "Noise amplitude", "(counts)");
        AddBeams(c, "Noise correlation", "(%)");
        AddBeams(c, "Dist from probe - start", "(counts)");
        c.push_back({"Dist from probe - start (Avg)", "(mm)"});
        c.push_back({"Dist from s.vol - start (Avg)", "(mm)"});
        AddBeams(c, "Dist from probe - end", "(counts)");
        c.push_back({"Dist from probe - end (Avg)", "(mm)"});
        c.push_back({"Dist from s.vol - end (Avg)", "(mm)"});
        Emit(out, c, 1);
    } else if (std::strcmp(ending, OutputEnding::Velocity) == 0) {
        c.push_back({"Burst counter", ""});
        c.push_back({"Ensemble counter", "(1-65536)"});
        c.push_back({"Velocity (Beam1|X|East)", "(m/s)"});
        c.push_back({"Velocity (Beam2|Y|North)", "(m/s)"});
        c.push_back({"Velocity (Beam3|Z|Up)", "(m/s)"});
        AddBeams(c, "Amplitude", "(counts)");
        AddBeams(c, "SNR", "(dB)");
        AddBeams(c, "Correlation", "(%)");
        c.push_back({"Pressure", "(dbar)"});
        c.push_back({"Analog input 1", ""});
        c.push_back({"Analog input 2", ""});
        c.push_back({"Checksum", "(1=failed)"});
        // Velocity columns are numbered 1 to 18: two counters, three velocities, three beams each
        // of amplitude, SNR and correlation, then pressure, two analog inputs and the checksum.
        // This is why the IMU numbering starts at 19.
        Emit(out, c, 1);
        const CZorvConf& conf = file.Conf();
        // IMU columns are listed only when the file carries a user configuration and that
        // configuration enables the IMU.
        if (!(file.HasUser() && conf.IsImuEnabled())) return;
        Columns imu{{"Ensemble counter", ""}, {"Timer", "(s)"}};
        const std::uint8_t type = ImuDataType(conf);
        if (type == 0xD2) {
            AddXyz(imu, "Stabilized Acceleration", "(m/s^2)");
            AddXyz(imu, "Angular Rate", "(deg/s)");
            AddXyz(imu, "Stabilized Magnetometer", "(Gauss)");
        } else if (type == 0xD3) {
            AddXyz(imu, "DeltaAngle", "(deg)");
            AddXyz(imu, "DeltaVelocity", "(m/s)");
            AddXyz(imu, "Magnetic Field", "(Gauss)");
        } else if (type == 0xC3) {
            AddXyz(imu, "DeltaAngle", "(deg)");
            AddXyz(imu, "DeltaVelocity", "(m/s)");
            AddOrientation(imu);
        } else {
            AddXyz(imu, "Acceleration", "(m/s^2)");
            AddXyz(imu, "Angular Rate", "(deg/s)");
            AddXyz(imu, "Magnetometer", "(Gauss)");
            AddOrientation(imu);
        }
        // Line end between the blocks, because Emit writes none after its last line.
        out.AppendNewline();
        Emit(out, imu, 19);
        if (type == 0xC3 && enuActive) {
            out.AppendNewline();
            // Numbering continues after the IMU block. For type 0xC3 that block has 2 + 3 + 3 + 9
            // = 17 columns, so these three are numbered 36 to 38.
            Emit(out, {{"Heading", "(deg)"}, {"Pitch", "(deg)"}, {"Roll", "(deg)"}}, 19 + static_cast<int>(imu.size()));
        }
    } else if (std::strcmp(ending, OutputEnding::Sensor) == 0) {
        AddDate(c);
        c.push_back({"Error code", ""});
        c.push_back({"Status code", ""});
        c.push_back({"Battery voltage", "(V)"});
        c.push_back({"Soundspeed", "(m/s)"});
        // With ENU active, heading, pitch and roll are left out of the sensor columns. In the
        // velocity description they appear only for IMU type 0xC3.
        if (!enuActive) {
            c.push_back({"Heading", "(degrees)"});
            c.push_back({"Pitch", "(degrees)"});
            c.push_back({"Roll", "(degrees)"});
        }
        c.push_back({"Temperature", "(degrees C)"});
        c.push_back({"Analog input", ""});
        c.push_back({"Checksum", "(1=failed)"});
        Emit(out, c, 1);
    } else if (std::strcmp(ending, OutputEnding::ProbeCheck) == 0) {
        c.push_back({"Sample", ""});
        c.push_back({"Distance", "(mm)"});
        for (int b = 1; b <= 3; ++b) c.push_back({"Amplitude Beam " + std::to_string(b), "(counts)"});
        Emit(out, c, 1);
    }
}

} // namespace kestra
