#pragma once
// One running measurement: which records are due when, by the start kind and
// the user configuration, and where they go (line, recorder or both).

#include "formats/ByteOrder.h"
#include "sim/SimClock.h"
#include "sim/SimIdentity.h"
#include "sim/SimPhysics.h"
#include "sim/SimUserConfig.h"

#include <cstdint>

namespace kestra::sim {

class MeasurementContext {
public:
    virtual ~MeasurementContext() = default;
    virtual ClockBytes ClockAt(SimTime t) = 0;
    // What the sensors report for a true value, after the head's calibration.
    virtual double ReportedPressure(double trueDbar) = 0;
    virtual double ReportedTemperature(double trueC) = 0;
    virtual void EmitRecord(ByteSpan record, SimTime at, bool toLine, bool toRecorder) = 0;
};

// Where the records of a start kind go.
struct Destinations {
    bool line = true;
    bool recorder = false;
};
Destinations DestinationsFor(int kind);

class SimMeasurement {
public:
    SimMeasurement(int kind, const Setup& setup, const SimIdentity& id, SimPhysics& physics,
                   MeasurementContext& ctx, SimTime start, double boundarySample);

    // Emits every record due up to `now`.
    void Run(SimTime now);
    SimTime NextDue() const { return next_; }
    // Between bursts the instrument sleeps.
    bool SleepingAt(SimTime now) const;
    int Kind() const { return kind_; }

private:
    enum class Step { BurstStart, Sample };
    void EmitVelocityBurstStart(SimTime at);
    void EmitSample(SimTime at);
    void EmitSystem(SimTime at);
    void EmitSensor(SimTime at);
    void EmitProbe(SimTime at);
    double Seconds(SimTime t) const;
    SimTime SamplePeriod() const;

    int kind_;
    Setup setup_;
    const SimIdentity& id_;
    SimPhysics& physics_;
    MeasurementContext& ctx_;
    Destinations dest_;
    SimTime start_;
    SimTime next_;
    SimTime nextSystem_;
    SimTime burstStart_;
    SimTime lastSample_;
    int sampleInBurst_ = 0;
    std::uint8_t counter_ = 0;
    std::uint8_t imuCounter_ = 0;
    bool headerSent_ = false;
    double boundary_;
};

} // namespace kestra::sim
