#pragma once
// Power spectral density by Welch's method: Hann-windowed segments of a
// power-of-two length, half overlapping, mean removed per segment, averaged
// periodograms, one-sided (the variance is the sum of the density times the
// frequency step).

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

namespace kestra {

// The longest power of two not above min(samples, maxSegment); 0 below 4 samples.
std::size_t WelchSegmentLength(std::size_t samples, std::size_t maxSegment);

class CWelchWorkspace {
public:
    void Reserve(std::size_t segment);

private:
    friend std::size_t WelchPsd(std::span<const double>, double, std::size_t, std::span<double>, CWelchWorkspace&);
    std::vector<double> m_window;
    std::vector<std::complex<double>> m_buffer;
};

// Writes segment/2 + 1 densities (units^2 / Hz) for the frequencies
// k * samplingRate / segment into psd. Returns the number of segments
// averaged (0, and psd untouched, when x is shorter than a segment).
std::size_t WelchPsd(std::span<const double> x, double samplingRateHz, std::size_t segment, std::span<double> psd,
                     CWelchWorkspace& workspace);

// In-place radix-2 transform; data.size() must be a power of two.
void Fft(std::span<std::complex<double>> data);

} // namespace kestra
