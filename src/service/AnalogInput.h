#pragma once
// Scaling of the instrument's two analog inputs (raw 16-bit counts over
// 0-5 V) into the user's engineering units, with an optional conversion of a
// dissolved-oxygen saturation in percent to mg/l.

namespace kestra {

class CAnalogInput {
public:
    static constexpr int kConversionNone = 0;
    static constexpr int kConversionOxygen = 1; // "DO% sat -> mg/l (ppm)"

    CAnalogInput() = default;
    CAnalogInput(int conversion, double sensorMin, double sensorMax, double unitMin,
                 double unitMax, double offset)
        : conversion(conversion), sensorMin(sensorMin), sensorMax(sensorMax), unitMin(unitMin),
          unitMax(unitMax), offset(offset)
    {
    }

    // Scaled value of a raw count; temperature (deg C) and salinity (ppt) are
    // used only by the oxygen conversion.
    double Convert(double count, double temperature, double salinity) const;

    // Oxygen solubility of sea water in ml/l (Weiss 1970); 0 at or below 0 K.
    static double OxygenSolubility(double temperature, double salinity);

    // Defaults map 0-5 V to 0-65535, so the scaled value is the raw count.
    int conversion = kConversionNone;
    double sensorMin = 0.0; // V
    double sensorMax = 5.0; // V
    double unitMin = 0.0;
    double unitMax = 65535.0;
    double offset = 0.0;
};

} // namespace kestra
