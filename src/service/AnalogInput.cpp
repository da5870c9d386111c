/*
 * Converts raw analog counts to engineering values by linear interpolation between the sensor's
 * voltage limits, given as counts. The oxygen conversion also scales the result by
 * OxygenSolubility and a ml/l-to-mg/l factor.
 */
#include "service/AnalogInput.h"

#include <cmath>

namespace kestra {

namespace {

constexpr double kFullScaleCounts = 65535.0;
constexpr double kFullScaleVolts = 5.0;
constexpr double kSpanEpsilon = 1e-10;
constexpr double kZeroCelsiusKelvin = 273.16;
constexpr double kMlPerLitreToMgPerLitre = 1.4276;

} // namespace

double CAnalogInput::OxygenSolubility(double temperature, double salinity)
{
    const double t = temperature + kZeroCelsiusKelvin;
    // This guard also keeps the logarithm below from seeing a non-positive argument.
    if (t <= 0.0) return 0.0;
    const double x = t / 100.0;
    return std::exp(-173.4292 + 24963.39 / t + 143.3483 * std::log(x) - 21.8492 * x +
                    salinity * (-0.033096 + 0.014259 * x - 0.0017 * x * x));
}

double CAnalogInput::Convert(double count, double temperature, double salinity) const
{
    // Volts become counts: with 1 V and 4 V the limits are 13107 and 52428, which map to unitMin
    // and unitMax.
    const double low = sensorMin * kFullScaleCounts / kFullScaleVolts;
    const double high = sensorMax * kFullScaleCounts / kFullScaleVolts;
    // A zero span returns the raw count with no offset added.
    if (std::fabs(high - low) < kSpanEpsilon) return count;
    double v = (unitMax - unitMin) / (high - low) * (count - low) + unitMin;
    // Here v is taken as percent saturation: 100 % gives the full solubility in mg/l.
    if (conversion == kConversionOxygen)
        v = v / 100.0 * OxygenSolubility(temperature, salinity) * kMlPerLitreToMgPerLitre;
    return v + offset;
}

} // namespace kestra
