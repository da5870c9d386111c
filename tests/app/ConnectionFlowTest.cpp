/*
 * Checks the document's connect, command-mode and clock procedures against the simulated
 * instrument through the fake UI. Each test builds the document, runs one user action and then
 * checks the messages, questions, status panes and instrument mode it leaves behind. Questions are
 * declined unless a test registers an answer with AnswerWhen, and the connection pane is expected
 * to read Disconnected at the end of every procedure.
 */
#include "app/AppTexts.h"
#include "support/AppDocFixture.h"

#include <gtest/gtest.h>

namespace kestra::app {
namespace {

using test::AppDocFixture;
namespace text = app::text;

class ConnectionFlow : public AppDocFixture
{
};

TEST_F(ConnectionFlow, ConnectShowsIdentificationAndEndsDisconnected)
{
    MakeDocument();
    doc->OnConnect();
    ASSERT_FALSE(ui.Messages().empty());
    // The text after ConnectedBang is the identification the simulated instrument reports.
    EXPECT_EQ(ui.Messages().back(), std::string(text::ConnectedBang) + "KST10412");
    // statusHistory keeps every text the pane showed, so the passing Connecting and Connected
    // states can be checked even though the pane ends at Disconnected.
    const auto& panes = ui.statusHistory[StatusPane::Connection];
    EXPECT_NE(std::find(panes.begin(), panes.end(), text::Connecting), panes.end());
    EXPECT_NE(std::find(panes.begin(), panes.end(), text::Connected), panes.end());
    EXPECT_EQ(ui.Status(StatusPane::Connection), text::Disconnected);
    // The link pane shows the port, rate and timeout of the simulated link; the link itself is
    // closed after connecting.
    EXPECT_EQ(ui.Status(StatusPane::Link), "sim: - 9600 - 1s");
    EXPECT_FALSE(doc->Link().IsOpen());
}

TEST_F(ConnectionFlow, NoToStoppingAMeasuringInstrumentSendsContinueAndLeavesItMeasuring)
{
    MakeDocument();
    // Puts the simulated instrument into Measurement mode first, so EnterCommandMode has to ask
    // before stopping it.
    StartInstrumentMeasuring(protocol::kind::SerialOutput);
    // With no answer registered the question is declined, so EnterCommandMode returns false and
    // the instrument keeps measuring.
    EXPECT_FALSE(doc->EnterCommandMode(true, false));
    const std::string question = std::string(text::InstrumentCollecting) + text::StopCollectionQuestion +
                                 text::StopCollectionNote;
    EXPECT_TRUE(ui.WasShown(question));
    EXPECT_EQ(InstrumentMode(), protocol::Mode::Measurement);
    EXPECT_EQ(ui.Status(StatusPane::Connection), text::Disconnected);
}

TEST_F(ConnectionFlow, YesToStoppingPutsTheInstrumentInCommandMode)
{
    MakeDocument();
    StartInstrumentMeasuring(protocol::kind::SerialOutput);
    ui.AnswerWhen(text::StopCollectionQuestion, Answer::Yes);
    EXPECT_TRUE(doc->EnterCommandMode(true, false));
    EXPECT_EQ(InstrumentMode(), protocol::Mode::Command);
    doc->DisconnectInstrument();
    EXPECT_EQ(ui.Status(StatusPane::Connection), text::Disconnected);
}

TEST_F(ConnectionFlow, UnreachablePortEndsDisconnectedWithMessages)
{
    MakeDocument();
    // A port path that does not exist makes opening fail; the user then sees both the port error
    // and a final connect failure.
    doc->Settings().serialPort = "/dev/kestra-no-such-port";
    EXPECT_FALSE(doc->EnterCommandMode(true, false));
    EXPECT_TRUE(ui.WasShown(text::UnableToOpenPort));
    EXPECT_EQ(ui.Messages().back(), text::UnableToConnect);
    EXPECT_EQ(ui.Status(StatusPane::Connection), text::Disconnected);
}

TEST_F(ConnectionFlow, SetClockToAChosenLeapDay)
{
    MakeDocument();
    ui.onClockDialog = [](ClockDialogData& d) {
        d.usePcTime = false;
        // One second before midnight on a leap day, so the clock may have rolled over to March 1
        // by the time the message is formatted.
        d.time = CSystemTime(2024, 2, 29, 23, 59, 59);
        return true;
    };
    doc->OnSetClock();
    ASSERT_EQ(ui.clockDialogs.size(), 1u);
    EXPECT_FALSE(ui.clockDialogs[0].asQuestion);
    const std::string m = ui.Messages().back();
    ASSERT_EQ(m.rfind(text::ClockSetTo, 0), 0u) << m;
    // The date is formatted with the locale's %x form, as the message uses it, so the test does
    // not depend on the date order.
    const bool sameSecond = m.find(CSystemTime(2024, 2, 29).Format("%x")) != std::string::npos;
    const bool nextDay = m.find(CSystemTime(2024, 3, 1).Format("%x")) != std::string::npos;
    EXPECT_TRUE(sameSecond || nextDay) << m;
    EXPECT_EQ(ui.Status(StatusPane::Connection), text::Disconnected);
}

TEST_F(ConnectionFlow, DeclinedClockLeavesItAlone)
{
    MakeDocument();
    // Passing true makes the dialog a question with the PC time selected by default; the default
    // answer declines it and no clock is set.
    EXPECT_EQ(doc->RunClockProcedure(true), ClockProcedureResult::Declined);
    ASSERT_EQ(ui.clockDialogs.size(), 1u);
    EXPECT_TRUE(ui.clockDialogs[0].asQuestion);
    EXPECT_TRUE(ui.clockDialogs[0].usePcTime);
    EXPECT_FALSE(ui.WasShownContaining(text::ClockSetTo));
}

} // namespace
} // namespace kestra::app
