/*
 * Checks how a CConfig plan is written into a CZorvConf holder and read back. The holder keeps the
 * instrument's head and user configuration images. ToInstrument writes words at fixed offsets of
 * the user image, and FromInstrument reads them back into a plan. PrepareConfiguration adds a
 * check callback, and LoadFromInstrument adds version rules. Each holder first gets a head
 * configuration from SetDefaultHeadConfig. The last tests cover the bytes and path of a
 * configuration file built from a holder.
 */
#include "formats/RecordFraming.h"
#include "formats/ZorvConf.h"
#include "planning/Config.h"
#include "planning/PcfFile.h"
#include "planning/PlanPreparation.h"
#include "planning/PlanningConstants.h"

#include <gtest/gtest.h>

namespace kestra {
namespace {

// Calls SetDefaults alone; tests that change fields call Compute themselves before writing.
CConfig DefaultPlan()
{
    CConfig plan;
    plan.SetDefaults();
    return plan;
}

CZorvConf HolderWithHead()
{
    CZorvConf holder;
    // The 6000 comes back as a plan frequency of 6000000.0, and the last argument as the beam
    // count.
    holder.SetDefaultHeadConfig(6000, "KSH0001", 3);
    return holder;
}

TEST(ToInstrument, DefaultPlanWords)
{
    CZorvConf holder = HolderWithHead();
    DefaultPlan().ToInstrument(holder);
    // The offsets below are byte positions in this user image, each read as a 16-bit word.
    const ByteSpan u = holder.User();
    struct Word {
        std::size_t offset;
        std::uint16_t value;
    };
    for (const Word w : {Word{4, 2}, Word{6, 16}, Word{8, 7}, Word{10, 44}, Word{12, 512}, Word{462, 2}, Word{14, 1},
                         Word{16, 64}, Word{18, 3}, Word{20, 0x0088}, Word{24, 0x49C3}, Word{30, 1}, Word{32, 0},
                         Word{34, 1}, Word{36, 7}, Word{38, 600}, Word{46, 0}, Word{58, 0x0030}, Word{60, 16657},
                         Word{74, 350}, Word{374, 1}, Word{436, 4615}, Word{438, 0x8000}, Word{440, 0x4000},
                         Word{442, 0}, Word{448, 130}, Word{450, 0}, Word{452, 0}, Word{454, 16}, Word{456, 11185},
                         Word{458, 0}})
        EXPECT_EQ(GetU16(u, w.offset), w.value) << "offset " << w.offset;
    EXPECT_EQ(GetU8(u, 26), 17);
    EXPECT_EQ(GetU8(u, 27), 15);
}

TEST(ToInstrument, SyncPowerAndAnalogBits)
{
    CConfig plan = DefaultPlan();
    plan.useAdvanced = 1;
    plan.powerLevel = 2;
    plan.outputSync = 1;
    plan.sampleOnSync = 1; // without start on sync: not written
    plan.analogIn1 = 2;
    plan.analogIn2 = 1;
    plan.analogOutEnable = 1;
    plan.analogInPower = 1;
    plan.soundSpeedMode = 1;
    plan.burstMode = 1;
    plan.samplesPerBurst = 300;
    // Compute derives the plan's dependent fields from these settings before they are written.
    plan.Compute();
    CZorvConf holder = HolderWithHead();
    plan.ToInstrument(holder);
    EXPECT_EQ(holder.GetTimingControl(), 0x0048); // LOW+, bit 3, no sync output, no sample on sync
    EXPECT_EQ(holder.GetAnalogInputSelect(), 0x201);
    EXPECT_EQ(holder.GetMode() & 0x0155, 0x0115);  // fixed sound speed, analog out, 0.1 mm, power out
    EXPECT_EQ(holder.GetSamplesPerBurst(), 300);

    // With start on sync also set, both bits of mask 0x0300 are written.
    plan.startOnSync = 1;
    plan.ToInstrument(holder);
    EXPECT_EQ(holder.GetTimingControl() & 0x0300, 0x0300);
}

TEST(FromInstrument, TakesTheConfigurationBackAsAdvancedPlan)
{
    CConfig planned = DefaultPlan();
    planned.useAdvanced = 1;
    planned.samplingRateIndex = 5;
    planned.velocityRangeIndex = 1;
    planned.burstMode = 1;
    planned.samplesPerBurst = 640;
    planned.burstInterval = 1200;
    planned.coordinateSystem = 1;
    planned.soundSpeedMode = 1;
    planned.soundSpeed = 1480.0;
    planned.salinity = 12.3;
    planned.imuEnabled = 1;
    planned.imuDataType = 1;
    planned.analogIn1 = 1;
    planned.assumedDuration = 9.7;
    planned.t1 = 4;
    planned.t3 = 9;
    planned.Compute();
    CZorvConf holder = HolderWithHead();
    planned.ToInstrument(holder);

    CConfig plan = DefaultPlan();
    // The deployment name has no place in the holder, so FromInstrument leaves it as it was.
    plan.deploymentName = "KEEP";
    // useHardware follows the second argument: 0 here with false, and 1 for the service plan below
    // with true.
    plan.FromInstrument(holder, false);
    EXPECT_EQ(plan.useAdvanced, 1);
    EXPECT_EQ(plan.useHardware, 0);
    EXPECT_EQ(plan.samplingRateIndex, 5);
    EXPECT_EQ(plan.velocityRangeIndex, 1);
    EXPECT_EQ(plan.burstMode, 1);
    EXPECT_EQ(plan.samplesPerBurst, 640);
    EXPECT_EQ(plan.burstInterval, 1200);
    EXPECT_EQ(plan.coordinateSystem, 1);
    EXPECT_EQ(plan.soundSpeedMode, 1);
    EXPECT_DOUBLE_EQ(plan.soundSpeed, 1480.0);
    EXPECT_NEAR(plan.salinity, 12.3, 1e-9);
    EXPECT_EQ(plan.imuEnabled, 1);
    EXPECT_EQ(plan.imuDataType, 1);
    EXPECT_EQ(plan.analogIn1, 1);
    // 9.7 comes back as 9.0, so the duration survives only as a whole number.
    EXPECT_DOUBLE_EQ(plan.assumedDuration, 9.0);
    EXPECT_EQ(plan.t1, 4);
    EXPECT_EQ(plan.t3, 9);
    // The lags were never set on the planned config; they are what Compute derived from its
    // settings.
    EXPECT_EQ(plan.lag1, 20);
    EXPECT_EQ(plan.lag2, 40);
    EXPECT_DOUBLE_EQ(plan.frequency, 6000000.0);
    EXPECT_EQ(plan.deploymentName, "KEEP");

    CConfig service = DefaultPlan();
    service.FromInstrument(holder, true);
    EXPECT_EQ(service.useHardware, 1);
}

TEST(FromInstrument, ZeroDurationMeansThirtyDaysAndBeamsFollowTheHead)
{
    CZorvConf holder;
    holder.SetDefaultHeadConfig(6000, "KSH0001", 2);
    DefaultPlan().ToInstrument(holder);
    // A stored duration of 0 reads as 30, and the beam count follows the two-beam head.
    holder.SetAssumedDuration(0);
    CConfig plan = DefaultPlan();
    plan.FromInstrument(holder, false);
    EXPECT_DOUBLE_EQ(plan.assumedDuration, 30.0);
    EXPECT_EQ(plan.beams, 2);
    EXPECT_EQ(plan.headBeams, 2);
}

TEST(PrepareConfiguration, MarksVersionAndSerialOutputAndFollowsTheCheck)
{
    CConfig plan = DefaultPlan();
    CZorvConf holder = HolderWithHead();
    // The callback sees the prepared holder and may change it. Its change of coordinate system is
    // read back into the plan.
    const bool accepted = PrepareConfiguration(plan, holder, [](CZorvConf& h) {
        h.SetCoordinateSystem(1); // no compass on this head
        return true;
    });
    EXPECT_TRUE(accepted);
    EXPECT_EQ(plan.coordinateSystem, 1);
    // Preparation stamps version 20002 and sets the serial-output mode bit.
    EXPECT_EQ(holder.GetConfigurationVersion(), 20002);
    EXPECT_NE(holder.GetMode() & ModeBit::SerialOutput, 0);
    // The checksum word at byte 510 covers the 255 words before it.
    EXPECT_EQ(GetU16(holder.User(), 510), CalcChecksum(holder.User(), 255));

    // A refusing callback makes the whole preparation fail.
    EXPECT_FALSE(PrepareConfiguration(plan, holder, [](CZorvConf&) { return false; }));
}

TEST(LoadFromInstrument, VersionRules)
{
    struct Case {
        std::uint16_t version;
        bool extended;
        LoadFromInstrumentResult result;
        const char* message;
    };
    // 20002 loads cleanly, and 100 loads with a warning. 19999 only warns when extended; otherwise
    // it is refused and the plan keeps its defaults.
    for (const Case c : {Case{20002, false, LoadFromInstrumentResult::Loaded, ""},
                         Case{100, false, LoadFromInstrumentResult::Warning, planning::kMsgInstrumentVersionWarning},
                         Case{19999, true, LoadFromInstrumentResult::Warning, planning::kMsgInstrumentVersionWarning},
                         Case{19999, false, LoadFromInstrumentResult::UsedDefaults,
                              planning::kMsgInstrumentVersionRefused}}) {
        CConfig source = DefaultPlan();
        source.samplingRateIndex = 6;
        source.velocityRangeIndex = 0;
        source.Compute();
        CZorvConf holder = HolderWithHead();
        source.ToInstrument(holder);
        holder.SetConfigurationVersion(c.version);

        CConfig plan = DefaultPlan();
        std::string message;
        EXPECT_EQ(LoadFromInstrument(plan, holder, c.extended, message), c.result) << c.version;
        EXPECT_EQ(message, c.message);
        // Rate index 6 survives a load, while a refused image leaves the default 3.
        EXPECT_EQ(plan.samplingRateIndex, c.result == LoadFromInstrumentResult::UsedDefaults ? 3 : 6);
    }
}

TEST(ConfigurationFile, ImagesByMaskWithFreshChecksums)
{
    CZorvConf holder = HolderWithHead();
    DefaultPlan().ToInstrument(holder);
    // Zeroing the stored checksum shows that the file bytes carry a recomputed one.
    PutU16(holder.MutableUser(), 510, 0); // stale checksum
    // Mask 7 yields images of 48, 224 and 512 bytes; mask 0 yields nothing.
    EXPECT_EQ(MakeConfigurationFileBytes(holder, 7).size(), 48u + 224u + 512u);
    EXPECT_EQ(MakeConfigurationFileBytes(holder, 0).size(), 0u);
    const auto user = MakeConfigurationFileBytes(holder, kPcfUser);
    ASSERT_EQ(user.size(), 512u);
    EXPECT_EQ(GetU16(user, 510), CalcChecksum(user, 255));
    const auto headAndUser = MakeConfigurationFileBytes(holder, kPcfHead | kPcfUser);
    ASSERT_EQ(headAndUser.size(), 224u + 512u);
    // The head image comes first, starting A5 04, and the user image follows at offset 224.
    EXPECT_EQ(headAndUser[0], 0xA5);
    EXPECT_EQ(headAndUser[1], 0x04);
    EXPECT_EQ(headAndUser[225], 0x00);
}

TEST(ConfigurationFile, PathCutsTheFileNameAtItsFirstDot)
{
    // Only the file name is cut, at its first dot; the dot in the directory name stays.
    EXPECT_EQ(ConfigurationFilePath("/data/v1.2/harbour.2024.dep"), std::filesystem::path("/data/v1.2/harbour.pcf"));
    EXPECT_EQ(ConfigurationFilePath("harbour.dep"), std::filesystem::path("harbour.pcf"));
}

} // namespace
} // namespace kestra
