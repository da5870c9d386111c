// The online path on the instrument link: the simulated instrument's stream
// through the device link's worker into the splitter, the handler, the
// events and the recording file, read back by the conversion.

#include "online/OnlineAcquisition.h"
#include "online/RecordDispatch.h"

#include "conversion/ConversionEngine.h"
#include "conversion/ZorvFile.h"
#include "formats/RecordIds.h"
#include "link/LinkEvents.h"
#include "link/MemoryPipe.h"
#include "support/LinkEventRecorder.h"
#include "support/LinkFakeClock.h"
#include "support/OnlineTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace kestra;
using kestra::test::OnlineBytes;

namespace {

// A file that fails to open gives a result carrying only the file's message, so a failed ASSERT on
// r.ok shows why.
ConversionResult ConvertFile(const std::string& path, const std::string& outBase)
{
    CZorvFile file;
    if (!file.Open(path, true)) {
        ConversionResult r;
        r.message = file.Message();
        return r;
    }
    CConversionEngine engine;
    return engine.Convert(file, outBase, ConversionOptions{});
}

// Velocity lines whose last column, the checksum flag, is 0.
int GoodVelocityLines(const std::string& path)
{
    std::ifstream in(path);
    int n = 0;
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        const auto blank = line.find_last_of(' ');
        // A line with no blank is not counted.
        if (blank != std::string::npos && line.substr(blank + 1) == "0") ++n;
    }
    return n;
}

int CountId(const std::vector<OnlineBytes>& records, std::uint8_t id)
{
    // Byte 1 of each split record is its id, after the sync byte.
    return static_cast<int>(std::count_if(records.begin(), records.end(), [&](const auto& r) { return r[1] == id; }));
}

// A link over an in-memory line whose device end the test writes to.
class OnlineLinkTest : public ::testing::Test {
protected:
    void StartOn(const CZorvConf& conf)
    {
        // The first end is handed to the link as its transport; the test keeps the device end and
        // writes the instrument's stream into it.
        auto pipe = MakeMemoryPipe(); // at the link's own rate
        device = std::move(pipe.second);
        ASSERT_TRUE(link.OpenTransport("sim:", std::move(pipe.first)));
        link.SetEventsSink(events);
        link.Conf() = conf;
        // The acquisition is started before the link's acquisition, so it is ready for the
        // worker's first chunk.
        acquisition.Start();
        ASSERT_TRUE(link.StartAcquisition()) << link.LastErrorText();
        link.ResumeWorker(link.PauseWorker()); // past its purge and reading
    }

    // Sends the stream in reads of random sizes, as a line delivers it.
    void Send(const OnlineBytes& stream, std::uint64_t seed)
    {
        // Seeded so any split can be replayed; reads of 1 to 700 bytes and occasional 200 µs
        // pauses make records arrive cut across reads.
        std::mt19937 rng(static_cast<std::uint32_t>(seed));
        std::size_t at = 0;
        while (at < stream.size()) {
            const std::size_t n = std::min<std::size_t>(1 + rng() % 700, stream.size() - at);
            device->WriteBytes(ByteSpan(stream).subspan(at, n));
            at += n;
            if (rng() % 4 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    std::vector<int> RecordEvents() const
    {
        std::vector<int> ids;
        for (const auto& e : events->Events())
            if (e.kind == test::LinkEvent::Kind::Record) ids.push_back(e.value);
        return ids;
    }

    test::ScratchDir dir{::testing::UnitTest::GetInstance()->current_test_info()->name()};
    std::shared_ptr<test::LinkEventRecorder> events = std::make_shared<test::LinkEventRecorder>();
    std::unique_ptr<MemoryPipeEnd> device;
    CZorvComm link;
    // Declared after the link, so it is built over a link that already exists.
    COnlineAcquisition acquisition{link};
};

} // namespace

TEST_F(OnlineLinkTest, EveryRecordOfTheStreamIsAnnouncedAndRecorded)
{
    test::SimStreamRequest wanted;
    wanted.seconds = 3;
    const test::SimStream s = test::MakeSimStream(wanted);
    const auto records = test::SplitCleanStream(s.bytes);
    // Three seconds of stream give more than 180 velocity records.
    ASSERT_GT(CountId(records, RecordId::VelocityData), 180);

    StartOn(s.conf);
    DiskRecordingOptions o;
    o.baseName = dir.Path("clean");
    o.asciiFormat = true;
    ASSERT_TRUE(acquisition.Recorder().StartDiskRecording(o));
    Send(s.bytes, 7);
    // Waits for one record event per record of the clean split before stopping.
    ASSERT_TRUE(events->WaitForCount(records.size()));
    link.StopAcquisition();
    acquisition.Recorder().StopDiskRecording();

    std::vector<int> expected;
    for (const auto& r : records) expected.push_back(r[1]);
    EXPECT_EQ(RecordEvents(), expected);
    EXPECT_EQ(acquisition.Stream().Counters().checksumErrors, 0u);

    const OnlineBytes file = test::ReadWholeFile(dir.Path("clean.kst"));
    // The file is the header followed by the stream byte for byte: chunks are recorded unchanged.
    ASSERT_EQ(file.size(), 784u + s.bytes.size());
    EXPECT_TRUE(std::equal(s.bytes.begin(), s.bytes.end(), file.begin() + 784));
    const ConversionResult r = ConvertFile(dir.Path("clean.kst"), dir.Path("clean-out"));
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.counters.velocityRecords, CountId(records, RecordId::VelocityData));
    EXPECT_EQ(r.counters.velocityChecksumErrors, 0);

    // One ASCII line per velocity sample.
    const OnlineBytes ascii = test::ReadWholeFile(dir.Path("clean.ksa"));
    // The ASCII file has one line per velocity record.
    EXPECT_EQ(std::count(ascii.begin(), ascii.end(), '\n'), CountId(records, RecordId::VelocityData));
}

TEST_F(OnlineLinkTest, NoiseCostsExactlyTheRecordsItTouches)
{
    test::SimStreamRequest wanted;
    wanted.seconds = 4;
    wanted.seed = 11;
    const test::SimStream clean = test::MakeSimStream(wanted);
    wanted.outFaults.noise = 0.002;
    const test::SimStream noisy = test::MakeSimStream(wanted);
    // Noise at rate 0.002 lengthens the stream, so the noisy bytes are compared record by record.
    ASSERT_GT(noisy.bytes.size(), clean.bytes.size());

    // A record survives when its bytes arrive untouched.
    std::vector<int> expected;
    int intactVelocity = 0;
    for (const auto& r : test::SplitCleanStream(clean.bytes)) {
        if (!test::ContainsRecord(noisy.bytes, r)) continue;
        expected.push_back(r[1]);
        intactVelocity += r[1] == RecordId::VelocityData;
    }
    const int total = CountId(test::SplitCleanStream(clean.bytes), RecordId::VelocityData);
    ASSERT_LT(intactVelocity, total);
    // Between 80 % and all of the velocity records must survive for the test to mean anything.
    ASSERT_GT(intactVelocity, total * 8 / 10);

    StartOn(noisy.conf);
    DiskRecordingOptions o;
    o.baseName = dir.Path("noisy");
    ASSERT_TRUE(acquisition.Recorder().StartDiskRecording(o));
    Send(noisy.bytes, 3);
    // Wait for the last intact record, then for the stream to settle.
    ASSERT_TRUE(events->WaitForCount(expected.size()));
    // Lets the worker finish the damaged bytes after the last intact record before the link stops.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    link.StopAcquisition();
    acquisition.Recorder().StopDiskRecording();

    EXPECT_EQ(RecordEvents(), expected);
    const auto& counters = acquisition.Stream().Counters();
    EXPECT_GT(counters.checksumErrors, 0u);
    std::size_t faults = 0;
    for (const auto& e : events->Events()) faults += e.kind == test::LinkEvent::Kind::StreamFault;
    // Each checksum error is announced as exactly one stream fault event.
    EXPECT_EQ(faults, counters.checksumErrors.load());

    const ConversionResult r = ConvertFile(dir.Path("noisy.kst"), dir.Path("noisy-out"));
    ASSERT_TRUE(r.ok) << r.message;
    // Lines the conversion made from intact records carry the flag 0; it
    // fills damaged ones from the previous good record with the flag 1.
    EXPECT_EQ(GoodVelocityLines(dir.Path("noisy-out.dat")), intactVelocity);
}

TEST_F(OnlineLinkTest, ImuStreamIsRotatedAndCountedPerInertialRecord)
{
    test::SimStreamRequest wanted;
    wanted.preset = "imu";
    wanted.imu = true;
    wanted.seconds = 1;
    const test::SimStream s = test::MakeSimStream(wanted);
    const auto records = test::SplitCleanStream(s.bytes);
    ASSERT_GT(CountId(records, RecordId::Inertial), 50);

    StartOn(s.conf);
    ASSERT_TRUE(acquisition.Handler().ImuTransform());
    // Built on the same handler the acquisition fills.
    CRecordDispatch dispatch(acquisition.Handler(), nullptr);
    dispatch.Start(64, 5, true, true);
    Send(s.bytes, 5);
    ASSERT_TRUE(events->WaitForCount(records.size()));
    link.StopAcquisition();
    // Replays the announced ids after the link stopped, so the dispatcher counts one sample per
    // inertial record.
    for (int id : RecordEvents()) dispatch.OnRecord(static_cast<std::uint8_t>(id));
    EXPECT_EQ(dispatch.Samples(), CountId(records, RecordId::Inertial));
    OnlineSnapshot snap;
    acquisition.TakeSnapshot(snap);
    EXPECT_TRUE(snap.hasImuAttitude);
    // With the IMU transform on, the sensor heading shown is the IMU's heading.
    EXPECT_DOUBLE_EQ(snap.sensor.Heading(), snap.imuHeading);
}

// A recording killed in the middle leaves a file that converts up to the
// last flush of the recording file.
TEST(OnlineRecordingKill, TheFileConvertsUpToTheLastFlush)
{
    test::SimStreamRequest wanted;
    wanted.seconds = 4;
    const test::SimStream s = test::MakeSimStream(wanted);
    const auto records = test::SplitCleanStream(s.bytes);
    test::ScratchDir dir("kill");
    const std::string path = dir.Path("killed.kst");
    const std::size_t half = records.size() / 2;

    // A forked child does the recording so that it can be killed without running destructors that
    // would flush the rest.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // No threads here: the worker body is fed by hand.
        test::LinkFakeClock clock;
        CZorvComm link(clock);
        link.Conf() = s.conf;
        COnlineAcquisition acquisition(link, clock);
        acquisition.Start();
        DiskRecordingOptions o;
        o.baseName = dir.Path("killed");
        // Exit codes 2 and 3 tell a failed start from a child that was not killed, shown through
        // WEXITSTATUS below.
        if (!acquisition.Recorder().StartDiskRecording(o)) ::_exit(2);
        for (std::size_t i = 0; i < records.size(); ++i) {
            // Moving past the flush interval before record number half makes that record's write
            // flush everything written so far.
            if (i == half) clock.Advance(CRecordingFile::kRecordingFlushIntervalMs + 1); // the next write flushes
            acquisition.OnChunk(records[i]);
        }
        ::raise(SIGKILL);
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exit " << WEXITSTATUS(status);

    const OnlineBytes file = test::ReadWholeFile(path);
    // Records 0 to half, that is half + 1 of them, reached the file at that flush.
    std::vector<OnlineBytes> flushed(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(half + 1));
    const std::size_t flushedBytes = 784 + [&] {
        std::size_t n = 0;
        for (const auto& r : flushed) n += r.size();
        return n;
    }();
    ASSERT_GE(file.size(), flushedBytes);
    // The file is shorter than the whole stream because the buffer after the flush was never
    // written.
    ASSERT_LT(file.size(), 784 + s.bytes.size()); // the rest died in the buffer
    // What did reach the file is a prefix of the stream.
    EXPECT_TRUE(std::equal(file.begin() + 784, file.end(), s.bytes.begin()));

    const ConversionResult r = ConvertFile(path, dir.Path("out"));
    ASSERT_TRUE(r.ok) << r.message;
    // The conversion recovers at least the flushed velocity records and never more than the stream
    // held.
    EXPECT_GE(r.counters.velocityRecords, CountId(flushed, RecordId::VelocityData));
    EXPECT_LE(r.counters.velocityRecords, CountId(records, RecordId::VelocityData));
}
