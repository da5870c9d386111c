// The NetCDF format in a build without the netCDF library (the cross builds):
// every write fails with a text that says so, so a conversion asked for
// NetCDF ends with an error instead of an empty or missing file.

#include "conversion/RecordSink.h"
#include "conversion/StatsFile.h"

namespace kestra {

namespace {

constexpr const char* kNetCdfNotBuilt = "NetCDF output is not part of this build of the program; choose CSV.";

class CNetCdfMissing final : public IRecordSink {
public:
    bool Velocity(const VelocityRow&) override { return false; }
    bool Sensor(const SensorRow&) override { return false; }
    bool Burst(const BurstRow&) override { return false; }
    bool Imu(const ImuRow&) override { return false; }
    bool Probe(const ProbeRow&, int) override { return false; }
    bool Close() override { return false; }
    const std::string& Error() const override { return m_error; }

private:
    std::string m_error = kNetCdfNotBuilt;
};

} // namespace

std::unique_ptr<IRecordSink> MakeNetCdfSink(const SinkSetup&) { return std::make_unique<CNetCdfMissing>(); }

bool WriteStatsNetCdf(const std::string&, const std::vector<StatsWindow>&, double, const std::string&,
                      std::string& message)
{
    message = kNetCdfNotBuilt;
    return false;
}

} // namespace kestra
