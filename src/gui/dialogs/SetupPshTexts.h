/*
 * Holds the plain-ASCII texts of the planning sheet, its three pages and the planning figures box
 * as constant C strings, grouped by page. An '&' marks the letter after it as the Alt shortcut of
 * the label or button it belongs to.
 */
#pragma once
// Captions, labels and button texts of the planning sheet and its pages.

namespace kestra::gui::sheet {

inline constexpr const char* Caption = "Deployment Planning";
inline constexpr const char* StandardCaption = "Standard";
inline constexpr const char* AdvancedCaption = "Advanced";
inline constexpr const char* HardwareCaption = "Hardware";
// The sheet's own buttons carry no '&', so they have no Alt shortcut.
inline constexpr const char* StartButton = "Start";
inline constexpr const char* UpdateButton = "Update";
inline constexpr const char* OkButton = "OK";
inline constexpr const char* CancelButton = "Cancel";
// No mnemonic: every letter of it already takes a field on one of the pages
// (Alt+A is the salinity).
inline constexpr const char* ApplyButton = "Apply";

// Standard page.
inline constexpr const char* BatteryPack = "Battery pack:";
// Labels without '&', like this one and BatteryPack, give their field no Alt shortcut.
inline constexpr const char* BatteryCapacity = "Battery capacity (Wh):";
inline constexpr const char* AssumedDuration = "Assumed duratio&n (days):";
// Shortcut letters only need to be unique within a page: Alt+S is the sampling rate here and the
// sampling volume on the Advanced page.
inline constexpr const char* SamplingRate = "&Sampling rate:";
inline constexpr const char* VelocityRange = "&velocity range:";
// This is Alt+T. On the Advanced page Alt+T is the transmit length, and on the Hardware page it is
// the first transmit lag.
inline constexpr const char* Continuous = "Con&tinuous sampling";
inline constexpr const char* BurstInterval = "Bu&rst interval (s):";
// The '\n' splits the label over two lines.
inline constexpr const char* SamplesPerBurst = "Number of\nsamples &per burst:";
inline constexpr const char* CoordSystem = "&Coord. system:";
// Alt+U is the IMU here and "Update from Standard" on the Advanced page.
inline constexpr const char* Imu = "IM&U:";
inline constexpr const char* Measured = "&Measured";
inline constexpr const char* Fixed = "&Fixed (m/s):";
inline constexpr const char* Salinity = "S&alinity (ppt):";
inline constexpr const char* OpenOcean = "&Open ocean";
inline constexpr const char* Lake = "&Lake";
inline constexpr const char* SurfZone = "Surf &zone";
inline constexpr const char* River = "R&iver";
inline constexpr const char* UseAdvanced = "Us&e Advanced Settings";
inline constexpr const char* UseHardware = "Use &Hardware Settings";
inline constexpr const char* SamplingGroup = "Sampling";
inline constexpr const char* SoundSpeedGroup = "Sound speed";
inline constexpr const char* GeographyGroup = "Deployment site";
inline constexpr const char* BatteryGroup = "Battery";

// Planning figures, on every page.
inline constexpr const char* FiguresGroup = "Planning";
// The figures' labels carry no '&' because their fields are read-only and take no focus, so a
// shortcut would have nothing to move to.
inline constexpr const char* BatteryUtilization = "Battery utilization (%):";
inline constexpr const char* MemoryRequired = "Memory required (MB):";
inline constexpr const char* VerticalRange = "Vertical velocity range (m/s):";
inline constexpr const char* HorizontalRange = "Horizontal velocity range (m/s):";

// Advanced page.
inline constexpr const char* SamplingVolume = "&Sampling volume (mm):";
inline constexpr const char* TransmitLength = "&Transmit length (mm):";
inline constexpr const char* MeasurementLoad = "&Measurement load (%):";
inline constexpr const char* PowerLevel = "&Power level:";
inline constexpr const char* SyncOutGroup = "Sync output";
// These take Alt+K and Alt+H. Alt+H is also "Use Hardware Settings", but that label belongs to the
// Standard page.
inline constexpr const char* ForKestra = "for &Kestra";
inline constexpr const char* ForOther = "for ot&her sensor";
inline constexpr const char* SyncInGroup = "Sync input";
inline constexpr const char* StartOnSync = "Start on s&ync";
inline constexpr const char* SampleOnSync = "Sample on syn&c";
inline constexpr const char* AnalogOutGroup = "Analog output";
inline constexpr const char* Enable = "&Enable";
inline constexpr const char* FullRange = "&Full range (0 - 5V):";
inline constexpr const char* AnalogInGroup = "Analog inputs";
inline constexpr const char* Input1 = "Input &1:";
inline constexpr const char* Input2 = "Input &2:";
inline constexpr const char* OutputPower = "Output po&wer";
inline constexpr const char* FileWrapping = "Fi&le wrapping";
inline constexpr const char* RecorderGroup = "Recorder";
inline constexpr const char* AcousticsGroup = "Acoustics";
// "Update from Standard" uses Alt+U and "Update from Advanced" uses Alt+D, each on its own page.
inline constexpr const char* UpdateFromStandard = "&Update from Standard";

// Hardware page.
inline constexpr const char* CountsGroup = "Timing counts";
inline constexpr const char* DerivedGroup = "Derived";
inline constexpr const char* T1 = "&Transmit Lag1 (T1):";
inline constexpr const char* T1Lag2 = "Transmit Lag2:";
// On the Hardware page only T1, Lag1, Lag2, the average interval and the update button carry a
// shortcut: Alt+T, 1, 2, A and D.
inline constexpr const char* T2 = "Blanking (T2):";
inline constexpr const char* T3 = "Receive (T3):";
inline constexpr const char* T4 = "Ping interval (T4):";
inline constexpr const char* T5 = "Burst interval (T5):";
inline constexpr const char* Lag1 = "Lag&1:";
inline constexpr const char* Lag2 = "Lag&2:";
inline constexpr const char* SamplePeriod = "&Average interval:";
inline constexpr const char* Beams = "Beams:";
inline constexpr const char* Pings = "Pings:";
inline constexpr const char* CorrelationThreshold = "Correlation threshold:";
inline constexpr const char* MagFilter = "Magnetometer filter:";
inline constexpr const char* GyroFilter = "Gyro/accel. filter:";
// The derived labels carry their units in brackets and have no shortcut.
inline constexpr const char* TransmitMm = "Transmit length (mm):";
inline constexpr const char* Lag2TransmitMm = "Lag2 transmit length (mm):";
inline constexpr const char* BlankingM = "Blanking distance (m):";
inline constexpr const char* ReceiveMm = "Receive length (mm):";
inline constexpr const char* PingIntervalM = "Ping interval (m):";
inline constexpr const char* T5Time = "Burst interval time (s):";
inline constexpr const char* SamplingRateHz = "Sampling rate (Hz):";
inline constexpr const char* UpdateFromAdvanced = "Up&date from Advanced";

} // namespace kestra::gui::sheet
