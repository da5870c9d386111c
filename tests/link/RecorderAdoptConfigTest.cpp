// A measuring instrument answers no configuration read: in data retrieval
// mode the link takes its configuration from the newest recorder file.
#include "link/RecorderLink.h"
#include "support/CommScaledClock.h"
#include "support/CommScriptedProgress.h"
#include "support/RecorderSimHost.h"

#include <gtest/gtest.h>

namespace kestra {
namespace {

using Bytes = std::vector<std::uint8_t>;

class RecorderAdoptConfig : public ::testing::Test {
protected:
    // Files are written into the simulated recorder first, and each one's configuration bytes are
    // kept for comparison. Then the link connects and reads the recorder size. After that it
    // starts measuring and its configuration is cleared before it switches to data retrieval. This
    // leaves the state of a link to a measuring instrument, where nothing has been read.
    void Start(const std::vector<test::RecorderFileSetup>& files)
    {
        for (const auto& f : files) test::PutRecorderFile(host.Engine(), f);
        for (const auto& f : files) configs.push_back(test::RecorderFileConfig(host.Engine(), f));
        ASSERT_TRUE(host.Attach(link));
        link.SetProgress(&progress);
        ASSERT_TRUE(link.Connect(false)) << link.LastErrorText();
        // The recorder size from the real connect is kept so the adopted configuration can be
        // checked against it.
        recorderSize = link.Conf().GetRecorderSize();
        // Measuring without the recorder, then broken into: what a
        // connection to a measuring instrument knows is nothing read.
        ASSERT_TRUE(link.StartMeasurement(protocol::kind::SerialOutput)) << link.LastErrorText();
        link.Conf() = CZorvConf{};
        ASSERT_TRUE(link.SetDataRetMode()) << link.LastErrorText();
        ASSERT_EQ(link.InstrumentMode(), static_cast<int>(protocol::Mode::DataRetrieval));
    }

    // Each file is 0x400 bytes long and filled with index + 1, so the contents of different files
    // differ.
    static test::RecorderFileSetup File(int index, const std::string& name, std::uint32_t start)
    {
        test::RecorderFileSetup f;
        f.index = index;
        f.name = name;
        f.start = start;
        f.end = start + 0x400;
        f.data = Bytes(0x400, static_cast<std::uint8_t>(index + 1));
        return f;
    }

    test::CommScaledClock clock{4.0};
    test::CommScriptedProgress progress;
    test::RecorderSimHost host;
    // Members are built in declaration order, so the clock exists before link uses it, and link
    // exists before rec takes it.
    CZorvComm link{clock};
    CRecorderLink rec{link, clock};
    std::vector<Bytes> configs;
    std::uint64_t recorderSize = 0;
};

TEST_F(RecorderAdoptConfig, TheNewestFileGivesHardwareHeadAndUser)
{
    // The newer file starts right where the older one ends.
    Start({File(0, "OLDER", protocol::kRecorderDataStart), File(1, "NEWER", protocol::kRecorderDataStart + 0x400)});
    ASSERT_GT(recorderSize, 0u);
    EXPECT_EQ(rec.AdoptNewestFileConfig(), CZorvComm::RecorderRead::Read) << rec.LastErrorText();
    // After adoption the recorder size matches the one the connect read, so the hardware part came
    // back.
    EXPECT_EQ(link.Conf().GetRecorderSize(), recorderSize);
    const Bytes user(link.Conf().User().begin(), link.Conf().User().end());
    // The user block must equal bytes 272 onward of the newest file's configuration, and not those
    // of the older file.
    EXPECT_EQ(user, Bytes(configs[1].begin() + 272, configs[1].end()));
    EXPECT_NE(user, Bytes(configs[0].begin() + 272, configs[0].end()));
    // With the capacity known the whole directory reads.
    EXPECT_EQ(rec.ReadDirectory(), 2);
}

TEST_F(RecorderAdoptConfig, AnEmptyRecorderLeavesTheConfigurationUnknown)
{
    Start({});
    // With no files there is nothing to adopt. The recorder size stays 0, just as the cleared
    // configuration left it.
    EXPECT_EQ(rec.AdoptNewestFileConfig(), CZorvComm::RecorderRead::NoFiles);
    EXPECT_EQ(link.Conf().GetRecorderSize(), 0u);
}

} // namespace
} // namespace kestra
