// The ways into the planning sheet and what saving a plan writes beside it.

#include "app/AppTexts.h"
#include "formats/ByteOrder.h"
#include "formats/RecordFraming.h"
#include "formats/ZorvConfLayout.h"
#include "planning/DeploymentFile.h"
#include "support/AppDocFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace kestra::app {
namespace {

using test::AppDocFixture;
namespace fs = std::filesystem;

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty vector, so the
// bounds check in the loop below fails on it instead of reading past the end.
std::vector<std::uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The checksum covers image.size() / 2 - 1 units and is compared with the 16-bit value in the last
// two bytes. For a 512-byte image that is 255 units, checked against the value at offset 510.
bool ChecksumHolds(ByteSpan image)
{
    return CalcChecksum(image, image.size() / 2 - 1) == GetU16(image, image.size() - 2);
}

// The fixture has no SetUp, so each test builds its document itself through MakeDocument.
class PlanningFlow : public AppDocFixture
{
};

TEST_F(PlanningFlow, SavingWithTheConfigurationSwitchWritesTheConfigurationFileBesideThePlan)
{
    struct Case {
        const char* sw;                 // "" for none
        std::vector<std::size_t> parts; // the images in the file; none: no file
    };
    // No switch writes no configuration file. "/c" writes three images of 48, 224 and 512 bytes in
    // that order, "/cu" writes only the 512-byte one, and "-cph" writes only the 48- and 224-byte
    // ones.
    const Case cases[] = {{"", {}}, {"/c", {48, 224, 512}}, {"/cu", {512}}, {"-cph", {48, 224}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sw);
        // The document goes before the simulator it was made on.
        doc.reset();
        sim.reset(); // the next one installs its own port factory
        MakeDocument("kestra", ParseCommandLine(c.sw[0] != '\0' ? std::vector<std::string>{c.sw}
                                                                : std::vector<std::string>{}));
        doc->Plan().samplingRateIndex = 5; // 32 Hz
        doc->Plan().Compute();
        const fs::path dep = TempDir() / "pier.run.dep";
        // The test expects pier.pcf beside pier.run.dep. It is removed first so that a file left
        // by an earlier case cannot pass the no-file check.
        const fs::path pcf = TempDir() / "pier.pcf";
        fs::remove(pcf);
        ASSERT_TRUE(doc->SaveDocument(dep));
        if (c.parts.empty()) {
            EXPECT_FALSE(fs::exists(pcf));
            continue;
        }
        const std::vector<std::uint8_t> bytes = ReadBytes(pcf);
        // The images lie back to back. `at` walks them in the order of `parts` and must end
        // exactly at the file's size, so the file holds no extra bytes.
        std::size_t at = 0;
        for (std::size_t size : c.parts) {
            ASSERT_LE(at + size, bytes.size());
            const ByteSpan image(bytes.data() + at, size);
            EXPECT_TRUE(ChecksumHolds(image)) << "image at " << at;
            if (size == 512) {
                EXPECT_EQ(GetU16(image, UserOffset::SamplePeriod), 16) << "32 Hz from the plan";
            }
            at += size;
        }
        EXPECT_EQ(at, bytes.size());
    }
}

TEST_F(PlanningFlow, LoadFromFileEndsInTheSheetWithTheFilesPlanAndKeepsHardwareOnlyWithX)
{
    struct Case {
        bool extended;
        int hardwareInSheet;
    };
    // Only "/x" lets the file's hardware setting reach the sheet and the plan. Without it,
    // useHardware is 0 there, while lag1 and samplePeriod still come through.
    for (const Case c : {Case{false, 0}, Case{true, 1}}) {
        SCOPED_TRACE(c.extended);
        doc.reset();
        sim.reset(); // the next one installs its own port factory
        MakeDocument("kestra", ParseCommandLine(c.extended ? std::vector<std::string>{"/x"}
                                                           : std::vector<std::string>{}));
        CConfig file;
        file.SetDefaults();
        file.useAdvanced = 1;
        file.useHardware = 1;
        file.lag1 = 50;
        file.samplePeriod = 32;
        file.Compute();
        const fs::path dep = TempDir() / "hw.dep";
        std::string error;
        ASSERT_TRUE(SaveDeploymentFile(dep, file, error)) << error;

        ui.openFiles = {dep.string()};
        CConfig seen;
        // The sheet's working copy is captured as it is when the sheet opens, before any edit.
        ui.onPlanningSheet = [&seen](CConfig& working) {
            seen = working;
            return SheetEnd::Ok;
        };
        const int sheetsBefore = ui.planningSheets;
        doc->OnLoadFromFile();
        EXPECT_EQ(ui.planningSheets, sheetsBefore + 1);
        EXPECT_EQ(seen.useHardware, c.hardwareInSheet);
        EXPECT_EQ(seen.lag1, 50);
        EXPECT_EQ(seen.samplePeriod, 32);
        EXPECT_EQ(doc->Plan().useHardware, c.hardwareInSheet);
        // A plan loaded from a file counts as a change to the document.
        EXPECT_TRUE(doc->Modified());
    }
}

// A sheet ended with Cancel drops its working copy, and one ended with Ok copies it into the plan.
// While collecting, even Ok leaves the plan alone and the user is told why.
TEST_F(PlanningFlow, SheetEndingsKeepOrDropTheWorkingCopy)
{
    MakeDocument();
    const int before = doc->Plan().samplingRateIndex;
    ui.onPlanningSheet = [](CConfig& working) {
        working.samplingRateIndex = 6;
        return SheetEnd::Cancel;
    };
    doc->OnUseExisting();
    EXPECT_EQ(doc->Plan().samplingRateIndex, before);

    ui.onPlanningSheet = [](CConfig& working) {
        working.samplingRateIndex = 6;
        return SheetEnd::Ok;
    };
    doc->OnUseExisting();
    EXPECT_EQ(doc->Plan().samplingRateIndex, 6);

    // The flag is set directly; no collection runs, so the flag is put back by hand at the end.
    doc->Flags().collecting = true;
    ui.onPlanningSheet = [](CConfig& working) {
        working.samplingRateIndex = 1;
        return SheetEnd::Ok;
    };
    doc->OnUseExisting();
    EXPECT_EQ(doc->Plan().samplingRateIndex, 6);
    EXPECT_TRUE(ui.WasShown(text::CollectingUnableToChange));
    doc->Flags().collecting = false;
}

} // namespace
} // namespace kestra::app
