/*
 * Runs one time-sweep graph for one GraphKind. SetupGraph names the subsets, places them on an
 * axis and sizes them from the plan. SetDefaultRanges and SetAnalogRanges set the y axes.
 * AddSample pulls each sample's values from the record dispatch through Values and hands them to
 * WriteSample. Values relies on beams_ and coordinateSystem_ as cached by SetupGraph, so InitGraph
 * calls SetupGraph before anything else. Only the analog-input and IMU pages use the right axis.
 */
#include "app/AnalogInputs.h"
#include "gui/ColorSchemes.h"
#include "gui/views/DataSweepView.h"

#include <algorithm>

namespace kestra::gui::views {

using charts::Axis;

namespace {

// Fixed colours for the analog page's first subset and for every later one, used in place of the
// scheme.
constexpr QRgb kAnalogInput1 = 0x00FF00, kAnalogInput2 = 0xFF0000;
// The largest count Values writes is six, for IMU data or for velocity with IMU deltas.
constexpr int kMaxSubsets = 6;

// True when the start command is 0. Pressure is then taken from the sensor record rather than from
// the current record.
bool SensorsOnly(const GraphContext& c) { return c.conf && c.conf->GetStartCommand() == 0; }

AnalogInputMode InputMode(const GraphContext& c, int input)
{
    // Without a plan the mode is 0.
    const int mode = c.plan ? (input == 0 ? c.plan->analogIn1 : c.plan->analogIn2) : 0;
    return static_cast<AnalogInputMode>(mode);
}

} // namespace

CSingleSweepView::CSingleSweepView(GraphKind kind, const GraphContext& context, ISweepOwner& owner, QWidget* parent)
    : CDataSweepView(context, owner, parent), kind_(kind)
{
    rightAxis_ = kind == GraphKind::AnalogInputs || kind == GraphKind::Imu;
}

void CSingleSweepView::InitGraph()
{
    SetupGraph(false);
    SetDefaultRanges();
    SetTimeSpan(TimeSpan());
    if (kind_ == GraphKind::AnalogInputs) SetAnalogRanges();
    Repaint();
}

void CSingleSweepView::ApplyColours()
{
    const ColorScheme& s = SchemeColors(context_.settings ? context_.settings->colorScheme : 2);
    chart_->SetColors({s.a, s.b, s.c, s.d});
    ApplySubsetColours(0);
}

// Colours are capped at scheme index 9, so subsets from the tenth on share that colour. On the
// analog page subset 0 takes the first fixed colour and all others take the second.
void CSingleSweepView::ApplySubsetColours(int from)
{
    const ColorScheme& s = SchemeColors(context_.settings ? context_.settings->colorScheme : 2);
    for (int i = std::max(from, 0); i < chart_->SubsetCount(); ++i) {
        QColor colour = s.subsets[static_cast<std::size_t>(std::min(i, 9))];
        if (kind_ == GraphKind::AnalogInputs) colour = QColor(i == 0 ? kAnalogInput1 : kAnalogInput2);
        chart_->SetSubsetColor(i, colour);
    }
}

void CSingleSweepView::ApplyYRange() { CDataSweepView::ApplyYRange(); }

void CSingleSweepView::SetupGraph(bool withColours)
{
    if (context_.plan) {
        // Beams are clamped to 1..4. Without a plan, the values cached earlier are kept.
        beams_ = std::clamp<int>(context_.plan->beams, 1, 4);
        coordinateSystem_ = context_.plan->coordinateSystem;
    }
    const GraphPage& page = PageOf(kind_);
    chart_->SetTitle(QString::fromLatin1(page.caption));
    chart_->SetXLabel(QString::fromLatin1(kTimeAxisLabel));

    std::vector<QString> labels;
    std::vector<Axis> axes;
    switch (kind_) {
    case GraphKind::Velocity: {
        const bool imu = context_.plan && ImuDeltas(context_.plan->imuEnabled, context_.plan->imuDataType);
        for (const std::string& l : VelocityLabels(coordinateSystem_, beams_, imu)) labels.push_back(QString::fromStdString(l));
        break;
    }
    case GraphKind::Amplitude:
    case GraphKind::Snr:
    case GraphKind::Correlation:
        for (int b = 0; b < beams_; ++b) labels.push_back(QStringLiteral("Beam %1").arg(b + 1));
        break;
    case GraphKind::AnalogInputs: {
        const auto& scaling = context_.settings ? context_.settings->analogScaling : app::AppSettings{}.analogScaling;
        labels = {QString::fromStdString(scaling[0].label), QString::fromStdString(scaling[1].label)};
        axes = {Axis::Left, Axis::Right};
        chart_->SetYLabel(Axis::Left, QString::fromStdString(scaling[0].unit));
        chart_->SetYLabel(Axis::Right, QString::fromStdString(scaling[1].unit));
        break;
    }
    case GraphKind::Imu:
        // Three velocity deltas go on the left axis and three angle deltas on the right.
        labels = {"dVelX", "dVelY", "dVelZ", "dAngX", "dAngY", "dAngZ"};
        axes = {Axis::Left, Axis::Left, Axis::Left, Axis::Right, Axis::Right, Axis::Right};
        chart_->SetYLabel(Axis::Right, QString::fromLatin1(kImuRightLabel));
        break;
    // Any other kind gets one subset named after its caption.
    default: labels = {QString::fromLatin1(page.caption)}; break;
    }
    if (kind_ != GraphKind::AnalogInputs) chart_->SetYLabel(Axis::Left, QString::fromLatin1(page.yLabel));

    // A new subset count empties the chart; its sweep then starts again.
    // Subsets it adds take the scheme's colours; the others keep theirs.
    const int oldCount = chart_->SubsetCount();
    if (oldCount != static_cast<int>(labels.size())) {
        chart_->SetSubsetCount(static_cast<int>(labels.size()));
        chart_->SetPointCount(Points());
        ClearGraph();
    }
    for (int i = 0; i < chart_->SubsetCount(); ++i) {
        chart_->SetSubsetLabel(i, labels[static_cast<std::size_t>(i)]);
        chart_->SetSubsetAxis(i, i < static_cast<int>(axes.size()) ? axes[static_cast<std::size_t>(i)] : Axis::Left);
    }
    // An old count of 0 means the first setup, which colours the chart and every subset. For
    // example, going from 3 to 4 beams recolours only subset 3.
    if (withColours || oldCount == 0) ApplyColours();
    else ApplySubsetColours(oldCount);
    ApplyYRange();
}

void CSingleSweepView::SetDefaultRanges()
{
    const GraphPage& page = PageOf(kind_);
    if (kind_ == GraphKind::Velocity) {
        // The velocity range is symmetric and depends on the plan's lag1. Without a plan, lag1 130
        // gives ±0.3.
        const double r = VelocityRange(context_.plan ? context_.plan->lag1 : 130);
        SetRange(Axis::Left, -r, r);
    } else {
        SetRange(Axis::Left, page.minimum, page.maximum);
    }
    if (kind_ == GraphKind::Imu) SetRange(Axis::Right, kImuRightMinimum, kImuRightMaximum);
    // The analog page starts at the table's 0..65535 on both axes, until SetAnalogRanges replaces
    // it.
    if (kind_ == GraphKind::AnalogInputs) SetRange(Axis::Right, page.minimum, page.maximum);
    ApplyYRange();
}

void CSingleSweepView::SetAnalogRanges()
{
    if (kind_ != GraphKind::AnalogInputs || !context_.settings) return;
    const auto inputs = app::MakeAnalogInputs(*context_.settings);
    const double salinity = context_.plan ? context_.plan->salinity : 35.0;
    for (int i = 0; i < 2; ++i) {
        const auto& s = context_.settings->analogScaling[static_cast<std::size_t>(i)];
        const Axis axis = i == 0 ? Axis::Left : Axis::Right;
        // With a conversion other than "0" or empty, each axis spans the converted raw values 0
        // and 65535, taken at 20 degrees and the plan's salinity. Otherwise the axis spans the
        // configured unitMin..unitMax.
        if (s.conversion != "0" && !s.conversion.empty()) {
            const auto& input = inputs[static_cast<std::size_t>(i)];
            SetRange(axis, input.Convert(0, 20.0, salinity), input.Convert(65535, 20.0, salinity));
        } else {
            SetRange(axis, s.unitMin, s.unitMax);
        }
    }
    ApplyYRange();
}

void CSingleSweepView::SetTimeSpan(unsigned seconds) { CDataSweepView::SetTimeSpan(seconds); }

// Velocity-rate kinds use the plan's rate code. The others use 1 / compassUpdateRate with the rate
// held at 1 or more: rate 4 gives 0.25 Hz. Without a plan the rate is 1 Hz.
double CSingleSweepView::SampleRate() const
{
    if (!context_.plan) return 1.0;
    if (FollowsVelocityRate(kind_)) return RateFromCode(context_.plan->samplingRateIndex);
    return 1.0 / std::max<double>(context_.plan->compassUpdateRate, 1.0);
}

// Fills out and returns how many values it wrote, reading only cell 0. A return of -1 means this
// sample gets no point.
int CSingleSweepView::Values(double* out) const
{
    const CRecordDispatch& d = *context_.dispatch;
    const CCurrentData& current = d.Current();
    const CSensorData& sensor = d.Sensor();
    const CurrentCell& cell = current.Cell(0);
    switch (kind_) {
    case GraphKind::Velocity: {
        // With IMU deltas there are always six values: three cell velocities followed by three
        // unrotated velocities, whatever the beam count.
        if (context_.plan && ImuDeltas(context_.plan->imuEnabled, context_.plan->imuDataType)) {
            for (int b = 0; b < 3; ++b) out[b] = cell.velocity[static_cast<std::size_t>(b)];
            for (int i = 0; i < 3; ++i) out[3 + i] = current.UnrotatedVelocity()[static_cast<std::size_t>(i)];
            return 6;
        }
        for (int b = 0; b < beams_; ++b) out[b] = cell.velocity[static_cast<std::size_t>(b)];
        return beams_;
    }
    case GraphKind::Amplitude:
        for (int b = 0; b < beams_; ++b) out[b] = cell.amplitude[static_cast<std::size_t>(b)];
        return beams_;
    case GraphKind::Snr:
        for (int b = 0; b < beams_; ++b) out[b] = cell.snr[static_cast<std::size_t>(b)];
        return beams_;
    case GraphKind::Correlation:
        for (int b = 0; b < beams_; ++b) out[b] = cell.correlation[static_cast<std::size_t>(b)];
        return beams_;
    case GraphKind::Pressure: out[0] = SensorsOnly(context_) ? sensor.Pressure() : current.Pressure(); return 1;
    case GraphKind::Battery: out[0] = sensor.Battery(); return 1;
    case GraphKind::SoundSpeed: out[0] = sensor.SoundSpeed(); return 1;
    case GraphKind::Temperature: out[0] = sensor.Temperature(); return 1;
    case GraphKind::Heading: out[0] = sensor.Heading(); return 1;
    case GraphKind::Pitch: out[0] = sensor.Pitch(); return 1;
    case GraphKind::Roll: out[0] = sensor.Roll(); return 1;
    case GraphKind::AnalogInputs: {
        const auto inputs = app::MakeAnalogInputs(*context_.settings);
        const double salinity = context_.plan ? context_.plan->salinity : 35.0;
        for (int i = 0; i < 2; ++i) {
            const AnalogInputMode mode = InputMode(context_, i);
            double raw = 0.0;
            if (mode == AnalogInputMode::Slow)
                raw = i == 0 ? sensor.AnalogInput1() : sensor.AnalogInput2();
            else if (mode == AnalogInputMode::Fast)
                raw = i == 0 ? current.AnalogInput1() : current.AnalogInput2();
            // Only a slow or fast input is sampled; any other mode has no value.
            const bool sampled = mode == AnalogInputMode::Slow || mode == AnalogInputMode::Fast;
            // Each value is converted with the sensor's present temperature and the plan's
            // salinity, or 35 without a plan.
            out[i] = sampled ? inputs[static_cast<std::size_t>(i)].Convert(raw, sensor.Temperature(), salinity)
                             : charts::kNoData;
        }
        return 2;
    }
    case GraphKind::Imu: {
        if (!context_.plan || !ImuDeltas(context_.plan->imuEnabled, context_.plan->imuDataType)) return -1;
        const CINSData& ins = d.Inertial();
        for (int i = 0; i < 3; ++i) {
            out[i] = ins.DeltaVelocity()[static_cast<std::size_t>(i)];
            out[3 + i] = ins.DeltaAngle()[static_cast<std::size_t>(i)] * kRadiansToDegrees;
        }
        return 6;
    }
    }
    // Reached only for a kind outside the cases above, and it yields zero values.
    return 0;
}

void CSingleSweepView::AddSample(bool)
{
    // The bool argument is not used. No sample is written without a dispatch or while this graph
    // or all graphs are frozen.
    if (!context_.dispatch || Frozen() || FrozenAll()) return;
    double values[kMaxSubsets];
    const int count = Values(values);
    // The IMU page without delta data gets no point at all.
    if (count < 0) return;
    WriteSample(values, count);
}

} // namespace kestra::gui::views
