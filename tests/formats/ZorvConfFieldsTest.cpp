/*
 * Tests a CZorvConf configuration holder field by field. It covers the user image written by
 * SetDefaults for the Kestra family, the default head image, head and hardware flag decoding,
 * firmware version and recorder size, and fixed-width text fields. It also covers salinity and
 * sound speed, including the table recomputed from salinity, and derived user words that change
 * only when an Update call is made. The remaining checks are range guards on indexed fields and
 * the BCD start time. Images come from the shared test builders, and WithHead loads a head first
 * because the defaults for coordinate system and effective beams depend on the head held.
 */
#include "ZorvConfTestImages.h"

#include "formats/SoundSpeed.h"
#include "formats/ZorvConf.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kestra;
using namespace kestra::conftest;

namespace {

// Uses EXPECT_TRUE instead of ASSERT_TRUE because gtest's ASSERT macros can only be used in
// functions returning void.
CZorvConf WithHead(std::uint16_t headFlags)
{
    CZorvConf conf;
    EXPECT_TRUE(conf.LoadHeadConfig(Head(6000, headFlags)));
    return conf;
}

} // namespace

TEST(ZorvConfDefaults, KestraUserConfiguration)
{
    CZorvConf conf = WithHead(0x0002); // compass fitted
    // The start time is {year, month, day, hour, minute, second}. It is stored as BCD bytes in the
    // order minute, second, day, hour, two-digit year, month: 2031-03-07 09:05:02 becomes {0x05,
    // 0x02, 0x07, 0x09, 0x31, 0x03}.
    conf.SetDefaults(kFamilyKestra, {2031, 3, 7, 9, 5, 2});

    EXPECT_TRUE(CheckRecord(conf.User()));
    // The user image opens with sync byte 0xA5 and id 0x00, then a size word of 256 that counts
    // 16-bit words, as the test Image builder does.
    const ByteSpan u = conf.User();
    EXPECT_EQ(u[0], 0xA5);
    EXPECT_EQ(u[1], 0x00);
    EXPECT_EQ(GetU16(u, 2), 256);
    const std::uint16_t timing[] = {75, 35, 75, 1000, 512};
    // Timing words are numbered from 1, not 0.
    for (int n = 1; n <= 5; ++n) EXPECT_EQ(conf.GetTimingWord(n), timing[n - 1]) << n;
    EXPECT_EQ(conf.GetPings(), 5);
    EXPECT_EQ(conf.GetSamplePeriod(), 5);
    EXPECT_EQ(conf.GetBeams(), 3);
    EXPECT_EQ(conf.GetTimingControl(), 0);
    EXPECT_EQ(conf.GetCompassUpdateRate(), 1);
    EXPECT_EQ(conf.GetCoordinateSystem(), 0);
    EXPECT_EQ(conf.GetCells(), 1);
    EXPECT_EQ(conf.GetSamplingVolumeWord(), 1);
    EXPECT_EQ(conf.GetBurstInterval(), 5);
    EXPECT_EQ(conf.GetDeploymentName(), "NONAME");
    EXPECT_EQ(conf.GetWrapMode(), 1);
    EXPECT_EQ(conf.GetDeploymentStartTimeBytes(),
              (std::array<std::uint8_t, 6>{0x05, 0x02, 0x07, 0x09, 0x31, 0x03}));
    EXPECT_EQ(conf.GetDiagnosticsInterval(), 10800u);
    EXPECT_EQ(conf.GetMode(), 0x0020);
    EXPECT_EQ(conf.GetSoundSpeedWord(), 0x4000);
    EXPECT_EQ(conf.GetDiagnosticsSamples(), 1);
    EXPECT_EQ(conf.GetDiagnosticsBeamsCell(), 1);
    EXPECT_EQ(conf.GetDiagnosticsPings(), 20);
    EXPECT_EQ(conf.GetAnalogInputSelect(), 0);
    EXPECT_EQ(conf.GetSalinityWord(), 0);
    // With salinity word 0, the sound speed table is the one for salinity 0.0.
    EXPECT_EQ(conf.GetSoundSpeedTableEntry(0), SoundSpeedTable(0.0)[0]);
    EXPECT_EQ(conf.GetComment(), "N/A");
    EXPECT_EQ(conf.GetAssumedDuration(), 30);
    // 3750 equals VelocityScaleWord(160, true), so the default uses the tenth-millimetre scale for
    // the default lag1 of 160.
    EXPECT_EQ(conf.GetVelocityScaleWord(), 3750);
    EXPECT_EQ(conf.GetSystem33(), 0x8000);
    EXPECT_EQ(conf.GetSystem34(), 0x4000);
    EXPECT_EQ(conf.GetLagRatioWord(1), 0x8000);
    EXPECT_EQ(conf.GetLagRatioWord(2), 0x4000);
    EXPECT_EQ(conf.GetLagRatioWord(3), 8192);
    EXPECT_EQ(conf.GetLag1(), 160);
    EXPECT_EQ(conf.GetLag2(), 0);
    EXPECT_EQ(conf.GetSamplesPerBurst(), 0);
    EXPECT_EQ(conf.GetPingCountWord(), 0);
    EXPECT_EQ(conf.GetAnalogOutputScale(), 0x4000);
    EXPECT_EQ(conf.GetSystem45(), 2);
    EXPECT_EQ(conf.GetStartCommand(), StartCommand::None);
    EXPECT_EQ(conf.GetConstantBlock(),
              (std::array<std::int16_t, 8>{-246, -51, 139, 229, 238, 11, -124, -195}));
}

TEST(ZorvConfDefaults, CoordinateSystemFollowsTheCompass)
{
    // The head flags lack bit 0x0002, which the compass-fitted head at the top of the file sets.
    // Without it the coordinate system defaults to 1 instead of 0.
    CZorvConf noCompass = WithHead(0x0001);
    noCompass.SetDefaults(kFamilyKestra);
    EXPECT_EQ(noCompass.GetCoordinateSystem(), 1);
    EXPECT_TRUE(CheckRecord(noCompass.User()));
}

// SetDefaults rewrites the whole user image, so even a byte it has no default for, here byte 300,
// returns to 0.
TEST(ZorvConfDefaults, OverwriteAnEarlierUserImageCompletely)
{
    CZorvConf conf;
    ASSERT_TRUE(conf.LoadUserConfig(User()));
    conf.MutableUser()[300] = 0x55; // inside the comment
    conf.SetDefaults(kFamilyKestra, {2024, 6, 15, 12, 30, 45});
    EXPECT_EQ(conf.User()[300], 0);
    EXPECT_EQ(conf.GetComment(), "N/A");
}

TEST(ZorvConfDefaults, DefaultHeadImage)
{
    CZorvConf conf;
    // A serial number longer than the head field is cut to its 12 characters. The size word 112
    // counts 16-bit words, and the matrix defaults to identity with 4096 on the diagonal.
    conf.SetDefaultHeadConfig(6000, "A-LONG-SERIAL-NUMBER", 3);
    EXPECT_TRUE(CheckRecord(conf.Head()));
    EXPECT_EQ(GetU16(conf.Head(), 2), 112);
    EXPECT_EQ(conf.GetHeadFrequency(), 6000);
    EXPECT_EQ(conf.GetHeadSerialNumber(), "A-LONG-SERIA");
    EXPECT_EQ(conf.GetHeadBeams(), 3);
    EXPECT_EQ(conf.GetTransformationMatrix(),
              (std::array<std::int16_t, 9>{4096, 0, 0, 0, 4096, 0, 0, 0, 4096}));
    EXPECT_EQ(conf.GetHeadFlags(), 0);
}

// The getter maps a stored 200 to 190 without rewriting the image, so the stored word and the
// checksum both stay valid.
TEST(ZorvConfFields, HeadFrequency200ReadsAs190AndTheImageStaysIntact)
{
    CZorvConf conf;
    const auto head = Head(200);
    ASSERT_TRUE(conf.LoadHeadConfig(head));
    EXPECT_EQ(conf.GetHeadFrequency(), 190);
    EXPECT_EQ(GetU16(conf.Head(), HeadOffset::Frequency), 200);
    EXPECT_TRUE(CheckRecord(conf.Head()));
}

TEST(ZorvConfFields, SensorAndImuFlags)
{
    // Reading 0x0105 against the expectations gives 0x0001 as pressure, 0x0004 as tilt and 0x0100
    // as IMU. Compass bit 0x0002 is clear.
    CZorvConf conf = WithHead(0x0105);
    EXPECT_TRUE(conf.HasPressureSensor());
    EXPECT_FALSE(conf.HasCompass());
    EXPECT_TRUE(conf.HasTiltSensor());
    EXPECT_TRUE(conf.HasImuSensor());
    EXPECT_FALSE(conf.HasOffsetRegister());
    EXPECT_EQ(conf.GetSystem1(), 0);

    auto hw = Hardware();
    // This single case sets three board flag bits, so it cannot tell which bit drives which of the
    // five expectations below.
    PutU16(hw, HwOffset::BoardFlags, 0x4000 | 0x1000 | 0x0400);
    // The checksum must be resealed after any PutU16, or LoadHardwareConfig refuses the image.
    SetRecordChecksum(hw);
    ASSERT_TRUE(conf.LoadHardwareConfig(hw));
    EXPECT_EQ(conf.GetImuSensorModel(), 1);
    EXPECT_TRUE(conf.IsSdCardSdhc());
    EXPECT_TRUE(conf.IsSdCardInserted());
    EXPECT_FALSE(conf.IsSdCardReady());
    EXPECT_FALSE(conf.HasLoggerModule());
}

TEST(ZorvConfFields, FirmwareVersionAndRecorderSize)
{
    struct Case {
        const char* firmware;
        int family;
        std::uint16_t boardFlags, status, sizeWord;
        double version;
        std::uint64_t bytes;
    };
    // The recorder size word counts 64 KiB units (65536 bytes).
    constexpr std::uint64_t k64 = 65536;
    // The top nibble of the status word is added as the high part, (nibble * 65536 + sizeWord) *
    // 65536 bytes, only with logger module flag 0x10, family 1 and firmware above 3.1. For example
    // 0x2000 with word 5 gives (2 * 65536 + 5) * 65536. Every other row uses sizeWord * 65536.
    const Case cases[] = {
        {"3x42", 1, 0x10, 0x2000, 5, 3.42, (2 * k64 + 5) * k64},
        {"3.42", 1, 0x00, 0x2000, 5, 3.42, 5 * k64}, // no logger module
        {"3.1 ", 1, 0x10, 0x2000, 5, 3.1, 5 * k64},  // needs more than 3.1
        {"3.11", 1, 0x10, 0xF000, 0xFFFF, 3.11, (15 * k64 + 0xFFFF) * k64},
        {"3.42", 4, 0x10, 0x2000, 5, 3.42, 5 * k64}, // another family
        {" 2.5", 1, 0x00, 0x0000, 32, 2.5, 32 * k64},
        {"ABCD", 1, 0x10, 0x2000, 1, 0.0, 1 * k64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firmware);
        auto hw = Hardware(c.firmware);
        PutU16(hw, HwOffset::BoardFlags, c.boardFlags);
        PutU16(hw, HwOffset::Status, c.status);
        PutU16(hw, HwOffset::RecorderSize, c.sizeWord);
        SetRecordChecksum(hw);
        CZorvConf conf;
        ASSERT_TRUE(conf.LoadHardwareConfig(hw));
        conf.SetFamily(c.family);
        EXPECT_EQ(conf.GetFirmwareVersionText(), c.firmware);
        EXPECT_DOUBLE_EQ(conf.GetFirmwareVersion(), c.version);
        EXPECT_EQ(conf.GetRecorderSize(), c.bytes);
    }
}

TEST(ZorvConfFields, PowerOutputKind)
{
    struct Case {
        std::uint16_t status;
        PowerOutputKind kind;
    };
    // Status bit 0x0002 means battery whether or not 0x0004 is set, 0x0004 alone means 12 V, and
    // neither means 5 V.
    const Case cases[] = {{0x0002, PowerOutputKind::Battery}, {0x0006, PowerOutputKind::Battery},
                          {0x0004, PowerOutputKind::Volt12}, {0x0000, PowerOutputKind::Volt5}};
    for (const auto& c : cases) {
        auto hw = Hardware();
        // Bit 0x0008 is added to every row, so each case also checks that it reports analog input
        // calibration.
        PutU16(hw, HwOffset::Status, c.status | 0x0008);
        SetRecordChecksum(hw);
        CZorvConf conf;
        ASSERT_TRUE(conf.LoadHardwareConfig(hw));
        EXPECT_EQ(conf.GetPowerOutput(), c.kind) << c.status;
        EXPECT_TRUE(conf.HasAnalogInputCalibration());
    }
}

TEST(ZorvConfFields, TextFieldsAreTruncatedAndZeroPadded)
{
    CZorvConf conf;
    conf.SetDefaults(kFamilyKestra, {2024, 1, 1, 0, 0, 0});
    // The deployment name field is 6 bytes: "HARBOUR" is cut to "HARBOU", and shorter names are
    // zero padded to the field end.
    conf.SetDeploymentName("HARBOUR");
    EXPECT_EQ(conf.GetDeploymentName(), "HARBOU");
    conf.SetDeploymentName("AB");
    EXPECT_EQ(conf.GetDeploymentName(), "AB");
    EXPECT_EQ(conf.User()[UserOffset::DeploymentName + 2], 0);
    EXPECT_EQ(conf.User()[UserOffset::DeploymentName + 5], 0);

    const std::string longText(100, 'x');
    conf.SetComment(longText);
    EXPECT_EQ(conf.GetComment(), std::string(80, 'x'));
    EXPECT_EQ(conf.User()[UserOffset::Comment + 80], 0); // the next field is untouched
}

TEST(ZorvConfFields, UnterminatedSerialNumberStopsAtItsField)
{
    auto hw = Hardware();
    // Eight characters fill the serial field with no terminator. The getter must stop at the field
    // width, not at the next zero, or it would read on into "AA".
    PutText(hw, HwOffset::SerialNumber, "KST99999");
    PutU16(hw, HwOffset::LoggerModuleId, 0x4141); // "AA" right behind the serial
    SetRecordChecksum(hw);
    CZorvConf conf;
    ASSERT_TRUE(conf.LoadHardwareConfig(hw));
    EXPECT_EQ(conf.GetSerialNumber(), "KST99999");
}

TEST(ZorvConfFields, SalinityStoresTenthsAndRecomputesTheTable)
{
    CZorvConf conf;
    conf.SetDefaults(kFamilyKestra, {2024, 1, 1, 0, 0, 0});
    conf.SetSalinity(35.0);
    EXPECT_EQ(conf.GetSalinityWord(), 350);
    EXPECT_DOUBLE_EQ(conf.GetSalinity(), 35.0);
    // The table holds the speed in 0.5 degree steps from -4.0 to 40.5, so entry 89 is the last
    // one. Each entry is scaled by 16384 / 1500 like the fixed sound speed word.
    const auto table = SoundSpeedTable(35.0);
    for (int i = 0; i < kSoundSpeedTableEntries; ++i)
        ASSERT_EQ(conf.GetSoundSpeedTableEntry(i), table[static_cast<std::size_t>(i)]) << i;
    // Entry 0 is the speed at -4.0 degrees, the last at 40.5.
    EXPECT_EQ(conf.GetSoundSpeedTableEntry(0),
              static_cast<std::uint16_t>(std::lround(SoundSpeedUnesco(-4.0, 35.0, 0.0) * 16384 / 1500)));
    EXPECT_EQ(conf.GetSoundSpeedTableEntry(89),
              static_cast<std::uint16_t>(std::lround(SoundSpeedUnesco(40.5, 35.0, 0.0) * 16384 / 1500)));
    EXPECT_EQ(conf.GetSoundSpeedTableEntry(90), 0); // outside the table
    EXPECT_EQ(conf.GetComment(), "N/A"); // the table ends where the comment starts

    // Negative salinity is stored as 0, and the table is rebuilt for 0.0.
    conf.SetSalinity(-3.0);
    EXPECT_EQ(conf.GetSalinityWord(), 0);
    EXPECT_EQ(conf.GetSoundSpeedTableEntry(10), SoundSpeedTable(0.0)[10]);
}

TEST(ZorvConfFields, FixedSoundSpeedRoundTrip)
{
    CZorvConf conf;
    conf.SetDefaults(kFamilyKestra, {2024, 1, 1, 0, 0, 0});
    conf.SetSoundSpeed(1525.0);
    EXPECT_EQ(conf.GetSoundSpeedWord(), 16657);
    EXPECT_DOUBLE_EQ(conf.GetSoundSpeed(), 1525.0);
}

TEST(ZorvConfFields, DerivedUserWords)
{
    CZorvConf conf;
    conf.SetDefaults(kFamilyKestra, {2024, 1, 1, 0, 0, 0});
    // Setters do not recompute derived words. UpdateVelocityScaleWords must run after changing
    // lags or the mode, and UpdatePingCountWord after changing the sample period or timing.
    // Otherwise the old scale and count stay in the image.
    conf.SetLag1(130);
    conf.SetLag2(260);
    conf.SetMode(conf.GetMode() | ModeBit::TenthMmScaling);
    conf.UpdateVelocityScaleWords();
    EXPECT_EQ(conf.GetVelocityScaleWord(), 4615); // 1.44e13 / (130 * 2.4e7) = 4615.4
    // 65536 * 130 / 260 = 32768, and the second ratio is half of it.
    EXPECT_EQ(conf.GetLagRatioWord(1), 32768);
    EXPECT_EQ(conf.GetLagRatioWord(2), 16384);
    EXPECT_EQ(conf.GetLagRatioWord(3), 8192);
    // Lag1 130 is the top of the 51 to 130 band, hence 0.3.
    EXPECT_DOUBLE_EQ(conf.GetNominalVelocityRange(), 0.3);

    conf.SetSamplePeriod(512);
    conf.SetTimingWord(4, 44);
    conf.UpdatePingCountWord();
    EXPECT_EQ(conf.GetPingCountWord(), 62); // 124.1 halved for the second lag

    // The index 1 word in tenth mode reads back as index 1 because the mode set above has the
    // tenth-millimetre bit.
    conf.SetAnalogOutputScale(AnalogOutputScaleWordForIndex(1, true));
    EXPECT_EQ(conf.GetAnalogOutputFullRangeIndex(), 1);

    conf.SetTimingControl(0x0360);
    EXPECT_EQ(conf.GetPowerLevel(), 3);
    EXPECT_TRUE(conf.IsStartOnSync());
    EXPECT_TRUE(conf.IsSampleOnSync());
    EXPECT_FALSE(conf.IsSyncOutputOwn());
}

TEST(ZorvConfFields, OutOfRangeIndicesReadZeroAndWriteNothing)
{
    CZorvConf conf;
    conf.SetDefaults(kFamilyKestra, {2024, 1, 1, 0, 0, 0});
    const auto before = std::vector<std::uint8_t>(conf.User().begin(), conf.User().end());
    // Timing words accept 1 to 5, lag ratios 1 to 3 and table entries 0 to 89. Out-of-range writes
    // leave every byte of the image unchanged, and out-of-range reads return 0.
    conf.SetTimingWord(0, 1);
    conf.SetTimingWord(6, 1);
    conf.SetLagRatioWord(0, 1);
    conf.SetLagRatioWord(4, 1);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), conf.User().begin()));
    EXPECT_EQ(conf.GetTimingWord(6), 0);
    EXPECT_EQ(conf.GetLagRatioWord(-1), 0);
    EXPECT_EQ(conf.GetSoundSpeedTableEntry(-1), 0);
}

TEST(ZorvConfFields, EffectiveBeamsIsTheSmallerCount)
{
    CZorvConf conf = WithHead(0);
    conf.SetDefaults(kFamilyKestra, {2024, 1, 1, 0, 0, 0});
    // The effective count is the smaller of the user beams and the 3 beams of the builder's head.
    conf.SetBeams(2);
    EXPECT_EQ(conf.GetEffectiveBeams(), 2);
    conf.SetBeams(4);
    EXPECT_EQ(conf.GetEffectiveBeams(), 3);
}

TEST(ZorvConfFields, InvalidStartTimeIsStoredAsNines)
{
    CZorvConf conf;
    // Any invalid field, and any impossible date such as 29 February 2023, is stored as six 0x99
    // bytes.
    conf.SetDeploymentStartTime({-1, -1, -1, -1, -1, -1});
    EXPECT_EQ(conf.GetDeploymentStartTimeBytes(),
              (std::array<std::uint8_t, 6>{0x99, 0x99, 0x99, 0x99, 0x99, 0x99}));
    conf.SetDeploymentStartTime({2024, 6, 15, 12, 30, 45});
    EXPECT_EQ(conf.GetDeploymentStartTimeBytes(),
              (std::array<std::uint8_t, 6>{0x30, 0x45, 0x15, 0x12, 0x24, 0x06}));
    conf.SetDeploymentStartTime({2023, 2, 29, 0, 0, 0}); // no such day
    EXPECT_EQ(conf.GetDeploymentStartTimeBytes(),
              (std::array<std::uint8_t, 6>{0x99, 0x99, 0x99, 0x99, 0x99, 0x99}));
}
