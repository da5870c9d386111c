/*
 * Tests CAnalogInput::Convert, which turns a 16-bit count into a value from a voltage span, a
 * scaled span and an offset, with temperature and salinity used by the oxygen conversion.
 */
#include "service/AnalogInput.h"

#include <gtest/gtest.h>

using kestra::CAnalogInput;

// A default-constructed input returns the count itself, whatever temperature and salinity are
// given.
TEST(AnalogInput, DefaultsReturnTheRawCount)
{
    const CAnalogInput def;
    EXPECT_DOUBLE_EQ(def.Convert(32768, 20.0, 35.0), 32768.0);
    EXPECT_DOUBLE_EQ(def.Convert(0, 20.0, 35.0), 0.0);
}

// With equal voltage ends the span is empty, so the count comes back as is and the offset 7.0 is
// not added.
TEST(AnalogInput, EmptySensorSpanReturnsTheCountWithoutOffset)
{
    const CAnalogInput flat(0, 2.5, 2.5, 0.0, 10.0, 7.0);
    EXPECT_DOUBLE_EQ(flat.Convert(1234, 20.0, 0.0), 1234.0);
}

// Counts read as 5 V full scale: 13107 is 1 V, 39321 is 3 V and 65535 is 5 V, giving 0, 50 and 100
// before the offset.
TEST(AnalogInput, LinearScalingWithOffset)
{
    // 1-5 V mapped to 0-100 units, plus 0.5.
    const CAnalogInput lin(0, 1.0, 5.0, 0.0, 100.0, 0.5);
    EXPECT_NEAR(lin.Convert(13107, 0, 0), 0.5, 1e-9);
    EXPECT_NEAR(lin.Convert(65535, 0, 0), 100.5, 1e-9);
    EXPECT_NEAR(lin.Convert(39321, 0, 0), 50.5, 1e-9);
}

// At -273.16 degrees and below, the oxygen conversion yields only the offset.
TEST(AnalogInput, OxygenSaturationToMgPerLitre)
{
    const CAnalogInput oxygen(CAnalogInput::kConversionOxygen, 0.0, 5.0, 0.0, 100.0, 0.0);
    EXPECT_NEAR(oxygen.Convert(65535, 20.0, 0.0), 9.066, 0.001);
    EXPECT_NEAR(oxygen.Convert(65535, 20.0, 35.0), 7.373, 0.001);
    const CAnalogInput withOffset(CAnalogInput::kConversionOxygen, 0.0, 5.0, 0.0, 100.0, 1.5);
    EXPECT_DOUBLE_EQ(withOffset.Convert(65535, -273.16, 0.0), 1.5);
    EXPECT_DOUBLE_EQ(withOffset.Convert(65535, -300.0, 0.0), 1.5);
}
