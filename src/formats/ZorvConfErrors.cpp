/*
 * Maps the instrument's numeric configuration error codes to message text and builds the prefixed
 * line shown when a configuration is refused. Two read-only tables are searched in turn, the main
 * list and then the head and IMU list. ConfigurationErrorText is built on
 * ConfigurationErrorMessage, so a code found in neither table is what leads to the unknown-error
 * text with the caller's resourceText. No other state is shared.
 */
#include "formats/ZorvConfErrors.h"

#include <array>
#include <cstdio>
#include <utility>

namespace kestra {

namespace {

// The instrument's configuration error codes and their messages.
constexpr std::array<std::pair<int, std::string_view>, 61> kMessages = {{
    {1, "Invalid frequency in head file."},
    {2, "Duty cycle too large."},
    {3, "Processing time too small."},
    {4, "Invalid transmit pulse length."},
    {5, "Invalid blanking parameter."},
    {6, "Invalid value lag 1."},
    {7, "Invalid value lag 2."},
    {8, "Invalid value receive parameter."},
    {9, "Invalid cell size."},
    {10, "Profiling range too large."},
    {11, "Profiling range larger than lag 1."},
    {12, "Repetition rate too high for configuration."},
    {13, "Invalid pulse pair repetition rate."},
    {14, "Invalid sampling rate."},
    {15, "Compass does not support configured sampling rate."},
    {16, "Invalid number of pings."},
    {17, "Maximum number of cells exceeded."},
    {18, "Invalid average interval."},
    {19, "Invalid measurement interval."},
    {20, "ENU selected without installed compass."},
    {21, "Burst interval too small."},
    {22, "Measurement not allowed for configured high baud rate."},
    {23, "Overflow condition lag 1, reduce average interval."},
    {24, "Overflow condition lag 2, reduce average interval."},
    {31, "Inductive modem is not supported\rtogether with raw magnetometer data."},
    {32, "Serial CT sensor not possible\rwhen serial output is enabled."},
    {40, "Hardware does not support Z-cell."},
    {41, "Firmware does not support Z-cell."},
    {100, "Invalid station structure length."},
    {101, "Invalid user configuration."},
    {102, "Incomplete station configuration."},
    {103, "IMM modem busy or not present."},
    {104, "Online data only supported in wave processing version when Ferrul is used."},
    {120, "SD card not ready."},
    {121, "SD card not inserted."},
    {122, "SD card write protected."},
    {123, "SD card syslog creation failure."},
    {124, "Error setting file name."},
    {125, "Wave parameters could not be set in Ferrul."},
    {126, "Wave processing could not be initialized in Ferrul."},
    {127, "Attempt to create an existing file for writing."},
    {128, "File was not correctly created."},
    {129, "Write error on opening file."},
    {130, "Failed to enable log mode."},
    {131, "Ferrul must be present to use online data format with wave processed output."},
    {132, "Ferrul is in firmware upgrade mode."},
    {133, "Ferrul communication problem."},
    {134, "Not SD-HC card."},
    {135, "Wave measurement not enabled but wave processing is configured."},
    {136, "Could not erase all files on SD card."},
    {137, "Syslog could not be created on SD card."},
    {138, "Ferrul communication problem when reading production configuration.\nPress Connect to "
          "restore communication."},
    {139, "Maximum number of files on recorder exceeded."},
    {140, "Ferrul communication problem when reading status register."},
    {141, "Ferrul communication problem when reading number of files."},
    {142, "Ferrul communication problem when opening file."},
    {143, "Ferrul communication problem when reading firmware version."},
    {144, "Ferrul communication problem when creating syslog file."},
    {145, "Ferrul communication problem when trying to erase SD card."},
    {146, "At least 9600 baud when using Ferrul."},
    {147, "Baud rate too low."},
}};

// Codes 200..204 and 400..402. None of them occurs in kMessages, whose codes stop at 147, so the
// order in which the two tables are searched never changes a result. The declared count of 8, like
// 61 above, must equal the number of entries, because any extra slot would be value-initialized to
// code 0 with an empty text.
constexpr std::array<std::pair<int, std::string_view>, 8> kHeadAndImuMessages = {{
    {200, "Invalid head number."},
    {201, "32 kHz clock not present."},
    {202, "Warning 32 kHz duty cycle."},
    {203, "Invalid 32 kHz clock period."},
    {204, "Invalid checksum in head file."},
    {400, "IMU sensor configured but no sensor present."},
    {401, "Start on sync not allowed when IMU sensor configured."},
    {402, "Invalid IMU data format.Only dAng dVel Orient is supported."},
}};

// Used only for codes that neither table contains, and always followed directly by the caller's
// resourceText.
constexpr std::string_view kUnknownError = "Unkown error.";

} // namespace

// Linear search over at most 69 entries. Code 0, negative codes and any code not in a table all
// give an empty view.
std::string_view ConfigurationErrorMessage(int code)
{
    for (const auto& [c, text] : kMessages)
        if (c == code) return text;
    for (const auto& [c, text] : kHeadAndImuMessages)
        if (c == code) return text;
    // Every table text is non-empty, so an empty view always means the code was not found.
    return {};
}

std::string ConfigurationErrorText(int code, std::string_view resourceText)
{
    // Code 0 means no error, so the result is an empty string with no "\r[0] " prefix.
    if (code == 0) return {};
    // 32 bytes hold "\r[", the longest int (11 characters, as in -2147483648), "] " and the
    // terminator, which is 16 in all, so snprintf never truncates. For example, code 12 gives
    // "\r[12] Repetition rate too high for configuration."
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "\r[%d] ", code);
    std::string text = prefix;
    const std::string_view message = ConfigurationErrorMessage(code);
    // An unknown code such as 50 with resourceText "X" gives "\r[50] " plus kUnknownError plus
    // "X", with no separator before resourceText. A known code ignores resourceText.
    if (message.empty()) {
        text += kUnknownError;
        text += resourceText;
    } else {
        text += message;
    }
    return text;
}

} // namespace kestra
