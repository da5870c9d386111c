#include "sim/SimDataFile.h"

#include "link/ProtocolConstants.h"
#include "sim/SimMeasurement.h"
#include "sim/SimUserConfig.h"

#include <cmath>

namespace kestra::sim {

namespace {

class FileSink final : public MeasurementContext {
public:
    FileSink(std::vector<std::uint8_t>& out, SimClock& clock) : out_(out), clock_(clock) {}
    ClockBytes ClockAt(SimTime t) override { return clock_.BytesAt(t); }
    double ReportedPressure(double p) override { return p; }
    double ReportedTemperature(double t) override { return t; }
    void EmitRecord(ByteSpan record, SimTime, bool, bool toRecorder) override
    {
        if (toRecorder) out_.insert(out_.end(), record.begin(), record.end());
    }

private:
    std::vector<std::uint8_t>& out_;
    SimClock& clock_;
};

// The IMU data type word the program writes for the default packet kind.
constexpr std::uint16_t kImuDataTypeC3 = 0x49C3;
// A file of more than this is a mistake on the command line.
constexpr double kMaxMinutes = 7 * 24 * 60;

} // namespace

bool MakeDataFile(const DataFileSpec& spec, std::vector<std::uint8_t>& out, std::string& error)
{
    const auto id = MakePreset(spec.preset);
    if (!id) {
        error = "unknown preset \"" + spec.preset + "\"";
        return false;
    }
    const double period = 512.0 / spec.rateHz;
    if (!(spec.rateHz >= 1 && spec.rateHz <= 64) || period != std::floor(period)) {
        error = "the rate must be 1, 2, 4, 8, 16, 32 or 64 Hz";
        return false;
    }
    if (!(spec.minutes > 0 && spec.minutes <= kMaxMinutes)) {
        error = "the length must be above 0 and at most a week";
        return false;
    }
    const InstrumentMs start = spec.start ? spec.start : 1718452800000LL; // 2024-06-15 12:00:00
    // The configuration the program would write for this deployment.
    CZorvConf conf = WithUserConfig(*id, FactoryUserConfig(*id, start));
    conf.SetSamplePeriod(static_cast<std::uint16_t>(period));
    conf.SetLag1(spec.lag1);
    conf.SetSamplesPerBurst(static_cast<std::uint16_t>(spec.samplesPerBurst));
    conf.SetBurstInterval(static_cast<std::uint16_t>(spec.burstIntervalS));
    if (spec.coordinates >= 0) conf.SetCoordinateSystem(static_cast<std::uint16_t>(spec.coordinates));
    std::uint16_t mode = conf.GetMode();
    if (RangeIndexUsesTenthMm(conf.GetNominalVelocityRangeIndex())) mode |= ModeBit::TenthMmScaling;
    if (spec.imu) {
        mode |= ModeBit::Imu;
        conf.SetImuDataTypeWord(kImuDataTypeC3);
    }
    conf.SetMode(mode);
    conf.UpdateVelocityScaleWords();
    conf.UpdatePingCountWord();
    conf.SetDeploymentName(spec.name);
    conf.SetStartCommand(StartCommand::RecorderDeployment);
    // As a recorder download with block CRC checks leaves it.
    conf.SetRetrievalFlags(RetrievalBit::RetrievedByProgram | RetrievalBit::BlockCrc);
    conf.UpdateUserChecksum();
    UserImage user{};
    std::copy(conf.User().begin(), conf.User().end(), user.begin());
    if (const auto code = CheckUserConfig(user, *id)) {
        error = "the instrument refuses this set-up (error " + std::to_string(code) + ")";
        return false;
    }

    out.clear();
    out.insert(out.end(), conf.Hardware().begin(), conf.Hardware().end());
    out.insert(out.end(), conf.Head().begin(), conf.Head().end());
    out.insert(out.end(), user.begin(), user.end());
    SimClock clock(start, 1.0, false);
    SimPhysics physics(spec.seed);
    FileSink sink(out, clock);
    SimMeasurement m(protocol::kind::RecorderDeployment, ReadSetup(user, *id), *id, physics, sink, SimTime{0}, 210);
    const SimTime end{static_cast<std::int64_t>(spec.minutes * 60e6)};
    // In slices, so that the running time stays bounded by the file's length.
    for (SimTime t{0}; t < end; t += SimTime{10'000'000}) m.Run(std::min(end - SimTime{1}, t + SimTime{10'000'000} - SimTime{1}));
    return true;
}

} // namespace kestra::sim
