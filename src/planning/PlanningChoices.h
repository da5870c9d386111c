#pragma once
// The choice lists of the planning pages, their texts, and the page rules
// that are not about widgets (salinity from geography, the two "Update from"
// recomputations, the power level list of the Advanced page).

#include <string>
#include <vector>

namespace kestra {

class CConfig;

// Sampling rates: "   1 Hz" ... "   8 Hz", " 16 Hz", " 32 Hz", " 64 Hz".
std::vector<std::string> SamplingRateChoices();
// Nominal velocity ranges, "±" and "%5.2lf m/s" ("± 0.30 m/s").
std::vector<std::string> VelocityRangeChoices();
// " ENU", " XYZ", " Beam"; with the IMU " ENU/XYZ", " ENU/Beam".
std::vector<std::string> CoordinateSystemChoices(bool imu);
// List position <-> coordinate system value (with the IMU the list starts at 1).
int CoordinateSystemFromChoice(int choice, bool imu);
int CoordinateChoiceFromSystem(int coordinateSystem, bool imu);
// "Accl AngR Mag xF", "Accl AngR Mag", "dAng dVel Mag", "dAng dVel Orient".
std::vector<std::string> ImuDataTypeChoices();
// "%.1lf" in millimetres.
std::vector<std::string> TransmitLengthChoices();
std::vector<std::string> SamplingVolumeChoices(int transmitIndex);
// Analog output full range: " ±" and "%5.2lf m/s".
std::vector<std::string> AnalogOutputRangeChoices();
// "NONE", "SLOW", "FAST".
std::vector<std::string> AnalogInputChoices();
// Power level names for levels 0-3 ("HIGH", "HIGH-", "LOW+", "LOW"); other levels give "".
std::string PowerLevelName(int level);
// The Advanced page's two-entry list: "HIGH" (level 0) and "LOW" (level 2).
std::vector<std::string> AdvancedPowerChoices();
int PowerLevelFromAdvancedChoice(int choice);
int AdvancedChoiceFromPowerLevel(int level);

// Millimetres with one decimal from centimetres, rounded half away from zero.
double CentimetresToDisplayMm(double cm);

// When the Standard page is stored: a salinity of exactly 0 or 35 follows the
// geography (0 for lake or river, 35 for open ocean or surf zone).
void ApplySalinityFromGeography(CConfig& plan);

// "Update from Standard": one computation with the advanced flag off, then
// the flag restored and the plan computed again; returns the first result.
int UpdateFromStandard(CConfig& plan);
// "Update from Advanced": the same with the hardware flag.
int UpdateFromAdvanced(CConfig& plan);

} // namespace kestra
