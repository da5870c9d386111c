// The document's files as users meet them: the "save changes?" question
// before a modified plan is dropped, the recent-file list kept in the
// settings, and the wider frame for an instrument with the logger module.
#include "app/AppTexts.h"
#include "support/AppDocFixture.h"

#include <gtest/gtest.h>

namespace kestra::app {
namespace {

using test::AppDocFixture;

class DocumentFiles : public AppDocFixture
{
protected:
    void SetUp() override { MakeDocument(); }
};

struct SaveCase {
    const char* name;
    bool modified;
    std::optional<Answer> answer;            // the question's answer; none: not asked
    std::optional<std::string> chosenFile;   // the save dialog's answer
    bool goesOn;
    bool saved;
};

class SaveModifiedCases : public DocumentFiles, public ::testing::WithParamInterface<SaveCase>
{
};

TEST_P(SaveModifiedCases, AsksOnlyForAModifiedPlan)
{
    const SaveCase& c = GetParam();
    doc->SetModifiedFlag(c.modified);
    if (c.answer) ui.AnswerWhen("Save changes to Untitled?", *c.answer);
    const auto file = TempDir() / "kept.dep";
    if (c.chosenFile) ui.saveFiles.push_back(file.string());
    else ui.saveFiles.push_back(std::nullopt);

    EXPECT_EQ(doc->SaveModified(), c.goesOn);
    EXPECT_EQ(ui.Questions().size(), c.modified ? 1u : 0u);
    EXPECT_EQ(std::filesystem::exists(file), c.saved);
    if (c.saved) {
        EXPECT_FALSE(doc->Modified());
        EXPECT_EQ(doc->Path(), file);
        ASSERT_FALSE(doc->RecentFiles().Files().empty());
        EXPECT_EQ(doc->RecentFiles().Files().front(), file.string());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveModifiedCases,
    ::testing::Values(SaveCase{"Unmodified", false, std::nullopt, std::nullopt, true, false},
                      SaveCase{"No", true, Answer::No, std::nullopt, true, false},
                      SaveCase{"Cancel", true, Answer::Cancel, std::nullopt, false, false},
                      SaveCase{"YesAndSaved", true, Answer::Yes, std::string("kept.dep"), true, true},
                      SaveCase{"YesButNoFileChosen", true, Answer::Yes, std::nullopt, false, false}),
    [](const ::testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

TEST(RecentFileList, NewestFirstNoTwiceAtMostEight)
{
    CRecentFileList list;
    for (int i = 1; i <= 9; ++i) list.Add("/d/p" + std::to_string(i) + ".dep");
    list.Add("/d/p5.dep");
    ASSERT_EQ(list.Files().size(), kRecentFileCount);
    EXPECT_EQ(list.Files().front(), "/d/p5.dep");
    EXPECT_EQ(list.Files()[1], "/d/p9.dep");
    EXPECT_EQ(list.Files().back(), "/d/p2.dep"); // p1 fell off the end

    CMemorySettingsStore store;
    list.Save(store);
    CRecentFileList shorter;
    shorter.Add("/d/only.dep");
    shorter.Save(store); // leaves no old names behind
    CRecentFileList loaded;
    loaded.Load(store);
    EXPECT_EQ(loaded.Files(), std::vector<std::string>{"/d/only.dep"});
}

TEST_F(DocumentFiles, OpenedFilesAreRememberedAcrossRuns)
{
    const auto file = TempDir() / "plan.dep";
    ASSERT_TRUE(doc->SaveDocument(file));
    doc->OnNewDocument();
    ASSERT_TRUE(doc->OnOpenDocument(file));
    EXPECT_EQ(doc->RecentFiles().Files(), std::vector<std::string>{file.string()});
    // A missing file leaves the list when it cannot be opened.
    const auto gone = TempDir() / "gone.dep";
    ASSERT_TRUE(doc->SaveDocument(gone));
    std::filesystem::remove(gone);
    EXPECT_FALSE(doc->OnOpenDocument(gone));
    EXPECT_EQ(doc->RecentFiles().Files(), std::vector<std::string>{file.string()});

    doc.reset(); // the next run reads what this one kept
    sim.reset();
    MakeDocument();
    EXPECT_EQ(doc->RecentFiles().Files(), std::vector<std::string>{file.string()});
}

TEST_F(DocumentFiles, ConnectWidensTheFrameOnlyForTheLoggerModule)
{
    doc->OnConnect();
    ASSERT_FALSE(ui.widenRequests.empty());
    EXPECT_FALSE(ui.widenRequests.back());

    doc.reset();
    sim.reset(); // one simulated instrument at a time
    MakeDocument("sd");
    ui.widenRequests.clear();
    doc->OnConnect();
    ASSERT_FALSE(ui.widenRequests.empty());
    EXPECT_TRUE(ui.widenRequests.back());
}

} // namespace
} // namespace kestra::app
