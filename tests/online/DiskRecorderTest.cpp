/*
 * Exercises the disk recorder: the fixture builds one fake clock, a recording file on that clock
 * and a recorder over both, gives the recorder a preset configuration, and each test starts a
 * recording with options aimed at a per-test scratch directory. The tests feed velocity chunks,
 * count samples and call the limit check, then stop and read the files back. Byte counts rest on
 * what the tests assert: a 784-byte configuration header, then each chunk as received, 24 bytes
 * per velocity record. Free functions for annotation records, base names, status texts and limit
 * units are checked on their own.
 */
#include "online/AnnotationRecord.h"
#include "online/DiskRecorder.h"

#include "formats/RecordFraming.h"
#include "formats/RecordIds.h"
#include "formats/SystemTimeClock.h"
#include "sim/SimIdentity.h"
#include "sim/SimUserConfig.h"
#include "sim/SimRecords.h"
#include "support/FillingRecordingWriter.h"
#include "support/LinkFakeClock.h"
#include "support/OnlineTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

using namespace kestra;
using kestra::test::OnlineBytes;
using kestra::test::ScratchDir;

namespace {

// Each call gives a distinct record through its counter, so a test can tell which chunk ended up
// last in a file.
OnlineBytes Velocity(std::uint8_t counter)
{
    sim::VelocitySample s;
    s.counter = counter;
    return sim::BuildVelocity(s, 3);
}

// The texts of the annotation records in a file, in order.
std::vector<std::string> AnnotationTexts(const OnlineBytes& file)
{
    std::vector<std::string> texts;
    // Tries every offset as a record start; four bytes are the least needed to read the sync byte,
    // the id and the 16-bit length.
    for (std::size_t i = 0; i + 4 <= file.size(); ++i) {
        if (file[i] != kSyncByte || file[i + 1] != RecordId::Annotation) continue;
        // The length field counts 16-bit words, so a word count of 14 means a 28-byte record.
        const std::size_t n = 2u * GetU16(file, i + 2);
        // A sync byte that turns up inside other data yields no text, because its span runs past
        // the end or fails CheckRecord.
        if (i + n > file.size() || !CheckRecord(ByteSpan(file).subspan(i, n))) continue;
        std::string t;
        // The text ends at its first zero byte, and never reaches into the record's last two
        // bytes.
        for (std::size_t k = i + kAnnotationTextOffset; k < i + n - 2 && file[k] != 0; ++k) t += char(file[k]);
        texts.push_back(t);
    }
    return texts;
}

std::size_t CountOf(const OnlineBytes& file, std::initializer_list<std::uint8_t> pattern)
{
    std::size_t n = 0;
    // The search restarts one byte after each match, so overlapping occurrences are all counted.
    for (auto it = file.begin(); (it = std::search(it, file.end(), pattern.begin(), pattern.end())) != file.end(); ++it)
        ++n;
    return n;
}

class DiskRecorderTest : public ::testing::Test {
protected:
    DiskRecorderTest()
    {
        // The preset lookup is dereferenced without a check, so this preset must exist for any
        // fixture test to run.
        const sim::SimIdentity id = *sim::MakePreset("kestra");
        conf = sim::WithUserConfig(id, sim::FactoryUserConfig(id, 0));
        // This configuration is what a new file starts with, the 784 bytes the size checks below
        // expect.
        recorder.SetConfiguration(conf);
    }
    DiskRecordingOptions Options() const
    {
        DiskRecordingOptions o;
        o.baseName = dir.Path("run");
        return o;
    }
    void Run(int chunks)
    {
        for (int i = 0; i < chunks; ++i) recorder.WriteChunk(Velocity(static_cast<std::uint8_t>(i)));
    }

    // Named after the running test, so the files of one test never meet another's.
    ScratchDir dir{::testing::UnitTest::GetInstance()->current_test_info()->name()};
    // Declaration order matters: the clock is built before the file and both before the recorder,
    // which is constructed with references to them.
    test::LinkFakeClock clock;
    CRecordingFile file{clock};
    CDiskRecorder recorder{file, clock};
    CZorvConf conf;
};

} // namespace

TEST(AnnotationRecord, OddTextsAreFollowedByOnePaddingByte)
{
    struct Case {
        const char* text;
        std::size_t written;
    };
    // A 12-character text gives 12 + 16 = 28 bytes, a 13-character one 29, yet both declare
    // (length + 16) / 2 = 14 words; the 29th byte is a padding zero.
    for (const Case c : {Case{"File mark: 9", 28}, Case{"File mark: 10", 29}}) {
        std::array<std::uint8_t, kMaxAnnotationText + kAnnotationOverhead> out;
        const std::size_t n = BuildAnnotationRecord(c.text, EncodeClock(2026, 5, 6, 7, 8, 9), out);
        ASSERT_EQ(n, c.written) << c.text;
        EXPECT_EQ(GetU16(out, 2), 14) << c.text; // (length + 16) / 2 words either way
        // Both records are checked over the 28 bytes their word count declares, so the padding
        // byte lies outside the checked record.
        EXPECT_TRUE(CheckRecord(ByteSpan(out).first(28))) << c.text;
        if (n % 2 == 1) {
            EXPECT_EQ(out[n - 1], 0) << c.text;
        }
        // Only the 12 characters the two texts share are compared.
        EXPECT_EQ(std::string(out.begin() + kAnnotationTextOffset, out.begin() + kAnnotationTextOffset + 12),
                  std::string(c.text).substr(0, 12));
    }
}

TEST_F(DiskRecorderTest, ANewFileStartsWithTheConfigurationThenTheChunksAsReceived)
{
    ASSERT_TRUE(recorder.StartDiskRecording(Options()));
    Run(3);
    recorder.StopDiskRecording();
    const OnlineBytes f = test::ReadWholeFile(dir.Path("run.kst"));
    // 784 header bytes plus three 24-byte chunks, 856 in all.
    ASSERT_EQ(f.size(), 784u + 3 * 24);
    CZorvConf back;
    // The header reloads as a configuration, so it is the one given to the recorder.
    EXPECT_TRUE(back.LoadConfig(ByteSpan(f).first(784)));
    // The last 24 bytes are the chunk with counter 2, so chunks are stored in the order written.
    EXPECT_EQ(OnlineBytes(f.end() - 24, f.end()), Velocity(2));
}

TEST_F(DiskRecorderTest, FileMarksAreNumberedAcrossAppendedRuns)
{
    DiskRecordingOptions o = Options();
    o.append = true;
    o.fileMark = true;
    // Ten stop-and-start cycles on one appended file; the expected texts show the mark number
    // carries over from one run to the next instead of restarting.
    for (int run = 0; run < 10; ++run) {
        ASSERT_TRUE(recorder.StartDiskRecording(o));
        Run(2);
        recorder.StopDiskRecording();
    }
    const OnlineBytes f = test::ReadWholeFile(dir.Path("run.kst"));
    std::vector<std::string> expected;
    for (int m = 1; m <= 10; ++m) expected.push_back("File mark: " + std::to_string(m));
    EXPECT_EQ(AnnotationTexts(f), expected);
    // The tenth mark has an odd length: its padding byte sits before the chunk.
    const OnlineBytes tail(f.end() - 2 * 24 - 1, f.end() - 2 * 24);
    // "File mark: 10" has 13 characters, so one zero byte follows its 28-byte record, right before
    // that run's two chunks.
    EXPECT_EQ(tail, OnlineBytes{0});
    // The configuration heads the first two runs only (mark counter at most 1).
    EXPECT_EQ(CountOf(f, {0xA5, 0x05, 0x18, 0x00}), 2u);
}

TEST_F(DiskRecorderTest, WithoutTheMarkerEveryAppendedRunStartsWithTheConfiguration)
{
    DiskRecordingOptions o = Options();
    o.append = true;
    for (int run = 0; run < 3; ++run) {
        ASSERT_TRUE(recorder.StartDiskRecording(o));
        Run(1);
        recorder.StopDiskRecording();
    }
    const OnlineBytes f = test::ReadWholeFile(dir.Path("run.kst"));
    EXPECT_EQ(CountOf(f, {0xA5, 0x05, 0x18, 0x00}), 3u);
    EXPECT_TRUE(AnnotationTexts(f).empty());
    // Each run adds 784 + 24 = 808 bytes, 2424 for three.
    EXPECT_EQ(f.size(), 3 * (784u + 24));
}

TEST_F(DiskRecorderTest, ATimeLimitMakesNewFilesNamedByTheirStartTimes)
{
    DiskRecordingOptions o = Options();
    o.maxSizeEnabled = true;
    o.maxLength = 2;
    o.maxSizeUnit = RecordingLimitUnit::Minutes;
    o.onMaxSize = OnMaxSize::CreateNewFile;
    // ApplyOptionRules turns on date-time names here, so each new file gets its start time in its
    // name.
    o = ApplyOptionRules(o);
    ASSERT_TRUE(o.appendDateTime);
    clock.SetNow({2026, 12, 31, 9, 5, 7, 0});
    ASSERT_TRUE(recorder.StartDiskRecording(o));
    std::vector<LimitOutcome> outcomes;
    // Second 0 to 250 in steps of 10 gives 26 chunk-and-check rounds.
    for (int second = 0; second <= 250; second += 10) {
        Run(1);
        outcomes.push_back(recorder.CheckRecordingLimits());
        // The millisecond clock the limit uses moves 10 s per round, in step with the wall time
        // that names files.
        clock.Advance(10'000);
        // Wall time is 7 s past 09:05 plus the round's second plus 10: second 0 gives 09:05:17,
        // second 50 gives s = 67, that is 09:06:07.
        const int s = 7 + second + 10;
        clock.SetNow({2026, 12, 31, 9, 5 + s / 60, s % 60, 0});
    }
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), LimitOutcome::NewFile), 2);
    // A file's two minutes run from the first record after its start, so the
    // third starts one record period after 09:09:07.
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"run20261231090507.kst", "run20261231090707.kst",
                                                      "run20261231090917.kst"}));
    // With CreateNewFile the recording goes on after each switch.
    EXPECT_TRUE(recorder.IsRecording());
}

TEST_F(DiskRecorderTest, SampleLimitsWithinOneSecondStillGiveSeparateFiles)
{
    DiskRecordingOptions o = Options();
    o.maxSizeEnabled = true;
    o.maxLength = 2;
    o = ApplyOptionRules(o);
    ASSERT_TRUE(recorder.StartDiskRecording(o));
    for (int i = 0; i < 6; ++i) {
        Run(1);
        // Every sample is counted and checked, so a limit of 2 switches files after samples 2, 4
        // and 6.
        recorder.CountSample();
        recorder.CheckRecordingLimits();
    }
    recorder.StopDiskRecording();
    // The sixth sample opens a fourth file that no chunk has reached yet.
    const auto files = dir.Files();
    ASSERT_EQ(files.size(), 4u);
    // Drops ".kst" to get the first name's base; the later files share it with "_2" to "_4"
    // appended, because their names would otherwise be the same within one second.
    const std::string first = files[0].substr(0, files[0].size() - 4);
    const std::vector<std::string> names{first + ".kst", first + "_2.kst", first + "_3.kst", first + "_4.kst"};
    EXPECT_EQ(files, names);
    // Each of the first three files holds the header and two chunks, 832 bytes.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(std::filesystem::file_size(dir.Dir() / files[i]), 784u + 2 * 24) << files[i];
    // A file that no chunk has reached is empty, header included.
    EXPECT_EQ(std::filesystem::file_size(dir.Dir() / files[3]), 0u);
}

TEST_F(DiskRecorderTest, ALimitWithStopEndsTheRecording)
{
    DiskRecordingOptions o = Options();
    o.maxSizeEnabled = true;
    o.maxLength = 3;
    o.onMaxSize = OnMaxSize::StopRecording;
    ASSERT_TRUE(recorder.StartDiskRecording(ApplyOptionRules(o)));
    for (int i = 0; i < 2; ++i) {
        // No chunk is written here: the stop is reached by counting samples alone.
        recorder.CountSample();
        EXPECT_EQ(recorder.CheckRecordingLimits(), LimitOutcome::None);
    }
    recorder.CountSample();
    // The third sample reaches the limit of 3 and the recording ends instead of switching files.
    EXPECT_EQ(recorder.CheckRecordingLimits(), LimitOutcome::Stopped);
    EXPECT_FALSE(recorder.IsRecording());
    EXPECT_EQ(recorder.StatusText(), "Data recording off");
}

TEST_F(DiskRecorderTest, LowFreeSpaceStopsAtTheNextCheckAndKeepsTheFile)
{
    // 6 MiB free at first, then 5 MiB minus one byte, just under the amount that stops recording.
    std::uint64_t free = 6u * 1024 * 1024;
    recorder.SetFreeSpaceQuery([&](const std::filesystem::path&) { return std::optional<std::uint64_t>(free); });
    ASSERT_TRUE(recorder.StartDiskRecording(Options()));
    Run(1);
    EXPECT_EQ(recorder.CheckRecordingLimits(), LimitOutcome::None); // starts the clock
    free = 5u * 1024 * 1024 - 1;
    clock.Advance(300'000);
    // 300 000 ms after the first check no new free-space check is made, so the drop is not yet
    // seen.
    EXPECT_EQ(recorder.CheckRecordingLimits(), LimitOutcome::None); // not more than 300 s yet
    clock.Advance(1'000);
    // One second later the interval is exceeded, the query sees the low figure and the recording
    // stops.
    EXPECT_EQ(recorder.CheckRecordingLimits(), LimitOutcome::LowDiskSpace);
    EXPECT_FALSE(recorder.IsRecording());
    // The stop keeps what was written: header and the one chunk.
    EXPECT_EQ(std::filesystem::file_size(dir.Path("run.kst")), 784u + 24);
}

TEST_F(DiskRecorderTest, AWriteErrorStopsTheRecording)
{
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // Writes through this link to /dev/full fail with no space left, so the very first chunk
    // fails.
    std::filesystem::create_symlink("/dev/full", dir.Path("run.kst"));
    DiskRecordingOptions o = Options();
    ASSERT_TRUE(recorder.StartDiskRecording(o));
    Run(1);
    EXPECT_FALSE(recorder.IsRecording());
    EXPECT_FALSE(recorder.LastErrorText().empty());
    // Once stopped by the error, further chunks neither reopen nor write to the file.
    Run(1); // nothing more happens
    EXPECT_FALSE(file.IsOpen());
}

// A medium that fills up: the bytes in the buffer that do not fit are lost,
// and the recording says so whether the last flush is the periodic one, the
// stop's, or the one at the size limit.
TEST_F(DiskRecorderTest, AMediumThatFillsUpIsReportedNotRecordedAsDone)
{
    struct Case {
        const char* name;
        bool periodicFlush; // the clock passes the flush interval before the stop
        bool sizeLimit;     // the recording ends at a sample limit
    };
    const Case cases[] = {
        {"the stop's flush", false, false},
        {"the periodic flush", true, false},
        {"the limit's flush", false, true},
    };
    // 1000 - 784 = 216 bytes, room for exactly nine 24-byte records after the header out of the
    // twenty written.
    constexpr std::int64_t kCapacity = 1000; // the header and eight 24-byte records
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own clock, file and recorder so a filled writer never carries into
        // the next case; only the fixture's configuration is shared.
        test::LinkFakeClock caseClock;
        CRecordingFile caseFile{caseClock};
        caseFile.SetWriterFactory(test::FillingWriterFactory(kCapacity));
        CDiskRecorder rec{caseFile, caseClock};
        rec.SetConfiguration(conf);
        DiskRecordingOptions o = Options();
        if (c.sizeLimit) {
            o.maxSizeEnabled = true;
            o.maxLength = 20;
            o.onMaxSize = OnMaxSize::CreateNewFile;
            o = ApplyOptionRules(o);
        }
        ASSERT_TRUE(rec.StartDiskRecording(o));
        const std::string path = rec.BinaryPath();
        // The first check returns None before any sample is counted.
        EXPECT_EQ(rec.CheckRecordingLimits(), LimitOutcome::None);
        for (int i = 0; i < 20; ++i) {
            rec.WriteChunk(Velocity(static_cast<std::uint8_t>(i)));
            rec.CountSample();
        }
        if (c.periodicFlush) {
            // Passing the flush interval makes the next chunk's write flush the buffer, which
            // fails on the full medium.
            caseClock.Advance(CRecordingFile::kRecordingFlushIntervalMs + 1);
            rec.WriteChunk(Velocity(20));
            EXPECT_FALSE(rec.IsRecording());
            // The failure was reported when the flush failed, so the later stop returns true.
            EXPECT_TRUE(rec.StopDiskRecording()); // told once, when it happened
        } else if (c.sizeLimit) {
            // At sample 20 the limit would open a new file, but the flush of the old one fails
            // first, so WriteFailed is returned.
            EXPECT_EQ(rec.CheckRecordingLimits(), LimitOutcome::WriteFailed);
            EXPECT_FALSE(rec.IsRecording());
        } else {
            // Here the stop's own flush is the one that fails, so the stop returns false.
            EXPECT_FALSE(rec.StopDiskRecording());
        }
        EXPECT_NE(rec.LastErrorText().find(std::error_code(ENOSPC, std::generic_category()).message()),
                  std::string::npos)
            << rec.LastErrorText();
        EXPECT_NE(rec.LastErrorText().find(path), std::string::npos) << rec.LastErrorText();
        // The file holds exactly what fit, every byte up to the capacity.
        EXPECT_EQ(std::filesystem::file_size(path), static_cast<std::uintmax_t>(kCapacity));
    }
}

TEST_F(DiskRecorderTest, AStopThatWritesEverythingIsNoFailure)
{
    // Capacity equal to header plus three chunks: filling the medium to the last byte is not a
    // failure.
    file.SetWriterFactory(test::FillingWriterFactory(784 + 3 * 24));
    ASSERT_TRUE(recorder.StartDiskRecording(Options()));
    Run(3);
    EXPECT_TRUE(recorder.StopDiskRecording());
    EXPECT_EQ(recorder.LastErrorText(), "");
    EXPECT_EQ(std::filesystem::file_size(dir.Path("run.kst")), 784u + 3 * 24);
}

// Stopping a measurement with "close recording" closes the link's file under
// the recorder: the recording ends there, instead of staying on and writing
// nothing.
TEST_F(DiskRecorderTest, TheLinkClosingTheFileEndsTheRecording)
{
    struct Case {
        const char* name;
        bool worker; // noticed by the next chunk, else by the user-interface side
    };
    // The second case starts over on the same base name; the final size check shows the file again
    // holds only that run's two chunks.
    for (const Case c : {Case{"next chunk", true}, Case{"user interface", false}}) {
        SCOPED_TRACE(c.name);
        DiskRecordingOptions o = Options();
        o.asciiFormat = true;
        ASSERT_TRUE(recorder.StartDiskRecording(o));
        Run(2);
        // Closes the file the recorder writes through, without telling the recorder.
        ASSERT_TRUE(file.Close()); // what the link's stop does
        if (c.worker) {
            Run(1);
            EXPECT_FALSE(recorder.IsRecording());
            // The chunk already found the file closed and ended the recording, so this returns
            // false.
            EXPECT_FALSE(recorder.StopIfFileClosed()); // already ended
        } else {
            // Here the recorder learns of the closed file only through this call, which reports it
            // by returning true.
            EXPECT_TRUE(recorder.StopIfFileClosed());
            EXPECT_FALSE(recorder.IsRecording());
        }
        EXPECT_EQ(recorder.StatusText(), RecordingText::Off);
        // A file closed from outside is an ordinary end, with no error text.
        EXPECT_EQ(recorder.LastErrorText(), "");
        EXPECT_TRUE(recorder.StopDiskRecording());
        // Header plus the two chunks written before the close.
        EXPECT_EQ(std::filesystem::file_size(dir.Path("run.kst")), 784u + 2 * 24);
    }
}

TEST_F(DiskRecorderTest, AFileThatCannotBeOpenedFailsTheStart)
{
    DiskRecordingOptions o = Options();
    // A folder that does not exist makes the open fail.
    o.baseName = dir.Path("no/such/folder/run");
    EXPECT_FALSE(recorder.StartDiskRecording(o));
    EXPECT_EQ(recorder.LastErrorText(), "Failed to start data recording!");
    EXPECT_FALSE(recorder.IsRecording());
}

TEST_F(DiskRecorderTest, ReplacingAnExistingFileIsAskedFirst)
{
    DiskRecordingOptions o = Options();
    // No file yet, so nothing to ask.
    EXPECT_FALSE(NeedsReplaceQuestion(o));
    ASSERT_TRUE(recorder.StartDiskRecording(o));
    recorder.StopDiskRecording();
    EXPECT_TRUE(NeedsReplaceQuestion(o));
    // The question has the path first and uses a carriage return between its two sentences.
    EXPECT_EQ(ReplaceQuestion(o), dir.Path("run.kst") + " already exists.\rDo you want to replace it?");
    o.append = true;
    // Appending keeps the existing file, so no question is asked.
    EXPECT_FALSE(NeedsReplaceQuestion(o));
}

TEST(DiskRecordingOptions, TheBaseNameLosesARecordingExtensionInAnyCase)
{
    // The ending is removed in any letter case, but only when it is the last extension after a
    // dot; "run.kst.bak", "run.dat" and a bare "kst" stay as typed.
    const std::pair<const char*, const char*> names[] = {
        {"/d/run.kst", "/d/run"}, {"/d/run.KST", "/d/run"}, {"/d/run.Kst", "/d/run"}, {"/d/run.ksa", "/d/run"},
        {"/d/run.KSA", "/d/run"}, {"/d/run.dat", "/d/run.dat"}, {"/d/run.kst.bak", "/d/run.kst.bak"},
        {"/d/run", "/d/run"},     {"/d/kst", "/d/kst"},
    };
    for (const auto& [typed, base] : names) EXPECT_EQ(NormaliseBaseName(typed), base) << typed;
}

TEST_F(DiskRecorderTest, ATypedUpperCaseExtensionIsNotDoubled)
{
    DiskRecordingOptions o = Options();
    o.baseName = dir.Path("run.KST");
    o.asciiFormat = true;
    ASSERT_TRUE(recorder.StartDiskRecording(o));
    recorder.StopDiskRecording();
    // The typed ".KST" is removed first, so the files are run.kst and run.ksa rather than
    // run.KST.kst.
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"run.ksa", "run.kst"}));
}

TEST_F(DiskRecorderTest, WithNeitherFormatNothingStarts)
{
    DiskRecordingOptions o = Options();
    o.binaryFormat = false;
    o.asciiFormat = false;
    EXPECT_EQ(RecordingOptionsProblem(o), RecordingText::NoFormat);
    // The option problem also blocks the start, and no file is created.
    EXPECT_FALSE(recorder.StartDiskRecording(o));
    EXPECT_FALSE(recorder.IsRecording());
    EXPECT_TRUE(dir.Files().empty());
    // Any one format, or both, is accepted.
    for (const auto& [binary, ascii] : {std::pair{true, false}, std::pair{false, true}, std::pair{true, true}}) {
        o.binaryFormat = binary;
        o.asciiFormat = ascii;
        EXPECT_EQ(RecordingOptionsProblem(o), "") << binary << ascii;
    }
}

TEST(DiskRecordingOptions, StatusTextsAndLimits)
{
    EXPECT_EQ(RecordingStatusText("C:/data/run", 0), "Recording to: C:/data/run [0 kB]");
    // 1024 × 1024 bytes still shows in kB.
    EXPECT_EQ(RecordingStatusText("run", 1024 * 1024), "Recording to: run [1024 kB]");
    // One kB more switches to MB and is shown as whole megabytes, 1025 kB giving 1 MB.
    EXPECT_EQ(RecordingStatusText("run", 1025 * 1024), "Recording to: run [1 MB]");
    EXPECT_EQ(NormaliseBaseName("/d/run.kst"), "/d/run");
    DiskRecordingOptions o;
    o.maxLength = 3;
    // Time limits come back in seconds: 3 hours is 10800, 3 minutes 180; samples and seconds stay
    // as given.
    const std::pair<RecordingLimitUnit, std::int64_t> units[] = {{RecordingLimitUnit::Samples, 3},
                                                                 {RecordingLimitUnit::Hours, 10800},
                                                                 {RecordingLimitUnit::Minutes, 180},
                                                                 {RecordingLimitUnit::Seconds, 3}};
    for (const auto& [unit, value] : units) {
        o.maxSizeUnit = unit;
        EXPECT_EQ(LimitValue(o), value);
    }
}
