/*
 * Tests that deployment plans survive the trip through the fixed-size file image, and that damaged
 * or foreign files are refused. SamplePlan gives a plan that differs from the defaults.
 * MakeDeploymentImage turns a plan into bytes, and ReadDeploymentImage or LoadDeploymentFile read
 * them back into a CConfig with a status and a message. Tests that change a stored field call
 * Reseal afterwards so the checksum matches again; otherwise the checksum failure would hide the
 * case under test. File tests run in a TempDir that is emptied before and after each test.
 */
#include "formats/ByteOrder.h"
#include "planning/Config.h"
#include "planning/DeploymentFile.h"
#include "planning/PlanningConstants.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace kestra {
namespace {

namespace fs = std::filesystem;

// Per-test scratch folder named from the run's random seed and the current test's name, so each
// test in one run gets its own folder.
class TempDir {
public:
    TempDir() : m_path(fs::temp_directory_path() / ("kestra-plan-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name()))
    {
        // Clears whatever an earlier run with the same seed and test name left, so each test
        // starts from an empty folder.
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    // Removing the whole tree also clears any files that failed saves left behind.
    ~TempDir() { fs::remove_all(m_path); }
    fs::path operator/(const std::string& name) const { return m_path / name; }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// Reads a file's raw bytes; a missing file gives an empty vector because the unopened stream
// yields nothing.
std::vector<std::uint8_t> ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A plan away from the defaults in every part that the file stores.
CConfig SamplePlan()
{
    CConfig plan;
    plan.SetDefaults();
    plan.samplingRateIndex = 5;
    plan.velocityRangeIndex = 1;
    plan.burstMode = 1;
    plan.samplesPerBurst = 1024;
    plan.burstInterval = 1800;
    plan.geography = 2;
    plan.soundSpeedMode = 1;
    plan.soundSpeed = 1480.5;
    plan.assumedDuration = 12.5;
    plan.batteryIndex = 4;
    plan.batteryCapacity = 165.0;
    plan.deploymentName = "HARB01";
    plan.comment = "Harbour mouth, 2 m above bed";
    plan.startTime = 45000.25;
    plan.Compute();
    return plan;
}

// Recomputes the checksum over the edited image and stores it at dep::kChecksum, so the edit is
// judged by the field checks rather than failing the checksum.
void Reseal(DeploymentImage& image) { PutU16(image, dep::kChecksum, DeploymentChecksum(image)); }

// Saving, loading and saving again must give identical bytes of exactly kDeploymentFileSize;
// Compute is rerun on the loaded plan, as it was on the original, before the second save.
TEST(DeploymentFile, SaveLoadSaveIsByteIdentical)
{
    TempDir dir;
    CConfig plan = SamplePlan();
    std::string error;
    ASSERT_TRUE(SaveDeploymentFile(dir / "a.dep", plan, error)) << error;

    CConfig loaded;
    const DeploymentReadResult read = LoadDeploymentFile(dir / "a.dep", loaded, {});
    EXPECT_EQ(read.status, DeploymentReadStatus::Loaded);
    EXPECT_TRUE(read.message.empty());
    EXPECT_EQ(loaded.deploymentName, "HARB01");
    EXPECT_EQ(loaded.comment, "Harbour mouth, 2 m above bed");
    EXPECT_EQ(loaded.samplesPerBurst, 1024);
    loaded.Compute();
    ASSERT_TRUE(SaveDeploymentFile(dir / "b.dep", loaded, error)) << error;

    const auto a = ReadAll(dir / "a.dep");
    EXPECT_EQ(a.size(), kDeploymentFileSize);
    EXPECT_EQ(a, ReadAll(dir / "b.dep"));
}

// Pins the header a default plan produces: four fixed leading bytes, structure version 122, family
// 1, program version 20002, a matching checksum, the count at dep::kCounts + 6 and the value at
// dep::kLoadCopy, which equals the 59 the default log shows as measurement load.
TEST(DeploymentFile, ImageCarriesFixedBytesVersionAndChecksum)
{
    CConfig plan;
    plan.SetDefaults();
    const DeploymentImage image = MakeDeploymentImage(plan);
    EXPECT_EQ(image[0], 0x38);
    EXPECT_EQ(image[1], 0x26);
    EXPECT_EQ(image[2], 0x6B);
    EXPECT_EQ(image[3], 0x00);
    EXPECT_EQ(GetU16(image, dep::kStructVersion), 122);
    EXPECT_EQ(GetI32(image, dep::kFamily), 1);
    EXPECT_EQ(GetU16(image, dep::kProgramVersion), 20002);
    EXPECT_EQ(GetU16(image, dep::kChecksum), DeploymentChecksum(image));
    EXPECT_EQ(GetU16(image, dep::kCounts + 6), 7); // T3
    EXPECT_EQ(GetI16(image, dep::kLoadCopy), 59);
}

// Byte 3460 lies past the checksummed range, so flipping it still loads; compare the
// LastCheckedByte case, where byte 3453 is still covered.
TEST(DeploymentFile, BytesAfterTheChecksumAreNotChecked)
{
    DeploymentImage image = MakeDeploymentImage(SamplePlan());
    image[3460] ^= 0xFF;
    CConfig plan;
    EXPECT_EQ(ReadDeploymentImage(image, plan, {}).status, DeploymentReadStatus::Loaded);
    EXPECT_EQ(plan.deploymentName, "HARB01");
}

// A different program version with a valid checksum still loads the plan, but reports
// VersionWarning with its message.
TEST(DeploymentFile, OtherProgramVersionKeepsThePlanWithAWarning)
{
    DeploymentImage image = MakeDeploymentImage(SamplePlan());
    PutU16(image, dep::kProgramVersion, 20001);
    Reseal(image);
    CConfig plan;
    const DeploymentReadResult read = ReadDeploymentImage(image, plan, {});
    EXPECT_EQ(read.status, DeploymentReadStatus::VersionWarning);
    EXPECT_EQ(read.message, planning::kMsgFileVersionWarning);
    EXPECT_EQ(plan.deploymentName, "HARB01");
}

// One way to spoil a good image: name becomes the test suffix, spoil edits the bytes, and status
// and message are what the load must report.
struct BadFileCase {
    const char* name;
    void (*spoil)(std::vector<std::uint8_t>&);
    DeploymentReadStatus status;
    const char* message;
};

class DeploymentFileRejected : public testing::TestWithParam<BadFileCase> {};

// Each spoiled file must replace the caller's non-default plan with the default plan, compared
// through its image, and that plan must still compute as valid.
TEST_P(DeploymentFileRejected, GivesItsMessageAndTheDefaultPlan)
{
    const DeploymentImage good = MakeDeploymentImage(SamplePlan());
    std::vector<std::uint8_t> bytes(good.begin(), good.end());
    GetParam().spoil(bytes);

    TempDir dir;
    {
        std::ofstream out(dir / "bad.dep", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    CConfig plan = SamplePlan();
    const DeploymentReadResult read = LoadDeploymentFile(dir / "bad.dep", plan, {});
    EXPECT_EQ(read.status, GetParam().status);
    EXPECT_EQ(read.message, GetParam().message);

    CConfig defaults;
    defaults.SetDefaults();
    EXPECT_EQ(MakeDeploymentImage(plan), MakeDeploymentImage(defaults));
    EXPECT_EQ(plan.Compute(), kConfigValid);
}

// Vector form of Reseal for the spoil functions, which work on a resizable copy of the image.
void Reseal(std::vector<std::uint8_t>& b)
{
    PutU16(b, dep::kChecksum, DeploymentChecksum(b));
}

// Short, Long and Empty break the fixed size; Family2 marks a different instrument;
// StructureVersion is resealed so only the version check can fail; ChangedByte and LastCheckedByte
// leave the checksum stale.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeploymentFileRejected,
    testing::Values(
        BadFileCase{"Short", [](std::vector<std::uint8_t>& b) { b.pop_back(); }, DeploymentReadStatus::Invalid,
                    planning::kMsgInvalidConfigurationFile},
        BadFileCase{"Long", [](std::vector<std::uint8_t>& b) { b.push_back(0); }, DeploymentReadStatus::Invalid,
                    planning::kMsgInvalidConfigurationFile},
        BadFileCase{"Empty", [](std::vector<std::uint8_t>& b) { b.clear(); }, DeploymentReadStatus::Invalid,
                    planning::kMsgInvalidConfigurationFile},
        BadFileCase{"Family2",
                    [](std::vector<std::uint8_t>& b) {
                        // Resealed so that the family check decides the outcome, not the checksum.
                        PutI32(b, dep::kFamily, 2);
                        Reseal(b);
                    },
                    DeploymentReadStatus::WrongFamily, planning::kMsgDifferentInstrument},
        BadFileCase{"StructureVersion",
                    [](std::vector<std::uint8_t>& b) {
                        PutU16(b, dep::kStructVersion, 121);
                        Reseal(b);
                    },
                    DeploymentReadStatus::Invalid, planning::kMsgInvalidConfigurationFile},
        BadFileCase{"ChangedByte", [](std::vector<std::uint8_t>& b) { b[2000] ^= 0x01; },
                    DeploymentReadStatus::Invalid, planning::kMsgInvalidConfigurationFile},
        BadFileCase{"LastCheckedByte", [](std::vector<std::uint8_t>& b) { b[3453] ^= 0x80; },
                    DeploymentReadStatus::Invalid, planning::kMsgInvalidConfigurationFile}),
    [](const testing::TestParamInfo<BadFileCase>& info) { return std::string(info.param.name); });

// Without the switches, reading clears useHardware, sets the IMU data type to 3, keeps
// useAdvanced, zeroes dep::kReserved20 and sets dep::kValue1250 to 1800 from a dep::kMinutes1108
// of 30. With both switches the stored hardware flag and IMU type are kept.
TEST(DeploymentFile, ReadingClearsHardwareFlagAndImuTypeWithoutTheSwitches)
{
    CConfig saved = SamplePlan();
    saved.useAdvanced = 1;
    saved.useHardware = 1;
    saved.imuDataType = 1;
    DeploymentImage image = MakeDeploymentImage(saved);
    PutI32(image, dep::kReserved20, 77);
    PutI32(image, dep::kValue1250, 0);
    PutU16(image, dep::kMinutes1108, 30);
    Reseal(image);

    CConfig plain;
    ReadDeploymentImage(image, plain, {});
    EXPECT_EQ(plain.useHardware, 0);
    EXPECT_EQ(plain.useAdvanced, 1);
    EXPECT_EQ(plain.imuDataType, 3);
    EXPECT_EQ(GetI32(plain.image, dep::kReserved20), 0);
    EXPECT_EQ(GetI32(plain.image, dep::kValue1250), 1800);

    CConfig service;
    ReadDeploymentImage(image, service, {.extended = true, .imu = true});
    EXPECT_EQ(service.useHardware, 1);
    EXPECT_EQ(service.imuDataType, 1);
}

// A missing file leaves the plan untouched and reports NotFound with the path, a carriage return,
// then the text.
TEST(DeploymentFile, MissingFileLeavesThePlanAndNamesTheFile)
{
    TempDir dir;
    CConfig plan = SamplePlan();
    const DeploymentReadResult read = LoadDeploymentFile(dir / "none.dep", plan, {});
    EXPECT_EQ(read.status, DeploymentReadStatus::NotFound);
    EXPECT_EQ(read.message, (dir / "none.dep").string() + "\rFile not found.");
    EXPECT_EQ(plan.deploymentName, "HARB01");
}

// Saving onto a folder and into a missing folder both fail with an error and leave the earlier
// file unchanged.
TEST(DeploymentFile, FailedSaveLeavesTheExistingFile)
{
    TempDir dir;
    CConfig plan = SamplePlan();
    std::string error;
    ASSERT_TRUE(SaveDeploymentFile(dir / "a.dep", plan, error));
    const auto before = ReadAll(dir / "a.dep");
    // The target is now a folder: the rename must fail and leave no temporary behind.
    fs::create_directories(dir / "b.dep" / "inner");
    plan.deploymentName = "OTHER";
    EXPECT_FALSE(SaveDeploymentFile(dir / "b.dep", plan, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(SaveDeploymentFile(dir / "missing" / "c.dep", plan, error));
    EXPECT_EQ(ReadAll(dir / "a.dep"), before);
    int files = 0;
    // Only regular files are counted, so the b.dep folder is skipped and the single file must be
    // a.dep, which means no temporary file was left.
    for (const auto& entry : fs::directory_iterator(dir.Path())) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);
}

} // namespace
} // namespace kestra
