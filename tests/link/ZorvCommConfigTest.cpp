// Configuration transfers, the clock bytes and the start commands against an
// instrument played by the test, where the replies must be exactly so.
#include "formats/RecordFraming.h"
#include "support/CommScaledClock.h"
#include "support/CommScriptedDevice.h"
#include "link/ZorvComm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

namespace kestra {
namespace {

using test::Acked;
using test::Bytes;
using test::ToBytes;

// Plays an instrument through a scripted device and builds the three configuration images,
// hardware, head and user, that the tests hand out as replies.
class ZorvCommScripted : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(link.OpenTransport("scripted", device.TakeProgramEnd()));
        link.SetReadTimeouts(0, 2, 100);
        link.SetCommandTimeoutBase(300);
        link.SetShowErrors(false);
        // An instrument's three images, each with its header and checksum.
        hardware.assign(kHardwareConfigBytes, 0);
        // The hardware image is built by hand: sync byte, record id and word count, then the
        // serial and firmware strings.
        hardware[0] = kSyncByte;
        hardware[1] = RecordId::HardwareConfig;
        PutU16(hardware, 2, kHardwareConfigWords);
        const std::string serial = "KST10412", firmware = "3.40";
        std::copy(serial.begin(), serial.end(), hardware.begin() + HwOffset::SerialNumber);
        std::copy(firmware.begin(), firmware.end(), hardware.begin() + HwOffset::FirmwareVersion);
        // Set last, because the checksum covers the fields written before it.
        SetRecordChecksum(MutableByteSpan(hardware));
        CZorvConf conf;
        conf.SetDefaultHeadConfig(6000, "A1234", 3);
        conf.SetDefaults(kFamilyKestra, ConfClockFields{2026, 1, 2, 3, 4, 5});
        // The head and user images come from a CZorvConf filled with defaults, so their checksums
        // are already correct.
        head.assign(conf.Head().begin(), conf.Head().end());
        user.assign(conf.User().begin(), conf.User().end());
    }

    // Answers `replies` by command, the state inquiry with `mode`, and
    // anything else with a bare acknowledge.
    void Serve(int mode, std::map<std::string, Bytes> replies = {})
    {
        // `mode` and `replies` are captured by value, so the handler keeps its own copies after
        // Serve returns.
        device.OnCommand([mode, replies](const std::string& c, const Bytes&) {
            if (c == "II") return Acked({static_cast<std::uint8_t>(mode), 0});
            const auto it = replies.find(c);
            return it != replies.end() ? it->second : Acked();
        });
    }

    Bytes AllConfig() const
    {
        // The reply to "GA": hardware, head and user images back to back, in that order.
        Bytes all = hardware;
        all.insert(all.end(), head.begin(), head.end());
        all.insert(all.end(), user.begin(), user.end());
        return all;
    }

    test::CommScaledClock clock{4.0};
    test::CommScriptedDevice device;
    CZorvComm link{clock};
    Bytes hardware, head, user;
};

TEST_F(ZorvCommScripted, AUserConfigurationWithABadChecksumIsRefusedOnlyWhenChecksumsAreVerified)
{
    // Flipping one byte breaks the user image's checksum. Without verification, the flipped byte
    // is taken over as it is.
    user[200] ^= 0xFF; // the stored checksum no longer fits
    Serve(2, {{"GA", Acked(AllConfig())}, {"GE", Acked({0, 0})}});
    ASSERT_EQ(link.UpdateState(), 2);

    EXPECT_FALSE(link.ReadAllConfig());
    EXPECT_EQ(link.ErrorId(), CommError::ChecksumError);
    EXPECT_EQ(link.LastErrorText(), "Command failed! (ReadAllConfig)\rChecksum error. ");
    EXPECT_FALSE(link.ConfigRead());

    link.SetVerifyChecksums(false);
    EXPECT_TRUE(link.ReadAllConfig()) << link.LastErrorText();
    EXPECT_TRUE(link.ConfigRead());
    EXPECT_EQ(link.Conf().User()[200], user[200]);
}

TEST_F(ZorvCommScripted, AHardwareImageWithoutItsHeaderIsAnInvalidHeader)
{
    // Any record id other than HardwareConfig makes the header invalid.
    hardware[1] = 0x07;
    Serve(2, {{"GA", Acked(AllConfig())}});
    ASSERT_EQ(link.UpdateState(), 2);
    EXPECT_FALSE(link.ReadAllConfig());
    EXPECT_EQ(link.LastErrorText(), "Command failed! (ReadAllConfig)\rInvalid data header.");
}

TEST_F(ZorvCommScripted, AnInstrumentInFirmwareUpgradeModeGivesItsIdentityButNoUserConfiguration)
{
    // In mode 0, Connect reads the identity, the hardware image ("GP") and the head ("GH") one
    // command each, and never asks for "GA".
    Serve(0, {{"ID", Acked(ToBytes("KST10412"))}, {"GP", Acked(hardware)}, {"GH", Acked(head)}});
    ASSERT_TRUE(link.Connect(false)) << link.LastErrorText();
    EXPECT_EQ(link.InstrumentMode(), 0);
    EXPECT_EQ(link.Identification(), "KST10412");
    EXPECT_EQ(device.CountOf("GA"), 0);
    EXPECT_EQ(device.CountOf("GP"), 1);
    EXPECT_EQ(device.CountOf("GH"), 1);
    EXPECT_EQ(link.Conf().GetSerialNumber(), "KST10412");
    EXPECT_TRUE(link.Conf().HasHeadConfig());
}

TEST_F(ZorvCommScripted, ABlankIdentificationSkipsTheHeadConfiguration)
{
    // An identification of "XXX XXXX" leaves the head configuration unread.
    Serve(0, {{"ID", Acked(ToBytes("XXX XXXX"))}, {"GP", Acked(hardware)}, {"GH", Acked(head)}});
    ASSERT_TRUE(link.Connect(false)) << link.LastErrorText();
    EXPECT_EQ(link.Identification(), "XXX XXXX");
    EXPECT_EQ(device.CountOf("GH"), 0);
}

TEST_F(ZorvCommScripted, TheClockIsSentAsMinuteSecondDayHourYearMonth)
{
    Serve(2);
    ASSERT_EQ(link.UpdateState(), 2);
    clock.PinNow({2026, 3, 7, 12, 0, 0, 0});
    ASSERT_TRUE(link.SetClock(CSystemTime(2026, 3, 7, 12, 34, 56)));
    // 12:34:56 on 2026-03-07 is sent as BCD minute, second, day, hour, two-digit year, month.
    EXPECT_EQ(device.ParamsOfLast("SC"), (Bytes{0x34, 0x56, 0x07, 0x12, 0x26, 0x03}));

    // Off the second boundary the instrument is given the next second.
    clock.PinNow({2026, 3, 7, 12, 0, 0, 300});
    ASSERT_TRUE(link.SetClock(CSystemTime(2026, 3, 7, 12, 34, 56)));
    // At 300 ms past the second, one second is added, so 56 becomes 57.
    EXPECT_EQ(device.ParamsOfLast("SC"), (Bytes{0x34, 0x57, 0x07, 0x12, 0x26, 0x03}));

    // A time the user typed is set as typed, wherever the computer's second is.
    ASSERT_TRUE(link.SetClock(CSystemTime(2028, 2, 29, 23, 59, 59), CZorvComm::ClockAlign::Exact));
    // Exact alignment sends the time unchanged, even though the clock is pinned 300 ms past a
    // second.
    EXPECT_EQ(device.ParamsOfLast("SC"), (Bytes{0x59, 0x59, 0x29, 0x23, 0x28, 0x02}));
}

TEST_F(ZorvCommScripted, TheClockIsReadAsBcd)
{
    // The same BCD order when read: 0x30 min, 0x45 s, 0x15 day, 0x12 h, 0x24 year, 0x06 month
    // gives 2024-06-15 12:30:45.
    Serve(2, {{"RC", Acked({0x30, 0x45, 0x15, 0x12, 0x24, 0x06})}});
    ASSERT_EQ(link.UpdateState(), 2);
    CSystemTime t;
    ASSERT_TRUE(link.GetClock(t));
    EXPECT_EQ(t, CSystemTime(2024, 6, 15, 12, 30, 45));
}

TEST_F(ZorvCommScripted, AnUnansweredClockSetHasItsText)
{
    // An empty reply counts as a missing acknowledge.
    Serve(2, {{"SC", Bytes{}}});
    ASSERT_EQ(link.UpdateState(), 2);
    EXPECT_FALSE(link.SetClock(CSystemTime(2026, 3, 7, 12, 34, 56)));
    EXPECT_EQ(link.LastErrorText(), "Command failed! (SetClock)\rAcknowledge not received.");
}

TEST_F(ZorvCommScripted, TheWrittenConfigurationCarriesTheDerivedPingWordAndIsCheckedOnReadBack)
{
    Bytes written;
    // "GC" echoes what "CC" stored, so the read-back always matches and only the derived ping word
    // is tested.
    device.OnCommand([&](const std::string& c, const Bytes& params) {
        if (c == "II") return Acked({2, 0});
        if (c == "CC") written = params;
        if (c == "GC") return Acked(written);
        return Acked();
    });
    ASSERT_EQ(link.UpdateState(), 2);
    link.Conf().SetDefaults(kFamilyKestra);
    struct Case {
        std::uint16_t lag2;
        std::uint16_t expected;
    };
    // Same sample period, beams and timing each round: lag2 0 gives a ping count of 164, lag2 40
    // gives 82.
    for (const Case c : {Case{0, 164}, Case{40, 82}}) {
        link.Conf().SetSamplePeriod(512);
        link.Conf().SetBeams(1);
        link.Conf().SetTimingWord(4, 100);
        link.Conf().SetLag2(c.lag2);
        ASSERT_TRUE(link.WriteConfig()) << link.LastErrorText();
        ASSERT_EQ(written.size(), kUserConfigBytes);
        EXPECT_EQ(GetU16(written, UserOffset::PingCount), c.expected);
        EXPECT_TRUE(CheckRecord(written));
    }
}

TEST_F(ZorvCommScripted, AConfigurationReadBackDifferentlyFailsWithTheClockBatteryHint)
{
    // Board flag 1 is set and the checksum redone, so ReadAllConfig still accepts the image.
    PutU16(hardware, HwOffset::BoardFlags, 1);
    SetRecordChecksum(MutableByteSpan(hardware));
    Bytes other = user;
    // The read-back differs from the written configuration in one bit of byte 300.
    other[300] ^= 1;
    Serve(2, {{"GA", Acked(AllConfig())}, {"GC", Acked(other)}});
    ASSERT_EQ(link.UpdateState(), 2);
    ASSERT_TRUE(link.ReadAllConfig()) << link.LastErrorText();
    EXPECT_FALSE(link.WriteConfig());
    EXPECT_EQ(link.ErrorId(), CommError::ConfigurationCheckFailed);
    EXPECT_EQ(link.LastErrorText(),
              "Command failed! (ReadConfig)\rConfiguration check failed.\rData read back differs."
              "\r\rThis could also be due to a low RTC battery condition.\rPlease recharge for 12 hours.");
}

TEST_F(ZorvCommScripted, AMeasuringInstrumentIsNotSentAStartCommand)
{
    // In mode 1 the instrument is already measuring: the start succeeds after only the state
    // inquiry.
    Serve(1);
    ASSERT_EQ(link.UpdateState(), 1);
    ASSERT_TRUE(link.StartMeasurement(protocol::kind::SerialOutput));
    EXPECT_TRUE(link.IsRunning());
    EXPECT_EQ(device.Commands(), std::vector<std::string>{"II"});
    link.StopAcquisition();
}

TEST(ZorvCommStartKinds, EachKindSendsItsCommand)
{
    // Kinds 6 and 7 both send "AA", and kind 42 sends "ST", the same as kind 1.
    const std::pair<int, const char*> cases[] = {
        {0, "SS"}, {1, "ST"}, {2, "SR"}, {3, "SD"}, {4, "SA"}, {5, "DD"}, {6, "AA"},
        {7, "AA"}, {8, "CS"}, {9, "DI"}, {10, "AD"}, {20, "II"}, {42, "ST"},
    };
    // Each kind gets a fresh clock, device and link, so the commands left by one case never reach
    // the next.
    for (const auto& [kind, command] : cases) {
        SCOPED_TRACE(kind);
        test::CommScaledClock clock{4.0};
        test::CommScriptedDevice device;
        CZorvComm link{clock};
        ASSERT_TRUE(link.OpenTransport("scripted", device.TakeProgramEnd()));
        link.SetReadTimeouts(0, 2, 100);
        link.SetShowErrors(false);
        device.OnCommand([](const std::string& c, const Bytes&) { return c == "II" ? Acked({2, 0}) : Acked(); });
        ASSERT_EQ(link.UpdateState(), 2);
        ASSERT_TRUE(link.StartMeasurement(kind, 0x1234, 0x5678)) << link.LastErrorText();
        // Sent without waiting for an answer: let it arrive.
        for (int i = 0; i < 100 && device.Commands().back() != command; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(device.Commands().back(), command);
        if (kind == 9) {
            // The two 16-bit arguments are sent low byte first: 0x1234 becomes 34 12.
            EXPECT_EQ(device.ParamsOfLast("DI"), (Bytes{0x34, 0x12, 0x78, 0x56}));
        }
        link.StopAcquisition();
    }
}

TEST_F(ZorvCommScripted, AnUnacknowledgedStartCannotEnterDataAcquisition)
{
    // Replying 0x15 0x15 instead of an acknowledge makes the start fail, and the link stays out of
    // acquisition.
    Serve(2, {{"ST", Bytes{0x15, 0x15}}});
    ASSERT_EQ(link.UpdateState(), 2);
    EXPECT_FALSE(link.StartMeasurement(protocol::kind::SerialOutput));
    EXPECT_EQ(link.LastErrorText(), "Unable to enter data acquisition mode!");
    EXPECT_FALSE(link.IsRunning());
}

} // namespace
} // namespace kestra
