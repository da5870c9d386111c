#pragma once
// CZorvComm: the instrument link. On top of the device link it speaks the
// instrument's command protocol (breaks, the state inquiry, acknowledged
// two-letter commands, mode changes, the baud search) and offers the
// operations the rest of the program uses: inquiries, configuration
// transfers, the clock, measurement start and stop, and the connect
// procedure.
//
// Every operation runs on the calling thread and blocks it; while the
// progress window is shown, waits pump it so that its Cancel works. Every
// failure leaves an error id (ErrorId) and a composed text (LastErrorText).

#include "formats/DecodeSettings.h"
#include "formats/RecordIds.h"
#include "formats/SystemTime.h"
#include "formats/ZorvConf.h"
#include "link/DevComm.h"
#include "link/ProgressPort.h"
#include "link/ProtocolConstants.h"
#include "link/ZorvCommConstants.h"
#include "link/ZorvCommErrors.h"

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>

namespace kestra {

class CZorvComm : public CDevComm
{
public:
    explicit CZorvComm(IClock& clock = SystemClock());
    ~CZorvComm() override;

    // ---- link state ----
    int ErrorId() const { return errorId_; }
    std::int16_t InstrumentMode() const { return mode_; }
    bool UserCancelled() const { return userCancelled_; }
    int BreakMethod() const { return breakMethod_; }
    void SetBreakMethod(int method) { breakMethod_ = method; }
    std::uint32_t LineBreakMs() const { return lineBreakMs_; }
    void SetLineBreakMs(std::uint32_t ms) { lineBreakMs_ = ms; }
    std::uint32_t CommandTimeoutBase() const { return timeoutBase_; }
    void SetCommandTimeoutBase(std::uint32_t ms) { timeoutBase_ = ms; }
    bool SearchBaud() const { return searchBaud_; }
    void SetSearchBaud(bool on) { searchBaud_ = on; }
    std::int32_t ConnectedBaud() const { return connectedBaud_; }

    // The progress window (null: show nothing). Not owned.
    void SetProgress(IProgressPort* progress);
    IProgressPort& Progress() { return *progress_; }

    // Whether the USB serial adapter's driver is installed; the baud search
    // then starts at the adapter's high rates.
    void SetAdapterProbe(std::function<bool()> probe) { adapterProbe_ = std::move(probe); }

    // What the worker hands each chunk of the measurement stream to.
    void SetStreamConsumer(std::function<void(ByteSpan)> consumer);
    // What DrainStream hands the stream's last bytes to.
    void SetStreamTailConsumer(std::function<void(ByteSpan)> consumer);
    // Stopping a continuous stream: pauses the worker, breaks the instrument
    // and hands what it sent until then, break reply included, to the tail
    // consumer; the worker goes on afterwards. False when nothing streams.
    bool DrainStream();

    // Every byte of the last exchange (up to the buffer's size) and the count
    // received, which may be larger.
    ByteSpan ReplyBytes() const;
    std::size_t ReplyCount() const { return replyCount_; }
    std::string ReplyText() const;

    // ---- command protocol ----
    // One exchange: sends `command` and, when `expectReply`, collects
    // reply.size() data bytes and the acknowledge within `timeoutMs`.
    bool SendCommand(bool expectReply, std::uint32_t timeoutMs, ByteSpan command, MutableByteSpan reply,
                     bool purgeAfter);
    bool SendCommand(bool expectReply, std::uint32_t timeoutMs, protocol::Command command, MutableByteSpan reply,
                     bool purgeAfter, ByteSpan params = {});
    bool SoftBreak();
    bool SendBreak();
    std::int16_t GetState();
    std::int16_t WakeAndGetState();
    std::int16_t UpdateState();
    bool SetCommandMode();
    bool SetDataRetMode();
    bool SearchBaudRate(std::int32_t& found);
    bool DetectAndSetBaud(std::int32_t target);
    bool SetInstrumentBaudRate(std::int32_t baud, bool duringConnect);

    // ---- operations ----
    bool Connect(bool readRecorder);
    bool GetBattery(std::uint16_t& raw);
    bool GetID();
    bool GetHeadID();
    bool ReadAllConfig();
    bool ReadProdConfig();
    bool ReadHeadConfig();
    bool ReadExtHeadConfig();
    bool ReadConfig();
    bool WriteConfig();
    bool GetConfErr(std::uint16_t& code);
    std::int16_t GetPressOffset();
    bool GetClock(CSystemTime& instrumentTime);
    // Aligning to the computer's second suits setting the clock to the
    // computer's time; a time the user typed is set exactly as typed.
    enum class ClockAlign { ComputerSecond, Exact };
    bool SetClock(const CSystemTime& time, ClockAlign align = ClockAlign::ComputerSecond);
    bool SetClock(double oleDate, ClockAlign align = ClockAlign::ComputerSecond);
    bool GetCRC(std::uint16_t& crc);
    bool Continue();
    bool StartMeasurement(int kind, std::uint16_t sdiWord1 = 0, std::uint16_t sdiWord2 = 0);
    bool StopMeasurement(bool closeRecording);
    // Checks a planned user configuration against the instrument and makes
    // it the link's user configuration; `user` must be a 512-byte image.
    bool AcceptConfiguration(ByteSpan user, int frequencyKHz);

    // Reads the recorder during a connect to a deployed instrument: fills the
    // holder with the last file's configuration. Installed by the recorder
    // code; without it a connect does not read the recorder.
    enum class RecorderRead { NoFiles, Read, Failed };
    void SetRecorderConfigReader(std::function<RecorderRead(CZorvComm&)> reader)
    {
        recorderReader_ = std::move(reader);
    }

    // ---- what the operations found ----
    CZorvConf& Conf() { return conf_; }
    const CZorvConf& Conf() const { return conf_; }
    const std::string& Identification() const { return identification_; }
    const std::string& HeadIdentification() const { return headIdentification_; }
    int Family() const { return conf_.GetFamily(); }
    bool ConfigRead() const { return configRead_; }
    void SetConfigRead(bool read) { configRead_ = read; }
    bool Connected() const { return connected_; }
    bool Acquiring() const { return acquiring_; }
    bool VerifyChecksums() const { return conf_.GetVerifyChecksums(); }
    void SetVerifyChecksums(bool on) { conf_.SetVerifyChecksums(on); }
    void SetCalibrationMode(bool on) { calibrationMode_ = on; }
    double ClockDifference() const { return clockDifference_; }
    double InstrumentClockFraction() const { return instrumentClockFraction_; }
    const CSystemTime& ComputerTimeAtClockRead() const { return computerTimeAtClockRead_; }
    const RecordDecodeSettings& DecodeSettings() const { return decodeSettings_; }
    int DecodeBeams() const { return decodeBeams_; }
    int DecodeCells() const { return decodeCells_; }

    // The configuration error text of the instrument's last refusal (empty
    // when it reports none or cannot be asked).
    std::string ConfErrText();
    // The low clock battery hint, when this instrument calls for it.
    std::string ClockBatteryHint() const;

    // ---- device link ----
    void StopAcquisition() override;
    int AcquisitionLoop() override;

protected:
    // Error bookkeeping shared by the operations.
    void ClearError();
    bool Fail(int id, std::string text);
    bool FailOperation(std::string_view operation, std::string_view reason, int id = CommError::CommandFailed);
    // Fails the operation at once, with the reason of `reasonId` (one of the
    // "not in ... mode" ids), unless the instrument is in one of `modes`.
    bool RequireMode(std::string_view operation, std::initializer_list<int> modes, int reasonId);
    void ShowIfWanted(const std::string& text);

    // Waits `ms`, pumping the progress window while it is shown.
    void Wait(std::uint32_t ms);
    // The port at another rate, its other line settings and time-out
    // constants unchanged.
    bool ConfigureBaud(std::int32_t baud);
    std::uint32_t Baud() const;

private:
    bool WriteAll(ByteSpan bytes);
    bool ReadByte(std::uint8_t& byte, bool& got);
    void StoreReplyByte(std::uint8_t byte);
    bool ReplyContains(std::string_view text) const;
    bool ReplyEndsWith(std::string_view text) const;
    bool BreakLine();
    std::int16_t FinishModeLoop(bool wasPaused);
    bool ReadImage(std::string_view operation, protocol::Command command, std::initializer_list<int> modes,
                   int modeReasonId, MutableByteSpan image);
    bool CheckCardBeforeStart(int kind);
    bool CheckClockBeforeStart();
    bool ReadConfigCheck(bool show);

    CZorvConf conf_;
    IProgressPort* progress_;
    std::function<bool()> adapterProbe_;
    std::function<RecorderRead(CZorvComm&)> recorderReader_;
    std::mutex consumerMutex_;
    std::function<void(ByteSpan)> consumer_;
    std::function<void(ByteSpan)> tailConsumer_;

    std::int16_t mode_ = commdef::kModeUnknown;
    int errorId_ = 0;
    bool userCancelled_ = false;
    std::array<std::uint8_t, commdef::kReplyBufferBytes> replyBuffer_{};
    std::size_t replyCount_ = 0;
    int breakMethod_ = commdef::kBreakSoft;
    std::uint32_t lineBreakMs_ = commdef::kDefaultLineBreakMs;
    std::uint32_t timeoutBase_ = commdef::kDefaultCommandTimeoutMs;
    bool searchBaud_ = true;
    std::int32_t connectedBaud_ = 0;

    std::string identification_;
    std::string headIdentification_;
    bool configRead_ = false;
    bool connected_ = false;
    bool acquiring_ = false;
    bool calibrationMode_ = false;
    double clockDifference_ = 0;
    double instrumentClockFraction_ = 0;
    CSystemTime computerTimeAtClockRead_;
    RecordDecodeSettings decodeSettings_;
    int decodeBeams_ = 0;
    int decodeCells_ = 0;
};

// Whether the kernel's driver for the USB serial adapter is present.
bool UsbAdapterDriverInstalled();

} // namespace kestra
