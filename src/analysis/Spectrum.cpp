/*
 * Estimates a power spectrum by Welch's method. WelchSegmentLength picks a power-of-two segment.
 * The workspace keeps that length's Hann window and complex buffer, rebuilt only when the length
 * changes. WelchPsd removes each half-overlapping segment's mean, windows the segment, transforms
 * it with the in-place radix-2 Fft, and averages the squared magnitudes into a one-sided density.
 */
#include "analysis/Spectrum.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace kestra {

std::size_t WelchSegmentLength(std::size_t samples, std::size_t maxSegment)
{
    const std::size_t limit = std::min(samples, maxSegment);
    if (limit < 4) return 0;
    std::size_t n = 1;
    while (n * 2 <= limit) n *= 2;
    return n;
}

void CWelchWorkspace::Reserve(std::size_t segment)
{
    if (m_window.size() == segment) return;
    m_window.resize(segment);
    m_buffer.resize(segment);
    // The periodic Hann window, which overlaps by half to a constant sum.
    for (std::size_t i = 0; i < segment; ++i)
        m_window[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(segment));
}

void Fft(std::span<std::complex<double>> a)
{
    const std::size_t n = a.size();
    // Bit-reversal permutation. j is kept equal to i with its bits reversed by adding one from the
    // top bit down. Swapping only when i < j exchanges each pair once.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // Butterfly stages of length 2, 4, … n. The twiddle w starts at 1 and is multiplied by step =
    // e^(-2πi/len) for each k.
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2.0 * std::numbers::pi / static_cast<double>(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w(1.0, 0.0);
            for (std::size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

std::size_t WelchPsd(std::span<const double> x, double fs, std::size_t segment, std::span<double> psd,
                     CWelchWorkspace& w)
{
    if (segment < 4 || x.size() < segment || psd.size() < segment / 2 + 1 || !(fs > 0.0)) return 0;
    w.Reserve(segment);
    double windowPower = 0.0;
    for (double v : w.m_window) windowPower += v * v;
    const std::size_t bins = segment / 2 + 1;
    for (std::size_t k = 0; k < bins; ++k) psd[k] = 0.0;
    const std::size_t hop = segment / 2;
    std::size_t count = 0;
    // Segments start every hop, and samples that cannot fill a last segment are dropped. With 1000
    // samples and segment 256 (hop 128), the starts are 0 to 640, which gives count 6.
    for (std::size_t start = 0; start + segment <= x.size(); start += hop) {
        double mean = 0.0;
        for (std::size_t i = 0; i < segment; ++i) mean += x[start + i];
        mean /= static_cast<double>(segment);
        for (std::size_t i = 0; i < segment; ++i) w.m_buffer[i] = (x[start + i] - mean) * w.m_window[i];
        Fft(w.m_buffer);
        for (std::size_t k = 0; k < bins; ++k) psd[k] += std::norm(w.m_buffer[k]);
        ++count;
    }
    // Dividing by fs, the window's power and the segment count gives a density in units^2/Hz that
    // is independent of the window's gain.
    const double scale = 1.0 / (fs * windowPower * static_cast<double>(count));
    for (std::size_t k = 0; k < bins; ++k) {
        // One-sided: every bin but DC and Nyquist carries its mirror too.
        const double fold = (k == 0 || k == segment / 2) ? 1.0 : 2.0;
        psd[k] *= fold * scale;
    }
    return count;
}

} // namespace kestra
