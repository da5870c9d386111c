#include "formats/ProbeCheckBoundary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace kestra {
namespace {

std::vector<std::uint8_t> Flat(std::size_t n, std::uint8_t level = 20)
{
    return std::vector<std::uint8_t>(n, level);
}

// A symmetric echo: 200 - 2 (x - peak)^2 above a flat floor of 20.
std::vector<std::uint8_t> Echo(std::size_t n, int peak)
{
    auto p = Flat(n);
    for (std::size_t x = 0; x < n; ++x) {
        const int d = static_cast<int>(x) - peak;
        p[x] = static_cast<std::uint8_t>(std::max(20, 200 - 2 * d * d));
    }
    return p;
}

TEST(ProbeCheckBoundary, ShortProfilesHaveNoEstimate)
{
    for (std::size_t n : {0u, 100u, 125u}) EXPECT_EQ(EstimateBoundary(Echo(n, 100)), kNoBoundary) << n;
    EXPECT_EQ(EstimateBoundary(Flat(126)), kNoBoundary);
}

TEST(ProbeCheckBoundary, FitsTheEchoPeak)
{
    // The fitted peak lies six samples behind the boundary.
    EXPECT_NEAR(EstimateBoundary(Echo(256, 160)), 154.0f, 0.05f);
    EXPECT_NEAR(EstimateBoundary(Echo(200, 130)), 124.0f, 0.05f);
}

TEST(ProbeCheckBoundary, RiseBeforeSample110IsIgnored)
{
    // An echo wholly before the search start is not found.
    EXPECT_EQ(EstimateBoundary(Echo(200, 90)), kNoBoundary);
}

TEST(ProbeCheckBoundary, StraightRampHasNoCurvature)
{
    auto p = Flat(200);
    for (std::size_t x = 140; x < 200; ++x) p[x] = static_cast<std::uint8_t>(20 + 3 * (x - 140));
    EXPECT_EQ(EstimateBoundary(p), kNoBoundary);
}

TEST(ProbeCheckBoundary, PeakAtTheProfileEndIsNotFittedBeyondIt)
{
    // Rise at 114, peak at 128: the 11-point window would run to 133 of 130.
    auto p = Flat(130);
    for (std::size_t x = 119; x < 130; ++x) p[x] = static_cast<std::uint8_t>(40 + 5 * (x - 119));
    EXPECT_EQ(EstimateBoundary(p), kNoBoundary);
}

struct CombineCase {
    std::vector<float> beams;
    float expected;
};

TEST(ProbeCheckBoundary, CombinesBeams)
{
    const CombineCase cases[] = {
        {{100.0f}, 100.0f},
        {{-1.0f}, -1.0f},
        {{100.0f, 102.0f}, 101.0f},
        {{100.0f, 103.0f}, -1.0f},
        {{-1.0f, 100.0f}, -1.0f},
        {{100.0f, 101.0f, 102.0f}, 101.0f},
        {{100.0f, 101.0f, 110.0f}, 100.5f},  // d12 below 2, not all below 3
        {{100.0f, 110.0f, 101.5f}, 100.75f}, // first agreeing pair is 1-3
        {{100.0f, 110.0f, 111.0f}, 110.5f},
        {{100.0f, 110.0f, 120.0f}, -1.0f},
        {{0.0f, 100.0f, 101.0f}, 100.5f},    // a beam at 0 pairs with nothing
        {{-1.0f, -1.0f, -1.0f}, -1.0f},
        {{}, -1.0f},
        {{1.0f, 1.0f, 1.0f, 1.0f}, -1.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(CombineBoundaryEstimates(c.beams), c.expected) << c.beams.size();
}

} // namespace
} // namespace kestra
