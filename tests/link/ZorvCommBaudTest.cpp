// The baud search and the connect procedure's rate handling against the
// simulated instrument listening at each rate the search knows.
#include "link/ZorvCommConstants.h"
#include "support/CommScaledClock.h"
#include "support/CommScriptedProgress.h"
#include "support/CommSimLink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>

namespace kestra {
namespace {

// The link's waits run fast; reads on the line still take real time.
constexpr double kSpeed = 5.0;

// Names a simulated transport whose instrument listens at `rate`.
std::string SimAt(std::int32_t rate) { return "sim:baud=" + std::to_string(rate); }

// Parameters are each rate in kSearchRates paired with the adapter flag on or off.
class ZorvCommSearch : public ::testing::TestWithParam<std::tuple<std::int32_t, bool>> {
protected:
    test::CommScaledClock clock{kSpeed};
    test::CommScriptedProgress progress;
    CZorvComm link{clock};
};

TEST_P(ZorvCommSearch, FindsTheInstrumentAtItsRateOrGivesUp)
{
    const auto [rate, adapter] = GetParam();
    // The port always opens at 9600, so the search must leave it to find the instrument.
    ASSERT_TRUE(test::OpenSimLink(link, SimAt(rate), 9600, adapter));
    link.SetProgress(&progress);
    // 1200000 and 600000 can be found only with the adapter; every other rate can be found either
    // way.
    const bool reachable = adapter || (rate != 1200000 && rate != 600000);

    std::int32_t found = 0;
    const bool ok = link.SearchBaudRate(found);
    ASSERT_EQ(ok, reachable) << link.LastErrorText();
    if (reachable) {
        EXPECT_EQ(found, rate);
        // On success the link stays at the found rate. On failure it returns to 9600.
        EXPECT_EQ(link.BaudRate(), static_cast<std::uint32_t>(rate));
        EXPECT_EQ(link.InstrumentMode(), 2);
        EXPECT_EQ(progress.StatusStartingWith("Found instrument"), "Found instrument (" + std::to_string(rate) + " bps) ...");
        EXPECT_EQ(link.GetState(), 2);
    } else {
        EXPECT_EQ(link.ErrorId(), CommError::UnableToDetectBaud);
        EXPECT_EQ(link.LastErrorText(), "Unable to detect baud rate.\r\rPlease check the serial port configuration.");
        EXPECT_EQ(link.BaudRate(), 9600u);
    }
    // Without the adapter the search never tries the adapter's rates.
    if (!adapter) {
        EXPECT_TRUE(progress.StatusStartingWith("Searching (1200000").empty());
        EXPECT_TRUE(progress.StatusStartingWith("Searching (600000").empty());
    }
}

// Names cases such as "115200_adapter" from the rate and the flag.
INSTANTIATE_TEST_SUITE_P(EveryCandidate, ZorvCommSearch,
                         ::testing::Combine(::testing::ValuesIn(commdef::kSearchRates), ::testing::Bool()),
                         [](const auto& info) {
                             return std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "_adapter" : "_noAdapter");
                         });

class ZorvCommConnectRate : public ::testing::Test {
protected:
    test::CommScaledClock clock{kSpeed};
    test::CommScriptedProgress progress;
    CZorvComm link{clock};
};

TEST_F(ZorvCommConnectRate, ConnectMovesAnInstrumentAtAnotherRateToThePortsRate)
{
    ASSERT_TRUE(test::OpenSimLink(link, SimAt(115200)));
    link.SetProgress(&progress);
    ASSERT_TRUE(link.Connect(false)) << link.LastErrorText();
    // The instrument was listening at 115200. Connect finds it and moves it to the port's 9600,
    // which the link then keeps.
    EXPECT_EQ(link.ConnectedBaud(), 9600);
    EXPECT_EQ(link.BaudRate(), 9600u);
    EXPECT_EQ(progress.StatusStartingWith("Connecting at"), "Connecting at 9600 bps.");
    EXPECT_EQ(link.Identification(), "KST10412");
    EXPECT_FALSE(progress.IsShown());
    // The instrument now listens at 9600.
    EXPECT_EQ(link.GetState(), 2);
}

TEST_F(ZorvCommConnectRate, WithoutTheSearchAConnectAtTheWrongRateFails)
{
    ASSERT_TRUE(test::OpenSimLink(link, SimAt(115200)));
    link.SetSearchBaud(false);
    // A short command timeout makes the unanswered GetState fail quickly.
    link.SetCommandTimeoutBase(200);
    EXPECT_FALSE(link.Connect(false));
    EXPECT_EQ(link.LastErrorText(), "Connection failed.\rCommand failed! (GetState)\rAcknowledge not received.");
}

TEST_F(ZorvCommConnectRate, ACancelConfirmedByTheUserRestoresTheFormerRate)
{
    ASSERT_TRUE(test::OpenSimLink(link, SimAt(300)));
    link.SetProgress(&progress);
    // Cancels at the third pump. The scripted answer to the question defaults to yes, which ends
    // the search.
    progress.cancelAtPump = 3;
    std::int32_t found = 0;
    EXPECT_FALSE(link.SearchBaudRate(found));
    EXPECT_TRUE(link.UserCancelled());
    EXPECT_EQ(link.ErrorId(), CommError::CancelledByUser);
    EXPECT_EQ(link.LastErrorText(), "Connection cancelled by user.");
    EXPECT_EQ(link.BaudRate(), 9600u);
    ASSERT_FALSE(progress.questions.empty());
    EXPECT_EQ(progress.questions[0], "Are you sure you want to Cancel?");
}

TEST_F(ZorvCommConnectRate, ACancelTheUserTakesBackLetsTheSearchGoOn)
{
    ASSERT_TRUE(test::OpenSimLink(link, SimAt(19200)));
    link.SetProgress(&progress);
    progress.cancelAtPump = 2;
    // The user says no to the question, so the search goes on and still finds 19200. Exactly one
    // question is asked.
    progress.answerYes = false;
    std::int32_t found = 0;
    ASSERT_TRUE(link.SearchBaudRate(found)) << link.LastErrorText();
    EXPECT_EQ(found, 19200);
    EXPECT_FALSE(link.UserCancelled());
    EXPECT_EQ(progress.questions.size(), 1u);
}

} // namespace
} // namespace kestra
