/*
 * Holds the core's user-facing texts as constexpr C strings, so callers build each message by
 * concatenating named pieces or by printf-style formatting instead of writing literals inline.
 * Many entries are fragments: a leading or trailing "\r", space or open bracket shows that another
 * piece goes on that side. Format strings carry conversions whose argument types and order the
 * caller must match exactly. Entries are grouped by where they appear: status panes, link,
 * recorder, firmware, calibration, planning, deployment, baud checks, recording stops, clock, logs
 * and help.
 */
#pragma once
// Every message, question and status text of the application core, exactly
// as the user sees it, named once. "\r" is the program's line break inside a
// message.

namespace kestra::app::text {

// ---- application ----
inline constexpr const char* ApplicationName = "Kestra";
inline constexpr const char* CompanyKey = "Halvik";
// The "%2.2d" conversions zero-pad minor and patch to two digits, so the values 2, 0, 2 below
// format as "Version 2.00.02".
inline constexpr const char* VersionFormat = "Version %d.%2.2d.%2.2d";
inline constexpr int VersionMajor = 2, VersionMinor = 0, VersionPatch = 2;
// Startup failure texts; each is a complete sentence shown alone.
inline constexpr const char* OleInitFailed =
    "OLE initialization failed.  Make sure that the OLE libraries are the correct version.";
inline constexpr const char* RichEditFailed = "Error loading RichEdit2 control";
inline constexpr const char* SocketsInitFailed = "Windows sockets initialization failed.";

// ---- status pane 2: the connection ----
inline constexpr const char* Disconnected = "Disconnected";
// Texts ending in "..." name states in progress, while Disconnected and Connected name settled
// states of the same pane.
inline constexpr const char* Connecting = "Connecting...";
inline constexpr const char* Connected = "Connected";
inline constexpr const char* Configuring = "Configuring...";
inline constexpr const char* Starting = "Starting...";
inline constexpr const char* Collecting = "Collecting...";
inline constexpr const char* Stopping = "Stopping...";
inline constexpr const char* Disconnecting = "Disconnecting...";
inline constexpr const char* Resuming = "Resuming...";
// ---- status pane 1 ----
inline constexpr const char* DataRecordingOff = "Data recording off";

// ---- port and connection ----
inline constexpr const char* UnableToOpenPort = "Unable to open port.";
inline constexpr const char* UnableToConfigurePort = "Unable to configure port.";
inline constexpr const char* UnableToConnect = "Unable to connect to instrument!";
// CanNotBeUsedWithPrefix and CanNotBeUsedWith carry the spaces that separate them from the words
// placed between and after them; UnknownFamilyPhrase ends with a period so PleaseQuit, which opens
// with a blank line, can follow it directly.
inline constexpr const char* CanNotBeUsedWithPrefix = "The ";
inline constexpr const char* CanNotBeUsedWith = " program can not be used with ";
inline constexpr const char* PleaseQuit = "\r\rPlease quit the application.";
inline constexpr const char* UnknownFamilyPhrase = "this instrument.";
// The trailing "\r" puts PleaseUpgradeAgain on the line below when the two are joined.
inline constexpr const char* FirmwareNotCompleted = "The firmware upgrade was not completed.\r";
inline constexpr const char* PleaseUpgradeAgain = "Please try upgrading again.";
// InstrumentCollecting ends with a line break so the question below starts a new line;
// StopCollectionNote opens with a blank line and goes after the question.
inline constexpr const char* InstrumentCollecting = "The instrument is collecting data.\r";
inline constexpr const char* StopCollectionQuestion = "Do you want to stop data collection?";
inline constexpr const char* StopCollectionNote =
    "\r\r(The instrument must be stopped if\ryou are starting a new deployment.)";
inline constexpr const char* UnableToEnterCommandMode = "Unable to enter command mode!";
inline constexpr const char* UnableToReadConfiguration = "Unable read instrument configuration!";
inline constexpr const char* SureToStop = "Are you sure you want to stop?";
// Both texts end with "\r", so each serves as a first line with a further text, such as
// UsingExistingConfiguration, below it.
inline constexpr const char* ConnectedBang = "Connected!\r";
inline constexpr const char* InstrumentMeasuring = "The instrument is measuring!\r";
inline constexpr const char* UsingExistingConfiguration = "Using existing configuration.";

// ---- recorder ----
inline constexpr const char* EraseQuestion = "Are you sure you want to erase the recorder?";
inline constexpr const char* RecorderErased = "Recorder erased.";
// The trailing blank line leaves room for detail appended after the message.
inline constexpr const char* UnableToErase = "Unable to erase recorder!\r\r";

// ---- firmware and sensor head ----
inline constexpr const char* FirmwareUpgradeTitle = "Firmware Upgrade";
inline constexpr const char* SensorHeadTitle = "Sensor Head Configuration";
// A file-dialog filter: description and pattern pairs separated by "|", closed by "||"; the same
// layout recurs in CalibrationDataFilter and DeploymentFilter.
inline constexpr const char* BinaryFilter = "Binary Files (*.bin) | *.bin; | All Files (*.*) | *.*; ||";
// RecorderWillBeErased is the shared first line; one of the two "will be erased" lines follows it,
// then PressCancelToAbort.
inline constexpr const char* RecorderWillBeErased = "Please be aware that all data on the recorder\r";
inline constexpr const char* ErasedWhenUpgrading = "will be erased when upgrading firmware.\r\r";
inline constexpr const char* ErasedWhenLoadingHead = "will be erased when loading new head configuration.\r";
inline constexpr const char* PressCancelToAbort = "Press Cancel to abort.";
inline constexpr const char* HeadConfigSucceeded = "Head configuration succeeded!";

// ---- calibration ----
inline constexpr const char* CalibrationNotSupported = "The instrument does not support\r";
inline constexpr const char* CompassCalibrationName = "compass calibration.";
inline constexpr const char* MagnetometerCalibrationName = "magnetometer calibration.";
inline constexpr const char* ContactForFirmware = "\r\rContact Halvik for firmware upgrade.";
inline constexpr const char* UnableToChangeBaudRate = "Unable to change baud rate!";
// ---- calibration dialogs ----
inline constexpr const char* NoCompassInstalled = "No compass installed.";
// Each title stops after "Head: ", so the caller appends the head text and whatever closes the
// bracket.
inline constexpr const char* CompassCalibrationTitle = "Compass Calibration - [Head: ";
inline constexpr const char* MagnetometerCalibrationTitle = "Magnetometer Calibration - [Head: ";
inline constexpr const char* PressureOffsetTitle = "Set Pressure Offset - [Head: ";
inline constexpr const char* TemperatureCalibrationTitle = "Temperature Calibration - [Head: ";
inline constexpr const char* UpdateInstrument = "Update instrument?";
// Alerts raised during a calibration run; the orientation texts tell the user to rerun the step
// that was measured the wrong way up.
inline constexpr const char* BadSamples = "Warning!\r\rData set contains bad samples.";
inline constexpr const char* OrientationDown =
    "Instrument orientation should be\rwith the Z axis pointing DOWN.\r\rPlease stop and rerun this step.";
inline constexpr const char* OrientationUp =
    "Instrument orientation should be\rwith the Z axis pointing UP.\r\rPlease stop and rerun this step.";
inline constexpr const char* CalibrationRunning = "Calibration running!\r\rAre you sure you want to cancel?";
// Adjacent string literals join into one text, so line breaks exist only where "\r" is written.
inline constexpr const char* PressureCalibrationIncomplete =
    "The pressure sensor calibration failed or is incomplete!\rThe instrument should not be deployed\rbefore the "
    "pressure sensor has been tested.";
inline constexpr const char* TemperatureCalibrationSucceeded = "Temperature calibration succeeded!";
// Both texts end by saying nothing was written, so the user knows the instrument keeps its
// previous values.
inline constexpr const char* TemperatureCorrectionDoesNotFit =
    "The temperature correction does not fit the head configuration.\rNothing was written.";
inline constexpr const char* NoTemperatureReading =
    "No temperature reading came during this run.\rNothing was written.";
inline constexpr const char* PressureOffsetNotWritten = "The pressure offset could not be written to the instrument.";
inline constexpr const char* CannotOpenCalibrationLog = "Unable to open the log file ";
inline constexpr const char* CannotSaveCalibrationData = "Unable to save the data to ";
// Instructions shown while samples are gathered; step 2 follows step 1 after TurnOverForStep2.
inline constexpr const char* CompassInstruction = "Rotate the instrument slowly at least 360 degrees around the Z-axis.";
inline constexpr const char* MagnetometerStep1Instruction =
    "Step 1 - Z-axis down: rotate the instrument slowly at least 360 degrees around the Z-axis with the Z-axis "
    "pointing DOWN.";
inline constexpr const char* MagnetometerStep2Instruction =
    "Step 2 - Z-axis up: rotate the instrument slowly at least 360 degrees around the Z-axis with the Z-axis "
    "pointing UP.";
inline constexpr const char* TurnOverForStep2 =
    "Turn the instrument over so that the Z-axis points UP, then press Enter.";
// "No result: " + one of these.
inline constexpr const char* NoResult = "No result: ";
// Two int arguments: the number of samples gathered, then the minimum required.
inline constexpr const char* TooFewSamplesFormat = "too few samples (%d; at least %d are needed).";
inline constexpr const char* NoComputableResult = "the samples give no correction (the matrix cannot be inverted).";
inline constexpr const char* InstrumentDidNotStop = "the instrument could not be stopped.";
inline constexpr const char* CalibrationLogFilter = "Log Files (*.log)";
inline constexpr const char* CalibrationDataFilter = "Binary Files (*.bin) | *.bin; | All Files (*.*) | *.*; ||";

// ---- planning and configuration ----
inline constexpr const char* UnableToWriteConfiguration = "Unable to write configuration!";
inline constexpr const char* SuccessfullyConfigured = "The instrument was successfully configured.";
inline constexpr const char* CollectingUnableToChange =
    "The instrument is collecting data.\rUnable to change configuration.\rYour changes have been discarded.";
inline constexpr const char* DeploymentFilter = "Deployment Files (*.dep) | *.dep; | All Files (*.*) | *.*; ||";
// Both suffixes start with "\r" so they follow a file name on its own line.
inline constexpr const char* FileNotFoundSuffix = "\rFile not found.";
inline constexpr const char* UnableToOpenFileSuffix = "\rUnable to open file.";

// ---- deployment dialog ----
inline constexpr const char* EnterDeploymentName = "Please enter a deployment name.";
inline constexpr const char* EnterValidDeploymentName = "Please enter a valid deployment name.";
// A set of characters rather than a message: a deployment name containing any of them, including
// the space at the end, is refused.
inline constexpr const char* InvalidNameCharacters = "/\\:*?\"<>| ";

// ---- deployment start ----
inline constexpr const char* SaveDeploymentQuestion = "Do you want to save the deployment\rconfiguration to file?";
inline constexpr const char* ClockNotSet = "Warning\rInstrument clock not set!";
// Shown when a chosen year lies outside the range the instrument clock can store.
inline constexpr const char* ClockYearRange =
    "Please choose a date from 1990 to 2089:\rthe instrument clock holds no other years.";
// The adjacent literals join into a single question with a line break before each added line.
inline constexpr const char* ExternalSupplyQuestion =
    "The instrument voltage indicates that it is"
    "\roperating off an external power supply."
    "\rWe recommend to configure the instrument"
    "\rfor deployment with the batteries that will"
    "\rbe used during the deployment."
    "\r\rDo you want to continue?";
inline constexpr const char* UsedAlkalineQuestion =
    "The battery voltage indicates a used"
    "\ralkaline battery pack."
    "\rPlease make sure that you have sufficient"
    "\rcapacity for the desired deployment length."
    "\r\rDo you want to continue?";
// WrapEnabled or WrapDisabled fills the final "%s" of the free-space formats below.
inline constexpr const char* WrapNotSupported =
    "Note that wrap mode is not supported with\rSD card recorder and has been disabled.";
inline constexpr const char* WrapEnabled = "File wrapping is enabled.";
inline constexpr const char* WrapDisabled = "File wrapping is disabled.";
// Arguments: planned days, operating time "%H:%M:%S", free bytes, wrap text.
inline constexpr const char* FreeSpaceHoursFormat =
    "The deployment is planned for %d day(s).\rRecorder free space is sufficient\rfor %s hours of operation (%llu "
    "Bytes).\r%s\r\rDo you want to continue?";
// Arguments: planned days, days of operation, free bytes, wrap text.
inline constexpr const char* FreeSpaceDaysFormat =
    "The deployment is planned for %d day(s).\rRecorder free space is sufficient\rfor %d days of operation (%llu "
    "Bytes).\r%s\r\rDo you want to continue?";
inline constexpr const char* LargeRecorderQuestion =
    "The recorder should be erased to ensure\rall file segments are available for download\rwhen recording more "
    "than 1 GB of data.\r\rDo you want to continue?";
// SuccessfulDeployment is followed by one of the start texts, then PleaseDisconnect and one of its
// two endings, then the log file line.
inline constexpr const char* SuccessfulDeployment = "Successful deployment!\r\r";
inline constexpr const char* StartInFormat = "Data recording will start in %d days,\r%d hours and %d minutes from now.\r\r";
inline constexpr const char* StartImmediately = "Data recording will start immediately.\r\r";
inline constexpr const char* PleaseDisconnect = "Please disconnect the instrument\r";
inline constexpr const char* ConnectSerialCt = "from the PC and connect the serial\rCT sensor to the instrument.\r\r";
inline constexpr const char* DisconnectBeforeProceeding = "from the PC before proceeding.\r\r";
inline constexpr const char* DeploymentLogFile = "Deployment log file:\r";
inline constexpr const char* DeploymentFailed = "Deployment failed!";
// The "%s" is the document name, with UntitledDocument standing in when it has none.
inline constexpr const char* SaveChangesFormat = "Save changes to %s?";
inline constexpr const char* UntitledDocument = "Untitled";
// The configuration is on the instrument once the confirmation shows; a
// Cancel there must not leave the user believing nothing changed.
inline constexpr const char* DeploymentNotStarted =
    "Deployment not started.\r\rThe instrument holds the new configuration\rbut is not recording.";
// Both start with a blank line so they can be appended after another message, such as
// DeploymentFailed.
inline constexpr const char* RecorderFull =
    "\r\rThe recorder is full or near its capacity.\rPlease erase the recorder and restart the deployment.";
inline constexpr const char* RecorderFatFull =
    "\r\rThe recorder FAT is full.\rPlease erase the recorder and restart the deployment.";
// Two "%s" time strings, then a double of seconds; the tabs line up the three values.
inline constexpr const char* DeploymentStoppedFormat =
    "Deployment stopped!\r\rComputer time: \t%s\rInstrument time: \t%s\rTime difference: \t%.3lf seconds";

// ---- baud rate check ----
inline constexpr const char* Baud115200For64Hz = "The serial port baud rate must\rbe 115200 or higher for 64Hz sampling.";
inline constexpr const char* Baud57600For32Hz = "The serial port baud rate must\rbe 57600 or higher for 32Hz sampling.";
inline constexpr const char* Baud19200For16Hz = "The serial port baud rate must\rbe 19200 or higher for 16Hz sampling.";
inline constexpr const char* Baud19200For64Hz = "The serial port baud rate must\rbe 19200 or higher for 64Hz sampling.";
inline constexpr const char* BaudCardFormat =
    "The serial port baud rate must\rbe %d or higher for Ferrul systems.\r\rPress 'OK' to change it.";
inline constexpr const char* BaudTelemetryFormat =
    "The serial port baud rate must be %d\rwhen using Wickmark or an acoustic modem.\r\rPress 'OK' to change it or "
    "'Cancel' to\rinterrupt the deployment procedure.";

// ---- online collection ----
inline constexpr const char* ImuNotInstalled = "IMU sensor not installed.\r\rPlease disable the IMU option.";
inline constexpr const char* ImuFirmware = "The IMU function requires firmware version 3.42 or higher.";

// ---- disk recording stopped by itself ----
inline constexpr const char* RecordingLimitStop = "Data recording stopped: the recording reached its maximum size.";
// The three texts name the ways disk recording ends without the user; the write error ends with
// "\r" so detail can follow it.
inline constexpr const char* RecordingLowSpace = "Data recording stopped: less than 5 MB free on the disk.";
inline constexpr const char* RecordingWriteError = "Data recording stopped: the file could not be written.\r";

// ---- clock ----
inline constexpr const char* ClockSetTo = "Instrument clock set to ";
// Appended after ClockSetTo and the formatted time: a double of seconds, then an int count of
// milliseconds.
inline constexpr const char* ClockDiffFormat = "\rDiff = %lf sec, %d msec";
inline constexpr const char* UnableToSetClock = "Unable to set clock!";

// ---- communication log ----
inline constexpr const char* CommLogName = "Comm.Log";
// "%2.2d" zero-pads the number: 3 gives "Comm03.log".
inline constexpr const char* CommLogNumberedFormat = "Comm%2.2d.log";

// ---- help files ----
inline constexpr const char* QuickGuideMissing = "File not found!\rContact Halvik for an updated Quick Guide.";
inline constexpr const char* ReleaseNotesMissing = "File not found!\rContact Halvik for updated release notes.";

} // namespace kestra::app::text
