// Firmware files, the upgrade through the simulated boot loader, and the
// head configuration write.
#include "formats/RecordFraming.h"
#include "link/FirmwareFile.h"
#include "link/FirmwareUpgrade.h"
#include "link/RecorderLink.h"
#include "support/CommScaledClock.h"
#include "support/CommScriptedProgress.h"
#include "support/RecorderSimHost.h"
#include "support/RecorderTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

namespace kestra {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Either slash kind ends the folder part, so digits in a folder such as x1 are ignored. The digits
// after the separator give the version, 137 or 3, and a name without digits gives version 0.
TEST(FirmwareFile, NameGivesPrefixVersionAndGeneration)
{
    const FirmwareFileName f = ParseFirmwareFileName("C:\\fw\\kestra_137.bin");
    EXPECT_EQ(f.prefix, "kestra");
    EXPECT_EQ(f.version, 137);
    EXPECT_EQ(f.generation, 1);
    EXPECT_EQ(ParseFirmwareFileName("/tmp/x1/KESTRA-3.bin").version, 3);
    EXPECT_EQ(ParseFirmwareFileName("nodigits.bin").version, 0);
}

TEST(FirmwareFile, FilesRefusedForEachReason)
{
    // Each case pairs a file name with a target. An errorId of 0 means the name is accepted;
    // otherwise the text must start with the file name and end with the given reason.
    struct Case {
        const char* name;
        FirmwareTarget target;
        int errorId; // 0: accepted
        const char* ending;
    } cases[] = {
        {"kestra_137.bin", {1, 0, 2, 1.37}, 0, ""},
        {"other_137.bin", {1, 0, 2, 1.37}, 2219, "\ris not a Kestra firmware file."},
        {"kestra_105.bin", {1, 0, 2, 1.0}, 2220, "\ris not compatible with the hardware."},
        {"kestra_111.bin", {1, 0, 2, 1.0}, 0, ""},
        {"kestra_105.bin", {0, 0, 2, 1.0}, 0, ""},      // line break: old firmware is fine
        {"kestra_105.bin", {1, 0x6767, 2, 1.0}, 0, ""}, // the variant that always knew the soft break
        {"kestra_137.bin", {1, 0, 2, 3.40}, 2220, "\rstarts with 3.xx or above."},
        {"kestra_341.bin", {1, 0, 2, 1.37}, 2220, "\rstarts with 0.xx or 1.xx."},
        {"kestra_341.bin", {1, 0, 0, 0}, 0, ""}, // the boot loader judges by the file's version
    };
    for (const Case& c : cases) {
        const auto problem = CheckFirmwareFileName(c.name, c.target);
        if (c.errorId == 0) {
            EXPECT_FALSE(problem) << c.name << ": " << problem->text;
            continue;
        }
        ASSERT_TRUE(problem) << c.name;
        EXPECT_EQ(problem->errorId, c.errorId) << c.name;
        EXPECT_TRUE(problem->text.starts_with(c.name)) << problem->text;
        EXPECT_TRUE(problem->text.ends_with(c.ending)) << problem->text;
    }
    // For this target the refusal text also mentions midlife; only its presence is checked.
    const auto midlife = CheckFirmwareFileName("kestra_137.bin", {1, 0, 2, 3.40});
    EXPECT_NE(midlife->text.find("midlife"), std::string::npos);
}

// An image of `blocks` full blocks and `extra` bytes, with the checksum of
// its whole kilobytes appended when it is not a whole number of them.
Bytes FirmwareImage(std::size_t bytes, bool withChecksum)
{
    // Pattern bytes with seed 99. The checksum covers only the whole kilobytes and is appended low
    // byte first, so 262144 bytes become 262146 with every byte summed.
    Bytes image = test::RecorderPattern(bytes, 99);
    if (withChecksum) {
        // bytes / 1024 * 1024 rounds down to whole kilobytes: 5120 stays 5120, while 5121 would
        // also give 5120.
        const std::uint16_t crc = protocol::Crc16Xmodem(ByteSpan(image).first(bytes / 1024 * 1024));
        image.push_back(static_cast<std::uint8_t>(crc));
        image.push_back(static_cast<std::uint8_t>(crc >> 8));
    }
    return image;
}

class FirmwareUpgrade : public ::testing::Test {
protected:
    // Builds a simulator with the chosen preset and stores one data file on the simulated
    // recorder, so that formatting can be seen later. It then records every byte the program
    // sends, and connects.
    void Start(const std::string& preset = "kestra")
    {
        sim::SimOptions o;
        o.preset = preset;
        host = std::make_unique<test::RecorderSimHost>(o);
        test::PutRecorderFile(host->Engine(), {0, "TEST", 0, protocol::kFatTypeKestraData << protocol::kFatTypeShift,
                                               0x7000, 0x8000, Bytes(0x1000, 1), ""});
        // Runs on the host's thread, hence the mutex shared with Sent.
        host->onInput = [this](ByteSpan in) {
            std::lock_guard lock(mutex);
            sent.insert(sent.end(), in.begin(), in.end());
        };
        ASSERT_TRUE(host->Attach(link));
        link.SetProgress(&progress);
        ASSERT_TRUE(link.Connect(false)) << link.LastErrorText();
    }

    // True when the bytes appear as one contiguous run anywhere in what was sent.
    bool Sent(const Bytes& what)
    {
        std::lock_guard lock(mutex);
        return std::search(sent.begin(), sent.end(), what.begin(), what.end()) != sent.end();
    }

    bool SentText(const std::string& text) { return Sent(Bytes(text.begin(), text.end())); }

    // Reads the recorder's file table through a fresh CRecorderLink on the same link and clock, to
    // tell whether the recorder was formatted.
    int RecorderFiles()
    {
        CRecorderLink rec(link, clock);
        return rec.ReadFAT();
    }

    // The link, the upgrade and the recorder reads all take their timing from this clock.
    test::CommScaledClock clock{4.0};
    test::CommScriptedProgress progress;
    // Before the host: its thread may still be taking bytes a cancelled
    // upgrade left on the line, and records them here until it is stopped.
    std::mutex mutex;
    Bytes sent;
    std::unique_ptr<test::RecorderSimHost> host;
    CZorvComm link{clock};
    // Holds references to link and clock, so it is declared after both and destroyed before them.
    CFirmwareUpgrade upgrade{link, clock};
    test::RecorderTempDir dir;
};

TEST_F(FirmwareUpgrade, FullImageVerifiedByTheBootLoaderChecksum)
{
    Start();
    // 262144 bytes are 64 blocks of 4096, which the test expects as progress.high, and the
    // checksum covers all of them.
    const Bytes image = FirmwareImage(262144, true); // 64 blocks and the two checksum bytes
    const std::string path = dir.Path("kestra_341.bin");
    test::WriteRecorderTestFile(path, image);
    ASSERT_TRUE(upgrade.UpgradeFirmware(path, 115200)) << upgrade.LastErrorText();
    // The test expects this boot loader to confirm the checksum itself, so no read-back is done.
    EXPECT_FALSE(upgrade.VerifiedByReadBack());
    EXPECT_TRUE(Sent(image));
    EXPECT_EQ(progress.high, 64);
    EXPECT_NE(std::find(progress.statuses.begin(), progress.statuses.end(), "Firmware file CRC check..."),
              progress.statuses.end());
    EXPECT_NE(std::find(progress.statuses.begin(), progress.statuses.end(), "Instrument firmware CRC check..."),
              progress.statuses.end());
    EXPECT_EQ(progress.statuses.back(), "Successful firmware upgrade!");
    // After the upgrade the link is back at 9600 baud in mode 2, and the stored file is gone.
    EXPECT_EQ(link.InstrumentMode(), 2);
    EXPECT_EQ(link.BaudRate(), 9600u);
    EXPECT_EQ(RecorderFiles(), 0); // the recorder was formatted
}

TEST_F(FirmwareUpgrade, WholeKilobyteImageSkipsTheFileCheck)
{
    Start();
    // 5120 bytes with no checksum appended; for this whole-kilobyte image the test expects no file
    // check status.
    const Bytes image = FirmwareImage(4096 + 1024, false);
    const std::string path = dir.Path("kestra_342.bin");
    test::WriteRecorderTestFile(path, image);
    ASSERT_TRUE(upgrade.UpgradeFirmware(path, 115200)) << upgrade.LastErrorText();
    EXPECT_EQ(std::find(progress.statuses.begin(), progress.statuses.end(), "Firmware file CRC check..."),
              progress.statuses.end());
    EXPECT_TRUE(Sent(image));
}

TEST_F(FirmwareUpgrade, BootLoaderWithoutChecksumIsVerifiedByReadingBack)
{
    // With the "old" preset the test expects verification by reading the image back and comparing.
    Start("old");
    const Bytes image = FirmwareImage(5 * 1024, true);
    const std::string path = dir.Path("kestra_137.bin");
    test::WriteRecorderTestFile(path, image);
    ASSERT_TRUE(upgrade.UpgradeFirmware(path, 115200)) << upgrade.LastErrorText();
    EXPECT_TRUE(upgrade.VerifiedByReadBack());
    EXPECT_EQ(progress.high, 2); // one block, doubled for the read-back
    EXPECT_NE(std::find(progress.statuses.begin(), progress.statuses.end(), "Comparing files..."),
              progress.statuses.end());
    // The test expects "FW" among the bytes sent on this path.
    EXPECT_TRUE(SentText("FW"));
}

TEST_F(FirmwareUpgrade, DamagedOrMissingFilesAreRefusedBeforeAnythingIsSent)
{
    Start();
    Bytes image = FirmwareImage(5 * 1024, true);
    // One bit flipped inside the summed kilobytes makes the stored checksum disagree, giving error
    // 2182.
    image[100] ^= 1;
    const std::string damaged = dir.Path("kestra_341.bin");
    test::WriteRecorderTestFile(damaged, image);
    EXPECT_FALSE(upgrade.UpgradeFirmware(damaged, 115200));
    EXPECT_EQ(upgrade.ErrorId(), 2182);
    EXPECT_EQ(upgrade.LastErrorText(), "CRC checksum differs!\rInvalid or corrupted file.");

    // This file was never written, so the error gives the full path and File not found.
    EXPECT_FALSE(upgrade.UpgradeFirmware(dir.Path("kestra_345.bin"), 115200));
    EXPECT_EQ(upgrade.LastErrorText(), dir.Path("kestra_345.bin") + "\rFile not found.");

    const std::string tiny = dir.Path("kestra_346.bin");
    // A one-byte file is refused too; nothing sends "BL", and the instrument stays in mode 2.
    test::WriteRecorderTestFile(tiny, Bytes{1});
    EXPECT_FALSE(upgrade.UpgradeFirmware(tiny, 115200));
    EXPECT_FALSE(SentText("BL"));
    EXPECT_EQ(link.InstrumentMode(), 2);
}

TEST_F(FirmwareUpgrade, CancelDuringTheTransfer)
{
    Start();
    const std::string path = dir.Path("kestra_341.bin");
    test::WriteRecorderTestFile(path, FirmwareImage(16 * 4096, true));
    // Cancel pressed while the boot loader is entered, and during the image.
    for (int atPump : {1, 40}) {
        // The pump count is reset so that each run counts from zero and cancelAtPump fires at the
        // intended pump.
        progress.pumps = 0;
        progress.cancelAtPump = atPump;
        EXPECT_FALSE(upgrade.UpgradeFirmware(path, 115200));
        EXPECT_TRUE(upgrade.UserCancelled()) << atPump << ' ' << upgrade.LastErrorText();
        EXPECT_EQ(upgrade.LastErrorText(), "Firmware upgrade cancelled by user.");
        // A cancel records no progress messages.
        EXPECT_TRUE(progress.messages.empty());
    }
}

TEST_F(FirmwareUpgrade, HeadConfigurationFilesAreCheckedAndWritten)
{
    Start();
    // Starts from the head configuration the link read on connecting. The good file writes 1400 as
    // a 16-bit value at offset 124 and resets the record checksum, so it differs from what the
    // instrument holds.
    Bytes head(link.Conf().Head().begin(), link.Conf().Head().end());
    PutI16(head, 124, 1400);
    SetRecordChecksum(head);
    Bytes badSum = head;
    // Flipped after the checksum was set, so the sum no longer matches.
    badSum[124] ^= 1;
    Bytes badHeader = head;
    // Byte 1 is changed and then summed again, so only the header is wrong; it reports the same
    // code 4 as a bad sum.
    badHeader[1] = 0x05;
    SetRecordChecksum(badHeader);
    Bytes noSum = head;
    PutU16(noSum, 222, 0); // a zero checksum word is not checked
    struct Case {
        const char* name;
        Bytes bytes;
        const char* error; // empty: accepted
    } cases[] = {
        {"short.bin", Bytes(head.begin(), head.begin() + 200), "Command failed! (WriteHeadConfig:1)\rInvalid or corrupted file."},
        {"badsum.bin", badSum, "Command failed! (WriteHeadConfig:4)\rInvalid or corrupted file."},
        {"badheader.bin", badHeader, "Command failed! (WriteHeadConfig:4)\rInvalid or corrupted file."},
        {"nosum.bin", noSum, ""},
        {"good.bin", head, ""},
    };
    // Each file is written and then sent. The last accepted one is head, which the instrument
    // should hold afterwards.
    for (const Case& c : cases) {
        const std::string path = dir.Path(c.name);
        test::WriteRecorderTestFile(path, c.bytes);
        const bool ok = upgrade.WriteHeadConfig(path, false);
        EXPECT_EQ(ok, std::string(c.error).empty()) << c.name << ": " << upgrade.LastErrorText();
        if (!ok) {
            EXPECT_EQ(upgrade.LastErrorText(), c.error) << c.name;
        }
    }
    // Read back from the instrument: what it holds now.
    EXPECT_EQ(Bytes(link.Conf().Head().begin(), link.Conf().Head().end()), head);
    // The head writes left the stored file in place. The call with an empty path and true is then
    // expected to leave no files.
    EXPECT_EQ(RecorderFiles(), 1);
    ASSERT_TRUE(upgrade.WriteHeadConfig("", true)) << upgrade.LastErrorText();
    EXPECT_EQ(RecorderFiles(), 0);
    EXPECT_FALSE(upgrade.WriteHeadConfig(dir.Path("none.bin"), false));
    // Unlike a damaged file, this text carries two line breaks before the path.
    EXPECT_EQ(upgrade.LastErrorText(), "Command failed! (WriteHeadConfig)\r\r" + dir.Path("none.bin") + "\rFile not found.");
}

} // namespace
} // namespace kestra
