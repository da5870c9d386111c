/*
 * Reads a data file's velocity samples into memory and derives their quality data.
 * LoadViewerRecording runs the conversion engine with a sink that appends each velocity row to the
 * recording, then fills in any missing times. Once a recording is loaded, CleanRecording runs the
 * quality pipeline over it, or UncleanedQuality passes the measured velocities through unflagged.
 * Both return a new shared quality object, so a recording can be cleaned again under other
 * settings without being reread.
 */
#include "app/ViewerRecording.h"

#include "conversion/ConversionEngine.h"
#include "conversion/QcFlagFile.h"
#include "conversion/RecordSink.h"

#include <algorithm>
#include <cmath>

namespace kestra::app {

namespace {

// Keeps the velocity rows; every other record is of no use to the viewer.
class CRecordingSink final : public IRecordSink {
public:
    explicit CRecordingSink(ViewerRecording& out) : m_out(out) {}
    bool Velocity(const VelocityRow& r) override
    {
        m_out.time.push_back(r.time);
        m_out.burst.push_back(r.burst);
        // A replaced row counts as a failed checksum, stored as 1 so the quality pipeline can flag
        // it.
        m_out.checksumFailed.push_back(r.replaced ? 1 : 0);
        for (std::size_t k = 0; k < 3; ++k) {
            m_out.velocity[k].push_back(r.velocity[k]);
            m_out.snr[k].push_back(r.snr[k]);
            // Amplitude and correlation are clamped into one byte: 300 is kept as 255 and -4 as 0.
            m_out.amplitude[k].push_back(static_cast<std::uint8_t>(std::clamp(r.amplitude[k], 0, 255)));
            m_out.correlation[k].push_back(static_cast<std::uint8_t>(std::clamp(r.correlation[k], 0, 255)));
        }
        // Returning true lets the conversion go on with the next row.
        return true;
    }
    bool Sensor(const SensorRow&) override { return true; }
    bool Burst(const BurstRow&) override { return true; }
    bool Imu(const ImuRow&) override { return true; }
    bool Probe(const ProbeRow&, int) override { return true; }
    bool Close() override { return true; }
    const std::string& Error() const override { return m_error; }

private:
    ViewerRecording& m_out;
    std::string m_error;
};

// Samples before the first time stamp are counted back from it at the
// sampling rate; without any stamp, times count from 0.
void CompleteTimes(std::vector<double>& time, double rateHz)
{
    // A rate of 0 or less falls back to one second per sample.
    const double period = rateHz > 0 ? 1.0 / rateHz : 1.0;
    const auto first = std::find_if(time.begin(), time.end(), [](double t) { return !std::isnan(t); });
    const std::size_t at = static_cast<std::size_t>(first - time.begin());
    // With no stamp at all, `at` equals the size, so the loop below sets time[i] = i * period and
    // times count from 0.
    const double origin = first == time.end() ? static_cast<double>(at) * period : *first;
    // Example: the first stamp at index 3 is 10.0 and the rate is 2 Hz, so samples 0 to 2 get 8.5,
    // 9.0 and 9.5.
    for (std::size_t i = 0; i < at && i < time.size(); ++i)
        time[i] = origin - static_cast<double>(at - i) * period;
    // Later gaps continue from the sample before them, so a run of missing stamps rises by one
    // period per sample.
    for (std::size_t i = at + 1; i < time.size(); ++i)
        if (std::isnan(time[i])) time[i] = time[i - 1] + period;
}

} // namespace

void ViewerRecording::Reserve(std::size_t samples)
{
    time.reserve(samples);
    burst.reserve(samples);
    checksumFailed.reserve(samples);
    for (std::size_t k = 0; k < 3; ++k) {
        velocity[k].reserve(samples);
        snr[k].reserve(samples);
        amplitude[k].reserve(samples);
        correlation[k].reserve(samples);
    }
}

bool LoadViewerRecording(const std::string& path, ViewerRecording& out, std::string& message,
                         const std::atomic<bool>* cancel)
{
    // Starts from an empty recording so that no data from an earlier load remains, even when this
    // load fails.
    out = ViewerRecording();
    out.path = path;
    CZorvFile file;
    if (!file.Open(path, true)) {
        message = file.Message();
        return false;
    }
    // Room for as many samples as the file could hold: no regrowth while it is read.
    const std::size_t most = static_cast<std::size_t>(file.Size() / (4u * static_cast<unsigned>(file.Beams()) + 12u));
    out.Reserve(most);
    CRecordingSink sink(out);
    ConversionOptions options;
    // Only velocity rows are asked for; the other callbacks of the sink just return true.
    options.flags = OutputFlag::Velocity;
    options.rows = &sink;
    options.inMemory = true;
    options.cancel = cancel;
    CConversionEngine engine;
    const ConversionResult r = engine.Convert(file, path, options);
    if (!r.ok) {
        message = r.message;
        return false;
    }
    // A file that converts but yields no velocity row is still refused.
    if (out.Size() == 0) {
        message = "\rNo velocity samples in the file.";
        return false;
    }
    // The rate is read from the engine after the conversion, and CompleteTimes needs it for its
    // periods.
    out.samplingRateHz = engine.SamplingRateHz();
    out.components = file.Beams();
    out.beamCoordinates = file.HasUser() && file.Conf().GetCoordinateSystem() == kFrameBeam;
    out.velocityLimit = file.HasUser() ? file.Conf().GetNominalVelocityRange() : 0.0;
    CompleteTimes(out.time, out.samplingRateHz);
    return true;
}

std::shared_ptr<const ViewerQuality> CleanRecording(const ViewerRecording& rec, const QcSettings& settings)
{
    auto q = std::make_shared<ViewerQuality>();
    q->settings = settings;
    const std::size_t n = rec.Size();
    QcRunSetup setup;
    setup.settings = settings;
    // A limit of 0 or less in the settings takes the recording's own range, which is itself 0 when
    // the file has no user configuration.
    if (setup.settings.thresholds.velocityLimit <= 0.0) setup.settings.thresholds.velocityLimit = rec.velocityLimit;
    setup.components = rec.components;
    setup.beamCoordinates = rec.beamCoordinates;
    setup.samplingRateHz = rec.samplingRateHz;
    QcInput in;
    in.checksumFailed = rec.checksumFailed;
    QcOutputs out;
    for (std::size_t k = 0; k < 3; ++k) {
        // Flags and cleaned values are sized to one entry per sample before CleanSamples fills
        // them.
        q->flags[k].assign(n, 0);
        q->cleaned[k].assign(n, 0.0);
        in.velocity[k] = rec.velocity[k];
        in.snr[k] = rec.snr[k];
        in.correlation[k] = rec.correlation[k];
        out.flags[k] = q->flags[k];
        out.cleaned[k] = q->cleaned[k];
    }
    CleanSamples(in, rec.burst, setup, out);
    return q;
}

std::shared_ptr<const ViewerQuality> UncleanedQuality(const ViewerRecording& rec)
{
    auto q = std::make_shared<ViewerQuality>();
    q->settings.despike.method = DespikeMethod::None;
    for (std::size_t k = 0; k < 3; ++k) {
        q->flags[k].assign(rec.Size(), 0);
        // Passes the measured velocities through as the cleaned ones, with every flag 0.
        q->cleaned[k] = rec.velocity[k];
    }
    return q;
}

} // namespace kestra::app
