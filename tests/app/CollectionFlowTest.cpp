/*
 * Drives the application document through data collection against the simulated instrument and
 * checks what the user would see. The CollectionFlow fixture speeds up simulated time and builds
 * the document; each test then starts a collection, inspects the document's flags, status panes,
 * command enable state and the instrument's mode, and stops it. Stopping asks a question through
 * the fake UI, so a test must answer Yes beforehand for the stop to go through. ReadRecording
 * parses a written disk-recording file into its configuration header and its intact records so the
 * recording test can count them by id. The last test checks the static command table on its own,
 * without a document.
 */
#include "app/AppTexts.h"
#include "formats/RecordFraming.h"
#include "formats/ZorvConf.h"
#include "online/DiskRecordingOptions.h"
#include "support/AppDocFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

namespace kestra::app {
namespace {

using test::AppDocFixture;
namespace text = app::text;

class CollectionFlow : public AppDocFixture
{
protected:
    // Collection waits on the instrument's samples: its time runs faster.
    void SetUp() override
    {
        // simSpeed is assigned before MakeDocument is called, ahead of the document being built.
        simSpeed = 8.0;
        MakeDocument();
    }
};

TEST_F(CollectionFlow, EnableRulesWhileCollecting)
{
    ASSERT_TRUE(doc->StartCollection(kCollectionData));
    EXPECT_TRUE(doc->Flags().collecting);
    EXPECT_EQ(ui.Status(StatusPane::Connection), text::Collecting);
    EXPECT_EQ(InstrumentMode(), protocol::Mode::Measurement);
    struct Case {
        int id;
        bool enabled;
    };
    // While collecting, commands that would open, create or reconnect are disabled, and stopping,
    // saving and starting a disk recording stay available. StopDiskRecording is off because no
    // disk recording is running yet.
    const Case cases[] = {
        {cmd::FileNew, false},          {cmd::FileOpen, false},          {cmd::RecentFirst, false},
        {cmd::Connect, false},          {cmd::StartRecorderDeployment, false},
        {cmd::StartDataCollection, false}, {cmd::SetClock, false},       {cmd::StopDataCollection, true},
        {cmd::FileSave, true},          {cmd::UseExisting, true},        {cmd::DiskRecording, true},
        {cmd::StartDiskRecording, true}, {cmd::StopDiskRecording, false},
    };
    for (const Case& c : cases) EXPECT_EQ(doc->IsEnabled(c.id), c.enabled) << c.id;

    // Without this answer the stop question is declined and collection goes on, as
    // NoToStoppingKeepsCollecting shows.
    ui.AnswerWhen(text::SureToStop, Answer::Yes);
    doc->StopDataCollection();
    EXPECT_FALSE(doc->Flags().collecting);
    EXPECT_EQ(InstrumentMode(), protocol::Mode::Command);
    EXPECT_EQ(ui.Status(StatusPane::Connection), text::Disconnected);
    // FileNew is enabled again after the stop, which shows the collection lock is released.
    EXPECT_EQ(doc->IsEnabled(cmd::FileNew), true);
}

// While one command runs (its dialogs and link waits pump events), every
// document command is refused and shows as disabled; the platform's own
// (toolbar, status bar) stay as they are.
TEST_F(CollectionFlow, CommandsAreRefusedWhileOneRuns)
{
    const int refused[] = {cmd::Connect,       cmd::SetClock,   cmd::StartRecorderDeployment, cmd::FileNew,
                           cmd::FileOpen,      cmd::FileSave,   cmd::StartDataCollection,     cmd::TerminalEmulator,
                           cmd::DataConversion, cmd::AnalogInputs};
    // BeginCommand works as a single-entry guard: it returns false while a command is already
    // running, and EndCommand releases it.
    ASSERT_TRUE(doc->BeginCommand());
    EXPECT_TRUE(doc->EnableState().commandRunning);
    EXPECT_FALSE(doc->BeginCommand()); // a second one is refused
    for (int id : refused) EXPECT_EQ(doc->IsEnabled(id), false) << id;
    // std::nullopt means the document does not rule on this command and leaves it to the platform.
    EXPECT_EQ(doc->IsEnabled(cmd::ViewToolbar), std::nullopt);
    doc->EndCommand();
    for (int id : refused) EXPECT_EQ(doc->IsEnabled(id), true) << id;
    EXPECT_TRUE(doc->BeginCommand());
    doc->EndCommand();
}

TEST_F(CollectionFlow, NoToStoppingKeepsCollecting)
{
    ASSERT_TRUE(doc->StartCollection(kCollectionData));
    doc->StopDataCollection();
    // The question is shown as two texts joined together; a No answer (the default here) keeps the
    // instrument in Measurement mode.
    EXPECT_TRUE(ui.WasShown(std::string(text::InstrumentCollecting) + text::SureToStop));
    EXPECT_TRUE(doc->Flags().collecting);
    EXPECT_EQ(InstrumentMode(), protocol::Mode::Measurement);
    ui.AnswerWhen(text::SureToStop, Answer::Yes);
    doc->StopDataCollection();
    EXPECT_FALSE(doc->Flags().collecting);
}

TEST_F(CollectionFlow, RecorderRunStopsWithoutAsking)
{
    // A recorder run is stopped without any question, unlike a data collection.
    ASSERT_TRUE(doc->StartCollection(kCollectionRecorder));
    EXPECT_TRUE(doc->Flags().recorderOrTestRun);
    doc->StopDataCollection();
    EXPECT_FALSE(ui.WasShownContaining(text::SureToStop));
    EXPECT_FALSE(doc->Flags().collecting);
    EXPECT_FALSE(doc->Flags().recorderOrTestRun);
    EXPECT_EQ(InstrumentMode(), protocol::Mode::Command);
}

TEST_F(CollectionFlow, RecordsReachTheDocumentWhileCollecting)
{
    ASSERT_TRUE(doc->StartCollection(kCollectionData));
    // The predicate always returns true, so the call only lets 1.5 simulated seconds pass.
    ForSimSeconds(1.5, [] { return true; });
    // Without an events sink, announce by hand what the worker decoded.
    doc->OnRecord(0x10);
    doc->OnRecord(0x10);
    EXPECT_EQ(doc->Dispatch().Samples(), 2);
    ui.AnswerWhen(text::SureToStop, Answer::Yes);
    doc->StopDataCollection();
    // A record that arrives after the stop is not counted, so the sample count stays at 2.
    doc->OnRecord(0x10);
    EXPECT_EQ(doc->Dispatch().Samples(), 2);
}

// A recording file: the configuration header, then the records as they came.
struct RecordingContents {
    bool headerLoads = false;
    std::map<std::uint8_t, int> records; // intact records by id
    std::size_t unparsedBytes = 0;       // after the last intact record
};

RecordingContents ReadRecording(const std::filesystem::path& path)
{
    // The header is 48 + 224 = 272 bytes and then 272 + 512 = 784 bytes in all. A file shorter
    // than that returns an empty result with headerLoads false.
    constexpr std::size_t kHeaderBytes = 48 + 224 + 512;
    RecordingContents r;
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < kHeaderBytes) return r;
    CZorvConf conf;
    r.headerLoads = conf.LoadConfig(ByteSpan(bytes).first(kHeaderBytes));
    std::size_t pos = kHeaderBytes;
    while (pos < bytes.size()) {
        const ByteSpan rest = ByteSpan(bytes).subspan(pos);
        // The scan stops at the first record whose length is 0, that runs past the end of the
        // bytes, or that fails CheckRecord. The bytes from there on are counted in unparsedBytes.
        const std::size_t length = ContextFreeRecordLength(rest);
        if (length == 0 || length > rest.size() || !CheckRecord(rest.first(length))) break;
        // Byte 1 of each record is used as its id key.
        ++r.records[rest[1]];
        pos += length;
    }
    r.unparsedBytes = bytes.size() - pos;
    return r;
}

TEST_F(CollectionFlow, DiskRecordingWritesTheRecordsOfTheCollection)
{
    ASSERT_TRUE(doc->StartCollection(kCollectionData));
    DiskRecordingOptions options;
    options.baseName = (TempDir() / "online").string();
    ASSERT_TRUE(doc->Online().Recorder().StartDiskRecording(options));
    // The recorder was started directly, so the document's flag is set here by hand; the stop
    // below must clear both the flag and the recorder.
    doc->Flags().diskRecording = true;
    ForSimSeconds(2.0, [] { return true; });
    ui.AnswerWhen(text::SureToStop, Answer::Yes);
    doc->StopDataCollection();
    EXPECT_FALSE(doc->Flags().diskRecording);
    EXPECT_FALSE(doc->Online().Recorder().IsRecording());

    const std::filesystem::path file = TempDir() / "online.kst";
    ASSERT_TRUE(std::filesystem::exists(file));
    RecordingContents contents = ReadRecording(file);
    EXPECT_TRUE(contents.headerLoads);
    // Two seconds at the plan's rate leave a good number of samples.
    EXPECT_GE(contents.records[RecordId::VelocityData], CConfig::SamplesPerSecond(doc->Plan().samplingRateIndex));
    EXPECT_GE(contents.records[RecordId::SystemData], 1);
    // Only records follow the header; at most a record cut by the stop remains.
    EXPECT_LT(contents.unparsedBytes, 64u);
}

// IsCommandEnabled returns true or false for commands the table rules on and std::nullopt for
// platform commands and unknown ids. The serialCT state disables starting and stopping collection
// but not Connect, and busy disables document commands such as FileNew.
TEST(CommandTable, RulesAndMenus)
{
    CommandState idle;
    CommandState ct;
    ct.serialCT = true;
    EXPECT_EQ(IsCommandEnabled(cmd::StartDataCollection, idle), true);
    EXPECT_EQ(IsCommandEnabled(cmd::StartDataCollection, ct), false);
    EXPECT_EQ(IsCommandEnabled(cmd::StopDataCollection, ct), false);
    EXPECT_EQ(IsCommandEnabled(cmd::Connect, ct), true);
    CommandState busy;
    busy.busy = true;
    EXPECT_EQ(IsCommandEnabled(cmd::FileNew, busy), false);
    EXPECT_EQ(IsCommandEnabled(cmd::ViewToolbar, idle), std::nullopt);
    EXPECT_EQ(IsCommandEnabled(12345, idle), std::nullopt);
    EXPECT_TRUE(IsCommandChecked(cmd::ColorWhite, idle));
    EXPECT_FALSE(IsCommandChecked(cmd::ColorBlack, idle));

    // The three flags decide whether optional entries appear in the menu: StartTest needs the
    // first and TemperatureCalibration the third, while LargeButtons and MagnetometerCalibration
    // stay out in the combinations shown.
    EXPECT_FALSE(IsCommandInMenu(cmd::StartTest, {}));
    EXPECT_TRUE(IsCommandInMenu(cmd::StartTest, {true, false, false}));
    EXPECT_FALSE(IsCommandInMenu(cmd::LargeButtons, {true, true, true}));
    EXPECT_FALSE(IsCommandInMenu(cmd::MagnetometerCalibration, {}));
    EXPECT_TRUE(IsCommandInMenu(cmd::TemperatureCalibration, {false, false, true}));
    // The menu text holds the & mnemonic and, after a tab, the shortcut shown in the menu.
    EXPECT_EQ(FindCommand(cmd::StopDataCollection)->menuText, "St&op Data Collection\tCtrl+H");
}

} // namespace
} // namespace kestra::app
