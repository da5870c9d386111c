// The CSV and NetCDF outputs, compared with the text files of the same input.
// The NetCDF file is read back with ncdump (netcdf-bin).

#include "ConversionTestSupport.h"

#include "formats/ImuOrientation.h"

#include <cmath>
#include <cstdio>
#include <regex>
#include <sstream>

using namespace kestra;
using namespace kestra::test;

namespace {

// A burst of four samples at 8 Hz (sample period 64), the third damaged,
// two system data records, and a second burst.
Bytes TwoBursts()
{
    // The burst header and the first system record share 12:30:00, so the sample times start
    // there. Sample 2 is corrupted at byte 8 so that its checksum fails.
    Bytes f = ConfigHeader(MakeFixtureConf({}));
    Append(f, VelocityHeader({2024, 6, 15, 12, 30, 0}, 4));
    Append(f, SystemData({2024, 6, 15, 12, 30, 0}));
    for (std::uint8_t c = 0; c < 4; ++c) {
        VelocitySample s;
        s.counter = c;
        s.velocity = {static_cast<std::int16_t>(-1234 + 100 * c), static_cast<std::int16_t>(500 - c), 7};
        s.pressureLow = static_cast<std::uint16_t>(0x86A0 + c);
        Bytes v = Velocity(s);
        Append(f, c == 2 ? Corrupt(v, 8) : v);
    }
    // Raw sensor values that reach the CSV below as 11.8, 1501.0, 90.5, -1.4, 0.6 and 21.01:
    // tenths for battery, sound speed, heading, pitch and roll, and hundredths for temperature.
    Append(f, SystemData({2024, 6, 15, 12, 30, 1}, 118, 15010, 905, -14, 6, 2101));
    // A second burst with one default sample, ten minutes (600 s) after the first.
    Append(f, VelocityHeader({2024, 6, 15, 12, 40, 0}, 1));
    Append(f, Velocity({}));
    return f;
}

// Splits at sep and keeps empty fields. std::getline drops a final empty field, so one is added
// back when the line ends in sep; for example "a,,b," gives four fields.
std::vector<std::string> Fields(const std::string& line, char sep)
{
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, sep)) out.push_back(field);
    if (!line.empty() && line.back() == sep) out.emplace_back();
    return out;
}

// Whitespace-separated columns of a text output line.
std::vector<double> Columns(const std::string& line)
{
    std::istringstream in(line);
    std::vector<double> out;
    // Stops at the first token that is not a number, so only the leading run of numbers is
    // returned.
    for (double v; in >> v;) out.push_back(v);
    return out;
}

} // namespace

TEST_F(ConversionTest, CsvFilesHaveNamesUnitsAndIsoTimes)
{
    const Bytes f = TwoBursts();
    // The text conversion runs first as the reference. out.dat is then removed, so the check at
    // the end shows that the CSV run did not write it.
    ASSERT_TRUE(Convert(f).ok);
    const auto text = Lines("out.dat");
    std::filesystem::remove(Path("out.dat"));
    ConversionOptions options;
    options.format = OutputFormat::Csv;
    const ConversionResult r = Convert(f, options);
    ASSERT_TRUE(r.ok) << r.message;
    // Five velocity records are counted, the damaged one included.
    EXPECT_EQ(r.counters.velocityRecords, 5);

    const auto velocity = Lines("out_velocity.csv");
    // One header line plus the five rows.
    ASSERT_EQ(velocity.size(), 6u);
    EXPECT_EQ(velocity[0], "time,burst,ensemble,velocity_x (m/s),velocity_y (m/s),velocity_z (m/s),"
                           "amplitude_beam1 (counts),amplitude_beam2 (counts),amplitude_beam3 (counts),"
                           "snr_beam1 (dB),snr_beam2 (dB),snr_beam3 (dB),correlation_beam1 (%),"
                           "correlation_beam2 (%),correlation_beam3 (%),pressure (dbar),analog_input_1 (counts),"
                           "analog_input_2 (counts),checksum_failed");
    // Samples at 8 Hz from the burst's start.
    const char* times[] = {"2024-06-15T12:30:00.000", "2024-06-15T12:30:00.125", "2024-06-15T12:30:00.250",
                           "2024-06-15T12:30:00.375", "2024-06-15T12:40:00.000"};
    // Each CSV row is the text row with an ISO time in front. csv[1] and csv[2] are text columns 0
    // and 1, and from there on csv[k + 1] matches text column k.
    for (std::size_t i = 0; i < 5; ++i) {
        const auto csv = Fields(velocity[i + 1], ',');
        ASSERT_EQ(csv.size(), 19u) << velocity[i + 1];
        EXPECT_EQ(csv[0], times[i]);
        const auto cols = Columns(text[i]);
        ASSERT_EQ(cols.size(), 18u);
        EXPECT_EQ(std::stod(csv[1]), cols[0]);
        EXPECT_EQ(std::stod(csv[2]), cols[1]);
        if (i == 2) {
            // The damaged record: nothing measured, only the flag.
            for (std::size_t k = 3; k < 18; ++k) EXPECT_EQ(csv[k], "") << k;
            EXPECT_EQ(csv[18], "1");
            continue;
        }
        // CSV field 18 is the flag and text column 17, so this loop compares the flags of the good
        // rows as well.
        for (std::size_t k = 2; k < 18; ++k) EXPECT_NEAR(std::stod(csv[k + 1]), cols[k], 1e-9) << i << " " << k;
    }

    const auto sensor = Lines("out_sensor.csv");
    ASSERT_EQ(sensor.size(), 3u);
    EXPECT_EQ(sensor[0], "time,error_code,status_code,battery (V),sound_speed (m/s),heading (degrees),"
                         "pitch (degrees),roll (degrees),temperature (degrees C),analog_input (counts),checksum_failed");
    // The second system record. Sensor times have whole seconds only, and error and status codes
    // print as eight binary digits, so status 0x30 becomes 00110000.
    EXPECT_EQ(sensor[2], "2024-06-15T12:30:01,00000000,00110000,11.8,1501.0,90.5,-1.4,0.6,21.01,7,0");
    const auto burst = Lines("out_burst.csv");
    ASSERT_EQ(burst.size(), 3u);
    // The second burst's row: burst 2, its single sample, then the 40, 41 and 42 that also appear
    // in the text burst file.
    EXPECT_EQ(burst[2], "2024-06-15T12:40:00,2,1,40,41,42,1,2,3");
    // The CSV run writes no text data file and, without an IMU, no IMU table, but it still writes
    // the text header and the event log.
    EXPECT_FALSE(Exists("out.dat"));
    EXPECT_FALSE(Exists("out_imu.csv"));
    EXPECT_TRUE(Exists("out.hdr") && Exists("out.ssl"));
}

TEST_F(ConversionTest, NetCdfFileReadsBackAsTheTextFilesSay)
{
#ifndef KESTRA_HAVE_NETCDF
    // GTEST_SKIP returns from the test, so the code below still compiles in such builds but does
    // not run.
    GTEST_SKIP() << "this build has no NetCDF output";
#endif
    const Bytes f = TwoBursts();
    // The text outputs of the same input are the reference for every value read back.
    ASSERT_TRUE(Convert(f).ok);
    const auto dat = Lines("out.dat");
    const auto sen = Lines("out.sen");
    ConversionOptions options;
    options.format = OutputFormat::NetCdf;
    const ConversionResult r = Convert(f, options);
    ASSERT_TRUE(r.ok) << r.message;
    const std::string nc = Path("out.nc");
    ASSERT_TRUE(Exists("out.nc"));

    // An empty variable name gives the header dump. The entries checked cover CF units, global
    // metadata and the fill value for missing data.
    const std::string header = NcDump(nc, "");
    for (const char* expected :
         {"time = UNLIMITED", ":Conventions = \"CF-1.8\"", "time:units = \"seconds since 2024-06-15 12:30:00\"",
          "time:calendar = \"standard\"", "velocity_x:units = \"m s-1\"", "velocity_x:coordinate_system = \"XYZ\"",
          "pressure:units = \"dbar\"", ":sampling_rate_hz = 8.", ":coordinate_system = \"XYZ\"",
          ":head_serial_number = \"KSH0001\"", ":firmware_version = \"3.42\"", "velocity_x:_FillValue",
          "temperature:units = \"degree_Celsius\""})
        EXPECT_NE(header.find(expected), std::string::npos) << expected << "\n" << header;

    // Seconds since the first burst's start: four samples 0.125 s apart, then the second burst at
    // 12:40:00, which is 600 s later.
    EXPECT_EQ(NcValues(nc, "time"), (std::vector<double>{0, 0.125, 0.25, 0.375, 600}));
    const char* velocity[] = {"velocity_x", "velocity_y", "velocity_z"};
    for (std::size_t k = 0; k < 3; ++k) {
        const auto values = NcValues(nc, velocity[k]);
        // Text columns 2 to 4 of out.dat hold the three velocities.
        ASSERT_EQ(values.size(), dat.size()) << velocity[k];
        for (std::size_t i = 0; i < dat.size(); ++i) {
            if (i == 2) EXPECT_TRUE(std::isnan(values[i])) << "the damaged record is missing";
            else EXPECT_NEAR(values[i], Columns(dat[i])[2 + k], 1e-6) << velocity[k] << " " << i;
        }
    }
    const auto pressure = NcValues(nc, "pressure");
    const auto amplitude = NcValues(nc, "amplitude");
    const auto flags = NcValues(nc, "checksum_failed");
    ASSERT_EQ(pressure.size(), dat.size());
    // Amplitude is stored as three values per time step, so beam k of sample i is element 3 * i +
    // k.
    ASSERT_EQ(amplitude.size(), 3 * dat.size());
    for (std::size_t i = 0; i < dat.size(); ++i) {
        const auto cols = Columns(dat[i]);
        // The flag is compared on every row, the damaged one included; the measured values are
        // skipped on that row.
        EXPECT_EQ(flags[i], cols[17]);
        if (i == 2) continue;
        // Pressure is text column 14 and the amplitudes are columns 5 to 7.
        EXPECT_NEAR(pressure[i], cols[14], 1e-3);
        for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(amplitude[3 * i + k], cols[5 + k]);
    }
    const auto temperature = NcValues(nc, "temperature");
    const auto heading = NcValues(nc, "heading");
    const auto battery = NcValues(nc, "battery_voltage");
    ASSERT_EQ(temperature.size(), sen.size());
    // One row per system record. Battery, heading and temperature are columns 8, 10 and 13 of
    // out.sen.
    for (std::size_t i = 0; i < sen.size(); ++i) {
        const auto cols = Columns(sen[i]);
        EXPECT_NEAR(battery[i], cols[8], 1e-5);
        EXPECT_NEAR(heading[i], cols[10], 1e-5);
        EXPECT_NEAR(temperature[i], cols[13], 1e-5);
    }
    // Sensor times have their own axis, at 0 and 1 s, and each burst's sample count is stored per
    // burst.
    EXPECT_EQ(NcValues(nc, "time_sensor"), (std::vector<double>{0, 1}));
    EXPECT_EQ(NcValues(nc, "burst_samples"), (std::vector<double>{4, 1}));
}

TEST_F(ConversionTest, NetCdfCarriesTheInertialColumnsWhenTheImuIsOn)
{
#ifndef KESTRA_HAVE_NETCDF
    GTEST_SKIP() << "this build has no NetCDF output";
#endif
    FixtureSetup setup;
    setup.imu = true;
    setup.imuType = 0x2AD3;
    Bytes f = ConfigHeader(MakeFixtureConf(setup));
    Append(f, VelocityHeader({2024, 6, 15, 12, 30, 0}, 2));
    Append(f, Velocity({}));
    Append(f, Inertial(0xD3, 0, 62500));
    ConversionOptions options;
    options.format = OutputFormat::NetCdf;
    const ConversionResult r = Convert(f, options);
    ASSERT_TRUE(r.ok) << r.message;
    const std::string nc = Path("out.nc");
    // The raw timer 62500 reads back as 1.0, so it is stored divided by 62500.
    EXPECT_EQ(NcValues(nc, "imu_timer"), (std::vector<double>{1.0}));
    const auto angle = NcValues(nc, "imu_delta_angle_x");
    ASSERT_EQ(angle.size(), 1u);
    // The stored angle is the raw float times 180/π, that is radians turned into degrees.
    EXPECT_NEAR(angle[0], InertialFloat(0) * 57.29577951308232, 1e-4);
    EXPECT_NE(NcDump(nc, "").find("imu_delta_velocity_z:units = \"m s-1\""), std::string::npos);
}

namespace {

// A file with the IMU's orientation records and a probe check: two velocity
// samples each followed by an inertial record, then a probe check profile.
Bytes ImuAndProbe()
{
    FixtureSetup setup;
    setup.imu = true;
    setup.imuType = 0xC3;
    Bytes f = ConfigHeader(MakeFixtureConf(setup));
    Append(f, VelocityHeader({2024, 6, 15, 12, 30, 0}, 2));
    Append(f, SystemData({2024, 6, 15, 12, 30, 0}, 120, 15000));
    for (std::uint8_t c = 0; c < 2; ++c) {
        VelocitySample s;
        s.counter = c;
        s.velocity = {static_cast<std::int16_t>(-1234 + 300 * c), static_cast<std::int16_t>(500 + 7 * c), 71};
        Append(f, Velocity(s));
        // Each inertial record follows its sample, carries that sample's counter and has a timer
        // of 62500 or 125000.
        Append(f, Inertial(0xC3, c, 62500u * (c + 1u)));
    }
    Append(f, ProbeCheck(3, 60, 40));
    return f;
}

} // namespace

// The values only the text files had - the velocity rotated by the IMU and
// the probe check profiles - reach CSV and NetCDF, row for row.
TEST_F(ConversionTest, RotatedVelocitiesAndProbeProfilesMatchTheTextFilesRowForRow)
{
    const Bytes f = ImuAndProbe();
    // Text conversion first: out_ENU.dat holds one row per rotated sample and out.pck holds the
    // probe check rows.
    ASSERT_TRUE(Convert(f).ok);
    const auto enu = Lines("out_ENU.dat");
    const auto pck = Lines("out.pck");
    ASSERT_EQ(enu.size(), 2u);
    ASSERT_GT(pck.size(), 10u);
    CImuOrientation imu;
    // The reference orientation, used below for the expected NetCDF heading.
    ASSERT_TRUE(imu.SetOrientation(InertialOrientation()));

    ConversionOptions csvOptions;
    csvOptions.format = OutputFormat::Csv;
    ASSERT_TRUE(Convert(f, csvOptions).ok);
    const auto imuCsv = Lines("out_imu.csv");
    // One header line plus one row per ENU text row.
    ASSERT_EQ(imuCsv.size(), enu.size() + 1);
    const auto header = Fields(imuCsv[0], ',');
    ASSERT_GE(header.size(), 6u);
    // The six IMU columns close the header.
    EXPECT_EQ(std::vector<std::string>(header.end() - 6, header.end()),
              (std::vector<std::string>{"velocity_east_imu (m/s)", "velocity_north_imu (m/s)", "velocity_up_imu (m/s)",
                                        "heading_imu (degrees)", "pitch_imu (degrees)", "roll_imu (degrees)"}));
    for (std::size_t i = 0; i < enu.size(); ++i) {
        const auto csv = Fields(imuCsv[i + 1], ',');
        const auto text = Columns(enu[i]);
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_EQ(std::stod(csv[csv.size() - 6 + k]), text[2 + k]) << i << " " << k;
        // Heading, pitch and roll close the text line.
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_EQ(std::stod(csv[csv.size() - 3 + k]), text[text.size() - 3 + k]) << i << " " << k;
    }
    const auto probeCsv = Lines("out_probe.csv");
    // out_probe.csv has a header and one row per text row, and each row has one extra leading
    // field that the comparison skips.
    ASSERT_EQ(probeCsv.size(), pck.size() + 1);
    for (std::size_t i = 0; i < pck.size(); ++i) {
        const auto csv = Fields(probeCsv[i + 1], ',');
        const auto text = Columns(pck[i]);
        ASSERT_EQ(csv.size(), text.size() + 1) << probeCsv[i + 1];
        for (std::size_t k = 0; k < text.size(); ++k) EXPECT_EQ(std::stod(csv[k + 1]), text[k]) << i << " " << k;
    }

#ifdef KESTRA_HAVE_NETCDF
    ConversionOptions ncOptions;
    ncOptions.format = OutputFormat::NetCdf;
    ASSERT_TRUE(Convert(f, ncOptions).ok);
    const std::string nc = Path("out.nc");
    const char* names[] = {"velocity_east_imu", "velocity_north_imu", "velocity_up_imu"};
    for (std::size_t k = 0; k < 3; ++k) {
        const auto values = NcValues(nc, names[k]);
        ASSERT_EQ(values.size(), enu.size()) << names[k];
        for (std::size_t i = 0; i < enu.size(); ++i)
            EXPECT_NEAR(values[i], Columns(enu[i])[2 + k], 5e-5) << names[k] << " " << i;
    }
    const auto heading = NcValues(nc, "imu_heading");
    ASSERT_EQ(heading.size(), enu.size());
    // The first stored heading must match the heading CImuOrientation gives for the fixture
    // orientation.
    EXPECT_NEAR(heading[0], imu.Heading(), 1e-4);
    const auto sample = NcValues(nc, "probe_sample");
    const auto distance = NcValues(nc, "probe_distance");
    const auto amplitude = NcValues(nc, "probe_amplitude");
    ASSERT_EQ(sample.size(), pck.size());
    // Three probe amplitudes per row, read as element 3 * i + k.
    ASSERT_EQ(amplitude.size(), 3 * pck.size());
    for (std::size_t i = 0; i < pck.size(); ++i) {
        const auto text = Columns(pck[i]);
        EXPECT_EQ(sample[i], text[0]) << i;
        EXPECT_NEAR(distance[i], text[1], 5e-3) << i;
        for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(amplitude[3 * i + k], text[2 + k]) << i << " " << k;
    }
#endif
}

// What keeps the file useful: compression, one station, a history that says
// when, the span of the data, and a time coordinate without gaps even for
// samples recorded before the first time stamp.
TEST_F(ConversionTest, NetCdfIsCompressedDescribedAndHasATimeForEverySample)
{
#ifndef KESTRA_HAVE_NETCDF
    GTEST_SKIP() << "this build has no NetCDF output";
#endif
    // An online recording started mid-stream: two samples before the first
    // system data record, then two more and a second burst.
    Bytes f = ConfigHeader(MakeFixtureConf({}));
    // Counters 5 and 6 arrive with no burst header or system record before them.
    for (std::uint8_t c = 5; c < 7; ++c) {
        VelocitySample s;
        s.counter = c;
        Append(f, Velocity(s));
    }
    Append(f, SystemData({2024, 6, 15, 12, 30, 0}));
    for (std::uint8_t c = 7; c < 9; ++c) {
        VelocitySample s;
        s.counter = c;
        Append(f, Velocity(s));
    }
    // A second burst at 12:40:00 with one default sample.
    Append(f, VelocityHeader({2024, 6, 15, 12, 40, 0}, 1));
    Append(f, Velocity({}));
    ConversionOptions options;
    options.format = OutputFormat::NetCdf;
    const ConversionResult r = Convert(f, options);
    ASSERT_TRUE(r.ok) << r.message;
    const std::string nc = Path("out.nc");

    const std::vector<double> time = NcValues(nc, "time");
    // Five samples, each with a real time and none left as a fill value.
    ASSERT_EQ(time.size(), 5u);
    for (double t : time) EXPECT_FALSE(std::isnan(t));
    // 8 Hz: the two early samples are counted back from the first timed one.
    EXPECT_NEAR(time[1] - time[0], 0.125, 1e-9);
    EXPECT_NEAR(time[2] - time[1], 0.125, 1e-9);
    EXPECT_NEAR(time[3] - time[2], 0.125, 1e-9);
    // The second burst gives 600 s, so the origin stays at the first stamp, 12:30:00, and the
    // earlier samples lie before it.
    EXPECT_NEAR(time[4], 600, 1e-9);

    // With true, the dump also lists the storage settings checked here: shuffle, deflate level 1,
    // and chunks of 4096 velocity steps, 4096 × 3 amplitudes and 256 sensor rows.
    const std::string header = NcDump(nc, "", true);
    for (const char* expected :
         {"station:cf_role = \"timeseries_id\"", "string station", ":featureType = \"timeSeries\"",
          ":instrument = \"Kestra acoustic Doppler velocimeter\"", ":time_coverage_end = \"2024-06-15T12:40:00\"",
          "velocity_x:_Shuffle = \"true\"", "velocity_x:_DeflateLevel = 1", "velocity_x:_ChunkSizes = 4096",
          "amplitude:_ChunkSizes = 4096, 3", "temperature:_ChunkSizes = 256", "time:_DeflateLevel = 1"})
        EXPECT_NE(header.find(expected), std::string::npos) << expected << "\n" << header;
    EXPECT_EQ(header.find("time:_FillValue"), std::string::npos) << "a coordinate without missing values";
    // A UTC time in ISO form ending in Z. The history also names the input file and the tool.
    const std::string iso = "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ";
    EXPECT_TRUE(std::regex_search(header, std::regex(":history = \"" + iso + " converted from .*in\\.kst by kestra\"")))
        << header;
    EXPECT_TRUE(std::regex_search(header, std::regex(":date_created = \"" + iso + "\""))) << header;
    std::smatch start;
    ASSERT_TRUE(std::regex_search(header, start, std::regex(":time_coverage_start = \"([^\"]*)\""))) << header;
    EXPECT_EQ(start[1], "2024-06-15T12:29:59") << "the first sample, an eighth of a second before the first stamp";
    // The station id must be the serial number from the fixture configuration.
    const std::string serial = MakeFixtureConf({}).GetSerialNumber();
    ASSERT_FALSE(serial.empty());
    EXPECT_NE(NcDump(nc, "station").find("station = \"" + serial + "\""), std::string::npos) << NcDump(nc, "station");
}

#ifndef KESTRA_HAVE_NETCDF
// Without the netCDF library a NetCDF conversion fails and says why; it never
// reports success with no data file.
TEST_F(ConversionTest, NetCdfWithoutTheLibraryFailsWithItsText)
{
    // Compiled only without the library. Both the message and the absence of out.nc are checked.
    ConversionOptions options;
    options.format = OutputFormat::NetCdf;
    const ConversionResult r = Convert(TwoBursts(), options);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("NetCDF output is not part of this build"), std::string::npos) << r.message;
    EXPECT_FALSE(Exists("out.nc"));
}
#endif

TEST_F(ConversionTest, AnOutputFolderThatDoesNotExistFailsEveryFormat)
{
#ifdef KESTRA_HAVE_NETCDF
    const OutputFormat formats[] = {OutputFormat::Csv, OutputFormat::NetCdf};
#else
    const OutputFormat formats[] = {OutputFormat::Csv}; // NetCDF fails before any path is tried
#endif
    for (OutputFormat format : formats) {
        // The input is written again on each round, and the output base points into a folder named
        // none that does not exist.
        WriteFile(Path("in.kst"), TwoBursts());
        CZorvFile file;
        ASSERT_TRUE(file.Open(Path("in.kst"), true));
        ConversionOptions options;
        options.format = format;
        options.flags = OutputFlag::Velocity | OutputFlag::Sensors;
        // The engine is called directly so that the output base can name the missing folder, and
        // the failure message must contain that path.
        const ConversionResult r = CConversionEngine().Convert(file, Path("none/out"), options);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.message.find(Path("none/out")), std::string::npos) << r.message;
    }
}
