// Configuration transfers: reading the instrument's images, writing the user
// configuration with its read-back check, and accepting a planned one.
#include "link/ZorvComm.h"

#include "formats/RecordFraming.h"

#include <algorithm>
#include <vector>

namespace kestra {

using namespace commdef;

namespace {
// Mode values as ints, in the form RequireMode takes and the instrument's state reports.
constexpr int kFirmwareMode = static_cast<int>(protocol::Mode::FirmwareUpgrade);
constexpr int kCommandMode = static_cast<int>(protocol::Mode::Command);
constexpr int kRetrievalMode = static_cast<int>(protocol::Mode::DataRetrieval);
// Operation names for RequireMode and FailOperation messages.
constexpr std::string_view kReadAllConfig = "ReadAllConfig";
constexpr std::string_view kReadConfig = "ReadConfig";
constexpr std::string_view kWriteConfig = "WriteConfig";
constexpr std::string_view kAcceptConfiguration = "AcceptConfiguration";
// Values of the user image's CoordinateSystem word that AcceptConfiguration switches between.
constexpr std::uint16_t kCoordinatesEnu = 0;
constexpr std::uint16_t kCoordinatesXyz = 1;

// True when the image has at least four bytes, begins with the sync byte and the record id, and
// holds the word count as a 16-bit value at offset 2. The size test comes first, so a short image
// never reaches GetU16.
bool HasHeader(ByteSpan image, std::uint8_t id, std::uint16_t words)
{
    return image.size() >= 4 && image[0] == kSyncByte && image[1] == id && GetU16(image, 2) == words;
}

} // namespace

// One command returns the hardware, head and user images back to back; they are split by their
// fixed sizes. Each image must pass its header check and its load, in that order. UpdateFamily
// runs after the hardware image and before the other two. configRead_ is set only when every step,
// including the extended head read, succeeds.
bool CZorvComm::ReadAllConfig()
{
    ClearError();
    if (!RequireMode(kReadAllConfig, {kCommandMode, kRetrievalMode}, CommError::NotInCommandMode)) return false;
    // The three subspans assume kAllConfigBytes is at least the sum of the three image sizes.
    std::vector<std::uint8_t> reply(protocol::kAllConfigBytes);
    if (!SendCommand(true, timeoutBase_ + kReadExtraMs, protocol::cmd::ReadAllConfig, reply, true))
        return FailOperation(kReadAllConfig, CommText::AcknowledgeNotReceived, CommError::AcknowledgeNotReceived);
    const ByteSpan all = reply;
    const ByteSpan hardware = all.first(kHardwareConfigBytes);
    const ByteSpan head = all.subspan(kHardwareConfigBytes, kHeadConfigBytes);
    const ByteSpan user = all.subspan(kHardwareConfigBytes + kHeadConfigBytes, kUserConfigBytes);

    if (!HasHeader(hardware, RecordId::HardwareConfig, kHardwareConfigWords))
        return FailOperation(kReadAllConfig, CommText::InvalidDataHeader, CommError::InvalidDataHeader);
    // A hardware load failure is reported as a checksum error, prefixed by the configuration's own
    // error text.
    if (!conf_.LoadHardwareConfig(hardware))
        return FailOperation(kReadAllConfig, ConfErrText() + std::string(CommText::ChecksumError),
                             CommError::ChecksumError);
    conf_.UpdateFamily();
    if (!HasHeader(head, RecordId::HeadConfig, kHeadConfigWords) || !conf_.LoadHeadConfig(head))
        return FailOperation(kReadAllConfig, CommText::ChecksumError, CommError::ChecksumError);
    if (!HasHeader(user, RecordId::UserConfig, kUserConfigWords) || !conf_.LoadUserConfig(user))
        return FailOperation(kReadAllConfig, CommText::ChecksumError, CommError::ChecksumError);

    conf_.UpdateHeadChecksum();
    // The extended head image is read only for heads with an offset register. Its failure keeps
    // that read's own error and leaves configRead_ false.
    if (conf_.HasOffsetRegister() && !ReadExtHeadConfig()) return false;
    configRead_ = true;
    return true;
}

// Shared first half of the single-image reads: it clears the error, checks the mode, and fills
// image from one command. The header and checksum checks are left to the caller.
bool CZorvComm::ReadImage(std::string_view operation, protocol::Command command, std::initializer_list<int> modes,
                          int modeReasonId, MutableByteSpan image)
{
    ClearError();
    if (!RequireMode(operation, modes, modeReasonId)) return false;
    if (!SendCommand(true, timeoutBase_ + kReadExtraMs, command, image, true))
        return FailOperation(operation, CommText::AcknowledgeNotReceived, CommError::AcknowledgeNotReceived);
    return true;
}

bool CZorvComm::ReadProdConfig()
{
    std::array<std::uint8_t, kHardwareConfigBytes> image{};
    if (!ReadImage("ReadProdConfig", protocol::cmd::ReadHardwareConfig, {kFirmwareMode, kCommandMode},
                   CommError::NotInCommandOrFirmwareMode, image))
        return false;
    // The hardware image is accepted under either of its two record ids.
    if (!HasHeader(image, RecordId::HardwareConfig, kHardwareConfigWords) &&
        !HasHeader(image, RecordId::HardwareConfigAlt, kHardwareConfigWords))
        return FailOperation("ReadProdConfig", CommText::InvalidDataHeader, CommError::InvalidDataHeader);
    if (!conf_.LoadHardwareConfig(image))
        return FailOperation("ReadProdConfig", CommText::ChecksumError, CommError::ChecksumError);
    conf_.UpdateFamily();
    return true;
}

bool CZorvComm::ReadHeadConfig()
{
    std::array<std::uint8_t, kHeadConfigBytes> image{};
    if (!ReadImage("ReadHeadConfig", protocol::cmd::ReadHeadConfig, {kFirmwareMode, kCommandMode},
                   CommError::NotInCommandOrFirmwareMode, image))
        return false;
    if (!HasHeader(image, RecordId::HeadConfig, kHeadConfigWords))
        return FailOperation("ReadHeadConfig", CommText::InvalidDataHeader, CommError::InvalidDataHeader);
    if (!conf_.LoadHeadConfig(image))
        return FailOperation("ReadHeadConfig", CommText::ChecksumError, CommError::ChecksumError);
    return true;
}

bool CZorvComm::ReadExtHeadConfig()
{
    std::array<std::uint8_t, kExtendedHeadConfigBytes> image{};
    if (!ReadImage("ReadExtHeadConfig", protocol::cmd::ReadExtHeadConfig, {kFirmwareMode, kCommandMode},
                   CommError::NotInCommandOrFirmwareMode, image))
        return false;
    if (!HasHeader(image, RecordId::ExtendedHeadConfig, kExtendedHeadConfigWords))
        return FailOperation("ReadExtHeadConfig", CommText::InvalidDataHeader, CommError::InvalidDataHeader);
    if (!conf_.LoadExtendedHeadConfig(image))
        return FailOperation("ReadExtHeadConfig", CommText::ChecksumError, CommError::ChecksumError);
    return true;
}

// Reads the instrument's user image and compares it byte for byte with conf_'s own user image.
// show controls whether a failure is displayed here. WriteConfig passes false so it can extend the
// message and show it once.
bool CZorvComm::ReadConfigCheck(bool show)
{
    ClearError();
    if (!RequireMode(kReadConfig, {kCommandMode}, CommError::NotInCommandMode)) {
        if (show) ShowIfWanted(LastErrorText());
        return false;
    }
    std::array<std::uint8_t, kUserConfigBytes> image{};
    bool ok = true;
    if (!SendCommand(true, timeoutBase_ + kReadExtraMs, protocol::cmd::ReadUserConfig, image, true)) {
        ok = FailOperation(kReadConfig, ConfErrText() + std::string(CommText::AcknowledgeNotReceived),
                           CommError::AcknowledgeNotReceived);
    } else if (!HasHeader(image, RecordId::UserConfig, kUserConfigWords)) {
        ok = FailOperation(kReadConfig, CommText::InvalidDataHeader, CommError::InvalidDataHeader);
    } else {
        // Recomputed first, so the local image carries a current checksum word before the
        // comparison.
        conf_.UpdateUserChecksum();
        const ByteSpan mine = conf_.User();
        // Compares conf_.User().size() bytes, starting at the front of the received image.
        if (!std::equal(mine.begin(), mine.end(), image.begin()))
            ok = FailOperation(kReadConfig, CommText::ConfigurationCheckFailed, CommError::ConfigurationCheckFailed);
    }
    if (!ok && show) ShowIfWanted(LastErrorText());
    return ok;
}

bool CZorvComm::ReadConfig() { return ReadConfigCheck(true); }

// Updates the user image's checksum, waits 10 ms, sends the image, and verifies the write by
// reading it back. When the send fails, firmware 2.0 or later gets the configuration's own error
// text, and older firmware gets the missing-acknowledge text.
bool CZorvComm::WriteConfig()
{
    ClearError();
    // This runs before the mode check, so conf_ changes even when the write is refused.
    if (conf_.IsKestra()) conf_.UpdatePingCountWord();
    bool ok = RequireMode(kWriteConfig, {kCommandMode}, CommError::NotInCommandMode);
    if (ok) {
        conf_.UpdateUserChecksum();
        Clock().SleepMs(kBeforeWriteConfigMs);
        if (!SendCommand(true, timeoutBase_, protocol::cmd::WriteUserConfig, {}, true, conf_.User())) {
            if (conf_.GetFirmwareVersion() >= kFirmwareConfigErrors)
                ok = FailOperation(kWriteConfig, ConfErrText() + std::string(CommText::ConfigurationMayBeInvalid),
                                   CommError::ConfigurationMayBeInvalid);
            else
                ok = FailOperation(kWriteConfig, CommText::AcknowledgeNotReceived, CommError::AcknowledgeNotReceived);
        } else {
            ok = ReadConfigCheck(false);
        }
    }
    if (!ok) {
        // Every failure path of the write gets the clock-battery hint appended before the single
        // display.
        SetLastErrorText(LastErrorText() + ClockBatteryHint());
        ShowIfWanted(LastErrorText());
    }
    return ok;
}

// Takes a planned user image and copies it into conf_, then refreshes the decoding parameters from
// conf_. Once the instrument's configuration has been read, the image is first checked against the
// head frequency, the compass and the probe-type flag.
bool CZorvComm::AcceptConfiguration(ByteSpan user, int frequencyKHz)
{
    ClearError();
    // A shorter image is rejected; from a longer one only the first kUserConfigBytes are taken.
    if (user.size() < kUserConfigBytes)
        return FailOperation(kAcceptConfiguration, CommText::InvalidDataHeader, CommError::InvalidDataHeader);
    std::array<std::uint8_t, kUserConfigBytes> image{};
    std::copy_n(user.begin(), kUserConfigBytes, image.begin());

    // Without a read configuration, the image goes straight to the header check.
    if (configRead_) {
        std::uint16_t head = GetU16(conf_.Head(), HeadOffset::Frequency);
        // The misreported frequency value is replaced in conf_'s head and its checksum is
        // recomputed. The comparison below then uses the corrected value.
        if (head == kHeadFrequencyMisreported) {
            head = kHeadFrequencyCorrected;
            PutU16(conf_.MutableHead(), HeadOffset::Frequency, head);
            conf_.UpdateHeadChecksum();
        }
        // These refusals go to progress_->Message rather than ShowIfWanted.
        if (head != frequencyKHz) {
            Fail(CommError::CommandFailed, HeadFrequencyMismatchText(head, frequencyKHz));
            progress_->Message(LastErrorText());
            return false;
        }
        // An ENU request without a compass is shown as a notice, and the copy is switched to XYZ.
        if (GetU16(image, UserOffset::CoordinateSystem) == kCoordinatesEnu && !conf_.HasCompass()) {
            ShowIfWanted(std::string(CommText::NoCompassForEnu));
            PutU16(image, UserOffset::CoordinateSystem, kCoordinatesXyz);
        }
        // Only another family has probe types; for the Kestra the flag must be clear.
        if (conf_.GetProbeTypeFlag() != 0) {
            Fail(CommError::CommandFailed, std::string(CommText::ProbeTypeMismatch));
            progress_->Message(LastErrorText());
            return false;
        }
    }

    // The header is checked after the edits, so a bad header is caught whatever was changed above.
    if (!HasHeader(image, RecordId::UserConfig, kUserConfigWords))
        return FailOperation(kAcceptConfiguration, CommText::InvalidDataHeader, CommError::InvalidDataHeader);
    // The checksum is set over the edited copy before it replaces conf_'s user image.
    SetRecordChecksum(image);
    std::copy(image.begin(), image.end(), conf_.MutableUser().begin());

    // The beam count is capped at kMaxBeams for decoding.
    decodeBeams_ = std::min<int>(conf_.GetBeams(), kMaxBeams);
    decodeCells_ = conf_.GetCells();
    decodeSettings_ = MakeDecodeSettings(conf_);
    return true;
}

} // namespace kestra
