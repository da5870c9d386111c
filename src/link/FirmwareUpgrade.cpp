/*
 * Runs a firmware upgrade over a CZorvComm. UpgradeFirmware checks the file name, reads and
 * checksums the file, and enters the boot loader from command mode. It may then change the rate,
 * sends the image in blocks, and verifies it either by the boot loader's CRC or by reading it
 * back. Finally it boots the new firmware at the session's rate and formats the recorder. Every
 * failure goes through Fail, FailFile or FailExchange, which set errorId_ and lastError_ and copy
 * the text to the link. Once the progress window has been shown, each failure also closes it.
 */
#include "link/FirmwareUpgrade.h"

#include "files/Utf8Path.h"
#include "formats/RecordFraming.h"
#include "link/FirmwareFile.h"
#include "link/RecorderLink.h"
#include "link/RecorderTexts.h"

#include <algorithm>
#include <array>

namespace kestra {

using namespace protocol;

namespace {

constexpr std::string_view kUpgrade = "UpgradeFirmware";
constexpr int kCommandMode = static_cast<int>(Mode::Command);
constexpr int kBootMode = static_cast<int>(Mode::FirmwareUpgrade);
constexpr int kPendingMode = static_cast<int>(Mode::ConfirmationPending);
constexpr std::uint32_t kBootLowerTimeoutMs = 4000;
constexpr std::uint32_t kBootLoaderTimeoutBaseMs = 10000;
constexpr std::uint32_t kBeforeLastPieceMs = 250;
constexpr std::uint32_t kSettleMs = 1000;
// Wait sleeps in slices this long so the progress window keeps being pumped.
constexpr std::uint32_t kSliceMs = 50;

} // namespace

CFirmwareUpgrade::CFirmwareUpgrade(CZorvComm& link, IClock& clock) : link_(link), clock_(clock) {}

// Fail always returns false, so callers can return its result directly.
bool CFirmwareUpgrade::Fail(int id, std::string text)
{
    errorId_ = id;
    lastError_ = std::move(text);
    link_.SetLastErrorText(lastError_);
    return false;
}

bool CFirmwareUpgrade::FailFile(int id, std::string text)
{
    Fail(id, std::move(text));
    // The message is shown only when the link is set to show errors.
    if (link_.ShowErrors()) link_.Progress().Message(lastError_);
    return false;
}

bool CFirmwareUpgrade::FailExchange(int id, std::string text)
{
    // Cancel pressed while an exchange waited: the user's cancel, not a fault.
    if (link_.UserCancelled()) {
        userCancelled_ = true;
        return Fail(RecorderError::UpgradeCancelled, std::string(FirmwareText::Cancelled));
    }
    return FailFile(id, std::move(text) + std::string(FirmwareText::SerialHint) + link_.ClockBatteryHint());
}

void CFirmwareUpgrade::Wait(std::uint32_t ms)
{
    IProgressPort& ui = link_.Progress();
    while (ms > 0) {
        // When no progress window is shown, the whole wait is one sleep.
        const std::uint32_t slice = ui.IsShown() ? std::min(ms, kSliceMs) : ms;
        clock_.SleepMs(slice);
        if (ui.IsShown()) ui.Pump();
        ms -= slice;
    }
}

bool CFirmwareUpgrade::ConfigureBaud(std::uint32_t baud)
{
    // Only the rate changes; byte size, parity, stop bits, flow and both constant time-outs stay
    // as they are.
    const LineSettings line = link_.GetLineSettings();
    return link_.Configure(baud, line.byteSize, line.parity, line.stopBits, line.flow, link_.GetReadTimeouts().constant,
                           link_.GetWriteTimeouts().constant);
}

bool CFirmwareUpgrade::Cancelled()
{
    IProgressPort& ui = link_.Progress();
    // Cancel is polled only while the progress window is shown. On a cancel the error is recorded,
    // but true is returned so the caller stops.
    if (!ui.IsShown() || !PollCancel(ui)) return false;
    userCancelled_ = true;
    Fail(RecorderError::UpgradeCancelled, std::string(FirmwareText::Cancelled));
    return true;
}

bool CFirmwareUpgrade::ReadExactly(std::uint8_t* out, std::size_t n, std::uint32_t timeoutMs)
{
    // The boot loader answers when it has taken the whole image, which may
    // still be on its way: wait for the bytes, not for one read time-out.
    const CTickCount start(clock_);
    std::size_t done = 0;
    while (done < n) {
        std::size_t got = 0;
        // A read may return fewer bytes than asked, so the loop accumulates them.
        if (!link_.Read(MutableByteSpan(out + done, n - done), got)) return false;
        done += got;
        // The time-out is checked only after a read, so a read that fails returns at once whatever
        // time is left.
        if (done < n && start.ElapsedMs() > timeoutMs) return false;
    }
    return true;
}

bool CFirmwareUpgrade::EnterBootLoader()
{
    if (!link_.SendCommand(true, kBootLowerTimeoutMs, cmd::BootLower, {}, true, kGuardBootLower))
        return FailExchange(CommError::CommandFailed, CommandFailedText("BootLower"));
    const std::uint32_t base = link_.CommandTimeoutBase();
    // The command time-out base is raised to 10 s for the break exchanges and restored below on
    // every path, before any failure is reported.
    link_.SetCommandTimeoutBase(kBootLoaderTimeoutBaseMs);
    // The first break goes out at the current rate. The port then switches to kBootLoaderBaud and
    // a second break is sent at that rate.
    bool ok = link_.SendBreak();
    // This text stands unless the port configuration is what fails.
    std::string failure = CommandFailedText("SendBreak", CommText::AcknowledgeNotReceived);
    if (ok && !ConfigureBaud(kBootLoaderBaud)) {
        ok = false;
        failure = CommText::CouldNotConfigurePort;
    }
    if (ok && !link_.SendBreak()) ok = false;
    link_.SetCommandTimeoutBase(base);
    if (!ok) return FailExchange(CommError::CommandFailed, failure);
    // The link learns the boot loader's mode from the boot loader itself.
    if (link_.UpdateState() != kBootMode)
        return FailExchange(CommError::CommandFailed,
                            CommandFailedText("BootLower", CommText::NotInCommandOrFirmwareMode));
    return true;
}

bool CFirmwareUpgrade::SendImage(const std::vector<std::uint8_t>& image)
{
    IProgressPort& ui = link_.Progress();
    // Only whole blocks are sent in the loop. For an image of two and a half blocks, the remaining
    // half block is sent as rest after the pause.
    const std::size_t blocks = image.size() / kFirmwareBlockBytes;
    bool started = false;
    // The Upgrade command must precede the first image byte; started records that it went out.
    auto start = [&] {
        started = true;
        return link_.SendCommand(false, link_.CommandTimeoutBase(), cmd::Upgrade, {}, false);
    };
    auto write = [&](ByteSpan bytes) {
        std::size_t written = 0;
        return link_.Write(bytes, written) && written == bytes.size();
    };
    link_.PurgeRx();
    ui.SetStatus(std::string(FirmwareText::Transmitting));
    for (std::size_t i = 0; i < blocks; ++i) {
        if (i == 0 && !start()) return FailExchange(CommError::CommandFailed, CommandFailedText(kUpgrade));
        if (!write(ByteSpan(image).subspan(i * kFirmwareBlockBytes, kFirmwareBlockBytes)))
            return FailExchange(CommError::CommandFailed, CommandFailedText(kUpgrade));
        // Cancel is checked after each block has been written and before the progress step.
        if (Cancelled()) return false;
        ui.StepIt();
    }
    Wait(kBeforeLastPieceMs);
    const ByteSpan rest = ByteSpan(image).subspan(blocks * kFirmwareBlockBytes);
    // An image shorter than one block still needs its start command.
    if (!rest.empty() && ((!started && !start()) || !write(rest)))
        return FailExchange(CommError::CommandFailed, CommandFailedText(kUpgrade));

    std::array<std::uint8_t, 2> ack{};
    // Each byte takes 10 bit times, so the line time is bytes × 10000 / baud in ms. For example,
    // 65536 bytes at 115200 gives 5688 ms. The max with 1 avoids dividing by zero when the rate
    // reads 0.
    const std::uint32_t lineMs =
        static_cast<std::uint32_t>(image.size() * 10000ull / std::max<std::uint32_t>(1, link_.BaudRate()));
    // The boot loader confirms the whole image with two kAck bytes, and any other pair fails.
    if (!ReadExactly(ack.data(), ack.size(), link_.CommandTimeoutBase() + lineMs + kSettleMs) || ack[0] != kAck ||
        ack[1] != kAck)
        return FailExchange(CommError::AcknowledgeNotReceived,
                            CommandFailedText(kUpgrade, CommText::AcknowledgeNotReceived));
    return true;
}

bool CFirmwareUpgrade::ReadBack(const std::vector<std::uint8_t>& image)
{
    IProgressPort& ui = link_.Progress();
    ui.SetStatus(std::string(FirmwareText::ReadingFile));
    // Waiting and then purging keeps stale bytes out of the read-back.
    Wait(kSettleMs);
    link_.PurgeRx();
    if (!link_.SendCommand(true, link_.CommandTimeoutBase(), cmd::ReadFirmware, {}, false))
        return FailExchange(CommError::AcknowledgeNotReceived,
                            CommandFailedText("ReadFirmware", CommText::AcknowledgeNotReceived));
    std::vector<std::uint8_t> back(image.size());
    // The per-block time-out is one block's line time plus the command time-out base.
    const std::uint32_t blockMs = static_cast<std::uint32_t>(
        kFirmwareBlockBytes * 10000ull / std::max<std::uint32_t>(1, link_.BaudRate()) + link_.CommandTimeoutBase());
    const std::size_t blocks = image.size() / kFirmwareBlockBytes;
    for (std::size_t i = 0; i < blocks; ++i) {
        if (!ReadExactly(back.data() + i * kFirmwareBlockBytes, kFirmwareBlockBytes, blockMs))
            return FailExchange(CommError::CommandFailed, std::string(FirmwareText::ReadFirmwareTimedOut));
        ui.StepIt();
        if (Cancelled()) return false;
    }
    // After the whole blocks come the remaining bytes and then two acknowledge bytes.
    const std::size_t rest = image.size() - blocks * kFirmwareBlockBytes;
    std::array<std::uint8_t, 2> ack{};
    if ((rest > 0 && !ReadExactly(back.data() + blocks * kFirmwareBlockBytes, rest, blockMs)) ||
        !ReadExactly(ack.data(), ack.size(), blockMs))
        return FailExchange(CommError::CommandFailed, std::string(FirmwareText::ReadFirmwareTimedOut));
    ui.SetStatus(std::string(FirmwareText::Comparing));
    // Any differing byte or a missing acknowledge fails the read-back.
    if (back != image || ack[0] != kAck || ack[1] != kAck)
        return FailExchange(RecorderError::FileReadBackDiffers, CommandFailedText(kUpgrade, FirmwareText::ReadBackDiffers));
    return true;
}

bool CFirmwareUpgrade::BootNewFirmware(std::uint32_t rate)
{
    link_.Progress().SetStatus(std::string(FirmwareText::Booting));
    if (!link_.SendCommand(true, link_.CommandTimeoutBase(), cmd::BootUpper, {}, true, kGuardBootUpper))
        return FailExchange(CommError::CommandFailed, CommandFailedText("BootUpper"));
    // The break's result is ignored; the port is then set to the rate the new firmware should use.
    link_.SendBreak();
    if (!ConfigureBaud(rate)) return FailExchange(CommError::CouldNotConfigurePort, std::string(CommText::CouldNotConfigurePort));
    std::int16_t mode = link_.UpdateState();
    // If the mode cannot be read, the rate is searched and set to `rate`, and the mode is queried
    // again after settling.
    if (mode == commdef::kModeUnknown) {
        if (!link_.SearchBaud()) return FailExchange(CommError::CommandFailed, CommandFailedText(kUpgrade));
        if (!link_.DetectAndSetBaud(static_cast<std::int32_t>(rate)))
            return FailExchange(CommError::AutoConnectionFailed, std::string(CommText::AutoConnectionFailed));
        Wait(kSettleMs);
        mode = link_.UpdateState();
    }
    // A firmware that comes up waiting for its confirmation is told.
    if (mode == kPendingMode && link_.SetCommandMode()) mode = link_.InstrumentMode();
    if (mode != kCommandMode) return FailExchange(CommError::CommandFailed, CommandFailedText(kUpgrade));
    return true;
}

bool CFirmwareUpgrade::UpgradeFirmware(const std::string& path, std::int32_t baud)
{
    // Every call starts with no error, no cancel and no read-back recorded.
    errorId_ = CommError::None;
    lastError_.clear();
    userCancelled_ = false;
    readBack_ = false;
    IProgressPort& ui = link_.Progress();
    const int mode = link_.InstrumentMode();

    FirmwareTarget target;
    target.breakMethod = link_.BreakMethod();
    target.variantTag = link_.Conf().GetVariantTag();
    target.mode = mode;
    target.firmwareVersion = link_.Conf().GetFirmwareVersion();
    // Name and version come before the mode, the generation after it.
    const auto problem = CheckFirmwareFileName(path, target);
    // Name and version problems are reported before the mode check, generation problems after it.
    // So an instrument in the wrong mode reports the mode even when the generation also
    // mismatches.
    if (problem && problem->check != FirmwareFileProblem::Check::Generation)
        return FailFile(problem->errorId, problem->text);
    if (mode != kCommandMode && mode != kBootMode)
        return FailFile(CommError::NotInCommandOrFirmwareMode, std::string(CommText::NotInCommandOrFirmwareMode));
    if (problem) return FailFile(problem->errorId, problem->text);
    link_.PurgeTx();

    std::FILE* file = OpenFileUtf8(path, "rb");
    if (!file) return FailFile(CommError::CommandFailed, path + std::string(FirmwareText::FileNotFound));
    std::vector<std::uint8_t> image;
    std::uint64_t fileLength = 0;
    std::optional<std::uint16_t> fileCrc;
    std::uint16_t stored = 0;
    bool readOk = std::fseek(file, 0, SEEK_END) == 0;
    if (readOk) {
        const long end = std::ftell(file);
        readOk = end >= 0;
        // If seeking or ftell fails, fileLength stays 0, which is rejected below as an invalid
        // file.
        fileLength = readOk ? static_cast<std::uint64_t>(end) : 0;
    }
    // The image is capped at kFirmwareImageMax. When the file is no longer than the cap, the image
    // still includes the two stored checksum bytes.
    const std::uint64_t n = FirmwareImageLength(fileLength);
    const bool hasStored = HasStoredChecksum(n);
    if (readOk && hasStored && fileLength >= 2) {
        std::array<std::uint8_t, 2> last{};
        readOk = std::fseek(file, static_cast<long>(fileLength - 2), SEEK_SET) == 0 &&
                 std::fread(last.data(), 1, 2, file) == 2;
        stored = GetU16(last, 0);
        ui.SetStatus(std::string(FirmwareText::FileCrcCheck));
        // FirmwareFileCrc rewinds the file, so the image read below starts at byte 0.
        if (readOk) fileCrc = FirmwareFileCrc(file, fileLength);
    }
    if (readOk && std::fseek(file, 0, SEEK_SET) == 0) {
        image.resize(static_cast<std::size_t>(n));
        readOk = std::fread(image.data(), 1, image.size(), file) == image.size();
    }
    std::fclose(file);
    const std::string invalid = std::string(RecorderText::CrcDiffers) + std::string(FirmwareText::InvalidFile);
    // An empty or one-byte file, or any failed seek or read, is reported as an invalid file.
    if (!readOk || fileLength < 2) return FailFile(RecorderError::InvalidFileChecksum, path + std::string(FirmwareText::InvalidFile));
    if (hasStored && (!fileCrc || *fileCrc != stored)) return FailFile(RecorderError::InvalidFileChecksum, invalid);
    // Without a stored checksum the boot loader's is compared with the image's own.
    const std::uint16_t expectedCrc = hasStored ? stored : Crc16Xmodem(image);

    // The count is at least 1, so the progress range is never empty for an image shorter than a
    // block.
    const std::size_t blocks = std::max<std::size_t>(1, image.size() / kFirmwareBlockBytes);
    ui.Show();
    ui.SetRange(0, static_cast<int>(blocks));
    ui.SetStep(1);
    ui.SetPos(0);
    ui.SetStatus(std::string(FirmwareText::CheckingCommunication));

    // The rate is recorded before the boot loader changes it, so the new firmware is reached at
    // the session's rate.
    const std::uint32_t sessionRate = link_.BaudRate();
    auto failed = [&] {
        ui.Close();
        return false;
    };
    // An instrument already in boot loader mode skips the boot-lower step.
    if (mode == kCommandMode && !EnterBootLoader()) return failed();
    std::uint16_t crc = 0;
    // If the boot loader answers a CRC query, its CRC is checked after the transfer. Otherwise the
    // image is read back, and the progress range doubles to cover both passes.
    const bool bootCrc = link_.GetCRC(crc);
    readBack_ = !bootCrc;
    if (readBack_) ui.SetRange(0, static_cast<int>(blocks * 2));
    // Compared with the rate the boot loader listens at now.
    if (static_cast<std::uint32_t>(baud) != link_.BaudRate() && !link_.SetInstrumentBaudRate(baud, false)) {
        FailExchange(CommError::CommandFailed, CommandFailedText("SetBaudRate"));
        return failed();
    }
    if (!SendImage(image)) return failed();
    if (bootCrc) {
        ui.SetStatus(std::string(FirmwareText::InstrumentCrcCheck));
        if (!link_.GetCRC(crc)) {
            FailExchange(CommError::CommandFailed, CommandFailedText(kUpgrade));
            return failed();
        }
        // The boot loader's CRC must equal the stored checksum or, without one, the image's own
        // CRC.
        if (crc != expectedCrc) {
            FailExchange(RecorderError::CrcDiffers, CommandFailedText(kUpgrade) + std::string(RecorderText::CrcDiffers));
            return failed();
        }
    } else if (!ReadBack(image)) {
        return failed();
    }
    if (!BootNewFirmware(sessionRate)) return failed();

    ui.SetStatus(std::string(FirmwareText::Formatting));
    // The format's result is not checked; the upgrade counts as done once the new firmware
    // answers.
    CRecorderLink recorder(link_, clock_);
    recorder.Format(false);
    Wait(kSettleMs);
    link_.ReadProdConfig();
    ui.SetStatus(std::string(FirmwareText::Success));
    Wait(kSettleMs);
    // The bar is filled before the window closes, whichever verification ran.
    ui.SetPos(static_cast<int>(readBack_ ? blocks * 2 : blocks));
    ui.Close();
    errorId_ = CommError::None;
    lastError_.clear();
    return true;
}

} // namespace kestra
