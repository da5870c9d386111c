// Disk recording from the document against the simulated instrument: the
// replace question, the stops a recording makes by itself, and the automatic
// start with every option the user set.
#include "app/AppTexts.h"
#include "app/LinkEventQueue.h"
#include "formats/RecordFraming.h"
#include "online/DiskRecordingOptions.h"
#include "support/AppDocFixture.h"
#include "support/FillingRecordingWriter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

namespace kestra::app {
namespace {

using test::AppDocFixture;
namespace fs = std::filesystem;

class DiskRecordingFlow : public AppDocFixture
{
protected:
    // Recording waits on the instrument's samples: its time runs faster.
    void SetUp() override
    {
        simSpeed = 8.0;
        MakeDocument();
    }

    fs::path Earlier(const std::string& name)
    {
        const fs::path p = TempDir() / name;
        std::ofstream(p, std::ios::binary) << "an earlier recording";
        return p;
    }
    void Announce(int velocityRecords)
    {
        for (int i = 0; i < velocityRecords; ++i) doc->OnRecord(RecordId::VelocityData);
    }
};

TEST_F(DiskRecordingFlow, AnExistingRecordingIsReplacedOnlyOnYes)
{
    const fs::path earlier = Earlier("run.kst");
    doc->Settings().diskFile = (TempDir() / "run").string();
    const std::string question = earlier.string() + RecordingText::ReplaceQuestion;

    // No shows the options again; cancelling them starts nothing.
    ui.AnswerWhen(question, Answer::No);
    EXPECT_FALSE(doc->StartDiskRecording());
    EXPECT_EQ(ui.recordingDialogs, 1);
    EXPECT_FALSE(doc->Flags().diskRecording);
    EXPECT_EQ(fs::file_size(earlier), 20u);

    // No, then a new name in the dialog: the earlier file stays.
    ui.AnswerWhen(question, Answer::No);
    ui.onRecordingDialog = [&](DiskRecordingOptions& o) {
        o.baseName = (TempDir() / "other").string();
        return RecordingDialogEnd::Ok;
    };
    EXPECT_TRUE(doc->StartDiskRecording());
    EXPECT_EQ(fs::file_size(earlier), 20u);
    EXPECT_EQ(doc->Settings().diskFile, (TempDir() / "other").string());
    doc->StopDiskRecording();

    // Yes replaces it.
    doc->Settings().diskFile = (TempDir() / "run").string();
    ui.AnswerWhen(question, Answer::Yes);
    ASSERT_TRUE(doc->StartDiskRecording());
    EXPECT_TRUE(doc->Flags().diskRecording);
    EXPECT_EQ(doc->IsEnabled(cmd::StartDiskRecording), false);
    EXPECT_EQ(doc->IsEnabled(cmd::StopDiskRecording), true);
    EXPECT_EQ(ui.Status(StatusPane::Recording), "Recording to: " + (TempDir() / "run").string() + " [0 kB]");
    EXPECT_EQ(fs::file_size(earlier), 0u);
    doc->StopDiskRecording();
    EXPECT_EQ(ui.Status(StatusPane::Recording), RecordingText::Off);
    EXPECT_EQ(doc->IsEnabled(cmd::StartDiskRecording), true);
}

TEST_F(DiskRecordingFlow, WithoutABaseNameTheOptionsComeFirst)
{
    doc->Settings().diskFile.clear();
    ui.onRecordingDialog = [&](DiskRecordingOptions& o) {
        o.baseName = (TempDir() / "first.kst").string();
        o.asciiFormat = true;
        return RecordingDialogEnd::Ok;
    };
    ASSERT_TRUE(doc->StartDiskRecording());
    EXPECT_EQ(doc->Settings().diskFile, (TempDir() / "first").string());
    EXPECT_TRUE(fs::exists(TempDir() / "first.kst"));
    EXPECT_TRUE(fs::exists(TempDir() / "first.ksa"));
    doc->StopDiskRecording();
}

// A recording that stops by itself while records come in: the commands and
// the status follow, and the user hears why.
TEST_F(DiskRecordingFlow, ARecordingThatStopsByItselfIsToldAndLeftOff)
{
    struct Case {
        const char* name;
        OnMaxSize action;
        bool removeFolder; // the new file of "create new file" cannot be opened
        const char* status; // pane 1 afterwards
        const char* message; // a message box, or null
    };
    const Case cases[] = {
        {"limit, stop recording", OnMaxSize::StopRecording, false, text::RecordingLimitStop, nullptr},
        {"limit, the new file fails", OnMaxSize::CreateNewFile, true, RecordingText::Off, RecordingText::StartFailed},
    };
    ASSERT_TRUE(doc->StartCollection(kCollectionData));
    for (const Case& c : cases) {
#if defined(_WIN32)
        // Windows keeps the folder of an open file: the new file's open cannot
        // be made to fail this way there.
        if (c.removeFolder) continue;
#endif
        ui.shown.clear();
        const fs::path folder = TempDir() / "limits";
        fs::create_directories(folder);
        DiskRecordingOptions o;
        o.baseName = (folder / "run").string();
        o.maxSizeEnabled = true;
        o.maxLength = 3;
        o.maxSizeUnit = RecordingLimitUnit::Samples;
        o.onMaxSize = c.action;
        doc->StoreRecordingOptions(o);
        ASSERT_TRUE(doc->StartDiskRecording()) << c.name;
        if (c.removeFolder) fs::remove_all(folder);
        Announce(2);
        EXPECT_TRUE(doc->Flags().diskRecording) << c.name;
        Announce(1);
        EXPECT_FALSE(doc->Flags().diskRecording) << c.name;
        EXPECT_FALSE(doc->Online().Recorder().IsRecording()) << c.name;
        EXPECT_EQ(doc->IsEnabled(cmd::StartDiskRecording), true) << c.name;
        EXPECT_EQ(doc->IsEnabled(cmd::StopDiskRecording), false) << c.name;
        EXPECT_EQ(ui.Status(StatusPane::Recording), c.status) << c.name;
        EXPECT_EQ(ui.Messages(), c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{})
            << c.name;
        fs::remove_all(folder);
    }
    ui.AnswerWhen(text::SureToStop, Answer::Yes);
    doc->StopDataCollection();
}

TEST_F(DiskRecordingFlow, ALimitWithANewFileGoesOnInTheNextFile)
{
    ASSERT_TRUE(doc->StartCollection(kCollectionData));
    DiskRecordingOptions o;
    o.baseName = (TempDir() / "run").string();
    o.maxSizeEnabled = true;
    o.maxLength = 2;
    o.onMaxSize = OnMaxSize::CreateNewFile;
    doc->StoreRecordingOptions(o);
    ASSERT_TRUE(doc->StartDiskRecording());
    const std::string first = doc->Online().Recorder().BinaryPath();
    Announce(2);
    EXPECT_TRUE(doc->Flags().diskRecording);
    EXPECT_NE(doc->Online().Recorder().BinaryPath(), first);
    EXPECT_TRUE(ui.Messages().empty());
    ui.AnswerWhen(text::SureToStop, Answer::Yes);
    doc->StopDataCollection();
    EXPECT_FALSE(doc->Flags().diskRecording);
}

struct VelocityRecords {
    std::int64_t count = 0;
    int lastCounter = -1; // the sample counter of the last one
};

VelocityRecords VelocityRecordsIn(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    VelocityRecords v;
    for (std::size_t pos = 784; pos + 4 <= bytes.size();) {
        const ByteSpan rest = ByteSpan(bytes).subspan(pos);
        const std::size_t length = ContextFreeRecordLength(rest);
        if (length == 0 || length > rest.size() || !CheckRecord(rest.first(length))) break;
        if (rest[1] == RecordId::VelocityData) {
            ++v.count;
            v.lastCounter = rest[3];
        }
        pos += length;
    }
    return v;
}

// Stopping a continuous collection loses none of the records the
// instrument sent before it stopped: each is in the file and on display.
TEST_F(DiskRecordingFlow, StoppingKeepsTheLastRecordsTheInstrumentSent)
{
    auto events = std::make_shared<CLinkEventQueue>();
    doc->Link().SetEventsSink(events);
    // Recording from before the first record on.
    doc->Settings().diskFile = (TempDir() / "drained").string();
    ASSERT_TRUE(doc->StartDiskRecording());
    ASSERT_TRUE(doc->StartCollection(kCollectionData));
    ForSimSeconds(1.5, [&] {
        events->DrainInto(*doc);
        return true;
    });
    ui.AnswerWhen(text::SureToStop, Answer::Yes);
    doc->StopDataCollection();
    events->DrainInto(*doc);
    ASSERT_FALSE(doc->Flags().collecting);
    std::int64_t sent = 0;
    sim->WithEngine([&](sim::SimEngine& e) { sent = e.LineTally().Sent(RecordId::VelocityData); });
    ASSERT_GT(sent, 0);
    ASSERT_LT(sent, 256); // the sample counter has not wrapped
    // The last sample the instrument sent (counted from 0) is in the file,
    // and the display saw every record the file holds.
    const VelocityRecords file = VelocityRecordsIn(TempDir() / "drained.kst");
    EXPECT_EQ(file.lastCounter, sent - 1);
    EXPECT_EQ(doc->Dispatch().Samples(), file.count);
    doc->Link().SetEventsSink(nullptr);
}

// A full disk at the stop: the data that did not fit are lost, and the user
// hears it (the link's stop closes the file before the recorder does).
TEST_F(DiskRecordingFlow, AFullDiskAtTheStopIsToldToTheUser)
{
    constexpr std::int64_t kCapacity = 784 + 16 * 24; // the header and sixteen velocity records
    doc->Link().Recording().SetWriterFactory(test::FillingWriterFactory(kCapacity));
    auto events = std::make_shared<CLinkEventQueue>();
    doc->Link().SetEventsSink(events);
    doc->Settings().diskFile = (TempDir() / "full").string();
    ASSERT_TRUE(doc->StartDiskRecording());
    ASSERT_TRUE(doc->StartCollection(kCollectionData));
    const fs::path file = TempDir() / "full.kst";
    for (int i = 0; i < 100 && doc->Dispatch().Samples() * 24 + 784 <= kCapacity; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        events->DrainInto(*doc);
    }
    ASSERT_GT(doc->Dispatch().Samples() * 24 + 784, kCapacity);
    ui.AnswerWhen(text::SureToStop, Answer::Yes);
    doc->StopDataCollection();
    events->DrainInto(*doc);
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].rfind(text::RecordingWriteError, 0), 0u) << ui.Messages()[0];
    EXPECT_NE(ui.Messages()[0].find(std::error_code(ENOSPC, std::generic_category()).message()), std::string::npos)
        << ui.Messages()[0];
    EXPECT_FALSE(doc->Flags().diskRecording);
    EXPECT_EQ(ui.Status(StatusPane::Recording), RecordingText::Off);
    EXPECT_EQ(fs::file_size(file), static_cast<std::uintmax_t>(kCapacity));
    doc->Link().SetEventsSink(nullptr);
}

// An adapter pulled out while collecting: collection ends with the port's
// message, and the recording keeps every record that came before.
TEST_F(DiskRecordingFlow, AnUnpluggedAdapterEndsCollectionAndKeepsTheRecording)
{
    auto events = std::make_shared<CLinkEventQueue>();
    doc->Link().SetEventsSink(events);
    // Recording from before the first record on.
    doc->Settings().diskFile = (TempDir() / "unplugged").string();
    ASSERT_TRUE(doc->StartDiskRecording());
    ASSERT_TRUE(doc->StartCollection(kCollectionData));
    ForSimSeconds(1.5, [] { return true; });
    sim->Unplug();
    for (int i = 0; i < 100 && doc->Flags().collecting; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        events->DrainInto(*doc);
    }
    EXPECT_FALSE(doc->Flags().collecting);
    EXPECT_FALSE(doc->Flags().diskRecording);
    EXPECT_EQ(ui.Messages(), std::vector<std::string>{"Port sim: was disconnected"});
    EXPECT_EQ(ui.Status(StatusPane::Connection), text::Disconnected);
    EXPECT_EQ(doc->IsEnabled(cmd::StartDataCollection), true);
    const std::int64_t samples = doc->Dispatch().Samples();
    EXPECT_GT(samples, 0);

    // Every record announced is in the file, behind the configuration.
    EXPECT_GE(VelocityRecordsIn(TempDir() / "unplugged.kst").count, samples);
    doc->Link().SetEventsSink(nullptr);
}

// The automatic start records with the options the user set, and never
// empties an earlier recording: nobody is there to be asked.
class DiskRecordingAutoStart : public AppDocFixture
{
};

TEST_F(DiskRecordingAutoStart, UsesEveryOptionAndKeepsAnEarlierRecording)
{
    CCmdLineInfo cmdLine;
    cmdLine.autoStart = true;
    cmdLine.recordOnAutoStart = true;
    MakeDocument("kestra", cmdLine);
    const fs::path earlier = TempDir() / "auto.kst";
    std::ofstream(earlier, std::ios::binary) << "an earlier recording";
    DiskRecordingOptions o;
    o.baseName = (TempDir() / "auto").string();
    o.asciiFormat = true;
    o.maxSizeEnabled = true;
    o.maxLength = 7;
    o.maxSizeUnit = RecordingLimitUnit::Minutes;
    o.onMaxSize = OnMaxSize::StopRecording;
    doc->StoreRecordingOptions(o);
    doc->Plan().burstInterval = 1;

    ASSERT_TRUE(doc->StartCollection(kCollectionData));
    EXPECT_TRUE(doc->Flags().diskRecording);
    const CDiskRecorder& r = doc->Online().Recorder();
    EXPECT_TRUE(r.Options().asciiFormat);
    EXPECT_TRUE(r.Options().maxSizeEnabled);
    EXPECT_EQ(LimitValue(r.Options()), 7 * 60);
    EXPECT_EQ(r.Options().onMaxSize, OnMaxSize::StopRecording);
    EXPECT_FALSE(r.AsciiPath().empty());
    EXPECT_NE(r.BinaryPath(), earlier.string());
    EXPECT_EQ(fs::file_size(earlier), 20u);
    EXPECT_TRUE(ui.Questions().empty());
    ui.SetDefaultAnswer(Answer::Yes);
    doc->StopDataCollection();
}

} // namespace
} // namespace kestra::app
