// Writing a sensor head configuration from a file (or the link's own) and
// reading it back.
#include "link/FirmwareUpgrade.h"

#include "files/Utf8Path.h"
#include "formats/RecordFraming.h"
#include "formats/ZorvConfLayout.h"
#include "link/RecorderLink.h"
#include "link/RecorderTexts.h"

#include <array>
#include <cstdio>

namespace kestra {

using namespace protocol;

namespace {

constexpr std::string_view kOp = "WriteHeadConfig";
constexpr int kCommandMode = static_cast<int>(Mode::Command);
// Head configuration files: the image, the image and a checksum-free
// trailer word, or the image and the extended head data.
constexpr long kHeadFileBytes = kestra::kHeadConfigBytes;
// For this file length the head checksum is not verified (see checkSum below).
constexpr long kHeadFileWithWord = kestra::kHeadConfigBytes + 2;
constexpr long kHeadFileExtended = kestra::kHeadConfigBytes + kestra::kExtendedHeadConfigBytes;

// A record matches when it starts with the sync byte and `id` and its word count at offset 2 is
// bytes / 2. For example, a 64-byte record must carry 32.
bool HasHeader(ByteSpan image, std::uint8_t id, std::size_t bytes)
{
    return image[0] == kSyncByte && image[1] == id && GetU16(image, 2) == bytes / 2;
}

// The checksum runs over every word but the last and must equal that last word.
bool ChecksumRight(ByteSpan image) { return CalcChecksum(image, image.size() / 2 - 1) == GetU16(image, image.size() - 2); }

std::string FileStepText(int step)
{
    return CommandFailedText(std::string(kOp) + ":" + std::to_string(step), FirmwareText::InvalidFile);
}

} // namespace

bool CFirmwareUpgrade::WriteHeadConfig(const std::string& path, bool eraseRecorder)
{
    errorId_ = CommError::None;
    lastError_.clear();
    if (link_.InstrumentMode() != kCommandMode)
        return Fail(CommError::NotInCommandMode, CommandFailedText(kOp, CommText::NotInCommandMode));

    CZorvConf& conf = link_.Conf();
    if (!path.empty()) {
        std::FILE* file = OpenFileUtf8(path, "rb");
        if (!file)
            return Fail(CommError::CommandFailed,
                        CommandFailedText(kOp, "\r\r" + path + std::string(FirmwareText::FileNotFound)));
        long length = -1;
        if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
        std::fseek(file, 0, SEEK_SET);
        std::array<std::uint8_t, kestra::kHeadConfigBytes> head{};
        std::array<std::uint8_t, kestra::kExtendedHeadConfigBytes> extended{};
        int step = 0;
        bool withExtended = false;
        // Steps: 1 means a wrong length, 2 a short head read, 3 a short extended read, 4 a bad
        // head header or checksum, and 5 a bad extended record. The step number appears in the
        // error text.
        if (length != kHeadFileBytes && length != kHeadFileWithWord && length != kHeadFileExtended) {
            step = 1;
        } else if (std::fread(head.data(), 1, head.size(), file) != head.size()) {
            step = 2;
        } else {
            // Extended data is read only when the file has the extended length and the head's
            // flags set OffsetRegister; otherwise those bytes are ignored.
            withExtended = length == kHeadFileExtended && (GetU16(head, HeadOffset::Flags) & HeadBit::OffsetRegister);
            if (withExtended && std::fread(extended.data(), 1, extended.size(), file) != extended.size()) step = 3;
        }
        std::fclose(file);
        if (step == 0) {
            // The head checksum is skipped for files with a trailer word and when the stored
            // checksum is zero.
            const bool checkSum = length != kHeadFileWithWord && GetU16(head, head.size() - 2) != 0;
            if (!HasHeader(head, RecordId::HeadConfig, head.size()) || (checkSum && !ChecksumRight(head))) step = 4;
            else if (withExtended && (!HasHeader(extended, RecordId::ExtendedHeadConfig, extended.size()) ||
                                      !ChecksumRight(extended)))
                step = 5;
        }
        if (step != 0) return Fail(CommError::CommandFailed, FileStepText(step));
        std::copy(head.begin(), head.end(), conf.MutableHead().begin());
        if (withExtended) std::copy(extended.begin(), extended.end(), conf.MutableExtendedHead().begin());
    }
    // Checksums are recomputed before sending, so a head stored with a zero checksum still goes
    // out with a valid one.
    conf.UpdateHeadChecksum();
    std::vector<std::uint8_t> payload(conf.Head().begin(), conf.Head().end());
    // The extended head is sent only when the configuration has the offset register, whether it
    // came from the file or not.
    if (conf.HasOffsetRegister()) {
        conf.UpdateExtendedHeadChecksum();
        payload.insert(payload.end(), conf.ExtendedHead().begin(), conf.ExtendedHead().end());
    }
    if (!link_.SendCommand(true, link_.CommandTimeoutBase(), cmd::WriteHeadConfig, {}, true, payload)) {
        std::string reason;
        // The configuration error text is added only for firmware at or above
        // kFirmwareConfigErrors.
        if (conf.GetFirmwareVersion() >= commdef::kFirmwareConfigErrors) reason = link_.ConfErrText();
        return Fail(CommError::AcknowledgeNotReceived,
                    CommandFailedText(kOp, reason + std::string(CommText::AcknowledgeNotReceived)));
    }
    const bool verify = link_.VerifyChecksums();
    // The read-back always verifies checksums, and the caller's setting is restored whatever the
    // outcome.
    link_.SetVerifyChecksums(true);
    const bool readBack = link_.ReadHeadConfig();
    link_.SetVerifyChecksums(verify);
    if (!readBack) return Fail(link_.ErrorId(), link_.LastErrorText());
    if (eraseRecorder) {
        CRecorderLink recorder(link_, clock_);
        recorder.Format(false); // the head is written whether or not the erase works
    }
    return true;
}

} // namespace kestra
