// The instrument link once through a real pseudo-terminal, with the
// simulated instrument on its far side: the termios path end to end.
#include "link/ZorvComm.h"
#include "sim/PtyHost.h"
#include "sim/SimEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kestra {
namespace {

class PtyInstrument {
public:
    explicit PtyInstrument(std::int32_t baud) : engine_([baud] {
        sim::SimOptions o;
        o.baud = baud;
        return o;
    }()), host_(engine_, nullptr)
    {
        std::string error;
        ok_ = host_.Open("", error);
        if (ok_) thread_ = std::thread([this] { host_.Run(stop_, {}); });
    }
    ~PtyInstrument()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    bool Ok() const { return ok_; }
    const std::string& Path() const { return host_.TerminalPath(); }

private:
    sim::SimEngine engine_;
    sim::PtyHost host_;
    std::atomic<bool> stop_{false};
    bool ok_ = false;
    std::thread thread_;
};

TEST(ZorvCommPty, ConnectsReadsAndSetsTheClockThroughAPseudoTerminal)
{
    PtyInstrument instrument(9600);
    ASSERT_TRUE(instrument.Ok());
    CZorvComm link;
    link.SetShowErrors(false);
    link.SetAdapterProbe([] { return false; });
    ASSERT_TRUE(link.Open(instrument.Path())) << link.PortErrorText();
    ASSERT_TRUE(link.Connect(false)) << link.LastErrorText();
    EXPECT_EQ(link.Identification(), "KST10412");
    EXPECT_TRUE(link.ConfigRead());

    CSystemTime t;
    ASSERT_TRUE(link.GetClock(t)) << link.LastErrorText();
    const CSystemTime target(2031, 3, 7, 9, 5, 2);
    ASSERT_TRUE(link.SetClock(target)) << link.LastErrorText();
    ASSERT_TRUE(link.GetClock(t));
    EXPECT_GE(t.DiffSeconds(target), 0);
    EXPECT_LE(t.DiffSeconds(target), 3);
    link.StopAcquisition();
}

TEST(ZorvCommPty, FindsAnInstrumentAtAnotherRateAndBringsItToThePortsRate)
{
    PtyInstrument instrument(115200);
    ASSERT_TRUE(instrument.Ok());
    CZorvComm link;
    link.SetShowErrors(false);
    link.SetAdapterProbe([] { return false; });
    ASSERT_TRUE(link.Open(instrument.Path())) << link.PortErrorText();
    ASSERT_TRUE(link.Connect(false)) << link.LastErrorText();
    EXPECT_EQ(link.ConnectedBaud(), 9600);
    EXPECT_EQ(link.GetState(), 2);
    link.StopAcquisition();
}

} // namespace
} // namespace kestra
