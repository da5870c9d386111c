#pragma once
// The texts of the recorder data retrieval window and its reports, exactly
// as the user sees them. "\r" is the program's line break inside a message.

namespace kestra::app::text {

inline constexpr const char* RetrievalTitle = "Recorder Data Retrieval";
inline constexpr const char* InstrumentNotConnected = "Instrument not connected!";
inline constexpr const char* RetrievalCancelled = "Data retrieval cancelled.";
inline constexpr const char* NoFilesOnRecorder = "No files on recorder!";
inline constexpr const char* ErrorReadingFat = "Error reading recorder FAT!";
inline constexpr const char* UnableToGetFileInfo = "Unable to get file info!";
inline constexpr const char* FileIsEmpty = "File is empty!";
inline constexpr const char* StartNotApplicable = "N/A";
inline constexpr const char* StartNotFound = "not found";

inline constexpr const char* RecorderFileFilter = "All Files (*.*) | *.*; ||";
inline constexpr const char* RecorderDataFilter =
    "Kestra Files (*.kst) | *.kst; | Data Files (*.kst) | *.kst; | All Files (*.*) | *.*; ||";
inline constexpr const char* DataExtension = ".kst";
inline constexpr const char* DumpName = "Dump";

// Follows the path of the file.
inline constexpr const char* ReadDataFailedFormat = "\rRead data failed.\rRead retries: %d, CRC errors: %d";
inline constexpr const char* ReadFailedHint1 = "\r\rPlease check the serial port connection.";
inline constexpr const char* ReadFailedHint2 = "\rReducing the data retrieval baud rate and/or";
inline constexpr const char* ReadFailedHint3 = "\rreducing the serial cable length may solve this problem.";
inline constexpr const char* ReadFailedHint4 = "\rAlso, avoid retrieving data to a slow storage medium,\rsuch as a floppy drive.";
inline constexpr const char* DataSavedInFiles = "Data saved in files:\r";
inline constexpr const char* DataSavedInFile = "Data saved in file:\r";
inline constexpr const char* RereadWarningFormat = "\r\rWarning: Data re-read from instrument.\rRead retries: %d, CRC errors: %d";
inline constexpr const char* UnableToReadDump = "Unable to read data or\rcancelled by user.";
// A download that stopped keeps what was verified, and says where.
inline constexpr const char* KeptPart = "\rThe data read so far are kept in ";
inline constexpr const char* KeptBytesFormat = " (%llu bytes).";
inline constexpr const char* ResumeQuestion =
    "The download stopped before the end of the file.\rContinue it from the last verified block?";

} // namespace kestra::app::text
