#pragma once
// CConfig: the planned measurement set-up of a Kestra deployment, the timing
// counts derived from it, the planning figures and the validation.

#include "formats/ZorvConfEncoders.h"
#include "planning/DeploymentFileLayout.h"

#include <array>
#include <cstdint>
#include <string>

namespace kestra {

class CZorvConf;

enum class CoordinateSystem : int { Enu = 0, Xyz = 1, Beam = 2 };
enum class Geography : int { OpenOcean = 0, Lake = 1, SurfZone = 2, River = 3 };
enum class PowerLevel : int { High = 0, HighMinus = 1, LowPlus = 2, Low = 3 };

// Results of Compute and Validate.
inline constexpr int kConfigValid = 0;
inline constexpr int kConfigLoadRaised = 1;
inline constexpr int kConfigInvalid = -1;

class CConfig {
public:
    CConfig();

    // Kestra defaults, standard mode, advanced defaults, counts, Compute.
    void SetDefaults(double frequency, std::uint16_t headBeams);
    void SetDefaults();

    // The whole calculation, then Validate unless suppressed, then the
    // planning figures. 0 valid, 1 valid with the load raised, -1 invalid;
    // `message` says why.
    int Compute();
    int Validate();

    // Lists of the planning pages.
    static double VelocityRange(int index);
    static int SamplesPerSecond(int index);
    static double TransmitLengthChoice(int index);                  // cm
    static double SamplingVolumeChoice(int index, int transmitIndex); // cm

    // Conversion from and to the user configuration of a holder.
    void ToInstrument(CZorvConf& holder) const;
    void FromInstrument(const CZorvConf& holder, bool keepHardware);

    bool StandardMode() const { return useAdvanced == 0 && useHardware == 0; }

    // --- Inputs -----------------------------------------------------------
    int family = 1;
    double frequency = 6000000.0;
    std::uint16_t beams = 3;
    std::uint16_t headBeams = 3;
    int samplingRateIndex = 3;
    int velocityRangeIndex = 4;
    int burstMode = 0;
    std::uint16_t burstInterval = 600;
    std::uint16_t samplesPerBurst = 10;
    int coordinateSystem = 0;
    int soundSpeedMode = 0; // 0 measured, 1 fixed
    double soundSpeed = 1525.0;
    double salinity = 35.0;
    int geography = 0;
    int imuEnabled = 0;
    int imuDataType = 3;
    int batteryIndex = 0;
    double batteryCapacity = 50.0;
    double assumedDuration = 1.0;
    int useAdvanced = 0;
    int useHardware = 0;
    double transmitLength = 0.4; // cm
    double receiveLength = 1.09; // cm
    int powerLevel = 0;
    std::int16_t measurementLoad = 0;
    int outputSync = 0;
    int startOnSync = 0;
    int sampleOnSync = 0;
    int analogOutEnable = 0;
    int analogOutRange = 3;
    int analogIn1 = 0;
    int analogIn2 = 0;
    int analogInPower = 0;
    std::uint16_t fileWrapping = 0;
    std::uint16_t compassUpdateRate = 1;
    int serialCT = 0;

    // --- Timing counts ----------------------------------------------------
    std::uint16_t t1 = 2;
    std::uint16_t t1Lag2 = 2;
    std::uint16_t t2 = 16;
    std::uint16_t t3 = 7;
    std::uint16_t t4 = 44;
    std::uint16_t t5 = 512;
    std::uint16_t samplePeriod = 64;
    std::uint16_t pings = 1;
    std::uint16_t lag1 = 130;
    std::uint16_t lag2 = 0;
    std::uint16_t correlationThreshold = 0;
    int magFilter = 17;
    int gyroFilter = 15;
    std::uint16_t cells = 1;

    // --- Derived values ---------------------------------------------------
    double samplingRate = 8.0;
    double samplingVolume = 1.49;    // cm
    double blankingDistance = 0.0;   // cm
    double lag2TransmitLength = 0.0; // cm
    double pingInterval = 0.0;       // cm
    double burstIntervalTime = 0.0;  // s
    double verticalRange = 0.0;      // m/s
    double horizontalRange = 0.0;    // m/s
    double averagePower = 0.0;       // W
    double energy = 0.0;             // Wh
    double batteryUtilization = 0.0; // %
    double memoryRequired = 0.0;     // MB

    // --- Identity and flags kept with the plan ----------------------------
    std::string deploymentName;  // at most 6 characters
    std::string comment;         // at most 80 characters
    double startTime = 0.0;      // OLE date of the planned start
    int sdCardRecorder = 0;
    int validationSuppressed = 0;
    // Carried between the user configuration and the plan without meaning here.
    int timingFlag1 = 0;  // timing control bit 1
    int timingFlag3 = 0;  // timing control bit 3, stored inverted
    int testModeFlag = 0; // test mode bit 2
    std::uint16_t carried380 = 0;

    // The text of the last Compute or Validate.
    std::string message;

    // The stored image of the plan: bytes of fields that only other
    // families use are kept so that a file is saved back as it was read.
    std::array<std::uint8_t, kDeploymentFileSize> image{};

private:
    void ApplyAdvancedDefaults();
    void CountsFromValues();
    void ComputeFigures();
    int StandardPowerLevel() const;
};

} // namespace kestra
