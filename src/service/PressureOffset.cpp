/*
 * Performs one step of the pressure offset procedure. The head flags choose between two paths. The
 * register path adds the depth-minus-reading difference to the instrument's offset register. The
 * head path rewrites the A0 word of the head configuration and writes the whole head back. Both
 * paths stop measurement before writing, restart serial output afterwards, and report through the
 * offsetOk, offsetFailed and stepCount fields of SensorRunState. DescribePressureStatus and
 * PressureCoefficients turn that state and the configuration into dialog text.
 */
#include "service/PressureOffset.h"

#include "formats/ByteOrder.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kestra {

namespace {

constexpr double kMilli = 1000.0;
constexpr double kRegisterLimit = 32767;
constexpr int kRegisterTolerance = 100; // 0.1 dbar
// The register holds the sensor's offset, which lies in this band.
constexpr int kRegisterLow = -11000;
// Together with kRegisterLow this sets the accepted register range as -11000 to -9000.
constexpr int kRegisterBand = 2000;
constexpr std::uint16_t kUntouchedOffset = 0x3333;
constexpr double kOffsetCounts = 4096.0;
constexpr std::uint16_t kOffsetRegisterHead = 0x0400;
constexpr std::size_t kPressureMultiplier = 120;
constexpr std::size_t kPressureScale = 122;
constexpr std::size_t kPressureOffset = 124;

bool RegisterStep(ICalibrationLink& link, SensorRunState& s, double p, double h)
{
    if (s.offsetOk) return true;
    // The difference is in thousandths of a dbar: depth 10.0 and reading 9.8 give 200.
    const double raw = RoundHalfAway((h - p) * kMilli);
    // The negated test also fails a NaN difference, because a NaN compared with anything is false.
    if (!(std::abs(raw) < kRegisterLimit)) {
        s.offsetFailed = true;
        return false;
    }
    auto d = static_cast<std::int16_t>(raw);
    if (std::abs(d) < kRegisterTolerance) {
        s.offsetOk = true;
        s.offsetFailed = false;
        return true;
    }
    if (!link.StopMeasurement()) {
        s.offsetFailed = true;
        return false;
    }
    // The sum is formed in 16 unsigned bits, so it wraps instead of overflowing a signed int. For
    // example, 200 added to a register of -10500 gives -10300.
    d = static_cast<std::int16_t>(static_cast<std::uint16_t>(d) + static_cast<std::uint16_t>(link.GetPressOffset()));
    // The sum is shifted by 11000 modulo 65536, so one unsigned comparison tests both ends. For
    // -10300 this gives 700, which is in range. For -8000 it gives 3000, which is out of range.
    if ((static_cast<std::uint16_t>(d) + static_cast<std::uint32_t>(-kRegisterLow)) % 65536u >
        static_cast<std::uint32_t>(kRegisterBand)) {
        s.offsetFailed = true;
        s.offsetOk = true; // no further steps
    } else {
        link.SetPressOffset(d);
        s.lastOffsetSent = d;
    }
    ++s.stepCount;
    if (link.StartSerialOutput()) return true;
    s.offsetFailed = true;
    return false;
}

double OffsetScale(const CZorvConf& conf)
{
    const ByteSpan head = conf.Head();
    double l = GetU16(head, kPressureScale);
    // L is A1, multiplied by A2 only when A2 is non-zero. A1 500 and A2 3 give 1500; A1 500 and A2
    // 0 give 500.
    if (const std::uint16_t a2 = GetU16(head, kPressureMultiplier)) l *= a2;
    return l;
}

bool HeadStep(ICalibrationLink& link, SensorRunState& s, double p, double h)
{
    if (s.offsetOk) return true;
    CZorvConf& conf = link.Conf();
    conf.UpdateHeadChecksum();
    const double l = OffsetScale(conf);
    // A zero scale ends the step without setting any flag, so the dialog keeps collecting.
    if (l <= 0) return false;
    const HeadOffsetStep step =
        ComputeHeadOffsetStep(GetU16(conf.Head(), kPressureOffset), l, p, h, s.stepCount, s.offsetOk);
    ++s.stepCount;
    const std::uint16_t before = GetU16(conf.Head(), kPressureOffset);
    PutU16(conf.MutableHead(), kPressureOffset, step.newOffset);
    conf.UpdateHeadChecksum();
    if (!link.StopMeasurement() || !link.WriteHeadConfig(true)) {
        // The instrument kept its offset: so does our copy, or the next run
        // would step from an offset the instrument never had.
        PutU16(conf.MutableHead(), kPressureOffset, before);
        conf.UpdateHeadChecksum();
        s.offsetFailed = true;
        s.writeFailed = true;
        return false;
    }
    s.offsetOk = step.offsetOk;
    if (link.StartSerialOutput()) return true;
    s.offsetFailed = true;
    return false;
}

} // namespace

// Computes the new A0 in counts: the old A0 minus the correction o, scaled by 1000 times 4096 over
// L. With A0 30000, L 4096, depth 10 and reading 9.9, o is 0.1 and the result is 29900.
HeadOffsetStep ComputeHeadOffsetStep(std::uint16_t offset, double scale, double p, double h, int stepCount,
                                     bool offsetOk)
{
    HeadOffsetStep r;
    double o = 0;
    bool exact = false;
    if (p <= 0 && !offsetOk) {
        // The sensor reads nothing: lower the offset by one unit's worth.
        o = 1;
    } else {
        r.offsetOk = true;
        exact = true;
        // A depth of zero or less is raised by 0.001 before the difference is taken.
        o = (h <= 0 ? h + 0.001 : h) - p;
    }
    double t = offset - o * kMilli * kOffsetCounts / scale;
    // When A0 still holds kUntouchedOffset on the first step and the sensor reads nothing, the
    // step writes 0 instead of lowering the offset by one unit.
    if (offset == kUntouchedOffset && stepCount == 0 && !exact) t = 0;
    // A result below zero or above 65535 clears offsetOk before it is clamped, so such a step
    // never counts as finished.
    if (std::abs(t) > 65535 || t < 0) r.offsetOk = false;
    if (t <= 0) t = 0;
    // The word cannot hold more; the step is not taken as a success then.
    if (t > 65535) t = 65535;
    r.newOffset = static_cast<std::uint16_t>(RoundHalfAway(t));
    return r;
}

bool PressureOffsetStep(ICalibrationLink& link, SensorRunState& state, double measured, double depth)
{
    if (link.Conf().GetHeadFlags() & kOffsetRegisterHead) return RegisterStep(link, state, measured, depth);
    return HeadStep(link, state, measured, depth);
}

PressureStatus DescribePressureStatus(bool running, const SensorRunState& s, double measured)
{
    PressureStatus st;
    if (running) {
        // A failure outranks success, and success outranks collecting. "&Stop" appears only when
        // the offset is good and nothing has failed.
        st.title = s.offsetFailed ? "Calibration failed!" : s.offsetOk ? "Offset OK!" : "Collecting data...";
        st.button = !s.offsetFailed && s.offsetOk ? "&Stop" : "&Cancel";
    } else {
        st.title = s.offsetOk ? "Ready..." : "Cancelled...";
        st.button = "&Start";
    }
    if (!running && s.offsetOk) {
        st.subtitle = "              Pressure: -.--- dbar||";
    } else {
        char buf[96];
        std::snprintf(buf, sizeof buf, "              Pressure: %.3f dbar||", measured);
        st.subtitle = buf;
    }
    return st;
}

std::string PressureCoefficients(const CZorvConf& conf, std::int16_t lastOffsetSent)
{
    const ByteSpan head = conf.Head();
    const unsigned a0 = GetU16(head, kPressureOffset);
    const unsigned a1 = GetU16(head, kPressureScale);
    const unsigned a2 = GetU16(head, kPressureMultiplier);
    char buf[96];
    // On a register head, A1 and A2 are shown separately, and A3 is the last register value sent.
    // Otherwise A1 is shown as L, computed the same way as OffsetScale.
    if (conf.GetHeadFlags() & kOffsetRegisterHead)
        std::snprintf(buf, sizeof buf, "A0=%u A1=%u A2=%u A3=%d        ", a0, a1, a2, int{lastOffsetSent});
    else
        std::snprintf(buf, sizeof buf, "A0=%u  A1=%u        ", a0, a2 ? a1 * a2 : a1);
    return buf;
}

} // namespace kestra
