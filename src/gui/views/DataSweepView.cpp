/*
 * Drives one sweep chart page. WriteSample stores sample k_ at x = k_ / rate_ and wraps to a
 * cleared chart once points_ samples are written. A write never redraws by itself: it only marks a
 * full or partial redraw as pending, and Flush, called by the owner's display timer, carries it
 * out. Pointwise pages mark the points written since the last mark every stride_ samples inside
 * the visible window x0_..x1_; other pages mark a full redraw. ranges_ keeps each axis's y range
 * for ApplyYRange, and time span changes go through the owner so that every page follows.
 */
#include "gui/views/DataSweepView.h"

#include "app/GraphSpan.h"
#include "gui/views/GraphDlg.h"
#include "gui/views/ViewTexts.h"

#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestra::gui::views {

using charts::Axis;
using charts::kNoData;

CDataSweepView::CDataSweepView(const GraphContext& context, ISweepOwner& owner, QWidget* parent)
    : QWidget(parent), context_(context), owner_(owner)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    chart_ = new charts::CChart(this);
    layout->addWidget(chart_);
    // Without settings the span stays at its default of 10 seconds.
    if (context_.settings) span_ = static_cast<unsigned>(std::clamp(context_.settings->timeSpan, 1, app::kMaxTimeSpanSeconds));
    x1_ = span_;
    chart_->SetXLabel(QString::fromLatin1(kTimeAxisLabel));
    connect(chart_, &charts::CChart::RightClicked, this, &CDataSweepView::ShowContextMenu);
    connect(chart_, &charts::CChart::Zoomed, this, &CDataSweepView::OnZoomed);
    // A page shown for the first time, resized or maximised has another
    // number of points per pixel than when its stride was set.
    connect(chart_, &charts::CChart::PlotWidthChanged, this, [this] { SetRedrawStride(0); });
}

void CDataSweepView::SetRange(Axis axis, double minimum, double maximum)
{
    // Only stores the range; ApplyYRange puts it on the chart.
    ranges_[axis == Axis::Left ? 0 : 1] = {minimum, maximum};
}

void CDataSweepView::ApplyYRange()
{
    chart_->SetYRange(Axis::Left, ranges_[0].min, ranges_[0].max);
    if (rightAxis_) chart_->SetYRange(Axis::Right, ranges_[1].min, ranges_[1].max);
    // Undoing the zoom resets the redraw window to the whole span as well.
    chart_->UndoZoom();
    x0_ = 0.0;
    x1_ = span_;
}

void CDataSweepView::ClearGraph()
{
    chart_->ClearPoints();
    // Each subset restarts with a point at (0, 0), and k_ returns to 0 so the next sample writes
    // index 0. A hidden page marks nothing here.
    for (int s = 0; s < chart_->SubsetCount(); ++s) chart_->SetPoint(s, 0, 0.0, 0.0);
    k_ = 0;
    if (owner_.IsActivePage(this)) RequestFull();
}

void CDataSweepView::SetTimeSpan(unsigned seconds)
{
    // Every page holds span x rate points per subset: the cap keeps that bounded.
    seconds = std::clamp(seconds, 1u, static_cast<unsigned>(app::kMaxTimeSpanSeconds));
    span_ = seconds;
    if (context_.settings) context_.settings->timeSpan = static_cast<int>(seconds);
    c_ = 0;
    x0_ = 0.0;
    x1_ = seconds;
    chart_->SetXRange(0.0, seconds);
    // The rate is read before the point count, which is computed from it. The stride is then set
    // for the full span, and only after that are the graph cleared and the ranges reapplied.
    rate_ = SampleRate();
    points_ = SweepPoints(seconds, rate_);
    chart_->SetPointCount(points_);
    SetRedrawStride(seconds);
    ClearGraph();
    ApplyYRange();
}

void CDataSweepView::SetRedrawStride(unsigned seconds)
{
    double span = seconds;
    if (seconds != 0) {
        // The whole span: nothing written is outside the redraw window.
        x0_ = 0.0;
        x1_ = seconds;
    } else {
        // A zero seconds value means the chart's current x range, for example after a zoom or a
        // plot width change.
        const charts::AxisRange zoom = chart_->XRange();
        x0_ = zoom.min;
        x1_ = zoom.max;
        span = zoom.max - zoom.min;
    }
    stride_ = RedrawStride(rate_, span, chart_->PlotWidth());
    // The count restarts, so the next partial redraw comes one full stride later.
    c_ = 0;
}

void CDataSweepView::OnZoomed() { SetRedrawStride(0); }

void CDataSweepView::WriteSample(const double* values, int count)
{
    // A sweep that fills every point starts again from an empty chart at x = 0.
    if (k_ >= points_) {
        k_ = 0;
        ClearGraph();
    }
    // At 2 Hz, k_ = 15 gives x = 7.5 s.
    const double x = static_cast<double>(k_) / rate_;
    for (int s = 0; s < chart_->SubsetCount(); ++s)
        chart_->SetPoint(s, k_, x, s < count ? values[s] : kNoData);
    if (owner_.IsActivePage(this)) {
        // Index 0 always marks a full redraw. With a stride of 4, samples 1 to 4 bring c_ to 4 at
        // k_ = 4, and RequestPoints(4 + 1 - 4) marks indexes 1..4. Samples outside the window keep
        // counting, so the next mark inside it covers them too.
        if (RedrawsPointwise() && k_ > 0) {
            ++c_;
            if (c_ >= stride_ && x0_ <= x && x <= x1_) {
                RequestPoints(k_ + 1 - static_cast<std::size_t>(c_));
                c_ = 0;
            }
        } else {
            RequestFull();
        }
    }
    ++k_;
}

void CDataSweepView::RequestPoints(std::size_t first)
{
    // Between flushes only the smallest first index is kept, so one RedrawPoints covers every
    // marked sample.
    if (!partialPending_ || first < pendingFirst_) pendingFirst_ = first;
    partialPending_ = true;
}

void CDataSweepView::Flush()
{
    // A pending full redraw takes precedence over a partial one, and Repaint clears both flags.
    if (fullPending_) {
        Repaint();
        return;
    }
    if (!partialPending_) return;
    // The count runs from first to the last written index; the min keeps it from going below zero
    // if first is past k_.
    chart_->RedrawPoints(pendingFirst_, k_ - std::min(pendingFirst_, k_));
    partialPending_ = false;
}

void CDataSweepView::Repaint()
{
    fullPending_ = partialPending_ = false;
    chart_->Redraw();
}

QMenu* CDataSweepView::BuildContextMenu()
{
    auto* menu = new QMenu(this);
    const bool collecting = context_.Collecting();
    // No modem poll runs in this build, so Clear is always offered.
    menu->addAction(QString::fromLatin1(text::MenuClear), this, [this] { owner_.ClearAllGraphs(); });
    menu->addAction(QString::fromLatin1(text::MenuUndoZoom), this, [this] {
        chart_->UndoZoom();
        // Undoing the zoom restores the whole span, and the stride is recomputed for it.
        SetRedrawStride(span_);
    });
    QAction* freeze = menu->addAction(QString::fromLatin1(text::MenuFreeze), this, [this] { freeze_ = !freeze_; });
    freeze->setCheckable(true);
    freeze->setChecked(freeze_);
    // Both freeze items can be toggled only while collecting.
    freeze->setEnabled(collecting);
    QAction* all = menu->addAction(QString::fromLatin1(text::MenuFreezeAll), this, [this] { owner_.ToggleFreezeAll(); });
    all->setCheckable(true);
    all->setChecked(freezeAll_);
    all->setEnabled(collecting);
    menu->addAction(QString::fromLatin1(text::MenuPreserve))->setEnabled(false);
    menu->addAction(QString::fromLatin1(text::MenuScaling), this, &CDataSweepView::RunScalingDialog);
    menu->addAction(QString::fromLatin1(text::MenuCustomization), this, [this] {
        if (!chart_->RunCustomizationDialog()) return;
        // The dialog edits both axes: keep what it set on each, or the range
        // reapplied below would undo the edit of the axis not under the pointer.
        for (const Axis axis : {Axis::Left, Axis::Right}) {
            if (axis == Axis::Right && !rightAxis_) continue;
            const charts::AxisRange y = chart_->YRange(axis);
            SetRange(axis, y.min, y.max);
        }
        // An x maximum of 12.7 becomes a 12-second span. SetTimeSpan clears the graph, so it is
        // called only when the span actually changes.
        const double xMax = std::trunc(chart_->XRange().max);
        if (xMax >= 1.0 && static_cast<unsigned>(xMax) != span_) SetTimeSpan(static_cast<unsigned>(xMax));
        ApplyYRange();
        Repaint();
    });
    menu->addAction(QString::fromLatin1(text::MenuExport), this, [this] { chart_->RunExportDialog(); });
    return menu;
}

void CDataSweepView::ShowContextMenu(QPoint globalPosition)
{
    QMenu* menu = BuildContextMenu();
    // The menu is built with new and popup does not block, so it deletes itself once closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPosition);
}

void CDataSweepView::RunScalingDialog()
{
    // The axis is read before the dialog opens; with applyToAll set, both axes get the dialog's
    // range instead.
    const Axis axis = chart_->AxisUnderPointer();
    ScalingData in;
    in.timeSpan = span_;
    in.minimum = Range(axis).min;
    in.maximum = Range(axis).max;
    CGraphDlg dlg(in, true, this);
    if (dlg.exec() != QDialog::Accepted) return;
    const ScalingData out = dlg.Result();
    // The clamped span is stored in settings and applied to every page through the owner, which
    // then repaints the active one.
    const unsigned span = std::clamp(out.timeSpan, 1u, static_cast<unsigned>(app::kMaxTimeSpanSeconds));
    if (context_.settings) context_.settings->timeSpan = static_cast<int>(span);
    if (out.applyToAll) {
        SetRange(Axis::Left, out.minimum, out.maximum);
        SetRange(Axis::Right, out.minimum, out.maximum);
    } else {
        SetRange(axis, out.minimum, out.maximum);
    }
    ApplyYRange();
    owner_.SetAllTimeSpans(span);
    owner_.RepaintActiveGraph();
}

} // namespace kestra::gui::views
