/*
 * Holds the captions, labels, messages and limits that the desktop windows read, as inline
 * constexpr values, so every file that includes the header shares a single definition. An
 * ampersand in a label marks the next letter as the keyboard mnemonic, following Qt's convention.
 * Several numeric limits are paired with a message that quotes the same number, so a change to one
 * must be made to the other as well.
 */
#pragma once
// Texts and fixed values of the desktop program's own windows, named once.

namespace kestra::gui {

inline constexpr const char* MakerSiteUrl = "https://www.halvik.com/";
inline constexpr const char* SupportPageUrl = "https://www.halvik.com/support/";
// A mailto: URL, so it names a mail recipient rather than a web page; keep the scheme prefix if
// the recipient changes.
inline constexpr const char* SupportMailUrl = "mailto:support@halvik.com";
inline constexpr const char* VisitSite = "Visit Halvik site";
inline constexpr const char* SendMail = "Send e-mail to Halvik";
inline constexpr const char* AboutTitle = "About Kestra";
inline constexpr const char* AboutTagline = "Acoustic Doppler velocimeter deployment and data program";
inline constexpr const char* Copyright = "Copyright \u00a9 Halvik";

// The main frame uses this both as the toolbar's title and as its object name, and
// QMainWindow::saveState identifies a toolbar by that object name.
inline constexpr const char* ToolbarName = "Standard";
inline constexpr const char* Ready = "Ready";
// The main frame's first window title, which passes through its title formatting.
inline constexpr const char* Untitled = "Untitled";
// The main frame puts this in status pane 3 at start-up, and it stays there until other code
// replaces it.
inline constexpr const char* InitialLinkText = "COM1 - 9600";

// Serial port dialog.
inline constexpr const char* CommCaption = "Communication";
inline constexpr const char* PortLabel = "Serial &port:";
inline constexpr const char* BaudLabel = "&Baud rate:";
inline constexpr const char* HighBaudLabel = "&Recorder/Upgrade baud rate:";
inline constexpr const char* HardBreak = "&Hard break";
inline constexpr const char* LatencyLabel = "Latency Timer (msec):";
inline constexpr const char* TimeoutLabel = "Timeout (s):";
inline constexpr const char* BaudSearch = "&Search";
inline constexpr const char* SdCard = "S&D Card";
inline constexpr const char* EnableRts = "E&nable RTS";
inline constexpr const char* SimulatedPortNote = "sim:  (simulated instrument)";
// %1 and %2 are numbered placeholders in the style of QString::arg; as the sentence reads, the
// first is the lower bound and the second the upper.
inline constexpr const char* RangeMessageFormat = "Please enter an integer between %1 and %2.";

// Filter dialog.
inline constexpr const char* FilterCaption = "Display Filter";
inline constexpr const char* TimeConstLabel = "&Time constant (s):";
inline constexpr const char* TimeConstNote = "Each displayed value is averaged over this time; 0 shows raw data.";
inline constexpr const char* TimeConstMessage = "Please enter a number between 0 and 3600.";
// Must equal the 3600 quoted in TimeConstMessage; with 0 meaning raw data, the accepted range is 0
// to this value inclusive.
inline constexpr double MaxTimeConst = 3600.0;

// "Start With Recorder" dialog.
inline constexpr const char* StartWithRecorderCaption = "Start With Recorder";
inline constexpr const char* DeploymentNameLabel = "Deployment &name:";
inline constexpr const char* CommentLabel = "&Comment:";
// Matches the 6 quoted in NameLimitNote, so a change here needs that note changed too.
inline constexpr int MaxDeploymentName = 6;
// Matches the 80 quoted in CommentLimitNote.
inline constexpr int MaxComment = 80;
// Disk recording options.
inline constexpr const char* RecBaseNameLabel = "Base name and folder:";
inline constexpr const char* RecBinary = "&Binary format (*.kst)";
inline constexpr const char* RecAscii = "A&SCII format (*.ksa)";
inline constexpr const char* RecAppendDateTime = "Append date/time to &filename";
// The 14 digits are year (4), month, day, hours, minutes and seconds (2 each), added after the
// base name when the date/time option is used.
inline constexpr const char* RecNameHint = "Format: <BaseName>YYYYMMDDhhmmss.<ext>";
inline constexpr const char* RecMaxSize = "&Maximum file size:";
// An array of four entries, so std::size(RecUnits) gives the count, and a list filled from it in
// order has "samples" at index 0.
inline constexpr const char* RecUnits[] = {"samples", "hours", "minutes", "seconds"};
inline constexpr const char* RecOnReaching = "On &reaching max size:";
inline constexpr const char* RecCreateNewFile = "Crea&te new file";
inline constexpr const char* RecStopRecording = "Stop r&ecording";
inline constexpr const char* RecAppendToFile = "A&ppend to file if existing";
inline constexpr const char* RecIncludeMarker = "Inc&lude marker";
inline constexpr const char* RecStart = "Start";
// Qt file-dialog filter syntax: entries are separated by ";;" and each lists its patterns in
// parentheses; the first entry is the default.
inline constexpr const char* RecBrowseFilter = "Kestra files (*.kst);;All files (*.*)";
// The data views' context menu.
inline constexpr const char* FormatMenuText = "Format...";

// Terminal window (its shared texts are in service/TerminalTexts.h).
inline constexpr const char* TermClearAll = "&Clear All";
inline constexpr const char* TermCommandFile = "Command &file...";
inline constexpr const char* TermSendBreak = "Send &Break";
inline constexpr const char* TermCommandLabel = "C&ommand:";
inline constexpr const char* TermEcho = "&Echo on";
inline constexpr const char* TermBinary = "B&inary mode";
inline constexpr const char* TermHexCommands = "&Hex commands";
inline constexpr const char* TermSend = "&Send";
inline constexpr const char* TermDone = "&Done";
// Deployment dialog.
inline constexpr const char* DeploymentCaption = "Deployment";
inline constexpr const char* StartAt = "Start &At:";
inline constexpr const char* StartNow = "Start &Now!";
inline constexpr const char* OutputWickmark = "&Output to Wickmark";
inline constexpr const char* OutputAcousticModem = "O&utput to Acoustic modem";
inline constexpr const char* EnableSerialOutput = "&Enable serial output";
inline constexpr const char* DeploymentNameShort = "Na&me:";
// The 6 must stay in step with MaxDeploymentName.
inline constexpr const char* NameLimitNote = "(max 6 non-space characters)";
inline constexpr const char* CommentsLabel = "&Comments:";
// The 80 must stay in step with MaxComment.
inline constexpr const char* CommentLimitNote = "(max 80 characters)";

// Clock dialog.
inline constexpr const char* SetClockCaption = "Set Clock";
inline constexpr const char* DateLabel = "&Date:";
inline constexpr const char* TimeLabel = "&Time:";
inline constexpr const char* PcTimeBox = "&Set clock to PC time";
inline constexpr const char* YesButton = "&Yes";
inline constexpr const char* NoButton = "&No";

// Deployment confirmation.
inline constexpr const char* ConfirmCaption = "Start Deployment";
inline constexpr const char* ConfirmButton = "Confirm";
// If this family is not installed, Qt's font matching substitutes another font rather than
// failing.
inline constexpr const char* LogFontFamily = "Consolas";
inline constexpr int LogFontPoints = 10;

// Names both variables that the X11 and Wayland platforms read, so it should change along with any
// check that reads them.
inline constexpr const char* NoDisplay =
    "kestra-gui needs a graphical display, and none was found (DISPLAY and WAYLAND_DISPLAY are unset).";

} // namespace kestra::gui
