/*
 * Checks the simulated instrument's command protocol through SimHarness, which sends two-letter
 * commands with optional data at programBaud and returns the reply bytes. Replies are data
 * followed by the acknowledge pair 0x06 0x06, or the refusal pair 0x15 0x15. The tests cover
 * splitting a command over time, breaks while measuring or retrieving data, waking from sleep, the
 * clock, refused configurations with their GE error codes, rate changes, presets that lack
 * commands, and the slow pressure-offset store. SimOptions presets choose the kind of instrument
 * before the harness is built.
 */
#include "support/SimHarness.h"

#include "formats/RecordFraming.h"
#include "sim/SimUserConfig.h"

#include <gtest/gtest.h>

using namespace kestra;
using namespace kestra::sim;
using kestra::test::Contains;
using kestra::test::IsAckedReply;
using kestra::test::SimHarness;
using Bytes = std::vector<std::uint8_t>;

TEST(SimProtocol, StateInquirySentAsTwoSingleBytes)
{
    SimHarness h;
    h.engine.Receive(Bytes{'I'}, h.programBaud);
    h.engine.Advance(SimTime{50'000});
    // The two letters arrive 50 ms apart and are still taken as one command.
    EXPECT_EQ(h.Exchange(Bytes{'I'}), (Bytes{0x02, 0x00, 0x06, 0x06}));
}

TEST(SimProtocol, BreakWhileMeasuringAsksForConfirmation)
{
    SimHarness h;
    const Bytes started = h.Command("ST");
    ASSERT_GE(started.size(), 2u);
    EXPECT_EQ(Bytes(started.begin(), started.begin() + 2), (Bytes{0x06, 0x06}));
    EXPECT_EQ(h.engine.Mode(), protocol::Mode::Measurement);
    h.Collect(SimTime{1'000'000});
    const Bytes reply = h.SoftBreak();
    ASSERT_GE(reply.size(), 2u);
    EXPECT_TRUE(Contains(reply, "Confirm"));
    EXPECT_EQ(reply[reply.size() - 2], 0x06);
    EXPECT_EQ(reply.back(), 0x06);
    // After the confirmation, II reports 5; MC leaves that state and II reports 2 again.
    EXPECT_EQ(h.Command("II"), (Bytes{0x05, 0x00, 0x06, 0x06}));
    EXPECT_TRUE(IsAckedReply(h.Command("MC"), 0));
    EXPECT_EQ(h.Command("II"), (Bytes{0x02, 0x00, 0x06, 0x06}));
    // Nothing more is measured once in command mode.
    EXPECT_TRUE(h.Collect(SimTime{2'000'000}).empty());
}

TEST(SimProtocol, LineBreakAndDataRetrievalContinue)
{
    SimHarness h;
    h.Command("SD");
    h.Collect(SimTime{3'000'000});
    // A line break during data retrieval also gets the confirmation; RM then leaves II at 4, and
    // CO resumes measuring.
    h.engine.LineBreak();
    EXPECT_TRUE(Contains(h.Collect(SimTime{100'000}), "Confirm"));
    EXPECT_TRUE(IsAckedReply(h.Command("RM"), 0));
    EXPECT_EQ(h.Command("II"), (Bytes{0x04, 0x00, 0x06, 0x06}));
    EXPECT_TRUE(IsAckedReply(h.Command("CO"), 0));
    EXPECT_EQ(h.engine.Mode(), protocol::Mode::Measurement);
}

TEST(SimProtocol, SleepingInstrumentAnswersWakeupFirst)
{
    SimHarness h;
    h.engine.ForceSleep();
    // The first command is lost to the wake-up; sent again it is answered.
    const Bytes first = h.Command("II", {}, SimTime{200'000});
    EXPECT_TRUE(Contains(first, "WAKEUP"));
    EXPECT_FALSE(Contains(first, std::string_view("\x02\x00\x06\x06", 4)));
    EXPECT_EQ(h.Command("II"), (Bytes{0x02, 0x00, 0x06, 0x06}));
}

TEST(SimProtocol, ClockSetAndReadBack)
{
    SimHarness h;
    const Bytes clock{0x34, 0x56, 0x07, 0x12, 0x26, 0x03}; // 12:34:56, 7 March 2026
    EXPECT_TRUE(IsAckedReply(h.Command("SC", clock), 0));
    const Bytes rc = h.Command("RC");
    ASSERT_TRUE(IsAckedReply(rc, 6));
    // RC returns the six clock bytes in the same order in which SC took them.
    EXPECT_EQ(Bytes(rc.begin(), rc.begin() + 6), clock);
    // Invalid BCD is refused.
    EXPECT_EQ(h.Command("SC", Bytes{0x34, 0x56, 0x07, 0x12, 0x26, 0x13}), (Bytes{0x15, 0x15}));
}

TEST(SimProtocol, StoppedClockReadsZero)
{
    SimOptions o;
    o.clockStopped = true;
    SimHarness h(o);
    // Six zero bytes, then the acknowledge pair.
    EXPECT_EQ(h.Command("RC"), (Bytes{0, 0, 0, 0, 0, 0, 0x06, 0x06}));
}

TEST(SimProtocol, RefusedConfigurationReportsErrorCode)
{
    SimHarness h;
    Bytes ga = h.Command("GA");
    ASSERT_TRUE(IsAckedReply(ga, protocol::kAllConfigBytes));
    // The user configuration is the 512 bytes from offset 272 of the GA reply.
    Bytes user(ga.begin() + 272, ga.begin() + 784);
    PutU16(user, UserOffset::SamplePeriod, 100); // not a power-of-two rate
    SetRecordChecksum(user);
    EXPECT_EQ(h.Command("CC", user), (Bytes{0x15, 0x15}));
    // GE returns a 16-bit error code, low byte first, followed by the acknowledge pair.
    EXPECT_EQ(h.Command("GE"), (Bytes{14, 0, 0x06, 0x06}));

    PutU16(user, UserOffset::SamplePeriod, 64);
    // The byte is changed after SetRecordChecksum, so only the checksum is wrong.
    user[100] ^= 1; // checksum now wrong
    EXPECT_EQ(h.Command("CC", user), (Bytes{0x15, 0x15}));
    EXPECT_EQ(h.Command("GE"), (Bytes{101, 0, 0x06, 0x06}));

    SetRecordChecksum(user);
    EXPECT_TRUE(IsAckedReply(h.Command("CC", user), 0));
    EXPECT_EQ(h.Command("GE"), (Bytes{0, 0, 0x06, 0x06}));
    const Bytes gc = h.Command("GC");
    ASSERT_TRUE(IsAckedReply(gc, 512));
    // After a write is accepted, GC returns exactly the block that was written.
    EXPECT_EQ(Bytes(gc.begin(), gc.begin() + 512), user);
}

TEST(SimProtocol, ConfigurationRefusalsByIdentity)
{
    struct Case {
        const char* preset;
        std::size_t offset;
        std::uint16_t value;
        std::uint16_t error;
    } cases[] = {
        {"nocompass", UserOffset::CoordinateSystem, 0, 20},
        {"kestra", UserOffset::Mode, 0x0060, 400}, // IMU enabled, none fitted
        {"kestra", UserOffset::Cells, 2, 17},
    };
    // A new harness for each preset, so one refusal cannot leave state behind for the next case.
    for (const auto& c : cases) {
        SimOptions o;
        o.preset = c.preset;
        SimHarness h(o);
        Bytes user = h.Command("GC");
        // Drops the acknowledge pair and leaves the 512-byte record.
        user.resize(512);
        PutU16(user, c.offset, c.value);
        SetRecordChecksum(user);
        EXPECT_EQ(h.Command("CC", user), (Bytes{0x15, 0x15})) << c.preset;
        // The code is split low byte first: 400 becomes 0x90, 0x01.
        EXPECT_EQ(h.Command("GE"), (Bytes{static_cast<std::uint8_t>(c.error), static_cast<std::uint8_t>(c.error >> 8), 6, 6}))
            << c.preset;
    }
}

TEST(SimProtocol, UnknownCommandRefused)
{
    SimHarness h;
    EXPECT_EQ(h.Command("ZZ"), (Bytes{0x15, 0x15}));
    // A refusal leaves the instrument ready to answer the next command.
    EXPECT_EQ(h.Command("II"), (Bytes{0x02, 0x00, 0x06, 0x06}));
}

TEST(SimProtocol, BaudChangeThenListensAtNewRate)
{
    SimHarness h;
    EXPECT_TRUE(IsAckedReply(h.Command("BR", Bytes{'9', '9'}), 0));
    // BR switches the rate at once, before the program has changed its own.
    EXPECT_EQ(h.engine.Baud(), 115200);
    // The program still at 9600 gets nonsense, and is not understood.
    const Bytes garbage = h.Command("II");
    EXPECT_NE(garbage, (Bytes{0x02, 0x00, 0x06, 0x06}));
    h.programBaud = 115200;
    EXPECT_EQ(h.Command("II"), (Bytes{0x02, 0x00, 0x06, 0x06}));
    EXPECT_TRUE(IsAckedReply(h.Command("SB", protocol::kGuardStoreBaud), 0));
    // SB stores the current rate, as Save().storedBaud shows.
    EXPECT_EQ(h.engine.Save().storedBaud, 115200);
}

TEST(SimProtocol, SharedCodesSettleOnTheRatesTheSearchTries)
{
    const struct {
        char a, b;
        std::int32_t baud;
    } cases[] = {{'6', '6', 19200}, {'8', '8', 57600}, {'0', '0', 300}, {'1', '2', 1200000}, {'5', '5', 9600}};
    for (const auto& c : cases) {
        SimHarness h;
        EXPECT_TRUE(IsAckedReply(h.Command("BR", Bytes{std::uint8_t(c.a), std::uint8_t(c.b)}), 0));
        EXPECT_EQ(h.engine.Baud(), c.baud) << c.a << c.b;
    }
}

TEST(SimProtocol, OldFirmwareKnowsNeitherStoreBaudNorConfigError)
{
    SimOptions o;
    o.preset = "old";
    SimHarness h(o);
    // The old preset refuses both commands outright.
    EXPECT_EQ(h.Command("SB", protocol::kGuardStoreBaud), (Bytes{0x15, 0x15}));
    EXPECT_EQ(h.Command("GE"), (Bytes{0x15, 0x15}));
}

TEST(SimProtocol, IdentificationAndHeadId)
{
    SimHarness h;
    const Bytes id = h.Command("ID");
    ASSERT_TRUE(IsAckedReply(id, 8));
    EXPECT_EQ(std::string(id.begin(), id.begin() + 3), "KST");
    EXPECT_TRUE(IsAckedReply(h.Command("RP"), 8));
    const Bytes battery = h.Command("BV");
    ASSERT_TRUE(IsAckedReply(battery, 2));
    // Millivolts: a fresh pack reads between 10 and 20 V.
    const int millivolts = battery[0] | (battery[1] << 8);
    EXPECT_GT(millivolts, 10000);
    EXPECT_LT(millivolts, 20000);
    EXPECT_TRUE(IsAckedReply(h.Command("GP"), 48));
    EXPECT_TRUE(IsAckedReply(h.Command("GH"), 224));
    // The default preset has no extended head; the exthead preset answers GT with 96 bytes.
    EXPECT_EQ(h.Command("GT"), (Bytes{0x15, 0x15})); // no extended head on this one
}

TEST(SimProtocol, PressureOffsetRegister)
{
    SimOptions o;
    o.preset = "exthead";
    SimHarness h(o);
    EXPECT_TRUE(IsAckedReply(h.Command("GT"), 96));
    const Bytes og = h.Command("OG");
    ASSERT_TRUE(IsAckedReply(og, 2));
    // The register value is a signed 16-bit number, read back from offset 0.
    const std::int16_t r = GetI16(og, 0);
    EXPECT_GE(r, -11000);
    EXPECT_LE(r, -9000);
    Bytes value(2);
    PutI16(value, 0, -10300);
    // The wait runs past kRegisterStoreTime, so the late acknowledgement of OS is collected.
    const SimTime stored = kRegisterStoreTime + SimTime{50'000};
    EXPECT_TRUE(IsAckedReply(h.Command("OS", value, stored), 0));
    EXPECT_EQ(h.Command("OG"), (Bytes{value[0], value[1], 6, 6}));
}

// Storing the register takes a while: the acknowledge comes late, and a
// command sent before it is lost (it gets no answer of its own).
TEST(SimProtocol, PressureOffsetRegisterAnswersLateAndHearsNothingMeanwhile)
{
    SimOptions o;
    o.preset = "exthead";
    SimHarness h(o);
    Bytes value(2);
    PutI16(value, 0, -10100);
    // With only 10 ms to wait, OS has not answered yet.
    EXPECT_TRUE(h.Command("OS", value, SimTime{10'000}).empty());
    EXPECT_EQ(h.Command("OG", {}, kRegisterStoreTime), (Bytes{6, 6})); // the register's, not OG's
    // Now OG gets its own answer and returns the stored value.
    EXPECT_EQ(h.Command("OG"), (Bytes{value[0], value[1], 6, 6}));
}
