/*
 * Builds a recorder download file without an engine. It makes the preset's identity and derives
 * the user configuration a deployment would carry. It checks that configuration as the instrument
 * would, then writes the hardware, head and user records followed by what a SimMeasurement
 * records. FileSink takes the engine's place as the measurement's context: it keeps only
 * recorder-bound records and passes pressure and temperature through without the engine's
 * calibration offsets. Every request error returns false with a reason before out is cleared or
 * written.
 */
#include "sim/SimDataFile.h"

#include "link/ProtocolConstants.h"
#include "sim/SimMeasurement.h"
#include "sim/SimUserConfig.h"

#include <cmath>

namespace kestra::sim {

namespace {

// Measurement context that appends recorder-bound records to out and ignores line output; its
// clock bytes come from the SimClock it is given.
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

bool MakeDataFile(const DataFileRequest& wanted, std::vector<std::uint8_t>& out, std::string& error)
{
    const auto id = MakePreset(wanted.preset);
    if (!id) {
        error = "unknown preset \"" + wanted.preset + "\"";
        return false;
    }
    // The sample period word is 512 divided by the rate and must come out whole: 8 Hz gives 64,
    // while 3 Hz gives 170.67 and is refused.
    const double period = 512.0 / wanted.rateHz;
    if (!(wanted.rateHz >= 1 && wanted.rateHz <= 64) || period != std::floor(period)) {
        error = "the rate must be 1, 2, 4, 8, 16, 32 or 64 Hz";
        return false;
    }
    if (!(wanted.minutes > 0 && wanted.minutes <= kMaxMinutes)) {
        error = "the length must be above 0 and at most a week";
        return false;
    }
    // A zero start selects the fixed default instrument time.
    const InstrumentMs start = wanted.start ? wanted.start : 1718452800000LL; // 2024-06-15 12:00:00
    // The configuration the program would write for this deployment.
    CZorvConf conf = WithUserConfig(*id, FactoryUserConfig(*id, start));
    conf.SetSamplePeriod(static_cast<std::uint16_t>(period));
    conf.SetLag1(wanted.lag1);
    conf.SetSamplesPerBurst(static_cast<std::uint16_t>(wanted.samplesPerBurst));
    conf.SetBurstInterval(static_cast<std::uint16_t>(wanted.burstIntervalS));
    if (wanted.coordinates >= 0) conf.SetCoordinateSystem(static_cast<std::uint16_t>(wanted.coordinates));
    std::uint16_t mode = conf.GetMode();
    // The mode bits are gathered in a copy and written once; the tenth-millimetre scaling bit
    // follows the nominal velocity range index.
    if (RangeIndexUsesTenthMm(conf.GetNominalVelocityRangeIndex())) mode |= ModeBit::TenthMmScaling;
    if (wanted.imu) {
        mode |= ModeBit::Imu;
        conf.SetImuDataTypeWord(kImuDataTypeC3);
    }
    conf.SetMode(mode);
    conf.UpdateVelocityScaleWords();
    conf.UpdatePingCountWord();
    conf.SetDeploymentName(wanted.name);
    conf.SetStartCommand(StartCommand::RecorderDeployment);
    // As a recorder download with block CRC checks leaves it.
    conf.SetRetrievalFlags(RetrievalBit::RetrievedByProgram | RetrievalBit::BlockCrc);
    // The user checksum is computed after every other field is final.
    conf.UpdateUserChecksum();
    UserImage user{};
    std::copy(conf.User().begin(), conf.User().end(), user.begin());
    // A nonzero code is the instrument's own refusal of this setup, reported with its number.
    if (const auto code = CheckUserConfig(user, *id)) {
        error = "the instrument refuses this set-up (error " + std::to_string(code) + ")";
        return false;
    }

    out.clear();
    out.insert(out.end(), conf.Hardware().begin(), conf.Hardware().end());
    out.insert(out.end(), conf.Head().begin(), conf.Head().end());
    out.insert(out.end(), user.begin(), user.end());
    // The clock runs at real rate from the start time, so record times begin at the deployment
    // start.
    SimClock clock(start, 1.0, false);
    SimPhysics physics(wanted.seed);
    FileSink sink(out, clock);
    // Simulated time starts at zero; 210 is the same boundary sample as the SimOptions default.
    SimMeasurement m(protocol::kind::RecorderDeployment, ReadSetup(user, *id), *id, physics, sink, SimTime{0}, 210);
    const SimTime end{static_cast<std::int64_t>(wanted.minutes * 60e6)};
    // In slices, so that the running time stays bounded by the file's length.
    for (SimTime t{0}; t < end; t += SimTime{10'000'000}) m.Run(std::min(end - SimTime{1}, t + SimTime{10'000'000} - SimTime{1}));
    return true;
}

} // namespace kestra::sim
