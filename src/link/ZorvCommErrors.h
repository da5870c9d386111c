/*
 * Failures are recorded as plain int ids in CommError, with None (zero) meaning no failure, and
 * each one gets a readable message built from the CommText pieces. A message is formed by joining
 * a heading such as "Command failed!" with detail texts that begin with "\r" and so start a new
 * line. The functions declared at the end build the pieces that carry a number. The link code
 * compares stored ids against these constants, and builds the text it stores or shows from these
 * strings.
 */
#pragma once
// Error ids and message texts of the instrument link. An error id is also the
// number of its text, so callers can tell failures apart; the texts are what
// the user reads, with carriage returns as line breaks.

#include <cstdint>
#include <string>
#include <string_view>

namespace kestra {

namespace CommError {
// SetCommandMode and SetDataRetMode report success by comparing the stored id with None.
inline constexpr int None = 0;
// SendBreak reports BreakFailed when the break itself could not be sent, and
// AcknowledgeNotReceived when no acknowledged reply arrived in time.
inline constexpr int BreakFailed = 2132;
inline constexpr int AcknowledgeNotReceived = 2133;
// SendCommand reports CommandFailed when its bytes could not be written in full. The mode-change
// functions also report it when they give up.
inline constexpr int CommandFailed = 2134;
// GetState reports UnknownState when the reply code is above kHighestModeCode.
inline constexpr int UnknownState = 2135;
// GetBattery, GetHeadID, GetConfErr and GetPressOffset give this id to RequireMode.
inline constexpr int NotInCommandMode = 2137;
// GetID and GetCRC give this id to RequireMode. GetCRC accepts only firmware upgrade mode.
inline constexpr int NotInCommandOrFirmwareMode = 2138;
inline constexpr int InvalidDataHeader = 2139;
inline constexpr int ChecksumError = 2140;
// StartMeasurement reports this when the instrument is in neither command nor measurement mode.
inline constexpr int NotInCommandOrMeasurementMode = 2142;
inline constexpr int AutoConnectionFailed = 2143;
inline constexpr int NoIdentification = 2144;
inline constexpr int UnableToOpenPort = 2150;
inline constexpr int CouldNotConfigurePort = 2151;
inline constexpr int UnableToDetectBaud = 2152;
inline constexpr int ConfigurationCheckFailed = 2181;
inline constexpr int CancelledByUser = 2185;
// StartMeasurement reports this only when a start command that waits for an acknowledge fails.
inline constexpr int UnableToEnterAcquisition = 2188;
inline constexpr int ConfigurationMayBeInvalid = 2305;
inline constexpr int ConnectionFailed = 2306;
} // namespace CommError

namespace CommText {
inline constexpr std::string_view BreakFailed = "Break failed!";
// Texts starting with "\r" are details, appended after a heading such as CommandFailed or
// BreakFailed.
inline constexpr std::string_view AcknowledgeNotReceived = "\rAcknowledge not received.";
inline constexpr std::string_view CommandFailed = "Command failed!";
inline constexpr std::string_view NotInCommandMode = "\rInstrument not in command mode.";
inline constexpr std::string_view NotInCommandOrFirmwareMode = "\rInstrument not in command or firmware upgrade mode.";
inline constexpr std::string_view NotInCommandOrMeasurementMode = "\rInstrument not in command or measurement mode.";
inline constexpr std::string_view InvalidDataHeader = "\rInvalid data header.";
// The trailing space separates this text from whatever is appended after it.
inline constexpr std::string_view ChecksumError = "\rChecksum error. ";
inline constexpr std::string_view ConfigurationCheckFailed = "\rConfiguration check failed.\rData read back differs.";
inline constexpr std::string_view ConfigurationMayBeInvalid =
    "\r\rThe configuration may be invalid.\rPlease check your configuration parameters.";
inline constexpr std::string_view CouldNotConfigurePort = "Could not configure port.";
inline constexpr std::string_view UnableToDetectBaud =
    "Unable to detect baud rate.\r\rPlease check the serial port configuration.";
inline constexpr std::string_view CancelledByUser = "Connection cancelled by user.";
inline constexpr std::string_view UnableToEnterAcquisition = "Unable to enter data acquisition mode!";
inline constexpr std::string_view UnableToOpenPort = "Unable to open port.";
inline constexpr std::string_view ConnectionFailed = "Connection failed.";
inline constexpr std::string_view AutoConnectionFailed = "Auto connection failed.";
inline constexpr std::string_view NoIdentification = "Could not get identification string.";
// This text holds two lines, separated by the carriage return.
inline constexpr std::string_view CannotReadConfiguration = "Unable to read configuration.\rSetting defaults...";
inline constexpr std::string_view FileConfigurationUnreadable = "Unable to read file configuration!";
inline constexpr std::string_view ConnectingWait = "Connecting, please wait...";
inline constexpr std::string_view CancelQuestion = "Are you sure you want to Cancel?";
// The two clock battery texts are extra lines that can follow another message.
inline constexpr std::string_view ClockBatteryLow = "\r\rThis could also be due to a low RTC battery condition.";
inline constexpr std::string_view ClockBatteryRecharge = "\rPlease recharge for 12 hours.";
inline constexpr std::string_view NoCompassForEnu =
    "No compass installed.\rCannot use ENU coordinates.\r\rCoordinate system set to XYZ.";
inline constexpr std::string_view ProbeTypeMismatch = "The instrument configuration is does not match the probe type.";
// CheckCardBeforeStart only reports a missing card (CardNotInserted followed by CardInsertPlease);
// it does not ask the user anything.
inline constexpr std::string_view CardNotInserted = "The SD card is not inserted.";
inline constexpr std::string_view CardInsertPlease = "\r\rPlease insert SD card.";
// CheckCardBeforeStart joins CardTypeChanged, CardPerformance, CardRecommendation and
// ContinueQuestion into one yes/no question.
inline constexpr std::string_view CardTypeChanged = "The SD card type has been changed.";
inline constexpr std::string_view CardPerformance = "This may affect the performance of the system.";
inline constexpr std::string_view CardRecommendation = "\rHalvik recommends the SD cards it supplies for the Kestra.";
inline constexpr std::string_view ContinueQuestion = "\r\rAre you sure you want to continue?";
// CardWriteProtected is followed by StartRecordingQuestion, and a "no" stops the start.
inline constexpr std::string_view CardWriteProtected = "The SD card is write protected.";
inline constexpr std::string_view StartRecordingQuestion = "\r\rAre you sure you want to start recording?";
// CheckClockBeforeStart joins these three clock texts into one error message.
inline constexpr std::string_view ClockProblem = "There is a problem with the Real Time clock";
inline constexpr std::string_view ClockProblemEffect = "\rthat may affect your deployment.";
inline constexpr std::string_view ClockProblemSupport = "\rPlease contact Halvik support.";
} // namespace CommText

// " (%4.4x)" of a signed 16-bit word widened to 32 bits, as the command and
// the last two reply bytes are shown.
std::string HexWordText(std::int16_t word);

// "Command failed!" + " (operation)" + reason.
std::string CommandFailedText(std::string_view operation, std::string_view reason = {});

// "\rUnknown state (%4.4x)." with the code.
std::string UnknownStateText(std::uint16_t code);

// The progress texts that carry a rate.
std::string ConnectingAtText(std::int32_t baud);     // "Connecting at %d bps."
std::string SearchingText(std::int32_t baud);        // "Searching (%d bps)"
// The text ends in " (HB) ..." when lineBreak is true, and in " ..." otherwise.
std::string FoundInstrumentText(std::int32_t baud, bool lineBreak);
// The text runs over two lines and ends with "Please wait...".
std::string ReadingConfigurationText(std::int32_t baud);

// "The instrument head frequency is %d kHz..." for a plan made for another head.
std::string HeadFrequencyMismatchText(int headKHz, int planKHz);

} // namespace kestra
