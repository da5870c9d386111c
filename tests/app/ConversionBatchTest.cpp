/*
 * Tests batch conversion of recorded files and the repair step for files that lack their
 * configuration. The fixture gives each test its own temporary folder and builds small input files
 * from the shared record fixtures. The batch runs through RunConversionBatch, or through
 * CConversionBatch with Start, Wait and Cancel, and reports through hooks: fileDone for each file
 * and ended once at the end. OpenConversionInput is tested alone to show that the repair callback
 * decides between converting the file as it is and converting a repaired copy.
 */
#include "app/ConversionBatch.h"

#include "support/ConversionFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <unistd.h>

using namespace kestra;
using namespace kestra::app;
using namespace kestra::test;

namespace {

class ConversionBatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name and process id make the folder unique, and any leftover from an earlier
        // run is removed before the folder is created.
        dir_ = std::filesystem::temp_directory_path() /
               ("kestra-batch-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // Records of one short burst; `withConfiguration` puts the configuration in front.
    std::string MakeFile(const std::string& name, bool withConfiguration, int measurements = 1)
    {
        // The file holds an optional configuration header, a velocity header that announces the
        // measurement count, a system record, the velocity records and a closing system record
        // five seconds later.
        Bytes f = withConfiguration ? ConfigHeader(MakeFixtureConf({})) : Bytes{};
        Append(f, VelocityHeader({2024, 6, 15, 12, 30, 0}, static_cast<std::uint16_t>(measurements)));
        Append(f, SystemData({2024, 6, 15, 12, 30, 0}));
        for (int i = 0; i < measurements; ++i) Append(f, Velocity({}));
        Append(f, SystemData({2024, 6, 15, 12, 30, 5}));
        WriteFile(Path(name), f);
        return Path(name);
    }

    std::filesystem::path dir_;
};

} // namespace

// Every file gets its own outcome in the inputs' order, whatever the number of
// workers; a file that cannot be opened fails alone.
TEST_F(ConversionBatchTest, EachFileHasItsOutcomeInOrder)
{
    std::vector<ConversionBatchFile> files;
    for (int i = 0; i < 5; ++i) {
        const std::string name = "run" + std::to_string(i);
        // File 2 points at a path that was never written; file i otherwise holds i + 1
        // measurements, so its count identifies it in the outcomes.
        files.push_back({i == 2 ? Path("missing.kst") : MakeFile(name + ".kst", true, i + 1), Path(name)});
    }
    // With 8 workers there are more workers than the 5 files.
    for (const unsigned workers : {1u, 3u, 8u}) {
        SCOPED_TRACE(workers);
        std::atomic<int> ended{0};
        ConversionBatchHooks hooks;
        hooks.ended = [&ended] { ++ended; };
        const auto outcomes = RunConversionBatch(files, {}, workers, hooks);
        ASSERT_EQ(outcomes.size(), files.size());
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (i == 2) {
                EXPECT_FALSE(outcomes[i].ok);
                // The missing file's message is its path followed by the file-not-found text, and
                // the other files still convert.
                EXPECT_EQ(outcomes[i].message, files[i].path + ConversionText::FileNotFound);
                continue;
            }
            ASSERT_TRUE(outcomes[i].ok) << outcomes[i].message;
            EXPECT_EQ(outcomes[i].result.counters.velocityRecords, static_cast<int>(i) + 1);
            EXPECT_TRUE(std::filesystem::exists(files[i].base + ".dat"));
        }
        EXPECT_EQ(ended.load(), 1);
    }
}

// After Cancel no further file is taken, and the end is still reported once.
TEST_F(ConversionBatchTest, CancelTakesNoFurtherFile)
{
    std::vector<ConversionBatchFile> files;
    for (int i = 0; i < 4; ++i)
        files.push_back({MakeFile("c" + std::to_string(i) + ".kst", true), Path("c" + std::to_string(i))});
    CConversionBatch batch;
    std::mutex m;
    std::vector<std::size_t> done;
    std::atomic<int> ended{0};
    ConversionBatchHooks hooks;
    // The hook may run on a worker thread, so `done` is guarded by the mutex. Cancelling after the
    // first file, with one worker, means only index 0 is ever taken.
    hooks.fileDone = [&](std::size_t i, const ConversionFileOutcome&) {
        std::lock_guard lock(m);
        done.push_back(i);
        batch.Cancel();
    };
    hooks.ended = [&ended] { ++ended; };
    batch.Start(files, {}, 1, hooks);
    batch.Wait();
    EXPECT_TRUE(batch.Cancelled());
    EXPECT_EQ(done, std::vector<std::size_t>{0});
    EXPECT_EQ(ended.load(), 1);
    // No output was written for the second file.
    EXPECT_FALSE(std::filesystem::exists(Path("c1.dat")));
}

// A file without its configuration: converted as it is when the repair is
// declined, from a repaired copy (the original untouched) when accepted.
TEST_F(ConversionBatchTest, RepairIsTheCallersChoice)
{
    const std::string bare = MakeFile("bare.kst", false);
    const auto sizeBefore = std::filesystem::file_size(bare);
    RepairSource repair;
    repair.conf = MakeFixtureConf({});
    repair.defaults = false;
    struct Case {
        bool accept;
        bool repaired;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.accept);
        std::string report;
        // The callback receives the repair report and returns whether to accept the repair; here
        // it returns the case's choice.
        const OpenedInput in = OpenConversionInput(bare, true, repair, [&](const std::string& r) {
            report = r;
            return c.accept;
        });
        ASSERT_TRUE(in.file) << in.error;
        EXPECT_NE(report.find(ConversionText::MissingHardware), std::string::npos);
        EXPECT_EQ(in.repaired, c.repaired);
        // An accepted repair writes a copy named with _rep beside the input, and the original's
        // size is checked unchanged afterwards.
        EXPECT_EQ(in.path, c.repaired ? Path("bare_rep.kst") : bare);
        EXPECT_EQ(in.file->NeedsRepair(), !c.repaired);
        EXPECT_FALSE(in.repairedWithDefaults);
    }
    EXPECT_EQ(std::filesystem::file_size(bare), sizeBefore);

    // With defaults the repair still succeeds, and the outcome reports that defaults were used.
    repair.defaults = true;
    const OpenedInput byDefaults = OpenConversionInput(bare, true, repair, [](const std::string&) { return true; });
    ASSERT_TRUE(byDefaults.file) << byDefaults.error;
    EXPECT_TRUE(byDefaults.repairedWithDefaults);
}
