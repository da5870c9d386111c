// Every instrument operation against the simulated instrument: connect,
// inquiries, configuration transfers, clock, measurement start and stop.
#include "formats/SystemTimeClock.h"
#include "support/CommScaledClock.h"
#include "support/CommScriptedProgress.h"
#include "support/CommSimLink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace kestra {
namespace {

// Each test gets its own scaled clock and link, and the link takes that clock as its clock. The
// clock is declared first, so it is built before the link and destroyed after it.
class ZorvCommOps : public ::testing::Test {
protected:
    // The name picks the simulated instrument's variant, such as "sim:exthead" or "sim:nocompass".
    // An ASSERT inside a helper only leaves the helper, so a failed open ends the test only
    // because gtest records the fatal failure for it.
    void Open(const std::string& simName = "sim:")
    {
        ASSERT_TRUE(test::OpenSimLink(link, simName));
        // On a failed connect the link's own error text is printed with the assertion.
        ASSERT_TRUE(link.Connect(false)) << link.LastErrorText();
    }

    test::CommScaledClock clock{4.0};
    CZorvComm link{clock};
};

TEST_F(ZorvCommOps, ConnectFindsTheInstrumentInCommandModeAndReadsWhoItIs)
{
    Open();
    EXPECT_TRUE(link.Connected());
    // Across this suite, 2 is command mode, 1 is measuring, 4 is data retrieval and -1 means no
    // mode is known.
    EXPECT_EQ(link.InstrumentMode(), 2);
    EXPECT_EQ(link.Identification(), "KST10412");
    EXPECT_TRUE(link.ConfigRead());
    EXPECT_EQ(link.Family(), kFamilyKestra);
    EXPECT_EQ(link.Conf().GetSerialNumber(), "KST10412");
    EXPECT_TRUE(link.Conf().HasUserConfig());
    EXPECT_DOUBLE_EQ(link.Conf().GetFirmwareVersion(), 3.40);
    EXPECT_EQ(link.ConnectedBaud(), 9600);
}

TEST_F(ZorvCommOps, InquiriesAnswerInCommandMode)
{
    Open();
    // Starting from zero makes the later greater-than check prove that GetBattery wrote a value.
    std::uint16_t battery = 0;
    ASSERT_TRUE(link.GetBattery(battery));
    EXPECT_GT(battery, 0);
    ASSERT_TRUE(link.GetHeadID());
    EXPECT_FALSE(link.HeadIdentification().empty());
    // The preset 99 shows that GetConfErr really stored the zero rather than leaving the variable
    // alone.
    std::uint16_t code = 99;
    ASSERT_TRUE(link.GetConfErr(code));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(link.ReadProdConfig()) << link.LastErrorText();
    EXPECT_TRUE(link.ReadHeadConfig()) << link.LastErrorText();
    EXPECT_TRUE(link.ReadConfig()) << link.LastErrorText();
}

TEST_F(ZorvCommOps, OperationsRefuseModesTheyDoNotWorkIn)
{
    Open();
    std::uint16_t crc = 0;
    // The refusal is checked twice: as the full two-part text and as the ErrorId enum.
    EXPECT_FALSE(link.GetCRC(crc));
    EXPECT_EQ(link.LastErrorText(), "Command failed! (GetCRC)\rInstrument not in command or firmware upgrade mode.");
    EXPECT_EQ(link.ErrorId(), CommError::NotInCommandOrFirmwareMode);
    // Without an offset register the instrument refuses the read.
    EXPECT_EQ(link.GetPressOffset(), commdef::kPressOffsetFailed);
    // A read that fails returns the kPressOffsetFailed sentinel, not an offset, and its text names
    // the operation.
    EXPECT_EQ(link.LastErrorText(), "Command failed! (GetPressOffset)\rAcknowledge not received.");
}

TEST_F(ZorvCommOps, AnExtendedHeadIsReadWithTheConfigurationAndHasAnOffsetRegister)
{
    Open("sim:exthead");
    EXPECT_TRUE(link.Conf().HasOffsetRegister());
    // Element 1 of the extended head block holds its record id, which shows the block came in with
    // the configuration.
    EXPECT_EQ(link.Conf().ExtendedHead()[1], RecordId::ExtendedHeadConfig);
    EXPECT_EQ(link.GetPressOffset(), -10000);
    EXPECT_TRUE(link.ReadExtHeadConfig());
}

TEST_F(ZorvCommOps, AWrittenConfigurationIsReadBackAndKept)
{
    Open();
    // The comment is changed again after the write. Reading back the old comment then proves
    // ReadAllConfig replaced the local copy with what the instrument kept.
    link.Conf().SetComment("written by the link test");
    ASSERT_TRUE(link.WriteConfig()) << link.LastErrorText();
    link.Conf().SetComment("changed afterwards");
    ASSERT_TRUE(link.ReadAllConfig());
    EXPECT_EQ(link.Conf().GetComment(), "written by the link test");
}

TEST_F(ZorvCommOps, ARefusedConfigurationCarriesTheInstrumentsReason)
{
    Open();
    // A ping count of zero is refused. The text joins the instrument's numbered reason with the
    // generic invalid-configuration hint.
    link.Conf().SetPings(0);
    EXPECT_FALSE(link.WriteConfig());
    EXPECT_EQ(link.ErrorId(), CommError::ConfigurationMayBeInvalid);
    EXPECT_EQ(link.LastErrorText(),
              "Command failed! (WriteConfig)\r[16] Invalid number of pings.\r\rThe configuration may be "
              "invalid.\rPlease check your configuration parameters.");
}

TEST_F(ZorvCommOps, TheClockIsReadAgainstTheComputerAndSet)
{
    Open();
    CSystemTime t;
    ASSERT_TRUE(link.GetClock(t)) << link.LastErrorText();
    EXPECT_TRUE(t.IsValid());
    // Right after connecting, the instrument's clock is within five seconds of the computer's.
    EXPECT_LT(std::fabs(link.ClockDifference()), 5.0);

    // The target is the last second of a leap day, and Exact alignment asks for that instant as
    // given.
    const CSystemTime leap(2028, 2, 29, 23, 59, 59);
    ASSERT_TRUE(link.SetClock(leap, CZorvComm::ClockAlign::Exact)) << link.LastErrorText();
    ASSERT_TRUE(link.GetClock(t)) << link.LastErrorText();
    // Set to exactly that time, read a moment later.
    EXPECT_EQ(t.Month(), 2);
    EXPECT_GE(t.DiffSeconds(leap), 0);
    EXPECT_LE(t.DiffSeconds(leap), 3);
    // After the set, the instrument runs far from the computer's time, so the difference is now
    // very large.
    EXPECT_GT(std::fabs(link.ClockDifference()), 1e6);
}

TEST_F(ZorvCommOps, AStoppedClockFailsARecorderStart)
{
    Open("sim:clock-stopped");
    // A recorder deployment checks the clock first and refuses with the clock text, and no worker
    // is left running.
    EXPECT_FALSE(link.StartMeasurement(protocol::kind::RecorderDeployment));
    EXPECT_EQ(link.LastErrorText(),
              "There is a problem with the Real Time clock\rthat may affect your deployment.\rPlease contact Halvik "
              "support.");
    EXPECT_FALSE(link.IsRunning());
}

TEST_F(ZorvCommOps, AMeasurementStartsTheWorkerAndStopsBackToCommandMode)
{
    Open();
    std::atomic<std::size_t> received{0};
    // The consumer is called from the link's worker thread, so the byte count is atomic.
    link.SetStreamConsumer([&](ByteSpan b) { received += b.size(); });
    ASSERT_TRUE(link.StartMeasurement(protocol::kind::SerialOutput)) << link.LastErrorText();
    EXPECT_TRUE(link.IsRunning());
    EXPECT_TRUE(link.Acquiring());
    EXPECT_EQ(link.InstrumentMode(), 1);
    // Polls every 10 ms, up to 200 times, which is about two seconds, for the first streamed
    // bytes.
    for (int i = 0; i < 200 && received == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(received.load(), 0u);

    // Stopping returns the instrument to mode 2, and the clock read that follows shows commands
    // work again.
    ASSERT_TRUE(link.StopMeasurement(false)) << link.LastErrorText();
    EXPECT_FALSE(link.IsRunning());
    EXPECT_EQ(link.InstrumentMode(), 2);
    CSystemTime t;
    EXPECT_TRUE(link.GetClock(t));
}

TEST_F(ZorvCommOps, DataRetrievalModeIsReachedFromAMeasurementAndContinueResumesIt)
{
    Open();
    ASSERT_TRUE(link.StartMeasurement(protocol::kind::SerialOutput));
    // Only the worker is shut down; the instrument is still measuring when data retrieval mode is
    // entered.
    link.ShutdownWorker();
    ASSERT_TRUE(link.SetDataRetMode()) << link.LastErrorText();
    EXPECT_EQ(link.InstrumentMode(), 4);
    std::uint16_t battery = 0;
    EXPECT_TRUE(link.GetBattery(battery));
    // In mode 4 a start is refused with the command-or-measurement-mode text, although inquiries
    // such as the battery still answer.
    EXPECT_FALSE(link.StartMeasurement(protocol::kind::SerialOutput));
    EXPECT_EQ(link.LastErrorText(), "Command failed! (StartMeasurement)\rInstrument not in command or measurement mode.");
    // Continue resumes the measurement, and from there command mode can be reached again.
    ASSERT_TRUE(link.Continue());
    EXPECT_TRUE(link.SetCommandMode()) << link.LastErrorText();
}

TEST_F(ZorvCommOps, AcceptingAPlanChecksTheHeadAndTheCompass)
{
    test::CommScriptedProgress progress;
    // Progress is attached before Open. The count of exactly one message after the first refusal
    // shows that opening posted none.
    link.SetProgress(&progress);
    Open("sim:nocompass");
    // With errors shown, the refusals and warnings below arrive as progress messages.
    link.SetShowErrors(true);
    // The current user block is copied so it can be edited without touching the link's
    // configuration.
    std::array<std::uint8_t, kUserConfigBytes> user{};
    std::copy(link.Conf().User().begin(), link.Conf().User().end(), user.begin());
    PutU16(user, UserOffset::CoordinateSystem, 0); // ENU
    const int head = link.Conf().GetHeadFrequency();

    // A head frequency one off from the instrument's is refused, with a single message starting
    // with the head-frequency text.
    EXPECT_FALSE(link.AcceptConfiguration(user, head + 1));
    ASSERT_EQ(progress.messages.size(), 1u);
    EXPECT_EQ(progress.messages[0].rfind("The instrument head frequency is", 0), 0u);

    // The matching frequency is accepted, but ENU cannot be kept without a compass. The system is
    // switched to XYZ (value 1), and the stored block still passes validation.
    ASSERT_TRUE(link.AcceptConfiguration(user, head));
    EXPECT_EQ(progress.messages.back(),
              "No compass installed.\rCannot use ENU coordinates.\r\rCoordinate system set to XYZ.");
    EXPECT_EQ(link.Conf().GetCoordinateSystem(), 1);
    EXPECT_TRUE(link.Conf().IsValidUserConfig(link.Conf().User()));
}

TEST_F(ZorvCommOps, StopAcquisitionForgetsTheModeAndClosesThePort)
{
    Open();
    // StopAcquisition forgets the mode (-1), closes the port and clears the connected flag.
    link.StopAcquisition();
    EXPECT_EQ(link.InstrumentMode(), -1);
    EXPECT_FALSE(link.IsOpen());
    EXPECT_FALSE(link.Connected());
}

TEST_F(ZorvCommOps, ANoisyLineEndsEachOperationInSuccessOrItsText)
{
    // Noise, dropped bytes and NAKs are injected with a fixed seed, and no Connect is done first.
    ASSERT_TRUE(test::OpenSimLink(link, "sim:noise=0.01,drop=0.005,nak=0.05,seed=7"));
    // A 300 ms command time-out base keeps the failing exchanges short.
    link.SetCommandTimeoutBase(300);
    int ok = 0;
    for (int i = 0; i < 20; ++i) {
        // GetState returns a negative value when the exchange fails.
        std::int16_t mode = link.GetState();
        if (mode >= 0) {
            ++ok;
        } else {
            // The rfind call at position 0 is a prefix test: every failure must begin with the
            // GetState heading, whatever follows it.
            EXPECT_EQ(link.LastErrorText().rfind("Command failed! (GetState)\r", 0), 0u) << link.LastErrorText();
        }
    }
    // Some of the 20 inquiries must get through the noise.
    EXPECT_GT(ok, 0);
}

} // namespace
} // namespace kestra
