// The command exchange, the breaks and the state inquiry against an
// instrument played by the test: what goes out, which replies succeed, and
// the exact texts of each failure.
#include "support/CommScaledClock.h"
#include "support/CommScriptedDevice.h"
#include "link/ZorvComm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace kestra {
namespace {

using test::Acked;
using test::Bytes;
using test::ToBytes;

// The instrument is a scripted device whose answers each test sets, and the link runs on the
// scaled clock, whose recorded sleeps can be inspected.
class ZorvCommSend : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The link talks to the device's program end through a named transport, not a serial port.
        ASSERT_TRUE(link.OpenTransport("scripted", device.TakeProgramEnd()));
        // Short time-outs: silence is part of what is tested.
        link.SetReadTimeouts(0, 2, 100);
        link.SetCommandTimeoutBase(300);
        link.SetShowErrors(false);
    }

    // Answers "II" with command mode and `other` for everything else.
    void Answer(std::function<Bytes(const std::string&)> other)
    {
        // `other` is captured by value, so the handler stays valid after Answer returns.
        device.OnCommand([other](const std::string& c, const Bytes&) {
            // "II" is the state inquiry, and the payload {2, 0} makes GetState report mode 2.
            return c == "II" ? Acked({2, 0}) : other(c);
        });
    }

    bool Battery(std::array<std::uint8_t, 2>& data)
    {
        // Runs the raw exchange for the battery command with the fixture's time-out base and fills
        // the two-byte array. Its failure texts carry a number where GetState's carry the
        // operation name.
        return link.SendCommand(true, link.CommandTimeoutBase(), protocol::cmd::Battery, data, true);
    }

    test::CommScaledClock clock{4.0};
    test::CommScriptedDevice device;
    CZorvComm link{clock};
};

TEST_F(ZorvCommSend, TheStateInquiryGoesOutAsTwoSingleBytesFiftyMillisecondsApart)
{
    Answer([](const std::string&) { return Acked(); });
    EXPECT_EQ(link.GetState(), 2);

    const auto writes = device.ProgramWrites();
    ASSERT_GE(writes.size(), 2u);
    // The inquiry is two separate one-byte writes, each a single 'I', at the end of the write log.
    EXPECT_EQ(writes[writes.size() - 2], Bytes{'I'});
    EXPECT_EQ(writes.back(), Bytes{'I'});
    const auto sleeps = clock.Sleeps();
    // The 50 ms gap between the two bytes shows up as a sleep recorded by the scaled clock.
    EXPECT_NE(std::find(sleeps.begin(), sleeps.end(), 50u), sleeps.end());
    // Although it went out in two writes, the device counts one "II" command.
    EXPECT_EQ(device.CountOf("II"), 1);
}

TEST_F(ZorvCommSend, OtherCommandsGoOutInOneWrite)
{
    std::array<std::uint8_t, 2> data{};
    Answer([](const std::string&) { return Acked({1, 2}); });
    ASSERT_TRUE(Battery(data));
    // The battery command leaves as a single write of "BV".
    EXPECT_EQ(device.ProgramWrites().back(), ToBytes("BV"));
}

// One scripted reply to the battery command, with the expected result. Data is compared only on
// success and text only on failure.
struct ReplyCase {
    const char* name;
    Bytes reply;
    bool ok;
    Bytes data;       // checked when ok
    const char* text; // checked when not ok
};

TEST_F(ZorvCommSend, RepliesEndInDataOrInTheirTextAndThePortStaysUsable)
{
    // A good reply is two data bytes followed by a doubled acknowledge. A doubled 0x15 fails only
    // where the reply starts; after a data byte it is taken as data.
    const ReplyCase cases[] = {
        {"data then acknowledge", {0x31, 0x32, 0x06, 0x06}, true, {0x31, 0x32}, ""},
        {"refusal", {0x15, 0x15}, false, {}, "Command failed! (5642)\rAcknowledge not received. (1515)"},
        {"refusal bytes later are data", {0x01, 0x15, 0x15, 0x06, 0x06}, true, {0x01, 0x15}, ""},
        {"silence", {}, false, {}, "Command failed! (5642)\rAcknowledge not received. (0000)"},
        {"cut short", {0x31}, false, {}, "Command failed! (5642)\rAcknowledge not received. (3100)"},
        {"acknowledge too early", {0x06, 0x06}, false, {}, "Command failed! (5642)\rAcknowledge not received. (0606)"},
        {"noise", {0x8A, 0x00, 0xFF, 0x06, 0x13, 0x15, 0x06, 0x77}, false, {},
         "Command failed! (5642)\rAcknowledge not received. (7706)"},
    };
    // After each case a clean exchange must succeed, so no leftover bytes of the case may disturb
    // the next read.
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Answer([&](const std::string&) { return c.reply; });
        std::array<std::uint8_t, 2> data{};
        ASSERT_EQ(Battery(data), c.ok);
        if (c.ok) {
            EXPECT_EQ(Bytes(data.begin(), data.end()), c.data);
            // Success leaves the error id at zero and the error text empty.
            EXPECT_EQ(link.ErrorId(), 0);
            EXPECT_EQ(link.LastErrorText(), "");
        } else {
            EXPECT_EQ(link.LastErrorText(), c.text);
            EXPECT_EQ(link.ErrorId(), CommError::AcknowledgeNotReceived);
        }
        Answer([](const std::string&) { return Acked({7, 0}); });
        ASSERT_TRUE(Battery(data));
        EXPECT_EQ(data[0], 7);
    }
}

TEST_F(ZorvCommSend, AStrayAcknowledgeAtTheStartDoesNotEndTheExchangeEarly)
{
    Answer([](const std::string&) { return Bytes{0x06, 0x06, 0x31, 0x32, 0x06, 0x06}; });
    std::array<std::uint8_t, 2> data{};
    ASSERT_TRUE(Battery(data));
    // All six bytes were read, so the leading acknowledge pair was not taken as the end of the
    // reply.
    EXPECT_EQ(link.ReplyCount(), 6u);
}

TEST_F(ZorvCommSend, AWakeupAnswerCausesExactlyOneResend)
{
    std::atomic<int> calls{0};
    // Only the first answer is WAKEUP, so the resend gets the real data.
    Answer([&](const std::string&) { return ++calls == 1 ? ToBytes("\r\nWAKEUP\r\n") : Acked({5, 6}); });
    std::array<std::uint8_t, 2> data{};
    ASSERT_TRUE(Battery(data));
    EXPECT_EQ(data[0], 5);
    // The wakeup causes exactly one resend, so BV reaches the device twice.
    EXPECT_EQ(device.CountOf("BV"), 2);
}

TEST_F(ZorvCommSend, ASecondWakeupCausesNoFurtherResend)
{
    Answer([](const std::string&) { return ToBytes("\r\nWAKEUP\r\n"); });
    std::array<std::uint8_t, 2> data{};
    // Both tries are answered with WAKEUP, so there is no third send and the exchange fails as
    // unacknowledged.
    EXPECT_FALSE(Battery(data));
    EXPECT_EQ(link.ErrorId(), CommError::AcknowledgeNotReceived);
    // One more exchange proves nothing else was still on its way.
    Answer([](const std::string&) { return Acked({1, 1}); });
    ASSERT_TRUE(Battery(data));
    // Two sends from the failed exchange and one from this one make three.
    EXPECT_EQ(device.CountOf("BV"), 3);
}

TEST_F(ZorvCommSend, AnUnknownStateIsRefusedWithItsCode)
{
    // The handler is set without Answer, so "II" itself is answered with 6, which is not a known
    // state.
    device.OnCommand([](const std::string&, const Bytes&) { return Acked({6, 0}); });
    EXPECT_EQ(link.GetState(), -1);
    EXPECT_EQ(link.ErrorId(), CommError::UnknownState);
    // The unknown value is shown as a four-digit hex code in the text.
    EXPECT_EQ(link.LastErrorText(), "Command failed! (GetState)\rUnknown state (0006).");
}

TEST_F(ZorvCommSend, ARefusedStateInquiryHasTheOperationText)
{
    // A refused inquiry gives -1 and the operation's name, without the raw bytes.
    device.OnCommand([](const std::string&, const Bytes&) { return Bytes{0x15, 0x15}; });
    EXPECT_EQ(link.GetState(), -1);
    EXPECT_EQ(link.ErrorId(), CommError::AcknowledgeNotReceived);
    EXPECT_EQ(link.LastErrorText(), "Command failed! (GetState)\rAcknowledge not received.");
}

TEST_F(ZorvCommSend, AFloodEndsAtTheTimeOutAndIsPurged)
{
    // Only BV is flooded with 200000 bytes of 0x41; every other command still gets a normal
    // acknowledge.
    Answer([](const std::string& c) { return c == "BV" ? Bytes(200000, 0x41) : Acked(); });
    std::array<std::uint8_t, 2> data{};
    EXPECT_FALSE(Battery(data));
    // The flood ends at the time-out, and the bytes quoted in the text are the flood bytes.
    EXPECT_EQ(link.LastErrorText(), "Command failed! (5642)\rAcknowledge not received. (4141)");
    EXPECT_GT(link.ReplyCount(), 2u);
    // The state inquiry that follows succeeds, so the rest of the flood was purged and not read as
    // its reply.
    EXPECT_EQ(link.GetState(), 2);
}

TEST_F(ZorvCommSend, BytesOfAnotherRateFailUntilTheRatesAgree)
{
    Answer([](const std::string&) { return Acked(); });
    // Device and link now run at different rates, so the inquiry fails until 9600 is set again.
    device.SetBaud(19200);
    EXPECT_EQ(link.GetState(), -1);
    device.SetBaud(9600);
    EXPECT_EQ(link.GetState(), 2);
}

TEST_F(ZorvCommSend, ABreakWaitsForTheConfirmationText)
{
    // The break is answered with a version line and the confirmation text.
    device.OnBreak([] { return Acked(ToBytes("\r\nKestra 3.40\r\nConfirm: MC for command mode\r\n")); });
    ASSERT_TRUE(link.SendBreak());
    // The text received for the break can be read back through ReplyText.
    EXPECT_NE(link.ReplyText().find("Confirm"), std::string::npos);
    EXPECT_EQ(device.Breaks(), 1);
}

TEST_F(ZorvCommSend, ABreakAnsweredByAWakeupIsRepeatedOnce)
{
    std::atomic<int> breaks{0};
    // Only the first break is answered with WAKEUP, so a second break is sent and succeeds.
    device.OnBreak([&] { return ++breaks == 1 ? ToBytes("\r\nWAKEUP\r\n") : Acked(ToBytes("Command mode")); });
    ASSERT_TRUE(link.SendBreak());
    EXPECT_EQ(device.Breaks(), 2);
}

TEST_F(ZorvCommSend, AnUnansweredBreakFails)
{
    device.OnBreak([] { return Bytes{}; });
    // Silence after the break fails it with the break's own text and the acknowledge error id.
    EXPECT_FALSE(link.SendBreak());
    EXPECT_EQ(link.ErrorId(), CommError::AcknowledgeNotReceived);
    EXPECT_EQ(link.LastErrorText(), "Break failed!\rAcknowledge not received.");
}

TEST_F(ZorvCommSend, ALineBreakReachesTheInstrumentAsABreak)
{
    // Switches from soft break bytes to a line break.
    link.SetBreakMethod(commdef::kBreakLine);
    device.OnBreak([] { return Acked(ToBytes("Command mode")); });
    ASSERT_TRUE(link.SendBreak());
    EXPECT_EQ(device.Breaks(), 1);
    // No soft break bytes went out.
    for (const Bytes& w : device.ProgramWrites()) EXPECT_EQ(std::count(w.begin(), w.end(), 0x40), 0);
}

TEST_F(ZorvCommSend, TheRateCodeTableReachesTheInstrument)
{
    // Each requested rate is paired with the two parameter bytes the instrument must receive,
    // including rates outside the usual serial series.
    const std::pair<std::int32_t, const char*> cases[] = {
        {9600, "55"}, {57600, "88"}, {1250000, "12"}, {115200, "99"}, {300, "00"}, {14400, "66"}, {31250, "55"},
    };
    for (const auto& [rate, code] : cases) {
        SCOPED_TRACE(rate);
        // The port goes back to 9600 before every case, so each change starts from the same rate.
        link.Configure(9600, 8, Parity::None, StopBits::One, FlowControl::None, 100, 100);
        ASSERT_TRUE(link.SetInstrumentBaudRate(rate, false));
        // Only the parameters of the last "BR" command are compared.
        EXPECT_EQ(device.ParamsOfLast("BR"), ToBytes(code));
        // After the instrument accepts, the link's port follows to the requested rate.
        EXPECT_EQ(link.BaudRate(), static_cast<std::uint32_t>(rate));
    }
}

TEST_F(ZorvCommSend, ARefusedRateChangeKeepsThePortRate)
{
    // Every command is refused, the rate command included.
    device.OnCommand([](const std::string&, const Bytes&) { return Bytes{0x15, 0x15}; });
    EXPECT_FALSE(link.SetInstrumentBaudRate(115200, false));
    EXPECT_EQ(link.LastErrorText(), "Command failed! (SetInstrumentBaudRate)");
    // When the instrument refuses, the port stays at 9600 and the text names only the operation.
    EXPECT_EQ(link.BaudRate(), 9600u);
}

} // namespace
} // namespace kestra
