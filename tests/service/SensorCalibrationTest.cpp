// The pressure offset steps against a recording fake of the instrument, the
// pressure status table and the temperature correction.
#include "formats/ByteOrder.h"
#include "service/PressureOffset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestra {
namespace {

// Stands in for the instrument. Each override appends its name to calls, in call order.
// SetPressOffset keeps each value it is sent, and WriteHeadConfig keeps the A0 the copy holds at
// that moment. Start, stop and head write fail only through startOk, stopOk and writeOk, because
// Log always returns true.
class FakeCalibrationLink final : public ICalibrationLink {
public:
    // The flag picks which word goes at head byte 4. The tests pass true to drive the
    // offset-register steps and false to drive the head-configuration steps.
    explicit FakeCalibrationLink(bool offsetRegister)
    {
        conf.SetDefaults(0);
        conf.SetDefaultHeadConfig(6000, "KSH1", 3);
        PutU16(conf.MutableHead(), 4, offsetRegister ? 0x0403 : 0x0003);
        PutU16(conf.MutableHead(), 122, 1000); // A1
        conf.SetPressureOffset(800);           // A0
    }
    CZorvConf& Conf() override { return conf; }
    bool SendBreak() override { return Log("break"); }
    bool WriteConfig() override { return Log("write config"); }
    bool StartSerialOutput() override { return Log("start") && startOk; }
    bool StopMeasurement() override { return Log("stop") && stopOk; }
    std::int16_t GetPressOffset() override
    {
        Log("OG");
        return registerValue;
    }
    bool SetPressOffset(std::int16_t v) override
    {
        sent.push_back(v);
        return Log("OS");
    }
    bool WriteHeadConfig(bool erase) override
    {
        // A0 is taken before the result is known, so a test can see what was attempted even after
        // the step puts the program's copy back.
        writtenOffsets.push_back(conf.GetPressureOffset());
        return Log(erase ? "write head, erase" : "write head") && writeOk;
    }
    bool Log(const std::string& s)
    {
        calls.push_back(s);
        return true;
    }

    CZorvConf conf;
    // A register reading. The register steps show one count per 0.001 dbar: with measured 0.300
    // and depth 0.0, -10000 becomes -10300.
    std::int16_t registerValue = -10000;
    bool startOk = true, stopOk = true, writeOk = true;
    std::vector<std::string> calls;
    std::vector<std::int16_t> sent;
    std::vector<std::uint16_t> writtenOffsets;
};

// A default SensorRunState counts as already OK: the "done" case at 166 makes no calls. This
// helper clears offsetOk so the step acts.
SensorRunState Running()
{
    SensorRunState s;
    s.offsetOk = false;
    return s;
}

using Calls = std::vector<std::string>;

TEST(PressureOffset, RegisterSteps)
{
    struct Case {
        const char* name;
        double measured, depth;
        std::int16_t reg;
        bool ok, failed;
        Calls calls;
        std::vector<std::int16_t> sent;
    };
    // The cases, in order. A 0.04 dbar disagreement needs nothing. 0.3 dbar in air subtracts 300
    // from the register between stop and start. 1.5 dbar would take the register out of range, so
    // nothing is written. A read of 0x8000 counts as unreadable. 40 dbar is 40000 counts, which
    // does not fit an int16, so the instrument is not touched.
    const Case cases[] = {
        {"agrees within 0.1 dbar", 5.040, 5.0, -10000, true, false, {}, {}},
        {"in air, 0.3 dbar", 0.300, 0.0, -10000, false, false, {"stop", "OG", "OS", "start"}, {-10300}},
        {"corrected value leaves the band", 1.5, 0.0, -10000, true, true, {"stop", "OG", "start"}, {}},
        {"register cannot be read", 0.3, 0.0, static_cast<std::int16_t>(0x8000), true, true, {"stop", "OG", "start"}, {}},
        {"difference beyond 32.767 dbar", 0.0, 40.0, -10000, false, true, {}, {}},
    };
    for (const Case& k : cases) {
        FakeCalibrationLink link(true);
        link.registerValue = k.reg;
        SensorRunState s = Running();
        PressureOffsetStep(link, s, k.measured, k.depth);
        EXPECT_EQ(s.offsetOk, k.ok) << k.name;
        EXPECT_EQ(s.offsetFailed, k.failed) << k.name;
        EXPECT_EQ(link.calls, k.calls) << k.name;
        EXPECT_EQ(link.sent, k.sent) << k.name;
        // lastOffsetSent is checked only when a value went out, since it has no meaning otherwise.
        if (!k.sent.empty()) {
            EXPECT_EQ(s.lastOffsetSent, k.sent.back()) << k.name;
        }
    }
}

TEST(PressureOffset, HeadConfigurationSteps)
{
    // L = A1 = 1000: one dbar is 4096 counts of A0.
    struct Case {
        const char* name;
        std::uint16_t a0;
        int stepCount;
        double measured, depth;
        std::uint16_t written;
        bool ok;
    };
    // Worked cases. Reading 0.5 dbar high adds 0.5 × 4096 = 2048. At stepCount 3 in air, the step
    // adds 2044 instead, leaving 4 counts above zero. A zero reading gives no difference to use,
    // so A0 drops by 4096. Starting from 13107 at the first step, it goes straight to 0. 1000 −
    // 4096 would be negative, so 0 is written and the step is not OK.
    const Case cases[] = {
        {"reads high: exact difference", 8000, 0, 2.5, 2.0, 8000 + 2048, true},
        {"in air aims just above zero", 8000, 3, 0.5, 0.0, 10044, true},
        {"reads nothing: one unit lower", 8000, 0, 0.0, 2.0, 8000 - 4096, false},
        {"untouched factory word reads nothing: zero", 13107, 0, 0.0, 2.0, 0, false},
        {"untouched word later: one unit lower", 13107, 1, 0.0, 2.0, 13107 - 4096, false},
        {"below zero: zero and not OK", 1000, 0, 1.0, 2.0, 0, false},
    };
    for (const Case& k : cases) {
        FakeCalibrationLink link(false);
        link.conf.SetPressureOffset(k.a0);
        SensorRunState s = Running();
        s.stepCount = k.stepCount;
        EXPECT_TRUE(PressureOffsetStep(link, s, k.measured, k.depth)) << k.name;
        EXPECT_EQ(s.offsetOk, k.ok) << k.name;
        EXPECT_EQ(s.stepCount, k.stepCount + 1) << k.name;
        ASSERT_EQ(link.writtenOffsets.size(), 1u) << k.name;
        EXPECT_EQ(link.writtenOffsets[0], k.written) << k.name;
        // Every case writes the head once, with erase, between stop and start, and counts the step
        // whatever its outcome.
        EXPECT_EQ(link.calls, (Calls{"stop", "write head, erase", "start"})) << k.name;
    }
}

// A failed head write stops the sequence before start.
TEST(PressureOffset, HeadStepStopsAtTheFirstFailureAndNeverStepsOnceOk)
{
    FakeCalibrationLink link(false);
    link.writeOk = false;
    SensorRunState s = Running();
    EXPECT_FALSE(PressureOffsetStep(link, s, 2.5, 2.0));
    EXPECT_EQ(link.calls, (Calls{"stop", "write head, erase"}));
    // The write did not take: the program's copy keeps the instrument's
    // offset, and the step is not counted as a success.
    ASSERT_EQ(link.writtenOffsets.size(), 1u);
    // The new value did go out, even though the copy is then put back to 800.
    EXPECT_NE(link.writtenOffsets[0], 800u);
    EXPECT_EQ(link.conf.GetPressureOffset(), 800u);
    EXPECT_FALSE(s.offsetOk);
    // The instrument is stopped and no reading will come: the step has
    // failed, for the status to show and the flow to report.
    EXPECT_TRUE(s.offsetFailed);
    EXPECT_TRUE(s.writeFailed);

    // When stop fails, the head is never written and A0 stays at 800. The step still sets both
    // failure flags.
    FakeCalibrationLink stopFails(false);
    stopFails.stopOk = false;
    SensorRunState s3 = Running();
    EXPECT_FALSE(PressureOffsetStep(stopFails, s3, 2.5, 2.0));
    EXPECT_EQ(stopFails.conf.GetPressureOffset(), 800u);
    EXPECT_TRUE(s3.offsetFailed);
    EXPECT_TRUE(s3.writeFailed);

    FakeCalibrationLink startFails(false);
    startFails.startOk = false;
    SensorRunState s4 = Running();
    EXPECT_FALSE(PressureOffsetStep(startFails, s4, 2.5, 2.0));
    EXPECT_TRUE(s4.offsetFailed);
    // A failed start is not a write failure, so writeFailed stays clear.
    EXPECT_FALSE(s4.writeFailed); // the start shows its own error

    FakeCalibrationLink done(false);
    SensorRunState ok;
    EXPECT_TRUE(PressureOffsetStep(done, ok, 9.0, 2.0));
    EXPECT_TRUE(done.calls.empty());

    // With A1 at zero there is no scale to convert dbar to counts, so the step returns false
    // before any call.
    FakeCalibrationLink noScale(false);
    PutU16(noScale.conf.MutableHead(), 122, 0);
    SensorRunState s2 = Running();
    EXPECT_FALSE(PressureOffsetStep(noScale, s2, 2.5, 2.0));
    EXPECT_TRUE(noScale.calls.empty());
}

TEST(PressureOffset, StatusTable)
{
    struct Case {
        bool running, ok, failed;
        const char* title;
        const char* button;
        const char* subtitle;
    };
    // The failure flag wins over offsetOk while running. 1.2346 is shown rounded to three
    // decimals. Only "not running and OK" hides the pressure behind dashes.
    const Case cases[] = {
        {true, true, true, "Calibration failed!", "&Cancel", "              Pressure: 1.235 dbar||"},
        {true, true, false, "Offset OK!", "&Stop", "              Pressure: 1.235 dbar||"},
        {true, false, false, "Collecting data...", "&Cancel", "              Pressure: 1.235 dbar||"},
        {false, true, false, "Ready...", "&Start", "              Pressure: -.--- dbar||"},
        {false, false, false, "Cancelled...", "&Start", "              Pressure: 1.235 dbar||"},
    };
    for (const Case& k : cases) {
        SensorRunState s;
        s.offsetOk = k.ok;
        s.offsetFailed = k.failed;
        const PressureStatus st = DescribePressureStatus(k.running, s, 1.2346);
        EXPECT_EQ(st.title, k.title);
        EXPECT_EQ(st.button, k.button);
        EXPECT_EQ(st.subtitle, k.subtitle);
    }
}

// The register form shows head word 120 as A2 and the passed register value as A3. The plain form
// shows only A0 and A1, and setting word 120 to 3 turns the shown A1 from 1000 into 3000. The
// trailing spaces are part of the expected text.
TEST(PressureOffset, Coefficients)
{
    FakeCalibrationLink reg(true);
    PutU16(reg.conf.MutableHead(), 120, 3);
    EXPECT_EQ(PressureCoefficients(reg.conf, -10300), "A0=800 A1=1000 A2=3 A3=-10300        ");
    FakeCalibrationLink plain(false);
    EXPECT_EQ(PressureCoefficients(plain.conf, 0), "A0=800  A1=1000        ");
    PutU16(plain.conf.MutableHead(), 120, 3);
    EXPECT_EQ(PressureCoefficients(plain.conf, 0), "A0=800  A1=3000        ");
}

TEST(SensorRun, PrepareChangesTheUserConfigurationAndEndRestoresIt)
{
    FakeCalibrationLink link(false);
    PutU16(link.conf.MutableHead(), 4, 0x0001); // no compass
    link.conf.SetCoordinateSystem(0);
    link.conf.SetSamplePeriod(64);
    link.conf.SetSamplesPerBurst(1024);
    // The checksum is brought in line with the edited fields before Prepare copies the
    // configuration into the backup.
    link.conf.UpdateUserChecksum();
    SensorRunState s;
    // Prepare sends break, writes the changed configuration and starts. It sets coordinate system
    // 1, period 256, no bursts and mode bit 0x20, then clears offsetOk.
    ASSERT_TRUE(PrepareSensorRun(link, s, true));
    EXPECT_EQ(link.calls, (Calls{"break", "write config", "start"}));
    EXPECT_FALSE(s.offsetOk);
    EXPECT_EQ(link.conf.GetCoordinateSystem(), 1);
    EXPECT_EQ(link.conf.GetSamplePeriod(), 256);
    EXPECT_EQ(link.conf.GetSamplesPerBurst(), 0);
    EXPECT_TRUE(link.conf.GetMode() & 0x20);
    // End puts the saved period and coordinate system back.
    EndSensorRun(link, s);
    EXPECT_EQ(link.conf.GetSamplePeriod(), 64);
    EXPECT_EQ(link.conf.GetCoordinateSystem(), 0);

    // A damaged backup is not put back.
    link.conf.SetSamplePeriod(256);
    s.backup[100] ^= 0xFF;
    EndSensorRun(link, s);
    EXPECT_EQ(link.conf.GetSamplePeriod(), 256);
}

TEST(TemperatureCalib, CorrectedOffset)
{
    struct Case {
        std::int16_t offset;
        double measured, known;
        std::uint16_t gain;
        std::optional<std::int16_t> expected;
    };
    // The first two cases fit (known − measured) × 100 scaled by 65536 / gain. With −0.5 at full
    // gain, that gives −50. With +1.0 at half gain, it gives 200, added to −35. In the last case,
    // 30000 + 4000 exceeds 32767, so the result is empty.
    const Case cases[] = {
        {0, 20.50, 20.00, 65535, std::int16_t{-50}},
        {-35, 19.00, 20.00, 32768, std::int16_t{-35 + 200}},
        {0, 20.00, 20.00, 0, std::nullopt},     // no gain: nothing to divide by
        {30000, 0.0, 40.0, 65535, std::nullopt}, // beyond the word
    };
    for (const Case& k : cases)
        EXPECT_EQ(CorrectedTemperatureOffset(k.offset, k.measured, k.known, k.gain), k.expected) << k.measured;
}

} // namespace
} // namespace kestra
