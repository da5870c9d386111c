// Recorder operations where a damaged answer or a failed read once gave a
// wrong result that looked like success: the checked-read probe, a failed
// table re-read, a split download without its configuration, part counts
// above 16 bits, the connect of a measuring instrument, the card questions,
// resuming a cut download and the names files are saved under.
#include "formats/RecordFraming.h"
#include "formats/ZorvConfLayout.h"
#include "link/RecorderLink.h"
#include "support/CommScaledClock.h"
#include "support/CommScriptedProgress.h"
#include "support/RecorderSimHost.h"
#include "support/RecorderTestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

namespace kestra {
namespace {

using Bytes = std::vector<std::uint8_t>;
// Type bits of an ordinary data file, placed in the flags byte.
constexpr std::uint8_t kKst = protocol::kFatTypeKestraData << protocol::kFatTypeShift;
// Size of a probe answer. The hook uses it to tell probe replies from other output.
constexpr std::size_t kProbeReply = 2 + 2 + 2 + 2; // ack, 2 bytes, CRC, ack
// A table reply is the table plus two trailing bytes.
constexpr std::size_t kFatReply = protocol::kFatBytes + 2;
// A configuration reply is 784 bytes plus two. The saved file below starts with the same 784-byte
// header.
constexpr std::size_t kConfigReply = 784 + 2;

class RecorderFaults : public ::testing::Test {
protected:
    // Hooks are set before connecting, so every reply is sorted by its size. Probes can be
    // refused, or their first damageProbeEnds answers get a wrong last byte. spoilFats table
    // replies get one bit flipped, and so do all configuration replies while spoilConfigs is set.
    // Long data blocks after the first cutAfterBlocks are dropped to simulate a dead line.
    void Start(sim::SimOptions options = {})
    {
        host = std::make_unique<test::RecorderSimHost>(options);
        test::PutRecorderFile(host->Engine(), file);
        host->onInput = [this](ByteSpan in) {
            // Counts commands starting with "CO". The connect test uses this to check the
            // instrument was sent on measuring exactly once.
            if (in.size() >= 2 && in[0] == 'C' && in[1] == 'O') ++continues;
        };
        host->onOutput = [this](Bytes& out) {
            if (out.size() == kProbeReply && out[0] == protocol::kAck) {
                ++probes;
                if (refuseProbes) out = {protocol::kNak, protocol::kNak};
                else if (probes <= damageProbeEnds) out.back() = 0x55;
            } else if (out.size() == kFatReply && spoilFats > 0) {
                --spoilFats;
                out[20] ^= 0x01;
            } else if (out.size() == kConfigReply && spoilConfigs) {
                out[100] ^= 0x01;
            } else if (out.size() > 1000 && cutAfterBlocks >= 0 && ++blocks > cutAfterBlocks) {
                out.clear(); // the line went dead
            }
        };
        ASSERT_TRUE(host->Attach(link));
        link.SetProgress(&progress);
        ASSERT_TRUE(link.Connect(false)) << link.LastErrorText();
        rec.SetShowMessages(false);
    }

    Bytes Read(const std::string& path) const { return test::ReadRecorderTestFile(path); }
    // Reads the retrieval flags from the 512-byte user block that starts at offset 272 of a saved
    // file.
    std::uint16_t MarkOf(const Bytes& got) const { return GetU16(ByteSpan(got).subspan(272, 512), UserOffset::RetrievalFlags); }

    // A single file of six 4096-byte blocks plus 100 bytes, so the download has a short last
    // block.
    test::RecorderFileSetup file{0, "TEST", 0, kKst, 0x7000, 0x7000 + 6 * 4096 + 100, test::RecorderPattern(6 * 4096 + 100, 3), ""};
    test::CommScaledClock clock{4.0};
    test::CommScriptedProgress progress;
    std::unique_ptr<test::RecorderSimHost> host;
    CZorvComm link{clock};
    CRecorderLink rec{link, clock};
    test::RecorderTempDir dir;
    // These counters and switches are atomic because both the hooks and the test body touch them.
    std::atomic<int> continues{0}, probes{0}, damageProbeEnds{0}, spoilFats{0}, blocks{0}, cutAfterBlocks{-1};
    std::atomic<bool> refuseProbes{false}, spoilConfigs{false};
};

TEST_F(RecorderFaults, ProbeWithADamagedEndStillDownloadsChecked)
{
    // Only the first probe answer has a damaged end. The retry must still select checked reads.
    damageProbeEnds = 1;
    Start();
    ASSERT_EQ(rec.ReadDirectory(), 1);
    const std::string path = dir.Path("probe.kst");
    ASSERT_EQ(rec.RetrieveFile(0, false, true, 0, path, true), 1u) << rec.LastErrorText();
    EXPECT_FALSE(rec.UsedPlainTransfer());
    const Bytes got = Read(path);
    ASSERT_EQ(got.size(), 784 + file.data.size());
    EXPECT_TRUE(std::equal(got.begin() + 784, got.end(), file.data.begin()));
    // The saved file holds the 784-byte header followed by the exact data, and its flags are
    // marked as read with block checks.
    EXPECT_EQ(MarkOf(got) & RetrievalBit::BlockCrc, RetrievalBit::BlockCrc);
}

TEST_F(RecorderFaults, RefusedProbesGivePlainTransferThatSaysSoAndIsNotMarkedChecked)
{
    refuseProbes = true;
    Start();
    ASSERT_EQ(rec.ReadDirectory(), 1);
    const std::string path = dir.Path("plain.kst");
    ASSERT_EQ(rec.RetrieveFile(0, false, true, 0, path, true), 1u) << rec.LastErrorText();
    EXPECT_TRUE(rec.UsedPlainTransfer());
    // Plain transfer is chosen only after at least three refused probes.
    EXPECT_GE(probes.load(), 3); // asked again before giving up on checked reads
    const Bytes got = Read(path);
    ASSERT_EQ(got.size(), 784 + file.data.size());
    EXPECT_TRUE(std::equal(got.begin() + 784, got.end(), file.data.begin()));
    EXPECT_EQ(MarkOf(got) & RetrievalBit::BlockCrc, 0);
    EXPECT_EQ(MarkOf(got) & RetrievalBit::RetrievedByProgram, RetrievalBit::RetrievedByProgram);
    // The changed flags leave a user block that still passes its record check, and it is marked as
    // read by the program but not as block-checked.
    EXPECT_TRUE(CheckRecord(ByteSpan(got).subspan(272, 512)));
}

TEST_F(RecorderFaults, FailedTableReReadKeepsTheTableAndReportsNoFreeSpace)
{
    Start();
    ASSERT_EQ(rec.ReadDirectory(), 1);
    spoilFats = 1;
    // One spoiled table reply makes free space unknown, not a wrong number. The table read earlier
    // is kept.
    EXPECT_EQ(rec.ReadFreeSpace(), std::nullopt);
    EXPECT_EQ(rec.LastErrorText(), "Command failed! (ReadFAT)\rChecksum error. ");
    EXPECT_EQ(rec.Fat().count, 1);
    EXPECT_TRUE(rec.Fat().entries[0].Used());
    ASSERT_TRUE(rec.ReadFreeSpace().has_value());
    // The next read succeeds. Free space is the capacity of 64 × 65536 bytes minus the end of the
    // only file.
    EXPECT_EQ(*rec.ReadFreeSpace(), 64u * 65536 - file.end);
}

TEST_F(RecorderFaults, SplitWithoutHeaderNeverWritesAHeaderOfZeros)
{
    spoilConfigs = true;
    Start();
    ASSERT_EQ(rec.ReadDirectory(), 1);
    const std::string path = dir.Path("split.kst");
    // Every configuration reply is spoiled, so the split download fails and names the failed
    // configuration read. No first part file is left behind.
    EXPECT_EQ(rec.RetrieveFile(0, true, false, 8192, path, true), CRecorderLink::kRetrieveFailed);
    EXPECT_NE(rec.LastErrorText().find("ReadFileConfig"), std::string::npos) << rec.LastErrorText();
    EXPECT_FALSE(std::filesystem::exists(dir.Path("split_1.kst")));
}

// A download cut at several points continues from what it holds and ends
// byte for byte as the uninterrupted one; a note that names another file
// is refused.
TEST_F(RecorderFaults, ResumeAfterACutEqualsTheUninterruptedDownload)
{
    Start();
    ASSERT_EQ(rec.ReadDirectory(), 1);
    const std::string whole = dir.Path("whole.kst");
    ASSERT_EQ(rec.RetrieveFile(0, false, true, 0, whole, true), 1u) << rec.LastErrorText();
    // A completed download leaves no resume note.
    EXPECT_FALSE(std::filesystem::exists(ResumeNotePath(whole)));
    const Bytes expected = Read(whole);
    // Cut after 0, 2 and 5 blocks. Each failed download must keep its note and exactly the header
    // plus the whole blocks received. Resuming must then give the same bytes as the uninterrupted
    // file and remove the note.
    for (const int cut : {0, 2, 5}) {
        const std::string path = dir.Path("cut" + std::to_string(cut) + ".kst");
        blocks = 0;
        cutAfterBlocks = cut;
        EXPECT_EQ(rec.RetrieveFile(0, false, true, 0, path, true), CRecorderLink::kRetrieveFailed) << cut;
        cutAfterBlocks = -1;
        ASSERT_TRUE(std::filesystem::exists(ResumeNotePath(path))) << cut;
        EXPECT_EQ(Read(path).size(), 784u + static_cast<std::size_t>(cut) * rec.BlockBytes()) << cut;
        ASSERT_EQ(rec.ResumeRetrieveFile(0, path, true), 1u) << cut << ' ' << rec.LastErrorText();
        EXPECT_EQ(Read(path), expected) << cut;
        EXPECT_FALSE(std::filesystem::exists(ResumeNotePath(path))) << cut;
    }

    const std::string other = dir.Path("other.kst");
    cutAfterBlocks = 1;
    blocks = 0;
    ASSERT_EQ(rec.RetrieveFile(0, false, true, 0, other, true), CRecorderLink::kRetrieveFailed);
    cutAfterBlocks = -1;
    RetrievalIdentity id = rec.IdentityOf(0);
    // A note whose end differs by 2 from the recorder's entry must be refused as naming another
    // file.
    id.end += 2; // the file grew or is another one
    ASSERT_TRUE(WriteResumeNote(other, id));
    EXPECT_EQ(rec.ResumeRetrieveFile(0, other, true), CRecorderLink::kRetrieveFailed);
    EXPECT_EQ(rec.LastErrorText(), std::string(RecorderText::NotTheSameFile));
    // A path that no download ever wrote cannot be resumed.
    EXPECT_EQ(rec.ResumeRetrieveFile(0, dir.Path("never.kst"), true), CRecorderLink::kRetrieveFailed);
}

TEST(RecorderResumeNote, OnlyExactNotesAreTaken)
{
    RetrievalIdentity id{7, 0x7000, 0x12345, {1, 2, 3, 4, 5, 6}};
    const std::string note = FormatResumeNote(id);
    ASSERT_EQ(ParseResumeNote(note), id);
    // Each bad note differs from a valid one in one way: it is empty or cut short, has 31 in place
    // of 7, has an end of 2^32, has a negative start, has non-hex stamp digits, has a doubled
    // blank, or has an extra trailing character.
    const std::string bad[] = {"", "kestra-download 1", note.substr(0, note.size() - 3),
                               "kestra-download 1 31 28672 74565 010203040506\n",
                               "kestra-download 1 7 28672 4294967296 010203040506\n",
                               "kestra-download 1 7 -1 74565 010203040506\n",
                               "kestra-download 1 7 28672 74565 0102030405zz\n",
                               "kestra-download 1 7  28672 74565 010203040506\n", note + "x"};
    for (const std::string& b : bad) EXPECT_EQ(ParseResumeNote(b), std::nullopt) << b;
}

TEST(RecorderParts, CountsBeyondSixteenBits)
{
    struct Row {
        std::uint64_t size, maxPart, parts;
    };
    // Parts are counted by dividing up and rounding up: 3 KiB plus one byte in 1 KiB parts gives
    // 4. The counts run past 65535 up to 2^30.
    const Row rows[] = {
        {3 * 1024, 0, 3},              // part size 0 means 1024
        {3 * 1024, 1500, 3},           // rounded down to whole kilobytes
        {3 * 1024 + 1, 1024, 4},
        {65535ull * 1024, 1024, 65535},
        {65536ull * 1024, 1024, 65536},
        {65536ull * 1024 + 1, 1024, 65537},
        {1ull << 40, 1024, 1ull << 30},
    };
    for (const Row& r : rows) EXPECT_EQ(PartCount(r.size, r.maxPart), r.parts) << r.size << ' ' << r.maxPart;
    EXPECT_EQ(PartPath("d/x.kst", 65536), "d/x_65536.kst");
    // A valid count of 65535 must not be mistaken for the failure value.
    EXPECT_NE(CRecorderLink::kRetrieveFailed, 65535u);
}

TEST_F(RecorderFaults, ConnectToAMeasuringInstrumentTakesTheNewestFilesConfiguration)
{
    file.comment = "the newest file";
    Start();
    ASSERT_TRUE(link.StartMeasurement(protocol::kind::SerialOutput)) << link.LastErrorText();
    // The configuration is reset so that only adoption from the newest file can bring back the
    // comment.
    link.Conf().SetDefaults(link.Conf().GetFamily()); // forget what the connect read
    ASSERT_TRUE(link.Connect(true)) << link.LastErrorText();
    const ByteSpan comment = link.Conf().User().subspan(UserOffset::Comment, 15);
    EXPECT_EQ(std::string(comment.begin(), comment.end()), "the newest file");
    EXPECT_EQ(continues.load(), 1); // and the instrument was sent on measuring
}

// The card questions before a recording starts and before an erase come
// from the same bits of the board flags.
TEST_F(RecorderFaults, CardTypeQuestionFollowsTheSameBitBeforeStartAndErase)
{
    struct Row {
        std::uint16_t set, clear;
        bool asked;
    };
    // One bit pattern must raise the question both when recording starts and before an erase, and
    // the other must raise it in neither case.
    const Row rows[] = {
        {HwBit::SdIsSdhc, HwBit::SdSupported, true}, // an SDHC card of a type not supported
        {HwBit::SdSupported, HwBit::SdIsSdhc, false}, // a supported card that is not SDHC
    };
    sim::SimOptions options;
    options.preset = "sd";
    file = {0, "TEST", 0, kKst, 0x7000, 0x8000, test::RecorderPattern(0x1000, 5), ""};
    Start(options);
    const Bytes hardware(link.Conf().Hardware().begin(), link.Conf().Hardware().end());
    for (const Row& r : rows) {
        std::uint16_t board = GetU16(hardware, HwOffset::BoardFlags);
        board = static_cast<std::uint16_t>((board | r.set) & ~r.clear);
        PutU16(link.Conf().MutableHardware(), HwOffset::BoardFlags, board);
        // Questions are answered no, so where a question is asked the erase below must be refused.
        progress.answerYes = false;
        progress.questions.clear();
        // Recording may be refused when its question is answered no; when it starts, it is stopped
        // so the erase can run.
        if (link.StartMeasurement(protocol::kind::SerialWithRecorder)) {
            ASSERT_TRUE(link.StopMeasurement(false));
        }
        const bool startAsked = !progress.questions.empty();
        progress.questions.clear();
        const bool formatted = rec.Format(true);
        const bool eraseAsked = !progress.questions.empty();
        EXPECT_EQ(startAsked, r.asked) << board;
        EXPECT_EQ(eraseAsked, r.asked) << board;
        EXPECT_EQ(formatted, !r.asked) << rec.LastErrorText();
        // The original board flags are restored, so the next row starts from the same hardware.
        PutU16(link.Conf().MutableHardware(), HwOffset::BoardFlags, GetU16(hardware, HwOffset::BoardFlags));
    }
}

TEST(RecorderFileNames, HostileNamesStayInTheChosenFolder)
{
    struct Row {
        std::string display, saved;
    };
    const Row rows[] = {
        {"TEST01", "TEST01.kst"},
        {"TEST05.KST", "TEST05.KST"},
        {"../../etc01", "___.._etc01"},
        {"/etc/pw01", "_etc_pw01.kst"},
        {"..\\..\\x01", "___.._x01"},
        {"C:x01", "C_x01.kst"},
        {std::string("a\x01\nb\x7f", 5), "a__b_.kst"},
        {"", "RECORDER.kst"},
        {"   ", "RECORDER.kst"},
        {"..", "__.kst"},
        {".hidden", "_hidden.kst"},
        {"a*?\"<>|", "a______.kst"},
        // Names Windows keeps for devices, whatever the case or extension, and
        // trailing dots or blanks that Windows would drop.
        {"CON", "_CON.kst"},
        {"nul.txt", "_nul.txt"},
        {"COM1.KST", "_COM1.KST"},
        {"lpt9", "_lpt9.kst"},
        {"AUX .x", "_AUX .x"},
        {"COM10", "COM10.kst"},
        {"CONSOLE", "CONSOLE.kst"},
        {"ABC.", "ABC_.kst"},
        {"ABC. .", "ABC___.kst"},
        {"X.KST.", "X.KST_"},
    };
    const std::filesystem::path folder = "/chosen/folder";
    // Each saved name must stay directly in the chosen folder after normalising and must contain
    // no path separator. Reserved device names such as CON or nul.txt get a leading underscore,
    // while COM10 and CONSOLE do not.
    for (const Row& r : rows) {
        const std::string name = RetrievalFileName(r.display);
        EXPECT_EQ(name, r.saved) << r.display;
        const auto full = (folder / name).lexically_normal();
        EXPECT_EQ(full.parent_path(), folder) << r.display;
        EXPECT_EQ(name.find_first_of("/\\"), std::string::npos) << r.display;
    }
}

} // namespace
} // namespace kestra
