/*
 * Keeps the numeric error ids of recorder reads and of the firmware upgrade, with the user-facing
 * texts in two more namespaces. Every text is a compile-time string view. A few are printf
 * formats, and several begin with a space or \r because they are appended to other text. Inside a
 * message, \r separates the lines.
 */
#pragma once
// Error ids and texts of the recorder operations and the firmware upgrade.
// As everywhere in the link, an error id is also the number of its text.

#include <string_view>

namespace kestra {

namespace RecorderError {
// Ids are plain ints, so the transfer code can hold them in the same errorId variable as CommError
// ids.
inline constexpr int InvalidFileChecksum = 2182;
inline constexpr int UpgradeCancelled = 2186;
inline constexpr int RetrievalCancelled = 2187;
inline constexpr int UnableToWriteBuffer = 2194;
inline constexpr int UnableToReadBuffer = 2195;
inline constexpr int DataReadFailed = 2196;
inline constexpr int CrcDiffers = 2197;
inline constexpr int RecorderDataReadFailed = 2198;
inline constexpr int FileReadBackDiffers = 2202;
inline constexpr int NotFirmwareFile = 2219;
inline constexpr int NotCompatible = 2220;
} // namespace RecorderError

namespace RecorderText {
// A printf format: AttemptText fills %d with the zero-based index of the attempt at a checked
// block that just failed.
inline constexpr std::string_view ReadingDataAttempt = "Reading data... (%d)";
inline constexpr std::string_view RetrievalCancelled = "Data retrieval cancelled by user.";
inline constexpr std::string_view UnableToWriteBuffer = "Unable to write buffer!";
inline constexpr std::string_view UnableToReadBuffer = "Unable to read buffer!";
inline constexpr std::string_view DataReadFailed = "Data read failed.";
inline constexpr std::string_view CrcDiffers = "CRC checksum differs!";
inline constexpr std::string_view RecorderDataReadFailed = "Recorder data read failed!";
inline constexpr std::string_view InvalidFatIndex = "Invalid FAT index.";
inline constexpr std::string_view DataRetrievalTitle = "Data retrieval";
inline constexpr std::string_view ReadingData = "Reading data...";
// Starts with a space so it can follow a name placed in front of it; the \r then breaks the line
// before the question.
inline constexpr std::string_view ReplaceQuestion = " already exists.\rDo you want to replace it?";
inline constexpr std::string_view ReadOnlyAttribute = "R-O";
inline constexpr std::string_view EraseOnCardQuestion = "\r\rAre you sure you want to erase the recorder?";
inline constexpr std::string_view CardRecommendation = "We recommend using only Halvik supported SD cards.";
inline constexpr std::string_view UnableToSetClock = "Unable to set clock!";
// A printf format whose %d is a count of files.
inline constexpr std::string_view ReadOnlyNotErased = "%d read-only file(s) could not be erased!";
inline constexpr std::string_view SyslogMarker = "SYSLOG";
inline constexpr std::string_view TextExtension = ".TXT";
// Extensions are kept upper case and include the leading dot.
inline constexpr std::string_view KestraExtension = ".KST";
// Binary files of the maker's other instruments; a Kestra never writes them.
inline constexpr std::string_view OtherInstrumentExtension = ".DAT";
// Ends with a space so the path can be appended after it; NothingToResume below also ends with a
// space.
inline constexpr std::string_view CannotCreateFile = "Unable to create file ";
inline constexpr std::string_view EmptyRange = "Nothing to read: the range is empty.";
inline constexpr std::string_view NothingToResume = "No interrupted download to continue in ";
inline constexpr std::string_view NotTheSameFile =
    "The recorder file is not the one the interrupted download came from.\rDownload it again without resuming.";
// Begins with two \r breaks, which leave a blank line before it when it is appended to another
// message.
inline constexpr std::string_view PlainTransferNote =
    "\r\rNote: the instrument did not take reads with block checksums;\rthe data were read without them.";
} // namespace RecorderText

namespace FirmwareText {
inline constexpr std::string_view CheckingCommunication = "Checking communication..";
inline constexpr std::string_view FileCrcCheck = "Firmware file CRC check...";
inline constexpr std::string_view Transmitting = "Transmitting file...";
inline constexpr std::string_view ReadingFile = "Reading file...";
inline constexpr std::string_view Comparing = "Comparing files...";
inline constexpr std::string_view Booting = "Booting new firmware...";
inline constexpr std::string_view Formatting = "Formatting recorder...";
inline constexpr std::string_view Success = "Successful firmware upgrade!";
inline constexpr std::string_view InstrumentCrcCheck = "Instrument firmware CRC check...";

// The texts from here to InvalidFile begin with \r, so each starts on a new line after the text it
// is appended to.
inline constexpr std::string_view NotFirmwareFile = "\ris not a Kestra firmware file.";
inline constexpr std::string_view NotCompatible = "\ris not compatible with the hardware.";
inline constexpr std::string_view NotCompatibleMidlife = "\ris not compatible with the midlife hardware.";
// Completed by one of the two texts that follow it.
inline constexpr std::string_view UpgradeWithVersion = "\r\rPlease upgrade with a version that";
inline constexpr std::string_view StartsWith3 = "\rstarts with 3.xx or above.";
inline constexpr std::string_view StartsWith01 = "\rstarts with 0.xx or 1.xx.";
inline constexpr std::string_view FileNotFound = "\rFile not found.";
inline constexpr std::string_view InvalidFile = "\rInvalid or corrupted file.";
inline constexpr std::string_view Cancelled = "Firmware upgrade cancelled by user.";
inline constexpr std::string_view ReadFirmwareTimedOut = "ReadFirmware command timed out.";
inline constexpr std::string_view ReadBackDiffers = "\rFile read back differs.";
// Adjacent string literals form a single string; each \r marks a line break.
inline constexpr std::string_view SerialHint =
    "\r\rPlease check the serial port connection.\rReducing the configuration baud rate and/or\rreducing the "
    "serial cable length may solve this problem.\rAlso, avoid reading from a slow storage medium,\rsuch as a "
    "floppy drive.";
inline constexpr std::string_view HeadConfigSucceeded = "Head configuration succeeded!";
} // namespace FirmwareText

} // namespace kestra
