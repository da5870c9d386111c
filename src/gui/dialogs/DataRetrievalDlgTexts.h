/*
 * Compile-time label, column and message strings for the "Recorder Data Retrieval" window. An
 * ampersand in a label marks the following letter as the control's keyboard mnemonic, in the Qt
 * manner.
 */
#pragma once
// The labels of the "Recorder Data Retrieval" window. The messages it shows
// are the application core's (app/DataRetrievalTexts.h).

namespace kestra::gui {

inline constexpr const char* RetrievalDataFiles = "Data files:";
// Five list columns, matched by index to the five widths below; the last column is made wide
// enough to hold long comments.
inline constexpr const char* RetrievalColumns[] = {"Name", "Size (bytes)", "Date & Time", "Attr", "Comment"};
// Column widths in pixels, in the same order as RetrievalColumns; adding a column means adding a
// width here too.
inline constexpr int RetrievalColumnWidths[] = {100, 80, 120, 40, 2000};
inline constexpr const char* RetrievalSplit = "&Split file";
inline constexpr const char* RetrievalHeader = "Include &header";
inline constexpr const char* RetrievalMaxSize = "&Max size:";
inline constexpr const char* RetrievalMb = "MB";
inline constexpr const char* RetrievalKb = "kB";
inline constexpr const char* RetrievalDump = "&Dump";
inline constexpr const char* RetrievalAll = "&All";
inline constexpr const char* RetrievalIncludeFat = "Include &FAT";
inline constexpr const char* RetrievalAmount = "Amo&unt:";
inline constexpr const char* RetrievalOffset = "&Offset:";
inline constexpr const char* RetrievalCrc = "&CRC check";
inline constexpr const char* RetrievalBaud = "Download &baud rate:";
inline constexpr const char* RetrievalRetrieve = "&Retrieve...";
inline constexpr const char* RetrievalUsed = "Used space:";
inline constexpr const char* RetrievalFree = "Free space:";
inline constexpr const char* RetrievalCapacity = "Capacity:";
inline constexpr const char* RetrievalBytes = "bytes";
inline constexpr const char* RetrievalDone = "Done";
// The three Bad messages are what CheckRetrievalNumbers returns, one for each field it rejects.
inline constexpr const char* RetrievalBadMaxSize = "Please enter a maximum size above 0 MB.";
inline constexpr const char* RetrievalBadOffset = "Please enter an offset of 0 kB or more.";
inline constexpr const char* RetrievalBadAmount = "Please enter an amount above 0 kB.";

} // namespace kestra::gui
