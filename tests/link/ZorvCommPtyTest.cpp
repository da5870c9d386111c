// The instrument link once through a real pseudo-terminal, with the
// simulated instrument on its far side: the termios path end to end.
#include "link/ZorvComm.h"
#include "support/PtyInstrument.h"

#include <gtest/gtest.h>

namespace kestra {
namespace {

using test::PtyInstrument;

TEST(ZorvCommPty, ConnectsReadsAndSetsTheClockThroughAPseudoTerminal)
{
    // The far side of the pseudo-terminal plays the instrument at 9600 baud.
    PtyInstrument instrument(9600);
    ASSERT_TRUE(instrument.Ok());
    CZorvComm link;
    link.SetShowErrors(false);
    // The adapter probe is replaced by one that always answers false.
    link.SetAdapterProbe([] { return false; });
    // An open failure is reported through PortErrorText, which is separate from the command error
    // text.
    ASSERT_TRUE(link.Open(instrument.Path())) << link.PortErrorText();
    ASSERT_TRUE(link.Connect(false)) << link.LastErrorText();
    EXPECT_EQ(link.Identification(), "KST10412");
    EXPECT_TRUE(link.ConfigRead());

    CSystemTime t;
    ASSERT_TRUE(link.GetClock(t)) << link.LastErrorText();
    const CSystemTime target(2031, 3, 7, 9, 5, 2);
    // With no alignment given, the clock is still read back within 0 to 3 seconds of the target.
    ASSERT_TRUE(link.SetClock(target)) << link.LastErrorText();
    ASSERT_TRUE(link.GetClock(t));
    EXPECT_GE(t.DiffSeconds(target), 0);
    EXPECT_LE(t.DiffSeconds(target), 3);
    // The port is closed while the pseudo-terminal instrument still exists.
    link.StopAcquisition();
}

TEST(ZorvCommPty, FindsAnInstrumentAtAnotherRateAndBringsItToThePortsRate)
{
    // The instrument starts at 115200, but Connect must end with both sides at 9600.
    PtyInstrument instrument(115200);
    ASSERT_TRUE(instrument.Ok());
    CZorvComm link;
    link.SetShowErrors(false);
    link.SetAdapterProbe([] { return false; });
    ASSERT_TRUE(link.Open(instrument.Path())) << link.PortErrorText();
    ASSERT_TRUE(link.Connect(false)) << link.LastErrorText();
    EXPECT_EQ(link.ConnectedBaud(), 9600);
    // A state inquiry answered at the new rate shows that the rate change reached both ends.
    EXPECT_EQ(link.GetState(), 2);
    link.StopAcquisition();
}

} // namespace
} // namespace kestra
