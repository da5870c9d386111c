/*
 * Wraps a caller-owned IRecordSink in an owning pointer, so code that takes ownership of its sink
 * can still write to a sink it must not delete. Every call, including Close and Error, passes
 * straight to the target and returns the target's result unchanged. The target must outlive the
 * wrapper.
 */
#include "conversion/RecordSink.h"

namespace kestra {

namespace {

// The engine owns its sink; a caller's sink is lent to it through this.
class CForwardingSink final : public IRecordSink {
public:
    explicit CForwardingSink(IRecordSink& target) : m_target(target) {}
    bool Velocity(const VelocityRow& row) override { return m_target.Velocity(row); }
    bool Sensor(const SensorRow& row) override { return m_target.Sensor(row); }
    bool Burst(const BurstRow& row) override { return m_target.Burst(row); }
    bool Imu(const ImuRow& row) override { return m_target.Imu(row); }
    bool Probe(const ProbeRow& row, int beams) override { return m_target.Probe(row, beams); }
    bool Quality(const QualityColumns& q) override { return m_target.Quality(q); }
    bool Close() override { return m_target.Close(); }
    const std::string& Error() const override { return m_target.Error(); }

private:
    // Only a reference: destroying the wrapper neither deletes nor closes the target.
    IRecordSink& m_target;
};

} // namespace

std::unique_ptr<IRecordSink> MakeForwardingSink(IRecordSink& target)
{
    return std::make_unique<CForwardingSink>(target);
}

} // namespace kestra
