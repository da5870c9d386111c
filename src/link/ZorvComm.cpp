/*
 * Holds the simpler members of the instrument link: progress-window and stream-consumer setup,
 * error bookkeeping, mode checks, waits that keep the progress window pumped, baud changes and the
 * clock battery hint. The acquisition worker calls AcquisitionLoop, which passes each stream chunk
 * to consumer_ while holding consumerMutex_. SetStreamConsumer can therefore replace the consumer
 * from another thread.
 */
#include "link/ZorvComm.h"

#include <algorithm>
#include <filesystem>

namespace kestra {

using namespace commdef;

namespace {

std::string_view ModeReasonText(int id)
{
    // Any id not listed here gets the plain "not in command mode" text.
    switch (id) {
    case CommError::NotInCommandOrFirmwareMode: return CommText::NotInCommandOrFirmwareMode;
    case CommError::NotInCommandOrMeasurementMode: return CommText::NotInCommandOrMeasurementMode;
    default: return CommText::NotInCommandMode;
    }
}

} // namespace

bool UsbAdapterDriverInstalled()
{
    std::error_code ec;
    // Checks for the driver's directories under /sys. The error_code overloads never throw, and an
    // error reads as absent.
    return std::filesystem::exists("/sys/bus/usb-serial/drivers/ftdi_sio", ec) ||
           std::filesystem::exists("/sys/module/ftdi_sio", ec);
}

CZorvComm::CZorvComm(IClock& clock) : CDevComm(clock), adapterProbe_(UsbAdapterDriverInstalled)
{
    // A function-local static, so progress_ is never null and the fallback outlives every link
    // object.
    static CNullProgress nullProgress;
    progress_ = &nullProgress;
    SetStreamBuffers(kDefaultStreamBufferSize, kStreamEventMode, kSyncByte, kStreamReadWaitMs);
}

CZorvComm::~CZorvComm()
{
    // The worker runs our AcquisitionLoop; it must end before our members go.
    ShutdownWorker();
}

void CZorvComm::SetProgress(IProgressPort* progress)
{
    static CNullProgress nullProgress;
    progress_ = progress ? progress : &nullProgress;
}

void CZorvComm::SetStreamConsumer(std::function<void(ByteSpan)> consumer)
{
    std::lock_guard lock(consumerMutex_);
    consumer_ = std::move(consumer);
}

int CZorvComm::AcquisitionLoop()
{
    return RunStreamLoop([this](ByteSpan bytes) {
        std::lock_guard lock(consumerMutex_);
        if (consumer_) consumer_(bytes);
    });
}

void CZorvComm::StopAcquisition()
{
    // The base class stops the stream first. The link then counts as disconnected, with an unknown
    // instrument mode.
    CDevComm::StopAcquisition();
    acquiring_ = false;
    connected_ = false;
    mode_ = kModeUnknown;
}

ByteSpan CZorvComm::ReplyBytes() const
{
    // replyCount_ can exceed the buffer size, so the span is cut to the buffer.
    return ByteSpan(replyBuffer_).first(std::min(replyCount_, replyBuffer_.size()));
}

std::string CZorvComm::ReplyText() const
{
    const ByteSpan b = ReplyBytes();
    return std::string(b.begin(), b.end());
}

void CZorvComm::ClearError()
{
    errorId_ = CommError::None;
    SetLastErrorText({});
}

bool CZorvComm::Fail(int id, std::string text)
{
    // Fail always returns false, so callers can write return Fail(...) as their result.
    errorId_ = id;
    SetLastErrorText(std::move(text));
    return false;
}

bool CZorvComm::FailOperation(std::string_view operation, std::string_view reason, int id)
{
    return Fail(id, CommandFailedText(operation, reason));
}

bool CZorvComm::RequireMode(std::string_view operation, std::initializer_list<int> modes, int reasonId)
{
    // For example, if the allowed modes are command and firmware and mode_ is unknown, the call
    // fails with reasonId's text and errorId_ becomes reasonId.
    if (std::find(modes.begin(), modes.end(), mode_) != modes.end()) return true;
    return FailOperation(operation, ModeReasonText(reasonId), reasonId);
}

void CZorvComm::ShowIfWanted(const std::string& text)
{
    if (ShowErrors()) progress_->Message(text);
}

void CZorvComm::Wait(std::uint32_t ms)
{
    if (!progress_->IsShown()) {
        Clock().SleepMs(ms);
        return;
    }
    // Slices short enough that the window stays responsive.
    constexpr std::uint32_t kSliceMs = 50;
    // For example, a 120 ms wait sleeps 50, 50 and 20 ms, pumping after each slice so that Cancel
    // in the window is seen.
    while (ms > 0) {
        const std::uint32_t slice = std::min(ms, kSliceMs);
        Clock().SleepMs(slice);
        progress_->Pump();
        ms -= slice;
    }
}

// The result is never below 1, even when the port reports a rate of 0.
std::uint32_t CZorvComm::Baud() const { return std::max<std::uint32_t>(1, BaudRate()); }

bool CZorvComm::ConfigureBaud(std::int32_t baud)
{
    // Non-positive rates are refused before the port is touched. The current line settings and
    // both time-out constants are carried over unchanged.
    if (baud <= 0) return false;
    const LineSettings line = GetLineSettings();
    return Configure(static_cast<std::uint32_t>(baud), line.byteSize, line.parity, line.stopBits, line.flow,
                     GetReadTimeouts().constant, GetWriteTimeouts().constant);
}

std::string CZorvComm::ClockBatteryHint() const
{
    // Instruments of family 3 have no clock battery to blame.
    constexpr int kFamilyWithoutClockBattery = 3;
    // The hint is given only when the board flags equal 1 and the family is not 3. Otherwise the
    // result is empty.
    if (conf_.GetFamily() == kFamilyWithoutClockBattery || conf_.GetBoardFlags() != 1) return {};
    return std::string(CommText::ClockBatteryLow) + std::string(CommText::ClockBatteryRecharge);
}

} // namespace kestra
