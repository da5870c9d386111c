/*
 * Tests ApplyQualityControl. A table of hand-worked cases holds one sample per component for three
 * components. Each case sets velocity, SNR, correlation, a checksum flag and whether the data are
 * in beam coordinates, and the expected flag word for each component. A second test runs the
 * default thresholds on one component and checks that bits set before are kept.
 */
#include "analysis/QualityControl.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kestra {
namespace {

struct QcCase {
    const char* what;
    std::array<double, 3> velocity;
    std::array<double, 3> snr;
    std::array<std::uint8_t, 3> correlation;
    std::uint8_t checksumFailed;
    bool beamCoordinates;
    std::array<QcFlagWord, 3> expected;
};

// One-letter shorthands for the flag bits used in the table.
constexpr QcFlagWord C = QcFlag::LowCorrelation, S = QcFlag::LowSnr, R = QcFlag::OutOfRange,
                     K = QcFlag::ChecksumFailed;

// Thresholds: 70 %, 5 dB, 2 m/s.
const QcCase kCases[] = {
    {"all good", {0.1, -0.2, 0.05}, {20, 20, 20}, {90, 90, 90}, 0, false, {0, 0, 0}},
    {"threshold values themselves pass", {2.0, -2.0, 0}, {5, 5, 5}, {70, 70, 70}, 0, false, {0, 0, 0}},
    {"correlation one below, beam coordinates", {0, 0, 0}, {20, 20, 20}, {90, 69, 90}, 0, true, {0, C, 0}},
    {"correlation low taints every XYZ component", {0, 0, 0}, {20, 20, 20}, {90, 69, 90}, 0, false, {C, C, C}},
    {"snr low on beam 3", {0, 0, 0}, {20, 20, 4.9}, {90, 90, 90}, 0, true, {0, 0, S}},
    {"both on one beam", {0, 0, 0}, {1, 20, 20}, {10, 90, 90}, 0, true, {C | S, 0, 0}},
    {"range per component", {2.01, 0, -2.5}, {20, 20, 20}, {90, 90, 90}, 0, false, {R, 0, R}},
    {"NaN velocity is out of range", {NAN, 0, 0}, {20, 20, 20}, {90, 90, 90}, 0, true, {R, 0, 0}},
    {"checksum marks every component", {0, 0, 0}, {20, 20, 20}, {90, 90, 90}, 1, true, {K, K, K}},
    {"everything at once", {3, 0, 0}, {0, 20, 20}, {0, 90, 90}, 1, false, {C | S | R | K, C | S | K, C | S | K}},
};

TEST(QualityControl, HandWorkedCases)
{
    QcThresholds t;
    // Only the velocity limit is set; the table's 70 % and 5 dB are the default thresholds.
    t.velocityLimit = 2.0;
    for (const QcCase& c : kCases) {
        SCOPED_TRACE(c.what);
        std::array<std::vector<double>, 3> vel, snr;
        std::array<std::vector<std::uint8_t>, 3> cor;
        std::array<std::vector<QcFlagWord>, 3> flags;
        QcInput in;
        for (int k = 0; k < 3; ++k) {
            vel[k] = {c.velocity[k]};
            snr[k] = {c.snr[k]};
            cor[k] = {c.correlation[k]};
            // Flags start at zero, so each expected word is exactly the bits the call adds.
            flags[k] = {0};
            in.velocity[k] = vel[k];
            in.snr[k] = snr[k];
            in.correlation[k] = cor[k];
        }
        const std::vector<std::uint8_t> checksum{c.checksumFailed};
        in.checksumFailed = checksum;
        in.beamCoordinates = c.beamCoordinates;
        // As the table shows, in beam coordinates low correlation or SNR flags only its own beam,
        // while in XYZ one failing beam taints all three components. Range is judged per
        // component, and a failed checksum marks every component.
        ApplyQualityControl(in, t, {flags[0], flags[1], flags[2]});
        for (int k = 0; k < 3; ++k) EXPECT_EQ(flags[k][0], c.expected[k]) << "component " << k;
    }
}

TEST(QualityControl, DefaultsAndKeptBits)
{
    // Defaults: 70 % and 5 dB, no range test; bits set before are kept.
    std::vector<double> vel{50.0, 0.0}, snr{4.0, 6.0};
    std::vector<std::uint8_t> cor{80, 60};
    std::vector<QcFlagWord> f{QcFlag::PhaseSpaceSpike, 0};
    QcInput in;
    // With one component only the first flag vector is used, so empty vectors stand in for the
    // other two.
    in.components = 1;
    in.velocity[0] = vel;
    in.snr[0] = snr;
    in.correlation[0] = cor;
    std::vector<QcFlagWord> unused;
    ApplyQualityControl(in, QcThresholds{}, {f, unused, unused});
    // Sample 0 has 50 m/s but no range test applies; its SNR of 4 dB is below 5 dB. Sample 1 fails
    // only on its 60 % correlation.
    EXPECT_EQ(f[0], QcFlag::PhaseSpaceSpike | QcFlag::LowSnr);
    EXPECT_EQ(f[1], QcFlag::LowCorrelation);
}

} // namespace
} // namespace kestra
