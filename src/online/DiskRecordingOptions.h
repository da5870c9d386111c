#pragma once
// The disk recording options as the user sets them, with the texts and
// limits of disk recording.

#include <cstdint>
#include <string>

namespace kestra {

namespace RecordingText {
inline constexpr const char* StatusKb = "Recording to: %s [%lld kB]";
inline constexpr const char* StatusMb = "Recording to: %s [%lld MB]";
inline constexpr const char* Off = "Data recording off";
inline constexpr const char* StartFailed = "Failed to start data recording!";
inline constexpr const char* ReplaceQuestion = " already exists.\rDo you want to replace it?";
inline constexpr const char* FileMark = "File mark: %d";
inline constexpr const char* DialogTitle = "Disk Data Recording";
inline constexpr const char* BrowseTitle = "Base name and folder for recorded data files";
inline constexpr const char* NoFormat = "Please select the binary format, the ASCII format or both:\rwith neither, nothing would be recorded.";
} // namespace RecordingText

inline constexpr const char* kBinaryRecordingExtension = ".kst";
inline constexpr const char* kAsciiRecordingExtension = ".ksa";
// Appended to the base name with the append-date/time option.
inline constexpr const char* kRecordingNameTimeFormat = "%Y%m%d%H%M%S";
// Recording stops when the drive has less than this left.
inline constexpr std::uint64_t kMinFreeDiskBytes = 5u * 1024u * 1024u;
inline constexpr std::int64_t kFreeSpaceCheckSeconds = 300;
// The status shows kB up to this many kB, MB above.
inline constexpr std::int64_t kStatusKbLimit = 1024;

enum class RecordingLimitUnit : int { Samples = 0, Hours = 1, Minutes = 2, Seconds = 3 };
enum class OnMaxSize : int { CreateNewFile = 0, StopRecording = 1 };

struct DiskRecordingOptions {
    std::string baseName;        // "DiskFile": path without extension
    bool binaryFormat = true;    // "BinaryFormat"
    bool asciiFormat = false;    // "AsciiFormat"
    bool appendDateTime = false; // "AutoName"
    bool maxSizeEnabled = false; // "MaxSize"
    int maxLength = 1;           // "MaxLength", at least 1
    RecordingLimitUnit maxSizeUnit = RecordingLimitUnit::Samples; // "MaxSizeUnit"
    OnMaxSize onMaxSize = OnMaxSize::CreateNewFile;               // "OnMaxSize"
    bool append = false;         // "Append"
    bool fileMark = false;       // "FileMark"
};

// The base name as typed, without a trailing ".kst" or ".ksa" in any case.
std::string NormaliseBaseName(std::string name);

// Why these options cannot record (RecordingText::NoFormat), or empty.
std::string RecordingOptionsProblem(const DiskRecordingOptions& options);

// The options as the dialog's rules leave them: the limit at least 1; the
// marker only with append; a limit clears append and marker, and with
// "create new file" forces the date/time option on.
DiskRecordingOptions ApplyOptionRules(DiskRecordingOptions options);

// The limit in samples, or in seconds for the time units.
std::int64_t LimitValue(const DiskRecordingOptions& options);

// Whether starting would replace an existing file, so the user must be asked
// first (neither date/time nor append set, and base + ".kst" or, when the
// text file is written, base + ".ksa" exists).
bool NeedsReplaceQuestion(const DiskRecordingOptions& options);
std::string ReplaceQuestion(const DiskRecordingOptions& options);

// "Recording to: ..." with the length in kB or MB.
std::string RecordingStatusText(const std::string& baseName, std::int64_t bytes);

} // namespace kestra
