// The worker frame and the pause handshake, with the instrument's side played
// through the in-memory line.
#include "link/DevComm.h"
#include "link/MemoryPipe.h"
#include "support/LinkEventRecorder.h"
#include "support/LinkFakeClock.h"

#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace kestra {
namespace {

using namespace std::chrono_literals;

// Read wait for each worker's stream. The pause time-out is this plus CDevComm::kPauseExtraMs, as
// the deaf-worker test checks, so a short value keeps an unacknowledged pause cheap.
constexpr std::uint32_t kShortReadWaitMs = 20;

// A link whose worker posts one "record" per received byte.
class ByteLink : public CDevComm
{
public:
    // Uses the real clock by default; the idle test passes a fake clock so it can see that no time
    // was spent waiting.
    explicit ByteLink(IClock& clock = SystemClock()) : CDevComm(clock)
    {
        // Buffers are set before any start. The start test shows that starting with no open
        // transport still fails, with the event text.
        SetStreamBuffers(64, EventMode::EventChar, 0xA5, kShortReadWaitMs);
    }
    // Stops the worker before this object and its base go, so the loop lambda that captures this
    // never runs on a destroyed object.
    ~ByteLink() override { ShutdownWorker(); }

    // Runs on the worker thread that StartAcquisition creates. Counting entries lets a test prove
    // that a second start made no second worker.
    int AcquisitionLoop() override
    {
        ++loopsStarted;
        // RunStreamLoop hands each batch of received bytes to the lambda. Posting one record per
        // byte lets tests count events and compare values in arrival order.
        return RunStreamLoop([this](ByteSpan bytes) {
            for (std::uint8_t b : bytes) PostRecordDecoded(b);
        });
    }

    // Atomic because the worker thread increments it while the test thread reads it.
    std::atomic<int> loopsStarted{0};
};

class Handshake : public ::testing::Test {
protected:
    // Order matters. The transport must be open before StartAcquisition, since a closed port
    // fails. The sink is set before the worker starts so that no early record goes unseen.
    void SetUp() override
    {
        auto pipe = MakeMemoryPipe();
        // The device end stays with the fixture so tests can play the instrument: writing bytes to
        // the link and reading what it sent.
        device = std::move(pipe.second);
        ASSERT_TRUE(link.OpenTransport("sim:", std::move(pipe.first)));
        link.SetEventsSink(events);
        ASSERT_TRUE(link.StartAcquisition()) << link.LastErrorText();
        WaitUntilWorkerReads(link);
    }

    // The worker purges the line when it starts; a pause it acknowledges shows
    // it is past that and reading.
    static void WaitUntilWorkerReads(CDevComm& l) { l.ResumeWorker(l.PauseWorker()); }

    void Send(std::initializer_list<std::uint8_t> bytes) { device->WriteBytes(std::vector<std::uint8_t>(bytes)); }

    // Shared so that the link can hold it as its sink while the test inspects it.
    std::shared_ptr<test::LinkEventRecorder> events = std::make_shared<test::LinkEventRecorder>();
    std::unique_ptr<MemoryPipeEnd> device;
    // Declared last, so it is destroyed first: its destructor stops the worker while the device
    // end and the recorder still exist.
    ByteLink link;
};

TEST_F(Handshake, WorkerHandsReceivedBytesOnAsEvents)
{
    // Two bytes give two records; WaitForCount blocks until both have come through from the worker
    // thread.
    Send({0xA5, 0x10});
    ASSERT_TRUE(events->WaitForCount(2));
    const auto ev = events->Events();
    EXPECT_EQ(ev[0].kind, test::LinkEvent::Kind::Record);
    EXPECT_EQ(ev[0].value, 0xA5);
    EXPECT_EQ(ev[1].value, 0x10);
}

TEST_F(Handshake, StartingARunningLinkStartsNoSecondWorker)
{
    // A second start on a running link reports success without another AcquisitionLoop call, so
    // loopsStarted stays at 1.
    EXPECT_TRUE(link.StartAcquisition());
    // Stopping also closes the transport, hence IsOpen is false afterwards.
    link.StopAcquisition();
    EXPECT_EQ(link.loopsStarted, 1);
    EXPECT_FALSE(link.IsRunning());
    EXPECT_FALSE(link.IsOpen());
}

TEST_F(Handshake, ACommandPausesTheWorkerExchangesAndResumes)
{
    // Returns whether the worker was already paused. It is false here, and handing it back to
    // ResumeWorker is what lets nested pauses restore the right state.
    const bool wasPaused = link.PauseWorker();
    EXPECT_FALSE(wasPaused);
    EXPECT_TRUE(link.IsPaused());

    // The exchange: the reply goes to the command, not to the worker.
    std::size_t n = 0;
    // With the worker paused, the command's write and the read of its reply go straight through
    // the transport.
    ASSERT_TRUE(link.Write(std::vector<std::uint8_t>{'I', 'D'}, n));
    std::array<std::uint8_t, 2> cmd{};
    // The device side collects the two command bytes, waiting up to 5 s.
    ASSERT_EQ(device->ReadSome(cmd, 5s), 2u);
    Send({0x06, 0x06});
    std::array<std::uint8_t, 2> ack{};
    ASSERT_TRUE(link.Read(ack, n));
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(ack[0], 0x06);

    link.ResumeWorker(wasPaused);
    EXPECT_FALSE(link.IsPaused());
    Send({0x42});
    // Only the byte sent after resuming becomes an event; had the worker taken the reply, the
    // recorder would hold more than one.
    ASSERT_TRUE(events->WaitForCount(1));
    const auto ev = events->Events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].value, 0x42); // the worker never saw the acknowledgement
}

TEST_F(Handshake, ANestedPauseLeavesTheWorkerPaused)
{
    // The test expects an inner CWorkerPause, taken while the worker is already paused, to leave
    // it paused when the inner guard ends.
    CWorkerPause outer(link);
    {
        CWorkerPause inner(link);
        EXPECT_TRUE(link.IsPaused());
    }
    EXPECT_TRUE(link.IsPaused());
    Send({0x11});
    std::array<std::uint8_t, 1> b{};
    std::size_t n = 0;
    // With the worker held off, the byte is read directly and no event is recorded.
    ASSERT_TRUE(link.Read(b, n));
    EXPECT_EQ(n, 1u); // still ours: the worker stays out of the line
    EXPECT_TRUE(events->Events().empty());
}

TEST(HandshakeIdle, PauseOnAnIdleLinkDoesNotWaitOrPause)
{
    test::LinkFakeClock clock;
    ByteLink link(clock);
    // No worker runs, so the pause returns at once: the fake clock shows zero ticks and the link
    // is not marked paused.
    EXPECT_FALSE(link.PauseWorker());
    EXPECT_FALSE(link.IsPaused());
    EXPECT_EQ(clock.TickMs(), 0u);
}

// A worker that ignores the pause flag and ends only when released.
class DeafLink : public CDevComm
{
public:
    // Event mode 0, unlike ByteLink. The loop below never reads, so these buffers only satisfy
    // setup.
    explicit DeafLink(IClock& clock) : CDevComm(clock) { SetStreamBuffers(64, 0, 0xA5, kShortReadWaitMs); }
    ~DeafLink() override
    {
        // Release must come before ShutdownWorker, or the loop would keep waiting on the condition
        // and the join would never end.
        Release();
        ShutdownWorker();
    }

    // Blocks on the condition until Release and never checks the pause flag or reads the line, so
    // every pause and stop runs to its time-out.
    int AcquisitionLoop() override
    {
        std::unique_lock lock(mutex);
        released.wait(lock, [this] { return release; });
        return 0;
    }

    // The flag is set under the mutex before notifying, so a waiter checking the predicate cannot
    // miss it.
    void Release()
    {
        {
            std::lock_guard lock(mutex);
            release = true;
        }
        released.notify_all();
    }

    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
};

TEST(HandshakeDeafWorker, AnUnacknowledgedPauseCostsTheTimeOutAndTheCommandProceeds)
{
    test::LinkFakeClock clock;
    DeafLink link(clock);
    auto pipe = MakeMemoryPipe();
    ASSERT_TRUE(link.OpenTransport("sim:", std::move(pipe.first)));
    ASSERT_TRUE(link.StartAcquisition());

    // Nothing acknowledges the pause, so PauseWorker waits out its whole time-out on the fake
    // clock and returns false.
    const bool wasPaused = link.PauseWorker();
    EXPECT_FALSE(wasPaused);
    // PauseTimeoutMs is the 20 ms read wait plus kPauseExtraMs, and the clock has advanced at
    // least that far.
    EXPECT_GE(clock.TickMs(), link.PauseTimeoutMs()); // the full wait, on the fake clock
    EXPECT_EQ(link.PauseTimeoutMs(), kShortReadWaitMs + CDevComm::kPauseExtraMs);

    std::size_t n = 0;
    // After the time-out the command still writes both of its bytes.
    EXPECT_TRUE(link.Write(std::vector<std::uint8_t>{'M', 'C'}, n)); // the command goes ahead
    EXPECT_EQ(n, 2u);
    link.ResumeWorker(wasPaused);
    EXPECT_FALSE(link.IsPaused());
}

TEST(HandshakeDeafWorker, AStopThatGivesUpOnTheWorkerStillNeverLeavesItRunning)
{
    test::LinkFakeClock clock;
    auto link = std::make_unique<DeafLink>(clock);
    auto pipe = MakeMemoryPipe();
    ASSERT_TRUE(link->OpenTransport("sim:", std::move(pipe.first)));
    ASSERT_TRUE(link->StartAcquisition());

    // The worker cannot end, so the stop waits out the stop time-out and then marks the link
    // stopped and closed anyway.
    link->StopAcquisition(); // the worker does not end within the stop time-out
    EXPECT_FALSE(link->IsRunning());
    EXPECT_FALSE(link->IsOpen());
    EXPECT_GE(clock.TickMs(), link->StopTimeoutMs());

    // A restart collects the abandoned worker first; destruction joins the rest.
    std::thread releaser([&link] {
        // The delay means StartAcquisition is already collecting the abandoned worker when Release
        // lets that worker end.
        std::this_thread::sleep_for(20ms);
        link->Release();
    });
    auto pipe2 = MakeMemoryPipe();
    ASSERT_TRUE(link->OpenTransport("sim:", std::move(pipe2.first)));
    EXPECT_TRUE(link->StartAcquisition());
    releaser.join();
    // Destruction releases again and joins the new worker, whose loop finds release already true
    // and returns.
    link.reset();
}

TEST(HandshakeStart, StartingOnAClosedPortFailsWithTheEventText)
{
    ByteLink link;
    // No transport was opened, so the start fails and records its text, and neither a worker nor
    // an event thread runs.
    EXPECT_FALSE(link.StartAcquisition());
    EXPECT_EQ(link.LastErrorText(), "EnableCommEvent failed!");
    EXPECT_FALSE(link.IsRunning());
    EXPECT_FALSE(link.EventThreadRunning());
}

TEST(HandshakeStart, StoppingAnIdleLinkClosesThePort)
{
    ByteLink link;
    auto pipe = MakeMemoryPipe();
    ASSERT_TRUE(link.OpenTransport("sim:", std::move(pipe.first)));
    // Stopping with no worker still closes the transport, and the device end sees its peer close.
    link.StopAcquisition();
    EXPECT_FALSE(link.IsOpen());
    EXPECT_TRUE(pipe.second->PeerClosed());
}

TEST(HandshakeLineGone, ALostLineStopsCleanly)
{
    auto events = std::make_shared<test::LinkEventRecorder>();
    ByteLink link;
    auto pipe = MakeMemoryPipe();
    ASSERT_TRUE(link.OpenTransport("sim:", std::move(pipe.first)));
    link.SetEventsSink(events);
    ASSERT_TRUE(link.StartAcquisition());
    link.ResumeWorker(link.PauseWorker());
    pipe.second->WriteBytes(std::vector<std::uint8_t>{1});
    ASSERT_TRUE(events->WaitForCount(1));
    // The stop that follows must still finish, with only the one event recorded.
    pipe.second->Close(); // the instrument goes away under the running worker
    // Gives the worker time to meet the closed line before the stop.
    std::this_thread::sleep_for(30ms);
    link.StopAcquisition();
    EXPECT_FALSE(link.IsRunning());
    EXPECT_EQ(events->Events().size(), 1u);
}

TEST(LinkEvents, PostsReachTheSinkInOrderAndASwappedSinkTakesOver)
{
    ByteLink link;
    // Posted before any sink is set.
    link.PostTextLine("nothing listens"); // no sink: dropped, no crash
    auto first = std::make_shared<test::LinkEventRecorder>();
    auto second = std::make_shared<test::LinkEventRecorder>();
    link.SetEventsSink(first);
    // The test expects this checksum fault to arrive with its text and with showTime set.
    link.PostStreamFault(StreamError::Checksum);
    link.PostTextLine("Connected", 1);
    // Events after the swap go only to the second recorder; the first keeps its two.
    link.SetEventsSink(second);
    link.PostContactReestablished();
    // The test expects code 7 to come out as "Unknown error".
    link.PostStreamFault(7, false);

    const auto a = first->Events();
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].text, "Checksum error");
    EXPECT_TRUE(a[0].showTime);
    EXPECT_EQ(a[1].text, "Connected");
    EXPECT_EQ(a[1].value, 1);
    const auto b = second->Events();
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].kind, test::LinkEvent::Kind::Contact);
    EXPECT_EQ(b[1].text, "Unknown error");
    EXPECT_STREQ(StreamErrorText(StreamError::BufferOverflow), "Data buffer overflow");
}

} // namespace
} // namespace kestra
