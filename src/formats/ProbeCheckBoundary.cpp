/*
 * Estimates where the boundary echo lies in probe check amplitude profiles. For each beam, it
 * finds the first steep rise at or after sample 110 and takes the highest sample shortly after it.
 * It then fits a parabola around that peak and places the boundary six samples before the vertex.
 * CombineBoundaryEstimates merges one to three beam estimates, keeping only those that agree.
 */
#include "formats/ProbeCheckBoundary.h"

#include <cmath>

namespace kestra {

namespace {

constexpr std::size_t kMinProfileSamples = 126; // 125 or fewer: no estimate
constexpr std::size_t kSearchStart = 110;
constexpr std::size_t kRiseDistance = 5;
constexpr int kMinRise = 15;
constexpr std::size_t kSearchTail = 15;  // the rise must start before n - 15
constexpr std::size_t kPeakWindow = 15;  // samples i .. i + 14
constexpr std::size_t kFitHalfWidth = 5; // 11 points around the peak
constexpr float kMinCurvature = 0.01f;
constexpr float kBoundaryOffset = 6.0f; // samples between the fitted peak and the boundary

constexpr float kAgreeAll = 3.0f;  // three beams (or two) agree within this
constexpr float kAgreePair = 2.0f; // a pair of three agrees within this
constexpr float kUnusablePair = 1e10f;

} // namespace

float EstimateBoundary(std::span<const std::uint8_t> profile)
{
    const std::size_t n = profile.size();
    // With n of at least 126, n - 15 is at least 111, so the subtraction below cannot wrap and the
    // loop runs at least once.
    if (n < kMinProfileSamples) return kNoBoundary;

    std::size_t rise = 0;
    bool found = false;
    // Since i < n - 15, sample i + 5 always lies inside the profile.
    for (std::size_t i = kSearchStart; i < n - kSearchTail; ++i) {
        if (static_cast<int>(profile[i + kRiseDistance]) - static_cast<int>(profile[i]) >= kMinRise) {
            rise = i;
            found = true;
            break;
        }
    }
    if (!found) return kNoBoundary;

    std::size_t m = rise;
    // The window ends at rise + 14, which is at most n - 2; ties keep the earliest maximum.
    for (std::size_t i = rise + 1; i < rise + kPeakWindow; ++i)
        if (profile[i] > profile[m]) m = i;
    // A peak too close to the end has no room for the fit window.
    if (m + kFitHalfWidth >= n) return kNoBoundary;

    // Least-squares parabola over x = m-5 .. m+5 from sums centred on the means.
    constexpr int kPoints = 2 * kFitHalfWidth + 1;
    float meanX = 0.0f, meanX2 = 0.0f, meanY = 0.0f;
    for (std::size_t x = m - kFitHalfWidth; x <= m + kFitHalfWidth; ++x) {
        const float fx = static_cast<float>(x);
        meanX += fx;
        meanX2 += fx * fx;
        meanY += static_cast<float>(profile[x]);
    }
    meanX /= kPoints;
    meanX2 /= kPoints;
    meanY /= kPoints;
    float sxx = 0.0f, sxy = 0.0f, sxx2 = 0.0f, sx2y = 0.0f, sx2x2 = 0.0f;
    for (std::size_t x = m - kFitHalfWidth; x <= m + kFitHalfWidth; ++x) {
        const float dx = static_cast<float>(x) - meanX;
        const float dx2 = static_cast<float>(x) * static_cast<float>(x) - meanX2;
        const float dy = static_cast<float>(profile[x]) - meanY;
        sxx += dx * dx;
        sxy += dx * dy;
        sxx2 += dx * dx2;
        sx2y += dx2 * dy;
        sx2x2 += dx2 * dx2;
    }
    // This is the determinant of the 2x2 system; a and b follow by Cramer's rule.
    const float denominator = sxx * sx2x2 - sxx2 * sxx2;
    if (denominator == 0.0f) return kNoBoundary;
    const float a = (sx2y * sxx - sxy * sxx2) / denominator;
    const float b = (sxy * sx2x2 - sx2y * sxx2) / denominator;
    // A nearly flat fit has no distinct vertex to place.
    if (std::fabs(a) <= kMinCurvature) return kNoBoundary;
    // The vertex lies at -b / 2a; for example, a = -0.5 and b = 130 put it at 130, giving a
    // boundary of 124.
    return -b / (2.0f * a) - kBoundaryOffset;
}

float CombineBoundaryEstimates(std::span<const float> beams)
{
    switch (beams.size()) {
    case 1:
        return beams[0];
    case 2:
        // Both estimates must be non-negative and less than 3 apart; for example, 120 and 122 give
        // 121.
        if (beams[0] >= 0.0f && beams[1] >= 0.0f && std::fabs(beams[0] - beams[1]) < kAgreeAll)
            return (beams[0] + beams[1]) / 2.0f;
        return kNoBoundary;
    case 3: {
        auto diff = [&](std::size_t i, std::size_t j) {
            // A value of zero or below makes the pair unusable; the huge difference fails every
            // agreement test.
            if (beams[i] <= 0.0f || beams[j] <= 0.0f) return kUnusablePair;
            return std::fabs(beams[i] - beams[j]);
        };
        const float d12 = diff(0, 1), d13 = diff(0, 2), d23 = diff(1, 2);
        // For example, 120, 121 and 122.5 all agree within 3, giving their mean of about 121.17.
        if (d12 < kAgreeAll && d13 < kAgreeAll && d23 < kAgreeAll)
            return (beams[0] + beams[1] + beams[2]) / 3.0f;
        // Otherwise the first pair within 2 wins, tried in the order 1-2, 1-3, 2-3; for example,
        // 120, 121 and 130 give 120.5.
        if (d12 < kAgreePair) return (beams[0] + beams[1]) / 2.0f;
        if (d13 < kAgreePair) return (beams[0] + beams[2]) / 2.0f;
        if (d23 < kAgreePair) return (beams[1] + beams[2]) / 2.0f;
        return kNoBoundary;
    }
    default:
        // This also covers an empty span.
        return kNoBoundary;
    }
}

} // namespace kestra
