// The same simulated flow, recorded once in the instrument's own east, north,
// up and once in XYZ with the IMU's orientation for the program to rotate,
// reads as the same east, north, up: live and in the converted files.
#include "conversion/ConversionEngine.h"
#include "conversion/ZorvFile.h"
#include "formats/RecordIds.h"
#include "link/ZorvComm.h"
#include "online/OnlineAcquisition.h"
#include "sim/SimDataFile.h"
#include "support/LinkFakeClock.h"
#include "support/OnlineTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace kestra {
namespace {

using test::OnlineBytes;
using Velocities = std::vector<std::array<double, 3>>;

constexpr std::size_t kHeaderBytes = 784; // the configuration records at the head of a data file
// Both read the same flow through different quantisation (1 mm/s counts and
// float orientation matrices): a sample's components agree to a few mm/s.
constexpr double kSampleTolerance = 0.003;

OnlineBytes SimFile(bool imu)
{
    sim::DataFileRequest r;
    r.preset = "imu";
    r.rateHz = 8;
    r.minutes = 0.25;
    r.coordinates = imu ? 1 : 0; // XYZ to be rotated, or the instrument's own ENU
    r.imu = imu;
    r.seed = 7;
    OnlineBytes bytes;
    std::string error;
    if (!sim::MakeDataFile(r, bytes, error)) ADD_FAILURE() << error;
    return bytes;
}

// What the record handler holds as the velocity after each record of `id`,
// the records fed one by one as the worker would.
Velocities LiveVelocities(const OnlineBytes& file, std::uint8_t id)
{
    test::LinkFakeClock clock;
    CZorvComm link(clock);
    EXPECT_TRUE(link.Conf().LoadConfig(ByteSpan(file).first(kHeaderBytes)));
    COnlineAcquisition acquisition(link, clock);
    acquisition.Start();
    Velocities out;
    const OnlineBytes stream(file.begin() + kHeaderBytes, file.end());
    for (const OnlineBytes& record : test::SplitCleanStream(stream)) {
        acquisition.OnChunk(record);
        if (record[1] != id) continue;
        std::lock_guard lock(acquisition.Handler().RecordLock());
        const CCurrentData& c = acquisition.Handler().CurrentLocked();
        const auto& v = c.Cell().velocity;
        out.push_back({v[0], v[1], v[2]});
    }
    acquisition.Detach();
    return out;
}

// The three velocity columns of each line of a converted velocity file.
Velocities ConvertedVelocities(const std::string& path)
{
    Velocities out;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        int burst = 0, ensemble = 0;
        std::array<double, 3> v{};
        if (std::sscanf(line.c_str(), "%d %d %lf %lf %lf", &burst, &ensemble, &v[0], &v[1], &v[2]) == 5)
            out.push_back(v);
    }
    return out;
}

void ExpectSameFlow(const Velocities& own, const Velocities& rotated, const char* what)
{
    ASSERT_GT(own.size(), 100u) << what;
    ASSERT_EQ(own.size(), rotated.size()) << what;
    for (std::size_t i = 0; i < own.size(); ++i)
        for (std::size_t k = 0; k < 3; ++k)
            ASSERT_NEAR(rotated[i][k], own[i][k], kSampleTolerance) << what << ", sample " << i << ", component " << k;
}

TEST(ImuEastNorthUp, TheRotatedFlowIsTheInstrumentsOwnEastNorthUp)
{
    const OnlineBytes own = SimFile(false);
    const OnlineBytes rotated = SimFile(true);
    ExpectSameFlow(LiveVelocities(own, RecordId::VelocityData), LiveVelocities(rotated, RecordId::Inertial),
                   "live");

    test::ScratchDir dir("imu-enu");
    for (const auto& [name, bytes] : {std::pair{"own", &own}, std::pair{"rotated", &rotated}}) {
        std::ofstream(dir.Path(std::string(name) + ".kst"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
        CZorvFile file;
        ASSERT_TRUE(file.Open(dir.Path(std::string(name) + ".kst"), true)) << file.Message();
        ConversionOptions convert;
        convert.flags = OutputFlag::Velocity;
        const ConversionResult r = CConversionEngine().Convert(file, dir.Path(name), convert);
        ASSERT_TRUE(r.ok) << r.message;
    }
    ExpectSameFlow(ConvertedVelocities(dir.Path("own.dat")), ConvertedVelocities(dir.Path("rotated_ENU.dat")),
                   "converted");
}

} // namespace
} // namespace kestra
