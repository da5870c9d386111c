#pragma once
// A recording held in memory for viewing: every velocity sample's time and
// per-beam values, read once from a binary data file, and its cleaning,
// run again whenever the quality settings change. Used by the data viewer
// window; nothing here knows a toolkit, so a command could use it as well.

#include "analysis/QcPipeline.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kestra::app {

struct ViewerRecording {
    std::string path;
    double samplingRateHz = 0.0;
    int components = 3;
    bool beamCoordinates = false;
    // The plan's velocity range in m/s (0: none known).
    double velocityLimit = 0.0;
    // Seconds since 1970 of the instrument's clock; every sample has one.
    std::vector<double> time;
    std::vector<int> burst;
    std::array<std::vector<double>, 3> velocity, snr;
    std::array<std::vector<std::uint8_t>, 3> amplitude, correlation;
    std::vector<std::uint8_t> checksumFailed;

    std::size_t Size() const { return time.size(); }
    void Reserve(std::size_t samples);
};

// Reads `path`. False with `message` (the conversion's own texts) when the
// file cannot be read or holds no velocity sample; `cancel` may stop it.
bool LoadViewerRecording(const std::string& path, ViewerRecording& out, std::string& message,
                         const std::atomic<bool>* cancel = nullptr);

struct ViewerQuality {
    QcSettings settings;
    std::array<std::vector<QcFlagWord>, 3> flags;
    std::array<std::vector<double>, 3> cleaned;
};

// The flags and cleaned velocities of `recording` under `settings`, as a
// conversion with quality control would write them. A velocity limit of 0
// takes the recording's own.
std::shared_ptr<const ViewerQuality> CleanRecording(const ViewerRecording& recording, const QcSettings& settings);

// The measurements as they are: no flags, the cleaned velocities the measured
// ones (what is drawn before the cleaning is done).
std::shared_ptr<const ViewerQuality> UncleanedQuality(const ViewerRecording& recording);

} // namespace kestra::app
