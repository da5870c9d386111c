#pragma once
// Fixed values and message texts of deployment planning, named once.

#include <cstdint>

namespace kestra::planning {

// Program version number written into and compared against deployment files.
inline constexpr std::uint16_t kProgramVersionNumber = 20002;
// Short name and version text of the program (for the log footer).
inline constexpr const char* kApplicationName = "Kestra";
inline constexpr const char* kVersionText = "Version 2.00.02";
inline constexpr const char* kMakerLine = "Made by Halvik";

// Acoustic timing constants of the Kestra head.
inline constexpr double kDefaultFrequencyHz = 6000000.0;
inline constexpr std::uint16_t kDefaultBeams = 3;
inline constexpr double kHalfSoundSpeed = 750.0; // m/s, half of the nominal 1500
inline constexpr double kReceiveClockHz = 480000.0;
inline constexpr double kTransmitClockHz = 6000000.0;
inline constexpr double kSamplePeriodUnitsPerSecond = 512.0;

// Limits applied by the calculator.
inline constexpr int kMaxMeasurementLoad = 100;
inline constexpr std::uint16_t kMaxBurstInterval = 32400;
inline constexpr std::uint16_t kMaxPingInterval = 200;
inline constexpr double kMinBatteryCapacity = 0.0001;
inline constexpr double kReplacementBatteryCapacity = 1.0;
inline constexpr double kMaxSoundSpeed = 6000.0;
inline constexpr double kMaxSalinity = 3276.7;
inline constexpr double kMaxAssumedDuration = 32768.0;

// Messages of the calculator (string table 2104-2108).
inline constexpr const char* kMsgInvalidConfiguration = "Invalid configuration!\r\r";
inline constexpr const char* kMsgIncreaseVelocityRange =
    "Please increase the velocity range\r or reduce the sampling rate.";
inline constexpr const char* kMsgLoadIncreased =
    "Please note that the Measurement load\rwas increased to match the sampling rate\rand velocity range.";
inline constexpr const char* kMsgBurstTooShort =
    "The burst interval is too short.\r\rPlease increase the interval or\rreduce the number of samples\rand/or "
    "increase the sampling rate.";
inline constexpr const char* kMsgAnalogBothSlow =
    "The analog inputs can not\rboth be slow.\r\rPlease change the settings.";

// Messages of the deployment file and of loading from the instrument.
inline constexpr const char* kMsgDifferentInstrument =
    "The configuration is for a different\rinstrument type.\rUsing default settings.";
inline constexpr const char* kMsgInvalidConfigurationFile = "Invalid configuration file!\rUsing default settings";
inline constexpr const char* kMsgFileVersionWarning =
    "Warning!\r\rThe configuration file was made\rwith a different software version.\rPlease check your settings.";
inline constexpr const char* kMsgInstrumentVersionWarning =
    "Warning!\r\rThe instrument has been configured with\ra different software version.";
inline constexpr const char* kMsgInstrumentVersionRefused =
    "Unable to load deployment settings.\r\rThe instrument has been configured with\ra different software "
    "version.\r\rUsing default settings.";
inline constexpr const char* kMsgFileNotFound = "\rFile not found.";
inline constexpr const char* kMsgUnableToOpenFile = "\rUnable to open file.";

} // namespace kestra::planning
