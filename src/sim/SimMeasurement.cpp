/*
 * Schedules and emits the records of one running measurement on a SimTime clock counted in
 * microseconds. Run catches up from the next due time to the caller's time and, by start kind,
 * emits one of three patterns: 16 Hz sensor records; probe-check profiles with a once-a-second
 * system record; or velocity bursts. Each Emit method samples SimPhysics at the record's own time,
 * converts the values to the record's integer units, builds the record and hands it to the
 * MeasurementContext. The destinations are fixed at construction. The schedule state (next due
 * time, next system time, burst start, position in the burst and header flag) changes only in Run
 * and the burst-start method.
 */
#include "sim/SimMeasurement.h"

#include "link/ProtocolConstants.h"
#include "sim/SimImuMount.h"
#include "sim/SimRecords.h"

#include <algorithm>
#include <cmath>

namespace kestra::sim {

namespace {
constexpr SimTime kSecond{1'000'000};
// Sensor records of a compass calibration come at 16 Hz.
constexpr SimTime kSensorPeriod{62'500};
constexpr SimTime kProbePeriod{500'000};
constexpr int kProbeSamples = 300;

// Rounds to the nearest tenth as an integer, e.g. a heading of 123.44 degrees gives 1234.
std::int16_t Tenths(double v) { return static_cast<std::int16_t>(std::lround(v * 10.0)); }

std::int16_t Counts(double v, double scale)
{
    // Divides by the unit size and rounds, saturating at ±32767 so -32768 never appears; e.g. 0.5
    // at a scale of 0.001 gives 500, and 40 at that scale gives 32767.
    return static_cast<std::int16_t>(std::clamp(std::lround(v / scale), -32767L, 32767L));
}

} // namespace

// The serial-with-recorder kind sends to both line and recorder, a recorder deployment or an
// append to the recorder only, and every other kind to the line only.
Destinations DestinationsFor(int kind)
{
    using namespace protocol::kind;
    switch (kind) {
    case SerialWithRecorder: return {true, true};
    case RecorderDeployment:
    case Append: return {false, true};
    default: return {true, false};
    }
}

// Every schedule time begins at start, so the first Run at or after start emits at once, and the
// first flow sample sees a time step of zero.
SimMeasurement::SimMeasurement(int kind, const Setup& setup, const SimIdentity& id, SimPhysics& physics,
                               MeasurementContext& ctx, SimTime start, double boundarySample)
    : kind_(kind), setup_(setup), id_(id), physics_(physics), ctx_(ctx), dest_(DestinationsFor(kind)),
      start_(start), next_(start), nextSystem_(start), burstStart_(start), lastSample_(start),
      boundary_(boundarySample)
{
}

double SimMeasurement::Seconds(SimTime t) const { return static_cast<double>(t.count()) / 1e6; }

SimTime SimMeasurement::SamplePeriod() const
{
    // The rate is raised to at least 0.01 Hz so that zero or negative rates cannot divide by zero:
    // 4 Hz gives 250000 µs, while 0 Hz gives 100000000 µs, or 100 s.
    return SimTime{static_cast<std::int64_t>(std::llround(1e6 / std::max(setup_.rateHz, 0.01)))};
}

bool SimMeasurement::SleepingAt(SimTime now) const
{
    // True only for a burst setup, between bursts: no sample of the coming burst taken, its header
    // not yet sent, and its first due time still ahead.
    return setup_.samplesPerBurst > 0 && sampleInBurst_ == 0 && !headerSent_ && now < next_;
}

void SimMeasurement::Run(SimTime now)
{
    using namespace protocol::kind;
    // A loop rather than one step, so a late call emits every record it missed, each stamped with
    // its own due time rather than now.
    while (next_ <= now) {
        const SimTime at = next_;
        if (kind_ == SensorsOnly) {
            EmitSensor(at);
            next_ += kSensorPeriod;
        } else if (kind_ == ProbeCheck || kind_ == RangeCheck) {
            // System records here keep a fixed one-second grid from start, whatever the profile
            // timing.
            if (at >= nextSystem_) {
                EmitSystem(at);
                nextSystem_ += kSecond;
            }
            EmitProbe(at);
            next_ += kProbePeriod;
        } else {
            // The header also moves nextSystem_ to at, so the system record follows it at the same
            // instant and before the first sample.
            if (!headerSent_) EmitVelocityBurstStart(at);
            if (at >= nextSystem_) {
                EmitSystem(at);
                // Within a burst the next system record comes one second after this one.
                nextSystem_ = at + kSecond;
            }
            EmitSample(at);
            ++sampleInBurst_;
            // With samplesPerBurst zero or less sampling never stops. At a burst's last sample the
            // burst start moves on one interval: 10 samples every 60 s start bursts at 0, 60 and
            // 120 s. The max keeps at least one sample period if a burst outlasts its interval.
            if (setup_.samplesPerBurst > 0 && sampleInBurst_ >= setup_.samplesPerBurst) {
                burstStart_ += SimTime{static_cast<std::int64_t>(setup_.burstIntervalS) * kSecond.count()};
                next_ = std::max(burstStart_, at + SamplePeriod());
                sampleInBurst_ = 0;
                headerSent_ = false;
            } else {
                next_ = at + SamplePeriod();
            }
        }
    }
}

void SimMeasurement::EmitVelocityBurstStart(SimTime at)
{
    const auto noise = physics_.NoiseAmplitude();
    const std::array<std::uint8_t, 4> noiseCorr{12, 10, 14, 0};
    const auto rec = BuildVelocityHeader(ctx_.ClockAt(at), static_cast<std::uint16_t>(setup_.samplesPerBurst),
                                         noise, noiseCorr);
    ctx_.EmitRecord(rec, at, dest_.line, dest_.recorder);
    headerSent_ = true;
    nextSystem_ = at; // every burst opens with the system data
}

void SimMeasurement::EmitSample(SimTime at)
{
    const double t = Seconds(at);
    // The step since the previous sample drives the turbulence memory in SimPhysics, so
    // lastSample_ is updated only after the call.
    const FlowSample f = physics_.Flow(t, Seconds(at - lastSample_), setup_.rangeMs);
    lastSample_ = at;
    const Attitude att = physics_.AttitudeAt(t, false);
    std::array<double, 3> v = f.xyz;
    // XYZ goes out unchanged unless the setup asks for ENU, rotated by the current attitude, or
    // beam, through the inverse of the head's transformation matrix.
    if (setup_.coordinates == coords::Enu) {
        v = XyzToEnu(v, att);
    } else if (setup_.coordinates == coords::Beam) {
        v = XyzToBeam(v, id_.conf.GetTransformationMatrix());
    }
    VelocitySample s;
    s.counter = counter_++;
    if (id_.conf.HasPressureSensor()) {
        // Negative readings are raised to zero, then sent in thousandths of a dbar clamped to
        // 0xFFFFFF; e.g. 8.25 dbar gives 8250.
        const double p = std::max(0.0, ctx_.ReportedPressure(physics_.PressureDbar(t)));
        s.pressure = static_cast<std::uint32_t>(std::min(std::lround(p * 1000.0), 0xFFFFFFL));
    }
    if (setup_.fastAnalog1) s.analog1 = static_cast<std::uint16_t>(20000 + std::lround(3000 * std::sin(t / 30.0)));
    if (setup_.fastAnalog2) s.analog2 = static_cast<std::uint16_t>(9000 + std::lround(800 * std::cos(t / 45.0)));
    for (std::size_t i = 0; i < 3; ++i) s.velocity[i] = Counts(v[i], setup_.velocityScale);
    s.amplitude = f.amplitude;
    s.correlation = f.correlation;
    ctx_.EmitRecord(BuildVelocity(s, setup_.beams), at, dest_.line, dest_.recorder);

    // IMU records follow a velocity sample only when the setup asks and the head has the sensor.
    // The C3 kind sends delta angles and velocities scaled by the sample interval. The D3 kind
    // sends the same plus magnetometer. Any other kind sends acceleration, rates and magnetometer.
    if (setup_.imu && id_.conf.HasImuSensor()) {
        ImuSample m;
        m.counter = imuCounter_++;
        m.kind = setup_.imuKind;
        const float dt = static_cast<float>(1.0 / std::max(setup_.rateHz, 0.01));
        const std::array<float, 3> dAng{0.001f * dt, -0.0005f * dt, 0.002f * dt};
        const std::array<float, 3> dVel{0.0f, 0.0f, -dt};
        const std::array<float, 3> accel{0.02f, -0.01f, -1.0f};
        const std::array<float, 3> rate{0.001f, -0.0005f, 0.002f};
        const std::array<float, 3> mag{0.19f, -0.11f, 0.43f};
        if (m.kind == InertialKind::AhrsC3) {
            m.a = dAng, m.b = dVel;
        } else if (m.kind == InertialKind::AhrsD3) {
            m.a = dAng, m.b = dVel, m.c = mag;
        } else {
            m.a = accel, m.b = rate, m.c = mag;
        }
        m.orientation = ImuOrientationFloats(att);
        // The timer runs at 62500 ticks per second, so t = 2 s gives 125000.
        m.timer = static_cast<std::uint32_t>(std::llround(t * 62500.0));
        ctx_.EmitRecord(BuildImu(m), at, dest_.line, dest_.recorder);
    }
}

void SimMeasurement::EmitSystem(SimTime at)
{
    const double t = Seconds(at);
    const Attitude att = physics_.AttitudeAt(t, false);
    const double temp = physics_.TemperatureC(t);
    SystemSample s;
    s.clock = ctx_.ClockAt(at);
    // Battery and sound speed go out in tenths and temperature in hundredths. Heading, pitch and
    // roll are set only when the head has the matching sensor, otherwise they keep the sample's
    // defaults.
    s.battery = static_cast<std::uint16_t>(std::lround(physics_.BatteryV(t) * 10));
    s.soundSpeed = static_cast<std::uint16_t>(std::lround(physics_.SoundSpeed(temp, physics_.PressureDbar(t)) * 10));
    if (id_.conf.HasCompass()) s.heading = Tenths(att.heading);
    if (id_.conf.HasTiltSensor()) {
        s.pitch = Tenths(att.pitch);
        s.roll = Tenths(att.roll);
    }
    s.temperature = static_cast<std::int16_t>(std::lround(ctx_.ReportedTemperature(temp) * 100));
    s.status = 0x20; // woken by a break
    if (setup_.slowAnalog) s.analog = static_cast<std::uint16_t>(15000 + std::lround(200 * std::sin(t / 60.0)));
    ctx_.EmitRecord(BuildSystem(s), at, dest_.line, dest_.recorder);
}

void SimMeasurement::EmitSensor(SimTime at)
{
    // Time counts from the measurement's start rather than absolute SimTime, so each calibration
    // turn begins at the same heading.
    const double t = Seconds(at - start_);
    const Attitude att = physics_.AttitudeAt(t, true);
    SensorSample s;
    s.battery = static_cast<std::uint16_t>(std::lround(physics_.BatteryV(t) * 10));
    s.heading = Tenths(att.heading);
    s.pitch = Tenths(att.pitch);
    s.roll = Tenths(att.roll);
    if (id_.conf.HasPressureSensor())
        s.pressure = static_cast<std::uint32_t>(
            std::clamp(std::lround(ctx_.ReportedPressure(physics_.PressureDbar(t)) * 1000.0), 0L, 0xFEFFFFL));
    s.temperature = static_cast<std::int16_t>(std::lround(ctx_.ReportedTemperature(physics_.TemperatureC(t)) * 100));
    // With a compass, the counts and the z-down flag come from the simulated magnetometer under
    // the head's stored correction; without one, the flag still follows the attitude.
    if (id_.conf.HasCompass()) {
        const MagnetometerSample m =
            physics_.Magnetometer(att, MagneticCorrection{id_.conf.GetMagnetometerMatrix(), id_.conf.GetHardIronOffsets()});
        s.mag = m.counts;
        s.status = m.zAxisDown ? 1 : 0;
    } else {
        s.status = physics_.ZAxisDownAt(att) ? 1 : 0;
    }
    ctx_.EmitRecord(BuildSensor(s), at, dest_.line, dest_.recorder);
}

void SimMeasurement::EmitProbe(SimTime at)
{
    std::vector<std::vector<std::uint8_t>> profiles;
    // One profile per beam, each echo 0.6 samples further out than the previous beam's, from the
    // boundary given at construction.
    for (int b = 0; b < setup_.beams; ++b)
        profiles.push_back(physics_.Profile(kProbeSamples, boundary_ + 0.6 * b));
    ctx_.EmitRecord(BuildProbeCheck(0, profiles), at, dest_.line, dest_.recorder);
}

} // namespace kestra::sim
