#pragma once
// Texts and fixed values of the terminal, shared by the window and `kestra terminal`.

#include <cstdint>

namespace kestra::terminal {

inline constexpr const char* Title = "Terminal";
inline constexpr const char* TitleLoggingPrefix = "Terminal - ";
inline constexpr const char* LogFileButton = "&Log file...";
inline constexpr const char* LogFileButtonAfterStop = "Log file...";
inline constexpr const char* StopLoggingButton = "Stop logging";
inline constexpr const char* LogFilter = "Log Files (*.log) | *.log; | All Files (*.*) | *.*; ||";
inline constexpr const char* CommandFileTitle = "Open command file";
inline constexpr const char* CommandFilter = "Command Files (*.pdc;*.txt) | *.pdc;*.txt; | All Files (*.*) | *.*; ||";

inline constexpr const char* Connected = "Connected";
inline constexpr const char* Disconnected = "Disconnected";
inline constexpr const char* FailedToOpenFile = "Failed to open file!";
inline constexpr const char* FileNotFound = "File not found.";
inline constexpr const char* PortError = "Serial port communication error!\rCheck port number and baud rate.";
// A log that stops taking bytes (disk full, device gone) ends the logging, not the session.
inline constexpr const char* LogWriteFailed = "Could not write the log file; logging has stopped:\r";

inline constexpr std::uint32_t LineBreakMs = 500;
inline constexpr std::uint32_t ReadChunk = 1024;
inline constexpr std::uint32_t ReadWaitMs = 1000;
inline constexpr std::uint32_t StopWaitMs = 2000;
inline constexpr std::uint32_t LineFileGapMs = 250; // after each line of a command file

} // namespace kestra::terminal
