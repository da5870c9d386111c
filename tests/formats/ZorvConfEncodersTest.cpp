/*
 * Checks the free encoding helpers of the configuration format against tabled cases. These cover
 * the analog input select word and its decode, the nominal velocity range bands picked by the
 * first lag, the analog output scale word and its inverse, and the scale, ratio and ping count
 * words. They also cover sound speed and salinity words, half-away rounding, firmware version
 * parsing and the configuration error texts. Each table-driven test labels its rows with
 * SCOPED_TRACE or a streamed value, so a failure names the row it came from. The tests build their
 * own inputs and share no state.
 */
#include "formats/ZorvConfEncoders.h"
#include "formats/ZorvConfErrors.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kestra;

namespace {
// Short aliases keep the nine-row case table below on a few lines.
constexpr auto None = AnalogInputMode::None;
constexpr auto Slow = AnalogInputMode::Slow;
constexpr auto Fast = AnalogInputMode::Fast;
} // namespace

TEST(ZorvConfEncoders, AnalogInputSelectWordsAndReadBack)
{
    // readBack is listed apart from the inputs because encoding can lose a request: {Slow, Slow}
    // encodes to 0x120, the same word as {Slow, Fast}. That word decodes to {Slow, Fast}, so the
    // table shows only one slow slot, and a second slow input lands in a fast slot.
    struct Case {
        AnalogInputMode in1, in2;
        std::uint16_t word;
        AnalogInputModes readBack;
    };
    // From the rows, the high nibble holds the slow input and the two low nibbles the fast inputs,
    // with 1 naming input 1 and 2 naming input 2. For example, {Fast, Slow} gives 0x201.
    const Case cases[] = {
        {None, None, 0x000, {None, None}}, {None, Slow, 0x200, {None, Slow}},
        {None, Fast, 0x020, {None, Fast}}, {Slow, None, 0x100, {Slow, None}},
        {Slow, Slow, 0x120, {Slow, Fast}}, {Slow, Fast, 0x120, {Slow, Fast}},
        {Fast, None, 0x001, {Fast, None}}, {Fast, Slow, 0x201, {Fast, Slow}},
        {Fast, Fast, 0x021, {Fast, Fast}},
    };
    for (const auto& c : cases) {
        // The trace shows the expected word, so the two rows that share 0x120 are told apart only
        // by the failing assertion.
        SCOPED_TRACE(c.word);
        EXPECT_EQ(EncodeAnalogInputSelect(c.in1, c.in2), c.word);
        EXPECT_EQ(DecodeAnalogInputSelect(c.word), c.readBack);
    }
}

// Decoding reads each nibble on its own, so it accepts words the encoder never writes, as the
// three cases below show.
TEST(ZorvConfEncoders, AnalogInputSelectReadsAnySlotLayout)
{
    // Written by other tools: input 2 in slot 0, input 1 in slot 1.
    EXPECT_EQ(DecodeAnalogInputSelect(0x012), (AnalogInputModes{Fast, Fast}));
    // An input in a fast slot wins over the slow slot.
    EXPECT_EQ(DecodeAnalogInputSelect(0x101), (AnalogInputModes{Fast, None}));
    // Unknown slot values name no input.
    EXPECT_EQ(DecodeAnalogInputSelect(0xF77), (AnalogInputModes{None, None}));
}

TEST(ZorvConfEncoders, NominalVelocityRangeBands)
{
    // Band edges taken from the rows: lag1 up to 12 gives 7.0, 13 to 20 gives 4.0, 21 to 30 gives
    // 2.0, 31 to 50 gives 1.0, 51 to 130 gives 0.3, 131 to 300 gives 0.1 and 301 to 2000 gives
    // 0.01. Anything above 2000 falls back to 0.3, and all bands from 0.3 down use
    // tenth-millimetre scaling.
    struct Case {
        std::uint16_t lag1;
        double range;
        bool tenthMm;
    };
    const Case cases[] = {
        {0, 7.0, false},    {12, 7.0, false},   {13, 4.0, false},   {20, 4.0, false},
        {21, 2.0, false},   {30, 2.0, false},   {31, 1.0, false},   {50, 1.0, false},
        {51, 0.3, true},    {130, 0.3, true},   {131, 0.1, true},   {300, 0.1, true},
        {301, 0.01, true},  {2000, 0.01, true}, {2001, 0.3, true},  {2500, 0.3, true},
        {65535, 0.3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lag1);
        EXPECT_DOUBLE_EQ(NominalVelocityRange(c.lag1), c.range);
        EXPECT_EQ(RangeIndexUsesTenthMm(NominalVelocityRangeIndex(c.lag1)), c.tenthMm);
    }
    // An index of 7 and a negative index both report no tenth-millimetre scaling.
    EXPECT_FALSE(RangeIndexUsesTenthMm(7));
    EXPECT_FALSE(RangeIndexUsesTenthMm(-1));
}

TEST(ZorvConfEncoders, AnalogOutputScale)
{
    struct Case {
        int index;
        bool tenthMm;
        std::uint16_t word;
    };
    // The commented quotients show the word is 33554432 divided by a per-index divisor, rounded
    // and capped at 65535. The divisors are 7000, 2500, 1000 and 300, each ten times larger in
    // tenth-millimetre mode; for example 33554432 / 300 = 111848 is capped.
    const Case cases[] = {
        {0, false, 4793},  // 33554432 / 7000 = 4793.49
        {1, false, 13422}, // 13421.77
        {2, false, 33554}, // 33554.43
        {3, false, 65535}, // 111848 is limited
        {0, true, 479},    // 479.35
        {1, true, 1342},   // 1342.18
        {2, true, 3355},   // 3355.44
        {3, true, 11185},  // 11184.81
        {9, true, 11185},  // any other index is the narrowest range
    };
    for (const auto& c : cases) {
        // Packs index and flag into one trace number, so index 2 in tenth mode shows as 21.
        SCOPED_TRACE(c.index * 10 + c.tenthMm);
        EXPECT_EQ(AnalogOutputScaleWordForIndex(c.index, c.tenthMm), c.word);
        // The inverse is checked only where it can hold. A capped 65535 no longer identifies index
        // 3, and index 9 shares index 3's word.
        if (c.word != 65535 && c.index <= 3) {
            EXPECT_EQ(AnalogOutputFullRangeIndex(c.word, c.tenthMm), c.index);
        }
    }
    // Word 0 maps to index 0, and a zero range gives the top word instead of failing.
    EXPECT_EQ(AnalogOutputFullRangeIndex(0, false), 0);
    EXPECT_EQ(AnalogOutputScaleWord(0.0, false), 65535);
}

TEST(ZorvConfEncoders, ScaleAndRatioWordsStayInsideAWord)
{
    // The pairs fit a word of 600000 / lag in tenth mode and 60000 / lag otherwise. For example
    // 600000 / 160 = 3750, while a lag of 1 would give 600000 and is capped.
    EXPECT_EQ(VelocityScaleWord(160, true), 3750);
    EXPECT_EQ(VelocityScaleWord(160, false), 375);
    EXPECT_EQ(VelocityScaleWord(0, true), 0);
    EXPECT_EQ(VelocityScaleWord(1, true), 65535); // 600000 is limited

    // Ratio words fit 65536 * lag1 / lag2, divided by the third argument: 65536 * 100 / 300 =
    // 21845.33, and half of that rounds to 10923. A zero second lag and a third argument of 4 both
    // give 0.
    EXPECT_EQ(LagRatioWord(100, 0, 1), 0);
    EXPECT_EQ(LagRatioWord(100, 0, 2), 0);
    EXPECT_EQ(LagRatioWord(100, 300, 1), 21845); // 21845.33
    EXPECT_EQ(LagRatioWord(100, 300, 2), 10923); // 10922.67
    EXPECT_EQ(LagRatioWord(100, 100, 1), 65535); // 65536 would wrap to 0
    EXPECT_EQ(LagRatioWord(100, 200, 4), 0);

    // A zero timing word or zero third argument gives 0, a non-zero fourth argument halves the
    // count (124 to 62), and the count is capped at 65535.
    EXPECT_EQ(PingCountWord(5, 1000, 3, 0), 0);
    EXPECT_EQ(PingCountWord(512, 44, 3, 0), 124);
    EXPECT_EQ(PingCountWord(512, 44, 3, 7), 62);
    EXPECT_EQ(PingCountWord(512, 0, 3, 0), 0);
    EXPECT_EQ(PingCountWord(512, 44, 0, 0), 0);
    EXPECT_EQ(PingCountWord(65535, 1, 1, 0), 65535);
}

TEST(ZorvConfEncoders, SoundSpeedAndSalinityWords)
{
    struct Case {
        double ms;
        std::uint16_t word;
    };
    // 1500 m/s maps to 16384, so the word is ms * 16384 / 1500. For example 1525 gives 16656.95,
    // which rounds to 16657. Negative speeds give 0, and 6000 m/s would give 65536 and is capped.
    const Case cases[] = {{1500.0, 16384}, {1525.0, 16657}, {0.0, 0}, {-10.0, 0}, {6000.0, 65535}};
    for (const auto& c : cases) EXPECT_EQ(EncodeSoundSpeedWord(c.ms), c.word) << c.ms;
    EXPECT_DOUBLE_EQ(DecodeSoundSpeedWord(16657), 1525.0);
    EXPECT_DOUBLE_EQ(DecodeSoundSpeedWord(0x4000), 1500.0);

    // Salinity is stored in tenths, rounded half away from zero, with negative values clamped to
    // 0.
    EXPECT_EQ(EncodeSalinityWord(35.0), 350);
    EXPECT_EQ(EncodeSalinityWord(0.05), 1); // half away from zero
    EXPECT_EQ(EncodeSalinityWord(3276.7), 32767);
    EXPECT_EQ(EncodeSalinityWord(-1.0), 0);
}

TEST(ZorvConfEncoders, RoundingIsHalfAwayFromZero)
{
    EXPECT_EQ(RoundHalfAway(2.5), 3.0);
    EXPECT_EQ(RoundHalfAway(-2.5), -3.0);
    EXPECT_EQ(RoundToU16(0.5), 1);
    // RoundToU16 rounds 65534.5 up to the top of the range and maps NaN to 0 rather than to an
    // undefined cast.
    EXPECT_EQ(RoundToU16(65534.5), 65535);
    EXPECT_EQ(RoundToU16(std::nan("")), 0);
}

TEST(ZorvConfEncoders, FirmwareVersionNumber)
{
    struct Case {
        const char* text;
        double version;
    };
    // The rows show that one non-digit after the leading digits acts as the decimal point ("3x42",
    // "2_5x") and that surrounding spaces are ignored. Blank, empty or letter-only text gives 0.0.
    const Case cases[] = {
        {"3x42", 3.42}, {"3.42", 3.42}, {"3.1 ", 3.1}, {" 3.1", 3.1}, {"4", 4.0},
        {"    ", 0.0},  {"", 0.0},      {"ABCD", 0.0}, {"2_5x", 2.5},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(FirmwareVersionNumber(c.text), c.version) << c.text;
    // A trailing NUL inside the view is ignored like padding.
    EXPECT_DOUBLE_EQ(FirmwareVersionNumber(std::string_view("3.2\0", 4)), 3.2);
}

TEST(ZorvConfErrors, Texts)
{
    struct Case {
        int code;
        const char* resource;
        const char* text;
    };
    // Code 0 gives an empty text. Other codes give a carriage return, the bracketed code and a
    // message. Codes without a message of their own (110, 25, -3) get the generic one, and the
    // resource string is appended last, as row 111 shows.
    const Case cases[] = {
        {0, "", ""},
        {1, "", "\r[1] Invalid frequency in head file."},
        {24, "", "\r[24] Overflow condition lag 2, reduce average interval."},
        {31, "", "\r[31] Inductive modem is not supported\rtogether with raw magnetometer data."},
        {138, "",
         "\r[138] Ferrul communication problem when reading production configuration.\nPress "
         "Connect to restore communication."},
        {147, "", "\r[147] Baud rate too low."},
        {204, "", "\r[204] Invalid checksum in head file."},
        {402, "", "\r[402] Invalid IMU data format.Only dAng dVel Orient is supported."},
        {110, "", "\r[110] Unkown error."},
        {111, " (GetConfErr)", "\r[111] Unkown error. (GetConfErr)"},
        {25, "", "\r[25] Unkown error."},
        {-3, "", "\r[-3] Unkown error."},
    };
    for (const auto& c : cases) EXPECT_EQ(ConfigurationErrorText(c.code, c.resource), c.text) << c.code;
}
