/*
 * Tests the quality-control outputs of the conversion engine and the statistics writer against one
 * fixture burst of 200 samples with three planted faults. Each test runs a conversion through the
 * ConversionTest fixture into its own temporary folder and then reads the output files back line
 * by line. Parse turns a flag-file row into burst, ensemble, three flag words and three
 * velocities, and Fields splits a CSV row. The text, CSV and NetCDF results are checked against
 * each other row for row, with NetCDF values read through ncdump.
 */
#include "ConversionTestSupport.h"

#include "analysis/QcFlags.h"
#include "conversion/StatsFile.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

namespace kestra::test {
namespace {

// Sample indexes are 0-based, while the ensemble number in the output is index + 1, so the spike
// at index 100 is ensemble 101.
constexpr int kSamples = kQcFaults.samples;
constexpr int kLowCorrelationAt = kQcFaults.lowCorrelationAt;
constexpr int kSpikeAt = kQcFaults.spikeAt;
constexpr int kBadChecksumAt = kQcFaults.badChecksumAt;

// Binary mode keeps the bytes exactly as written, so two reads can be compared for byte equality.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One row of a flag file, in column order: burst, ensemble, one flag bitmask per component, then
// the three velocities.
struct QcLine {
    int burst = 0, ensemble = 0;
    int flags[3] = {};
    double velocity[3] = {};
};

// Any separator is turned into a space so that one stream extraction reads both the
// space-separated text file and CSV rows; a CSV header row fails extraction and triggers the
// expectation below.
QcLine Parse(const std::string& line, char sep)
{
    std::string text = line;
    if (sep != ' ') std::replace(text.begin(), text.end(), sep, ' ');
    std::istringstream in(text);
    // The classic locale makes '.' the decimal point whatever the machine's locale is.
    in.imbue(std::locale::classic());
    QcLine q;
    in >> q.burst >> q.ensemble >> q.flags[0] >> q.flags[1] >> q.flags[2] >> q.velocity[0] >> q.velocity[1] >>
        q.velocity[2];
    EXPECT_FALSE(in.fail()) << line;
    return q;
}

// This empty subclass gives these tests their own suite name, which also goes into the fixture's
// folder name.
class ConversionQc : public ConversionTest {};

// Converting without QC settings must not make a flag file; converting again with QC must leave
// the data file byte for byte as it was and add a flag file with one line per sample.
TEST_F(ConversionQc, TextFlagsLineForLineBesideAnUnchangedDataFile)
{
    const Bytes file = RecordWithFaults();
    ASSERT_TRUE(Convert(file).ok);
    const std::string plain = ReadAll(Path("out.dat"));
    EXPECT_FALSE(Exists("out_QC.dat"));

    ConversionOptions options;
    QcSettings qc;
    // With velocityLimit 5.0 m/s, neither the wave (about 0.25 to 0.35 m/s) nor the 1.2 m/s spike
    // is out of range, so only the three planted faults are flagged.
    qc.replacement = Replacement::Linear;
    qc.thresholds.velocityLimit = 5.0;
    options.qc = qc;
    ASSERT_TRUE(Convert(file, options).ok);
    EXPECT_EQ(ReadAll(Path("out.dat")), plain) << "the instrument's own file must not change";

    const auto data = Lines("out.dat");
    const auto flags = Lines("out_QC.dat");
    ASSERT_EQ(flags.size(), data.size());
    ASSERT_EQ(flags.size(), static_cast<std::size_t>(kSamples));
    for (int i = 0; i < kSamples; ++i) {
        SCOPED_TRACE(i);
        const QcLine q = Parse(flags[static_cast<std::size_t>(i)], ' ');
        EXPECT_EQ(q.burst, 1);
        EXPECT_EQ(q.ensemble, i + 1);
        if (i == kLowCorrelationAt) {
            // XYZ velocities mix the beams: one doubtful beam taints all three.
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(q.flags[k], QcFlag::LowCorrelation | QcFlag::Replaced);
        } else if (i == kBadChecksumAt) {
            // A failed checksum condemns the whole record, so every component carries the flag.
            for (int k = 0; k < 3; ++k) EXPECT_EQ(q.flags[k], QcFlag::ChecksumFailed | QcFlag::Replaced);
        } else if (i == kSpikeAt) {
            // The spike was planted on the first component only, so the second component stays
            // unflagged.
            EXPECT_EQ(q.flags[0], QcFlag::PhaseSpaceSpike | QcFlag::Replaced);
            EXPECT_EQ(q.flags[1], 0);
            // Linear between the neighbours, not the spike.
            const QcLine before = Parse(flags[kSpikeAt - 1], ' '), after = Parse(flags[kSpikeAt + 1], ' ');
            EXPECT_NEAR(q.velocity[0], 0.5 * (before.velocity[0] + after.velocity[0]), 1e-4);
        } else {
            // ORing the three words checks that all three are zero at once.
            EXPECT_EQ(q.flags[0] | q.flags[1] | q.flags[2], 0);
            // Good samples keep their measured value.
            std::istringstream d(data[static_cast<std::size_t>(i)]);
            int burst = 0, ensemble = 0;
            double v1 = 0;
            // The data line starts with burst, ensemble and the first velocity, so a third
            // extraction gives the measured value to compare.
            d >> burst >> ensemble >> v1;
            EXPECT_NEAR(q.velocity[0], v1, 1e-9);
        }
    }
}

// Every fixture beam has correlation 90, so a minimum of 95 flags each component of each sample.
// No replacement is set, so the flag file keeps the raw velocities.
TEST_F(ConversionQc, ThresholdsComeFromTheOptionsAndTheRangeFromThePlan)
{
    // Correlation 95 % makes every sample doubtful; no despiking, flags only;
    // no velocity limit given: the plan's range.
    const double range = MakeFixtureConf({}).GetNominalVelocityRange();
    ASSERT_GT(range, 0.0);
    // The first component swings between about 0.25 and 0.35 m/s, so a range below 0.35 puts some
    // samples outside it and the OutOfRange check has both outcomes to test.
    ASSERT_LT(range, 0.35) << "the wave must cross the range for this test";
    ConversionOptions options;
    QcSettings qc;
    qc.thresholds.minCorrelation = 95;
    qc.despike.method = DespikeMethod::None;
    options.qc = qc;
    ASSERT_TRUE(Convert(RecordWithFaults(), options).ok);
    const auto flags = Lines("out_QC.dat");
    ASSERT_EQ(flags.size(), static_cast<std::size_t>(kSamples));
    for (const std::string& line : flags) {
        const QcLine q = Parse(line, ' ');
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(line);
            const bool out = (q.flags[k] & QcFlag::OutOfRange) != 0;
            // OutOfRange must be set exactly when the magnitude exceeds the plan's range.
            EXPECT_EQ(out, std::fabs(q.velocity[k]) > range);
            EXPECT_TRUE(q.flags[k] & QcFlag::LowCorrelation);
        }
    }
    const QcLine spike = Parse(flags[kSpikeAt], ' ');
    // With despiking off, the spike gets no spike flag and no Replaced flag, only the two
    // threshold flags.
    EXPECT_EQ(spike.flags[0], QcFlag::LowCorrelation | QcFlag::OutOfRange);
    // Worked value: at index 100, sin(2π·100/40) = sin(5π) ≈ 0, so lround gives 0 and the raw
    // value is (300 + 0 + 900) × 0.001 = 1.2 m/s.
    EXPECT_NEAR(spike.velocity[0], (300 + std::lround(50 * std::sin(2 * 3.14159265 * kSpikeAt / 40.0)) + 900) * 0.001,
                1e-9);
}

// In CSV output, the flags go to out_qc.csv beside out_velocity.csv, with the same number of rows,
// and no text flag file is made.
TEST_F(ConversionQc, CsvGetsItsOwnFlagFileRowForRow)
{
    ConversionOptions options;
    options.format = OutputFormat::Csv;
    QcSettings qc;
    qc.thresholds.velocityLimit = 5.0;
    options.qc = qc;
    ASSERT_TRUE(Convert(RecordWithFaults(), options).ok);
    const auto velocity = Lines("out_velocity.csv");
    const auto flags = Lines("out_qc.csv");
    ASSERT_EQ(flags.size(), velocity.size());
    EXPECT_EQ(flags.front(), "burst,ensemble,qc_flags_1,qc_flags_2,qc_flags_3,velocity_1 (m/s),velocity_2 (m/s),"
                             "velocity_3 (m/s)");
    // Row 0 of the CSV is the header, so the spike at index 100 is row 101 and carries ensemble
    // 101.
    const QcLine spike = Parse(flags[kSpikeAt + 1], ',');
    EXPECT_EQ(spike.ensemble, kSpikeAt + 1);
    // No replacement is set here, so the spike has no Replaced bit.
    EXPECT_EQ(spike.flags[0], QcFlag::PhaseSpaceSpike);
    EXPECT_FALSE(Exists("out_QC.dat"));
}

// The NetCDF file links each velocity to its flag and cleaned variables. The flag values and
// cleaned values must match the text flag file written by the same run.
TEST_F(ConversionQc, NetCdfKeepsTheFlagsAsCfVariablesWithTheTextFilesValues)
{
#ifndef KESTRA_HAVE_NETCDF
    GTEST_SKIP() << "this build has no NetCDF output";
#endif
    ConversionOptions options;
    options.format = OutputFormat::NetCdf;
    QcSettings qc;
    qc.replacement = Replacement::Linear;
    qc.thresholds.velocityLimit = 5.0;
    options.qc = qc;
    ASSERT_TRUE(Convert(RecordWithFaults(), options).ok);
    const std::string nc = Path("out.nc");
    const std::string header = NcDump(nc, "");
    EXPECT_NE(header.find("velocity_x:ancillary_variables = \"velocity_x_qc_flags velocity_x_cleaned\""),
              std::string::npos)
        << header;
    // Under the CF convention, flag_masks and flag_meanings pair by position, so the seven bits
    // from 1 to 64 name the seven flags in the order listed below.
    EXPECT_NE(header.find("velocity_x_qc_flags:flag_masks = 1s, 2s, 4s, 8s, 16s, 32s, 64s"), std::string::npos);
    EXPECT_NE(header.find("velocity_x_qc_flags:flag_meanings = \"low_correlation low_snr velocity_out_of_range "
                          "checksum_failed phase_space_spike acceleration_spike value_replaced\""),
              std::string::npos);

    // The text flag file of the same run holds the same values, row for row.
    const auto text = Lines("out_QC.dat");
    ASSERT_EQ(text.size(), static_cast<std::size_t>(kSamples));
    static constexpr const char* kNames[3] = {"velocity_x", "velocity_y", "velocity_z"};
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(kNames[k]);
        // The values are read through ncdump, one per sample, in the same order as the text rows.
        const auto flags = NcValues(nc, std::string(kNames[k]) + "_qc_flags");
        const auto cleaned = NcValues(nc, std::string(kNames[k]) + "_cleaned");
        ASSERT_EQ(flags.size(), text.size());
        ASSERT_EQ(cleaned.size(), text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            const QcLine q = Parse(text[i], ' ');
            EXPECT_EQ(flags[i], q.flags[k]) << "row " << i;
            // The cleaned values are compared to 1e-4, within the text file's printed precision.
            EXPECT_NEAR(cleaned[i], q.velocity[k], 1e-4) << "row " << i;
        }
    }
    // NetCDF data has no header row, so the spike is at index kSpikeAt itself, unlike the CSV row
    // kSpikeAt + 1.
    EXPECT_EQ(NcValues(nc, "velocity_x_qc_flags")[kSpikeAt], QcFlag::PhaseSpaceSpike | QcFlag::Replaced);
}

} // namespace
} // namespace kestra::test

namespace kestra::test {
namespace {

// Splits on every comma with no quoting rules, so n commas give n + 1 fields and an empty line
// gives one empty field.
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> f;
    std::string cur;
    for (char c : line) {
        if (c == ',') {
            f.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    f.push_back(cur);
    return f;
}

class StatsFile : public ConversionTest {};

// One burst gives a header and one window row. The good fraction counts samples with no fault:
// (200 − 3) / 200 = 0.985, printed to four decimals.
TEST_F(StatsFile, OneWindowOverTheBurstWithItsGoodFractionMeansAndSpectra)
{
    WriteFile(Path("in.kst"), RecordWithFaults());
    CZorvFile file;
    ASSERT_TRUE(file.Open(Path("in.kst"), true));
    StatsOptions options;
    options.qc.thresholds.velocityLimit = 5.0;
    std::string message;
    ASSERT_TRUE(WriteFileStatistics(file, Path("out"), options, message)) << message;

    const auto stats = Lines("out_stats.csv");
    ASSERT_EQ(stats.size(), 2u);
    const auto head = Fields(stats[0]);
    const auto row = Fields(stats[1]);
    ASSERT_EQ(row.size(), head.size());
    EXPECT_EQ(head[4], "good_fraction");
    EXPECT_EQ(row[3], std::to_string(kSamples));
    // Three faulty samples of 200: low correlation, spike, checksum.
    EXPECT_EQ(row[4], "0.9850");
    // Column 7 is the third component's mean: 10 counts × 0.001 = 0.01 m/s.
    EXPECT_EQ(row[7], "0.01000"); // the third component is a steady 10 mm/s
    EXPECT_EQ(row[10], "0.00000");
    EXPECT_EQ(row.back(), "not determined"); // a pure wave has no inertial subrange

    // The spectra: a 128-sample segment gives 65 frequencies; the first
    // component's peak lies at the wave's frequency (1/40 of the rate).
    const auto spectra = Lines("out_spectra.csv");
    // A header line plus 65 frequency rows. Each row has the window, the frequency and one PSD per
    // component.
    ASSERT_EQ(spectra.size(), 66u);
    double best = -1, bestFrequency = 0, last = 0;
    for (std::size_t i = 1; i < spectra.size(); ++i) {
        const auto f = Fields(spectra[i]);
        ASSERT_EQ(f.size(), 5u);
        const double frequency = std::stod(f[1]), p = std::stod(f[2]);
        if (p > best) {
            best = p;
            bestFrequency = frequency;
        }
        last = frequency;
    }
    // With N = 128 the bin spacing is rate / 128, so the peak must fall within one bin of rate /
    // 40.
    const double rate = 2 * last; // the last bin is the Nyquist frequency
    EXPECT_NEAR(bestFrequency, rate / 40.0, rate / 128.0);
    EXPECT_FALSE(std::filesystem::exists(Path("out.dat"))) << "no data file beside the statistics";
}

// The CSV and NetCDF statistics of the same two-burst file must agree value for value. "Not
// determined" dissipation becomes a NaN fill value.
TEST_F(StatsFile, NetCdfHoldsTheCsvTablesValues)
{
#ifndef KESTRA_HAVE_NETCDF
    GTEST_SKIP() << "this build has no NetCDF output";
#endif
    // Two bursts: two windows, each with its spectrum.
    Bytes bytes = RecordWithFaults();
    const Bytes second = RecordWithFaults();
    // Appending the second copy without its configuration header gives a file with one header
    // followed by two bursts.
    bytes.insert(bytes.end(), second.begin() + static_cast<std::ptrdiff_t>(kConfigHeaderBytes), second.end());
    WriteFile(Path("in.kst"), bytes);
    StatsOptions options;
    options.qc.thresholds.velocityLimit = 5.0;
    std::string message;
    for (OutputFormat format : {OutputFormat::Csv, OutputFormat::NetCdf}) {
        // Each format gets a freshly opened file, so both runs read the input from the start.
        CZorvFile file;
        ASSERT_TRUE(file.Open(Path("in.kst"), true));
        options.format = format;
        ASSERT_TRUE(WriteFileStatistics(file, Path("out"), options, message)) << message;
    }
    const std::string nc = Path("out_stats.nc");
    const auto stats = Lines("out_stats.csv");
    ASSERT_EQ(stats.size(), 3u);
    const auto mean = NcValues(nc, "mean_velocity");
    const auto good = NcValues(nc, "good_fraction");
    const auto reynolds = NcValues(nc, "reynolds_stress");
    const auto dissipation = NcValues(nc, "dissipation");
    // Variables are laid out window-major: 2 windows × 3 means, 2 × 6 Reynolds-stress terms in CSV
    // columns 12 to 17, and one dissipation per window.
    ASSERT_EQ(mean.size(), 6u);
    ASSERT_EQ(reynolds.size(), 12u);
    ASSERT_EQ(dissipation.size(), 2u);
    for (std::size_t w = 0; w < 2; ++w) {
        const auto row = Fields(stats[w + 1]);
        EXPECT_NEAR(good[w], std::stod(row[4]), 1e-4);
        for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(mean[3 * w + k], std::stod(row[5 + k]), 1e-5);
        for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(reynolds[6 * w + i], std::stod(row[12 + i]), 1e-8);
        EXPECT_EQ(row.back(), "not determined");
        EXPECT_TRUE(std::isnan(dissipation[w])) << "not determined is a missing value";
    }
    // The spectra, row for row.
    const auto spectra = Lines("out_spectra.csv");
    const auto window = NcValues(nc, "spectrum_window");
    const auto frequency = NcValues(nc, "frequency");
    const auto psd = NcValues(nc, "psd");
    ASSERT_EQ(window.size(), spectra.size() - 1);
    // PSD holds three values per spectrum row, indexed [row][component].
    ASSERT_EQ(psd.size(), 3 * window.size());
    for (std::size_t i = 1; i < spectra.size(); ++i) {
        const auto f = Fields(spectra[i]);
        EXPECT_EQ(window[i - 1], std::stod(f[0]));
        EXPECT_NEAR(frequency[i - 1], std::stod(f[1]), 1e-5);
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(psd[3 * (i - 1) + k], std::stod(f[2 + k]), std::abs(std::stod(f[2 + k])) * 1e-5);
    }
    EXPECT_NE(NcDump(nc, "").find("psd:units = \"m2 s-2 Hz-1\""), std::string::npos);
}

} // namespace
} // namespace kestra::test
