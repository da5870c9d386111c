/*
 * Draws a probe check record as per-beam profiles on a chart, either as raw amplitudes or as SNR
 * against each beam's noise floor, and reports a combined boundary estimate in the annotation
 * line. CProbeTabbedView subscribes to the record dispatch and passes each probe check notice to
 * both pages. On each notice UpdateProbeView reads the dispatch's current record, checks it, and
 * plots it. In the normal mode it plots against distance, and in the extended mode against the
 * sample index, with an optional running mean per point kept in history_. The ranges x_, y_ and
 * right_ are only stored here, and ApplyProbeRanges pushes them to the chart. The context menu and
 * the scaling dialog change freeze_, preserve_ and y_.
 */
#include "gui/views/ProbeView.h"

#include "formats/ByteOrder.h"
#include "formats/ProbeCheckBoundary.h"
#include "gui/ColorSchemes.h"
#include "gui/views/GraphDlg.h"
#include "gui/views/ViewTexts.h"
#include "online/DisplayFilter.h"

#include <QMenu>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kestra::gui::views {

using charts::Axis;
using charts::kNoData;

namespace {

constexpr std::uint8_t kSync = 0xA5;
// Byte offsets in the record: the 16-bit sample count at 4, the first sample index at 6, and the
// profiles from 8 on, stored beam after beam with n bytes each.
constexpr std::size_t kCountAt = 4, kFirstAt = 6, kProfilesAt = 8;
constexpr int kProbeSubsets = 4, kShownBeams = 3;
// The left-axis tops for the amplitude and SNR modes. kInitialRange is the x span used before the
// first record, and again when a record gives no positive distance.
constexpr double kAmplitudeMax = 256.0, kSnrMax = 20.0, kInitialRange = 20.0;

// Decibels of the amplitude over the floor. For example, amplitude 100 with floor 10 gives 20 *
// log10(10) = 20 dB. The negated test also turns NaN away, and a floor of -1 from an empty profile
// gives kNoData.
double Snr(double amplitude, int floor)
{
    // log10(0) has no value to draw: such a sample is left out.
    if (!(amplitude > 0) || floor <= 0) return kNoData;
    return 20.0 * std::log10(amplitude / floor);
}

// Divides by ten, so 1234 is shown as 123.4, and kNoData is shown as 0.
double ShownDistance(double mm) { return mm == kNoData ? 0.0 : mm / 10.0; }

} // namespace

// For example, {5, 3, 9} gives 3 and {0, 7} gives 1. The floor is therefore never 0, so Snr never
// divides by zero.
int NoiseFloor(const std::uint8_t* profile, std::size_t samples)
{
    if (samples == 0) return -1;
    const int smallest = *std::min_element(profile, profile + samples);
    return smallest < 2 ? 1 : smallest;
}

// history_ starts with kProbeHistoryPoints empty deques, one per beam-and-sample slot averaged in
// the extended mode. SetupProbeView must run after chart_ exists.
CProbeView::CProbeView(int mode, const GraphContext& context, QWidget* parent)
    : QWidget(parent), context_(context), mode_(mode), history_(kProbeHistoryPoints)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    chart_ = new charts::CChart(this);
    layout->addWidget(chart_);
    connect(chart_, &charts::CChart::RightClicked, this, &CProbeView::ShowContextMenu);
    SetupProbeView(mode);
}

// Rebuilds the page for a mode. It sets four subsets but shows only the first three, picks the
// left range by mode, copies it to the right axis, and empties the averaging history. It leaves
// points_ and first_ as they are.
void CProbeView::SetupProbeView(int mode)
{
    mode_ = mode;
    chart_->SetTitle(QString::fromLatin1(text::ProbeTitle));
    chart_->SetYLabel(Axis::Left, QString::fromLatin1(mode == kProbeSnrMode ? text::ProbeSnrLabel : text::ProbeAmplitudeLabel));
    chart_->SetXLabel(QString::fromLatin1(text::ProbeSampleLabel));
    chart_->SetSubsetCount(kProbeSubsets);
    for (int b = 0; b < kProbeSubsets; ++b) {
        chart_->SetSubsetLabel(b, QStringLiteral("Beam %1").arg(b + 1));
        chart_->SetSubsetVisible(b, b < kShownBeams);
    }
    ApplyColours();
    chart_->SetAnnotation(QString::fromLatin1(text::ProbeAnnotationStart));
    x_ = {0.0, kInitialRange};
    y_ = {0.0, mode == kProbeSnrMode ? kSnrMax : kAmplitudeMax};
    right_ = y_;
    for (auto& h : history_) h.clear();
    ApplyProbeRanges();
}

void CProbeView::ApplyColours()
{
    // Without settings, colour scheme 2 is used.
    const ColorScheme& s = SchemeColors(context_.settings ? context_.settings->colorScheme : 2);
    chart_->SetColors({s.a, s.b, s.c, s.d});
    for (int b = 0; b < chart_->SubsetCount(); ++b) chart_->SetSubsetColor(b, s.subsets[static_cast<std::size_t>(b)]);
}

void CProbeView::ApplyProbeRanges()
{
    chart_->SetXRange(x_.min, x_.max);
    chart_->SetYRange(Axis::Left, y_.min, y_.max);
    chart_->SetYRange(Axis::Right, right_.min, right_.max);
}

void CProbeView::UpdateProbeView()
{
    if (!context_.Collecting() || freeze_ || !context_.dispatch) return;
    const ByteSpan record = context_.dispatch->ProbeCheck().Bytes();
    // A record shorter than the header, or without kSync in its first byte, is ignored, and the
    // previous curves stay on screen.
    if (record.size() < kProfilesAt || record[0] != kSync) return;

    // The beam count is clamped to 1..3 (3 without a plan), so the three-slot floors and estimates
    // arrays always suffice.
    const int beams = std::clamp<int>(context_.plan ? context_.plan->beams : 3, 1, kShownBeams);
    // For example, a 308-byte record with 3 beams holds (308 - 8) / 3 = 100 samples per beam, so a
    // stated count of 120 is cut to 100.
    std::size_t n = GetU16(record, kCountAt);
    const int first = GetU16(record, kFirstAt);
    // A count the record cannot hold is cut to what arrived.
    n = std::min(n, (record.size() - kProfilesAt) / static_cast<std::size_t>(beams));
    const std::uint8_t* profiles = record.data() + kProfilesAt;
    for (int b = 0; b < kProbeSubsets; ++b) chart_->SetSubsetVisible(b, b < beams);

    int floors[kShownBeams];
    for (int b = 0; b < beams; ++b) floors[b] = NoiseFloor(profiles + static_cast<std::size_t>(b) * n, n);

    const CSensorData& sensor = context_.dispatch->Sensor();
    const bool fixed = context_.plan && context_.plan->soundSpeedMode == 1;
    const double planSpeed = context_.plan ? context_.plan->soundSpeed : 1500.0;
    // The plan's speed is used when its soundSpeedMode is 1 or when the sensor reports less than
    // 1. Otherwise the sensor's speed is used. Without a plan the fallback is 1500.
    const double c = fixed || sensor.SoundSpeed() < 1 ? planSpeed : sensor.SoundSpeed();

    // With preserve on, the present curves are kept before the new points overwrite them.
    if (preserve_) chart_->KeepCurves();
    if (!context_.extendedMode) {
        // Only a change of sample count relabels the x axis and resets its range. An unchanged
        // count leaves the user's range in place.
        const bool newCount = n != points_;
        if (newCount) {
            chart_->SetXLabel(QString::fromLatin1(text::ProbeRangeMm));
            points_ = n;
            chart_->SetPointCount(std::max<std::size_t>(n, 1));
        }
        double last = 0.0;
        for (int b = 0; b < beams; ++b)
            for (std::size_t k = 0; k < n; ++k) {
                // last ends as the distance of the final sample, which sets the x range below.
                const double d = BoundaryDistance(static_cast<double>(k), c);
                last = d;
                const double amplitude = profiles[static_cast<std::size_t>(b) * n + k];
                const double y = mode_ == kProbeSnrMode ? Snr(amplitude, floors[b]) : amplitude;
                // A sample at a non-positive distance, or one without an SNR value, is stored as a
                // gap.
                if (d > 0 && y != kNoData)
                    chart_->SetPoint(b, k, d, y);
                else
                    chart_->SetPoint(b, k, kNoData, kNoData);
            }
        if (newCount) {
            // The range is rounded up to a tenth: a last distance of 12.34 gives ceil(123.4) / 10
            // = 12.4. A last distance of zero or less falls back to kInitialRange.
            x_ = {0.0, std::ceil(10.0 * std::max(last, 0.0)) / 10.0};
            if (!(x_.max > x_.min)) x_.max = kInitialRange;
            ApplyProbeRanges();
        }
    } else {
        // The x axis runs over sample indices. For example, first 40 and n 100 give 40..140. It is
        // rebuilt when either the count or the first index changes.
        if (n != points_ || first != first_) {
            chart_->SetXLabel(QString::fromLatin1(text::ProbeRangeSample));
            points_ = n;
            first_ = first;
            x_ = {static_cast<double>(first), static_cast<double>(first) + static_cast<double>(std::max<std::size_t>(n, 1))};
            ApplyProbeRanges();
            chart_->SetPointCount(std::max<std::size_t>(n, 1));
        }
        // A negative averaging setting counts as 0, which turns averaging off.
        const int averaging = std::max(context_.probeAveraging, 0);
        for (int b = 0; b < beams; ++b)
            for (std::size_t k = 0; k < n; ++k) {
                double y = profiles[static_cast<std::size_t>(b) * n + k];
                // Slots are numbered k + n * b. For example, n 1000, beam 2, sample 100 gives slot
                // 2100, which is past 2048, so that point is plotted unaveraged.
                const std::size_t slot = k + n * static_cast<std::size_t>(b);
                if (averaging > 0 && slot < kProbeHistoryPoints) {
                    auto& h = history_[slot];
                    h.push_back(static_cast<float>(y));
                    while (h.size() > static_cast<std::size_t>(averaging)) h.pop_front();
                    double sum = 0.0;
                    for (float v : h) sum += v;
                    y = sum / static_cast<double>(h.size());
                }
                // In SNR mode the averaged amplitude is taken against the floor of this record's
                // raw profile.
                if (mode_ == kProbeSnrMode) y = Snr(y, floors[b]);
                chart_->SetPoint(b, k, first + static_cast<double>(k), y);
            }
    }

    // Boundary estimate from the profiles.
    float estimates[kShownBeams] = {kNoBoundary, kNoBoundary, kNoBoundary};
    // Beams beyond the used count stay kNoBoundary, and only the used beams go into the combined
    // estimate.
    for (int b = 0; b < beams; ++b)
        estimates[b] = EstimateBoundary(std::span<const std::uint8_t>(profiles + static_cast<std::size_t>(b) * n, n));
    const float combined = CombineBoundaryEstimates(std::span<const float>(estimates, static_cast<std::size_t>(beams)));
    const double s = context_.conf ? context_.conf->GetSamplingVolumePosition() : 0;
    char line[256];
    if (!context_.extendedMode) {
        // The combined estimate is truncated. A non-positive result shows both distances as 0.
        // Both distances are computed with the sensor's reported sound speed.
        const double e = std::trunc(combined);
        const double probe = e > 0 ? ShownDistance(DistanceFromProbe(e, sensor.SoundSpeed())) : 0.0;
        const double volume = e > 0 ? ShownDistance(DistanceFromSamplingVolume(e, s, sensor.SoundSpeed())) : 0.0;
        // snprintf cuts any text past the 255 characters that fit in line.
        std::snprintf(line, sizeof line, text::ProbeDistanceLine, probe, volume, c);
    } else {
        std::snprintf(line, sizeof line, text::ProbeSampleLine, static_cast<int>(estimates[0]),
                      static_cast<int>(estimates[1]), static_cast<int>(estimates[2]), static_cast<int>(combined),
                      static_cast<int>(s), static_cast<int>(n), first);
    }
    chart_->SetAnnotation(QString::fromLatin1(line));
    Redraw();
}

void CProbeView::Redraw() { chart_->Redraw(); }

void CProbeView::Clear()
{
    chart_->ClearPoints();
    chart_->ClearKeptCurves();
    points_ = 0;
    // With first_ at -1 and points_ at 0, the next record rebuilds the point count and the x
    // range.
    first_ = -1;
    Redraw();
}

// The menu is parented to this view. Freeze and preserve can be toggled only while collecting, and
// the entry for freezing all is always disabled.
QMenu* CProbeView::BuildContextMenu()
{
    auto* menu = new QMenu(this);
    const bool collecting = context_.Collecting();
    menu->addAction(QString::fromLatin1(text::MenuClear), this, &CProbeView::Clear);
    menu->addAction(QString::fromLatin1(text::MenuUndoZoom), this, [this] { chart_->UndoZoom(); });
    QAction* freeze = menu->addAction(QString::fromLatin1(text::MenuFreeze), this, [this] { freeze_ = !freeze_; });
    freeze->setCheckable(true);
    freeze->setChecked(freeze_);
    freeze->setEnabled(collecting);
    menu->addAction(QString::fromLatin1(text::MenuFreezeAll))->setEnabled(false);
    QAction* preserve = menu->addAction(QString::fromLatin1(text::MenuPreserve), this, [this] {
        preserve_ = !preserve_;
        // Turning preserve off drops the kept curves at once.
        if (!preserve_) chart_->ClearKeptCurves();
    });
    preserve->setCheckable(true);
    preserve->setChecked(preserve_);
    preserve->setEnabled(collecting);
    menu->addAction(QString::fromLatin1(text::MenuScaling), this, &CProbeView::RunScalingDialog);
    menu->addAction(QString::fromLatin1(text::MenuCustomization), this, [this] { chart_->RunCustomizationDialog(); });
    menu->addAction(QString::fromLatin1(text::MenuExport), this, [this] { chart_->RunExportDialog(); });
    return menu;
}

void CProbeView::ShowContextMenu(QPoint globalPosition)
{
    QMenu* menu = BuildContextMenu();
    // The popup returns at once, and the menu deletes itself when closed, so each right-click
    // builds a fresh one.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPosition);
}

// Edits only the left y range. A cancelled dialog changes nothing.
void CProbeView::RunScalingDialog()
{
    ScalingData in;
    in.minimum = y_.min;
    in.maximum = y_.max;
    CGraphDlg dlg(in, false, this);
    if (dlg.exec() != QDialog::Accepted) return;
    const ScalingData out = dlg.Result();
    y_ = {out.minimum, out.maximum};
    ApplyProbeRanges();
    Redraw();
}

CProbeTabbedView::CProbeTabbedView(const GraphContext& context, CRecordDispatch* dispatch, QWidget* parent)
    : QTabWidget(parent), dispatch_(dispatch)
{
    setDocumentMode(true);
    tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab:selected { font-weight: bold; }"));
    amplitude_ = new CProbeView(kProbeAmplitudeMode, context, this);
    snr_ = new CProbeView(kProbeSnrMode, context, this);
    addTab(amplitude_, QString::fromLatin1(text::ProbeAmplitudeTab));
    addTab(snr_, QString::fromLatin1(text::ProbeSnrTab));
    // Subscribes only when a dispatch is given. The destructor unsubscribes, so the dispatch stops
    // calling this view before it is destroyed.
    if (dispatch_) dispatch_->Subscribe(this);
}

CProbeTabbedView::~CProbeTabbedView()
{
    if (dispatch_) dispatch_->Unsubscribe(this);
}

// Any mode other than kProbeSnrMode yields the amplitude page.
CProbeView* CProbeTabbedView::Page(int mode) const { return mode == kProbeSnrMode ? snr_ : amplitude_; }

void CProbeTabbedView::UpdateProbeViews()
{
    // Both pages get every notice, and each one checks its own freeze flag.
    amplitude_->UpdateProbeView();
    snr_->UpdateProbeView();
}

void CProbeTabbedView::ApplyColours()
{
    amplitude_->ApplyColours();
    snr_->ApplyColours();
    amplitude_->Redraw();
    snr_->Redraw();
}

} // namespace kestra::gui::views
