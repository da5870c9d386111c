#include "sim/SimDataFile.h"

#include "formats/RecordFraming.h"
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

// Retrieval flags: retrieved from the recorder, with block CRC checks.
constexpr std::size_t kRetrievalFlags = 466;
constexpr std::uint16_t kRetrievedWithCrc = 0x0003;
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
    UserImage user = FactoryUserConfig(*id);
    PutU16(user, user::SamplePeriod, static_cast<std::uint16_t>(period));
    PutU16(user, user::Lag1, spec.lag1);
    PutU16(user, user::SamplesPerBurst, static_cast<std::uint16_t>(spec.samplesPerBurst));
    PutU16(user, user::BurstInterval, static_cast<std::uint16_t>(spec.burstIntervalS));
    if (spec.coordinates >= 0) PutU16(user, user::Coordinates, static_cast<std::uint16_t>(spec.coordinates));
    std::uint16_t mode = GetU16(user, user::ModeWord);
    if (NominalRange(spec.lag1) <= 0.3) mode |= user::ModeTenthMm;
    if (spec.imu) {
        mode |= user::ModeImu;
        PutU16(user, user::ImuType, 0x49C3);
    }
    PutU16(user, user::ModeWord, mode);
    for (std::size_t i = 0; i < user::NameBytes; ++i)
        PutU8(user, user::Name + i, i < spec.name.size() ? static_cast<std::uint8_t>(spec.name[i]) : 0);
    PutU16(user, user::StartCommand, protocol::kind::RecorderDeployment);
    PutU16(user, kRetrievalFlags, kRetrievedWithCrc);
    SetRecordChecksum(user);
    if (const auto code = CheckUserConfig(user, *id)) {
        error = "the instrument refuses this set-up (error " + std::to_string(code) + ")";
        return false;
    }

    out.clear();
    out.insert(out.end(), id->hardware.begin(), id->hardware.end());
    out.insert(out.end(), id->head.begin(), id->head.end());
    out.insert(out.end(), user.begin(), user.end());
    const InstrumentMs start = spec.start ? spec.start : 1718452800000LL; // 2024-06-15 12:00:00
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
