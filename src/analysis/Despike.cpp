#include "analysis/Despike.h"

#include "analysis/RobustScale.h"

#include <algorithm>
#include <cmath>

namespace kestra {

namespace {

// An ellipse in one plane of the phase space, centred on the origin.
struct Ellipse {
    double cosT = 1.0, sinT = 0.0, a = 0.0, b = 0.0;
    bool usable = false;

    bool Outside(double x, double y) const
    {
        if (!usable) return false;
        const double xr = x * cosT + y * sinT;
        const double yr = -x * sinT + y * cosT;
        return (xr * xr) / (a * a) + (yr * yr) / (b * b) > 1.0;
    }
};

// The ellipse whose projections on the axes span lambda * sigma. Tilted
// (only for the velocity against its second difference, the one pair that a
// smooth signal correlates) along the principal axis of the points, its axes
// follow from the two projections; when the tilt makes them unsolvable, the
// upright ellipse. (The slope of y on x as the tilt, as first published,
// turns a long thin cloud far off its axis whenever y is much smaller than x
// and leaves a sliver of an ellipse that cuts away thousands of good points.)
// A tilt on the other, uncorrelated pairs would only turn their long thin
// ellipses by noise and cut into the good points.
Ellipse MakeEllipse(std::span<const double> x, std::span<const double> y, double sx, double sy, double lambda,
                    bool tilted)
{
    Ellipse e;
    const double px = lambda * sx, py = lambda * sy;
    if (!(px > 0.0) || !(py > 0.0)) return e;
    e.a = px;
    e.b = py;
    e.usable = true;
    if (!tilted) return e;
    double sxy = 0.0, sxx = 0.0, syy = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        // The spikes themselves would set the tilt: only points inside the
        // projections count, as the robust spreads leave them out too.
        if (std::fabs(x[i]) > px || std::fabs(y[i]) > py) continue;
        sxy += x[i] * y[i];
        sxx += x[i] * x[i];
        syy += y[i] * y[i];
    }
    if (!(sxx > 0.0)) return e;
    const double theta = 0.5 * std::atan2(2.0 * sxy, sxx - syy);
    const double c = std::cos(theta), s = std::sin(theta);
    const double c2 = c * c, s2 = s * s, det = c2 - s2;
    constexpr double kMinDet = 1e-3;
    if (std::fabs(det) < kMinDet) return e;
    const double a2 = (px * px * c2 - py * py * s2) / det;
    const double b2 = (py * py * c2 - px * px * s2) / det;
    if (!(a2 > 0.0) || !(b2 > 0.0)) return e;
    e.cosT = c;
    e.sinT = s;
    e.a = std::sqrt(a2);
    e.b = std::sqrt(b2);
    return e;
}

// Central differences, one-sided at the ends.
void Differentiate(std::span<const double> x, std::span<double> d)
{
    const std::size_t n = x.size();
    d[0] = x[1] - x[0];
    for (std::size_t i = 1; i + 1 < n; ++i) d[i] = 0.5 * (x[i + 1] - x[i - 1]);
    d[n - 1] = x[n - 1] - x[n - 2];
}

// Replaces each run of marked values by the line between the unmarked values
// around it (the nearest one at an end).
void BridgeMarked(std::span<double> x, std::span<const unsigned char> marked)
{
    const std::size_t n = x.size();
    std::size_t i = 0;
    while (i < n) {
        if (!marked[i]) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < n && marked[j]) ++j;
        const bool hasLeft = i > 0, hasRight = j < n;
        if (!hasLeft && !hasRight) return;
        const double left = hasLeft ? x[i - 1] : x[j];
        const double right = hasRight ? x[j] : x[i - 1];
        const double span = static_cast<double>(j - i + 1);
        for (std::size_t k = i; k < j; ++k)
            x[k] = left + (right - left) * static_cast<double>(k - i + 1) / span;
        i = j;
    }
}

} // namespace

void CDespikeWorkspace::Reserve(std::size_t samples)
{
    if (m_x.size() >= samples) return;
    m_x.resize(samples);
    m_u.resize(samples);
    m_du.resize(samples);
    m_d2u.resize(samples);
    m_scratch.resize(samples);
    m_index.resize(samples);
    m_spike.resize(samples);
}

class CDespiker {
public:
    CDespiker(const DespikeOptions& o, CDespikeWorkspace& w) : m_o(o), m_w(w) {}

    std::size_t Window(std::span<const double> velocity, std::span<QcFlagWord> flags)
    {
        std::size_t m = 0;
        for (std::size_t i = 0; i < velocity.size(); ++i) {
            if (!IsGood(flags[i]) || !std::isfinite(velocity[i])) continue;
            m_w.m_x[m] = velocity[i];
            m_w.m_index[m] = i;
            m_w.m_spike[m] = 0;
            ++m;
        }
        if (m < kMinDespikeSamples) return 0;
        const QcFlagWord bit =
            m_o.method == DespikeMethod::Acceleration ? QcFlag::AccelerationSpike : QcFlag::PhaseSpaceSpike;
        std::size_t total = 0;
        for (int pass = 0; pass < m_o.maxIterations; ++pass) {
            const std::size_t found =
                m_o.method == DespikeMethod::Acceleration ? AccelerationPass(m) : PhaseSpacePass(m, pass == 0);
            if (found == 0) break;
            total += found;
            BridgeMarked(std::span<double>(m_w.m_x.data(), m), std::span<const unsigned char>(m_w.m_spike.data(), m));
        }
        for (std::size_t j = 0; j < m; ++j)
            if (m_w.m_spike[j]) flags[m_w.m_index[j]] |= bit;
        return total;
    }

private:
    bool Candidate(const Ellipse& e1, const Ellipse& e2, const Ellipse& e3, std::span<const double> u,
                   std::span<const double> du, std::span<const double> d2u, std::size_t i) const
    {
        return !m_w.m_spike[i] &&
               (e1.Outside(u[i], du[i]) || e2.Outside(du[i], d2u[i]) || e3.Outside(u[i], d2u[i]));
    }

    // One pass of the phase-space method over x[0..m): marks new spikes.
    // The centre, the spreads and the ellipses come from the first pass:
    // the median and the MAD hardly move when spikes are bridged, while
    // estimating them again from bridged (smoothed) data shrinks them pass
    // by pass until good data are eaten.
    std::size_t PhaseSpacePass(std::size_t m, bool first)
    {
        const std::span<double> x(m_w.m_x.data(), m), u(m_w.m_u.data(), m), du(m_w.m_du.data(), m),
            d2u(m_w.m_d2u.data(), m), scratch(m_w.m_scratch.data(), m);
        if (first) m_centre = Median(x, scratch);
        for (std::size_t i = 0; i < m; ++i) u[i] = x[i] - m_centre;
        Differentiate(u, du);
        Differentiate(du, d2u);
        if (first) {
            const double lambda = std::sqrt(2.0 * std::log(static_cast<double>(m)));
            const double su = RobustSigma(u, scratch), sdu = RobustSigma(du, scratch),
                         sd2u = RobustSigma(d2u, scratch);
            m_e1 = MakeEllipse(u, du, su, sdu, lambda, false);
            m_e2 = MakeEllipse(du, d2u, sdu, sd2u, lambda, false);
            m_e3 = MakeEllipse(u, d2u, su, sd2u, lambda, true);
        }
        const Ellipse &e1 = m_e1, &e2 = m_e2, &e3 = m_e3;
        // A spike throws its neighbours' differences out of their ellipses
        // too. Of each run of candidates only the one farthest from the
        // centre is taken; once it is bridged, the next pass judges the rest
        // on clean differences.
        std::size_t found = 0;
        std::size_t i = 0;
        while (i < m) {
            if (!Candidate(e1, e2, e3, u, du, d2u, i)) {
                ++i;
                continue;
            }
            std::size_t worst = i;
            for (; i < m && Candidate(e1, e2, e3, u, du, d2u, i); ++i)
                if (std::fabs(u[i]) > std::fabs(u[worst])) worst = i;
            m_w.m_spike[worst] = 1;
            ++found;
        }
        return found;
    }

    // One pass of the acceleration method: a change faster than the limit
    // that also leaves the band around the mean, in either direction.
    std::size_t AccelerationPass(std::size_t m)
    {
        if (!(m_o.samplingRateHz > 0.0)) return 0;
        const std::span<const double> x(m_w.m_x.data(), m);
        double sum = 0.0, sum2 = 0.0;
        for (double v : x) sum += v;
        const double mean = sum / static_cast<double>(m);
        for (double v : x) sum2 += (v - mean) * (v - mean);
        const double sigma = std::sqrt(sum2 / static_cast<double>(m));
        const double limit = m_o.accelerationLimitG * kStandardGravity / m_o.samplingRateHz; // per sample
        const double high = mean + m_o.accelerationBandSigmas * sigma;
        const double low = mean - m_o.accelerationBandSigmas * sigma;
        std::size_t found = 0;
        for (std::size_t i = 1; i < m; ++i) {
            if (m_w.m_spike[i]) continue;
            const double step = x[i] - x[i - 1];
            if ((step > limit && x[i] > high) || (step < -limit && x[i] < low)) {
                m_w.m_spike[i] = 1;
                ++found;
            }
        }
        return found;
    }

    const DespikeOptions& m_o;
    CDespikeWorkspace& m_w;
    double m_centre = 0.0;
    Ellipse m_e1, m_e2, m_e3;
};

std::size_t FlagSpikes(std::span<const double> velocity, std::span<QcFlagWord> flags,
                       const DespikeOptions& options, CDespikeWorkspace& workspace)
{
    const std::size_t n = std::min(velocity.size(), flags.size());
    if (options.method == DespikeMethod::None || n == 0) return 0;
    // Windows of equal length, as close to the asked one as whole windows allow.
    std::size_t windows = 1;
    if (options.window > 0 && n > options.window)
        windows = (n + options.window / 2) / options.window;
    workspace.Reserve(n / windows + 1);
    CDespiker despiker(options, workspace);
    std::size_t total = 0;
    for (std::size_t k = 0; k < windows; ++k) {
        const std::size_t begin = n * k / windows, end = n * (k + 1) / windows;
        total += despiker.Window(velocity.subspan(begin, end - begin), flags.subspan(begin, end - begin));
    }
    return total;
}

void ReplaceFlagged(std::span<const double> velocity, std::span<QcFlagWord> flags, Replacement mode,
                    std::span<double> out)
{
    const std::size_t n = std::min({velocity.size(), flags.size(), out.size()});
    if (out.data() != velocity.data()) std::copy_n(velocity.begin(), n, out.begin());
    if (mode == Replacement::None) return;
    auto good = [&](std::size_t i) { return IsGood(flags[i]) && std::isfinite(velocity[i]); };
    std::size_t first = 0;
    while (first < n && !good(first)) ++first;
    if (first == n) return;
    std::size_t lastGood = first;
    std::size_t i = 0;
    while (i < n) {
        if (good(i)) {
            lastGood = i;
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < n && !good(j)) ++j;
        const bool hasLeft = i > first, hasRight = j < n;
        const double left = hasLeft ? out[lastGood] : out[j];
        const double right = hasRight ? out[j] : left;
        const double span = static_cast<double>(j - lastGood);
        for (std::size_t k = i; k < j; ++k) {
            if (mode == Replacement::LastValid || !hasLeft || !hasRight)
                out[k] = hasLeft ? left : right;
            else
                out[k] = left + (right - left) * static_cast<double>(k - lastGood) / span;
            flags[k] |= QcFlag::Replaced;
        }
        i = j;
    }
}

} // namespace kestra
