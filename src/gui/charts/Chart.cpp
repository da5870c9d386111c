#include "gui/charts/Chart.h"

#include "gui/charts/ChartDialogs.h"
#include "gui/charts/ChartExport.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace kestra::gui::charts {

struct CChart::Subset {
    CPointStore store;
    QCPGraph* graph = nullptr;
    QCPCurve* curve = nullptr;
    QString label;
    QColor color{Qt::black};
    Axis axis = Axis::Left;
    SubsetStyle style = SubsetStyle::Line;
    bool visible = true;
    // Store slots already handed to the plot, and how the last one ended.
    std::size_t synced = 0;
    double lastKey = std::numeric_limits<double>::quiet_NaN();
    bool endsInGap = true;
    // Set while the plot holds the line reduced to these columns.
    bool decimated = false;
    PixelColumns decimatedFor;

    QCPAbstractPlottable* Plottable() const
    {
        return graph ? static_cast<QCPAbstractPlottable*>(graph) : static_cast<QCPAbstractPlottable*>(curve);
    }
};

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::size_t kMaxKeptSets = 16;
constexpr int kKeptAlpha = 90;

void StyleAxis(QCPAxis* axis, const ChartColors& c)
{
    const QPen pen(c.text);
    axis->setBasePen(pen);
    axis->setTickPen(pen);
    axis->setSubTickPen(pen);
    axis->setTickLabelColor(c.text);
    axis->setLabelColor(c.text);
    axis->grid()->setPen(QPen(c.grid, 0, Qt::DotLine));
    axis->grid()->setZeroLinePen(QPen(c.grid, 0, Qt::DotLine));
}

} // namespace

CChart::CChart(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    plot_ = new QCustomPlot(this);
    layout->addWidget(plot_);
    plot_->setFont(QApplication::font());
    plot_->setNoAntialiasingOnDrag(true);
    plot_->setPlottingHint(QCP::phFastPolylines, true);

    plot_->plotLayout()->insertRow(0);
    titleElement_ = new QCPTextElement(plot_, QString(), QFont(QApplication::font().family(), -1, QFont::Bold));
    plot_->plotLayout()->addElement(0, 0, titleElement_);
    plot_->plotLayout()->insertRow(1);
    annotationElement_ = new QCPTextElement(plot_, QString(), QApplication::font());
    annotationElement_->setVisible(false);
    plot_->plotLayout()->addElement(1, 0, annotationElement_);
    plot_->plotLayout()->setRowStretchFactor(1, 0.001);

    plot_->yAxis2->setVisible(false);
    plot_->legend->setVisible(true);
    plot_->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
    plot_->axisRect()->setRangeZoomAxes({plot_->xAxis, plot_->yAxis, plot_->yAxis2});
    plot_->setSelectionRectMode(QCP::srmZoom);
    plot_->setInteraction(QCP::iRangeDrag, false);
    plot_->setInteraction(QCP::iRangeZoom, false);

    // The library applies the zoom from the same signal; announce it after.
    connect(plot_->selectionRect(), &QCPSelectionRect::accepted, this,
            [this](const QRect&, QMouseEvent*) { QMetaObject::invokeMethod(this, &CChart::Zoomed, Qt::QueuedConnection); });
    connect(plot_, &QCustomPlot::mousePress, this, [this](QMouseEvent* event) {
        lastMouse_ = event->pos();
        if (event->button() == Qt::RightButton) emit RightClicked(event->globalPosition().toPoint());
    });
    connect(plot_, &QCustomPlot::mouseMove, this, [this](QMouseEvent* event) { lastMouse_ = event->pos(); });
    // A zoom, an undo or a new size changes what one pixel column covers;
    // the layout is known here and nothing is drawn yet.
    connect(plot_, &QCustomPlot::afterLayout, this, [this] {
        RedecimateIfViewChanged();
        if (PlotWidth() != laidOutWidth_) {
            laidOutWidth_ = PlotWidth();
            emit PlotWidthChanged();
        }
    });

    SetColors(colors_);
    SetXRange(0.0, 1.0);
    SetYRange(Axis::Left, 0.0, 1.0);
}

CChart::~CChart() = default;

void CChart::UpdateTitle()
{
    titleElement_->setText(subtitle_.isEmpty() ? title_ : title_ + '\n' + subtitle_);
}

void CChart::SetTitle(const QString& title)
{
    title_ = title;
    UpdateTitle();
}

void CChart::SetSubtitle(const QString& subtitle)
{
    subtitle_ = subtitle;
    UpdateTitle();
}

void CChart::SetXLabel(const QString& label) { plot_->xAxis->setLabel(label); }

void CChart::SetYLabel(Axis axis, const QString& label)
{
    (axis == Axis::Left ? plot_->yAxis : plot_->yAxis2)->setLabel(label);
}

QString CChart::XLabel() const { return plot_->xAxis->label(); }

QString CChart::YLabel(Axis axis) const { return (axis == Axis::Left ? plot_->yAxis : plot_->yAxis2)->label(); }

void CChart::SetAnnotation(const QString& text)
{
    annotation_ = text;
    // "||" parts the line into a left and a right half.
    QString shown = text;
    shown.replace(QLatin1String("||"), QLatin1String("        "));
    annotationElement_->setText(shown.trimmed());
    annotationElement_->setVisible(!shown.trimmed().isEmpty());
}

void CChart::SetColors(const ChartColors& colors)
{
    colors_ = colors;
    plot_->setBackground(QBrush(colors.background));
    plot_->axisRect()->setBackground(QBrush(colors.plotArea));
    for (QCPAxis* axis : {plot_->xAxis, plot_->yAxis, plot_->yAxis2}) StyleAxis(axis, colors);
    titleElement_->setTextColor(colors.text);
    annotationElement_->setTextColor(colors.text);
    plot_->legend->setBrush(QBrush(colors.plotArea));
    plot_->legend->setTextColor(colors.text);
    plot_->legend->setBorderPen(QPen(colors.grid));
}

void CChart::SetTimeOfDayAxis(bool on)
{
    if (on) {
        auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
        ticker->setDateTimeFormat(QStringLiteral("hh:mm:ss"));
        ticker->setDateTimeSpec(Qt::LocalTime);
        plot_->xAxis->setTicker(ticker);
    } else {
        plot_->xAxis->setTicker(QSharedPointer<QCPAxisTicker>::create());
    }
}

void CChart::SetInstrumentTimeAxis()
{
    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeFormat(QStringLiteral("hh:mm:ss\ndd/MM/yyyy"));
    ticker->setDateTimeSpec(Qt::UTC);
    plot_->xAxis->setTicker(ticker);
}

void CChart::SetLogAxes(bool on)
{
    for (QCPAxis* axis : {plot_->xAxis, plot_->yAxis}) {
        axis->setScaleType(on ? QCPAxis::stLogarithmic : QCPAxis::stLinear);
        if (on) axis->setTicker(QSharedPointer<QCPAxisTickerLog>::create());
        else axis->setTicker(QSharedPointer<QCPAxisTicker>::create());
        axis->setNumberFormat(on ? QStringLiteral("eb") : QStringLiteral("gb"));
        axis->setNumberPrecision(on ? 0 : 6);
    }
}

bool CChart::LogAxes() const
{
    return plot_->xAxis->scaleType() == QCPAxis::stLogarithmic && plot_->yAxis->scaleType() == QCPAxis::stLogarithmic;
}

void CChart::SetSubsetCount(int count)
{
    count = std::max(count, 0);
    while (SubsetCount() > count) {
        plot_->removePlottable(subsets_.back()->Plottable());
        subsets_.pop_back();
    }
    while (SubsetCount() < count) {
        auto s = std::make_unique<Subset>();
        s->store.Reset(pointCount_);
        s->graph = plot_->addGraph(plot_->xAxis, plot_->yAxis);
        s->graph->setPen(QPen(s->color, lineWidth_));
        subsets_.push_back(std::move(s));
    }
    ClearPoints();
    UpdateRightAxis();
}

void CChart::SetSubsetLabel(int subset, const QString& label)
{
    if (subset < 0 || subset >= SubsetCount()) return;
    subsets_[subset]->label = label;
    subsets_[subset]->Plottable()->setName(label);
}

QString CChart::SubsetLabel(int subset) const
{
    return subset >= 0 && subset < SubsetCount() ? subsets_[subset]->label : QString();
}

void CChart::SetSubsetColor(int subset, const QColor& color)
{
    if (subset < 0 || subset >= SubsetCount()) return;
    Subset& s = *subsets_[subset];
    s.color = color;
    s.Plottable()->setPen(QPen(color, lineWidth_));
    if (s.curve) s.curve->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, color, color, 4));
}

QColor CChart::SubsetColor(int subset) const
{
    return subset >= 0 && subset < SubsetCount() ? subsets_[subset]->color : QColor();
}

void CChart::SetSubsetAxis(int subset, Axis axis)
{
    if (subset < 0 || subset >= SubsetCount()) return;
    subsets_[subset]->axis = axis;
    subsets_[subset]->Plottable()->setValueAxis(axis == Axis::Left ? plot_->yAxis : plot_->yAxis2);
    UpdateRightAxis();
}

Axis CChart::SubsetAxis(int subset) const
{
    return subset >= 0 && subset < SubsetCount() ? subsets_[subset]->axis : Axis::Left;
}

void CChart::SetSubsetVisible(int subset, bool visible)
{
    if (subset < 0 || subset >= SubsetCount()) return;
    subsets_[subset]->visible = visible;
    QCPAbstractPlottable* p = subsets_[subset]->Plottable();
    p->setVisible(visible);
    if (visible)
        p->addToLegend();
    else
        p->removeFromLegend();
}

void CChart::SetSubsetStyle(int subset, SubsetStyle style)
{
    if (subset < 0 || subset >= SubsetCount() || subsets_[subset]->style == style) return;
    Subset& s = *subsets_[subset];
    plot_->removePlottable(s.Plottable());
    s.graph = nullptr;
    s.curve = nullptr;
    QCPAxis* valueAxis = s.axis == Axis::Left ? plot_->yAxis : plot_->yAxis2;
    if (style == SubsetStyle::Line) {
        s.graph = plot_->addGraph(plot_->xAxis, valueAxis);
    } else {
        s.curve = new QCPCurve(plot_->xAxis, valueAxis);
        s.curve->setLineStyle(QCPCurve::lsNone);
    }
    s.style = style;
    s.Plottable()->setName(s.label);
    SetSubsetColor(subset, s.color);
    SetSubsetVisible(subset, s.visible);
    Rebuild(subset);
}

void CChart::UpdateRightAxis()
{
    bool used = rightAxisShown_;
    for (const auto& s : subsets_) used = used || s->axis == Axis::Right;
    plot_->yAxis2->setVisible(used);
}

void CChart::SetRightAxisVisible(bool visible)
{
    rightAxisShown_ = visible;
    UpdateRightAxis();
}

void CChart::SetPointCount(std::size_t count)
{
    pointCount_ = std::max<std::size_t>(count, 1);
    for (auto& s : subsets_) s->store.Reset(pointCount_);
    for (int i = 0; i < SubsetCount(); ++i) Rebuild(i);
}

void CChart::SetPoint(int subset, std::size_t index, double x, double y)
{
    if (subset >= 0 && subset < SubsetCount()) subsets_[subset]->store.Set(index, x, y);
}

void CChart::AppendPoint(int subset, double x, double y)
{
    if (subset >= 0 && subset < SubsetCount()) subsets_[subset]->store.Append(x, y);
}

ChartPoint CChart::Point(int subset, std::size_t index) const
{
    return subset >= 0 && subset < SubsetCount() ? subsets_[subset]->store.At(index) : ChartPoint{};
}

std::size_t CChart::StoredPoints(int subset) const
{
    return subset >= 0 && subset < SubsetCount() ? subsets_[subset]->store.Size() : 0;
}

std::size_t CChart::SyncedPoints(int subset) const
{
    return subset >= 0 && subset < SubsetCount() ? subsets_[subset]->synced : 0;
}

void CChart::ClearPoints()
{
    for (auto& s : subsets_) s->store.Clear();
    for (int i = 0; i < SubsetCount(); ++i) Rebuild(i);
}

void CChart::SetXRange(double min, double max)
{
    homeX_ = {min, max};
    plot_->xAxis->setRange(min, max);
}

void CChart::SetYRange(Axis axis, double min, double max)
{
    (axis == Axis::Left ? homeLeft_ : homeRight_) = {min, max};
    (axis == Axis::Left ? plot_->yAxis : plot_->yAxis2)->setRange(min, max);
}

AxisRange CChart::XRange() const { return {plot_->xAxis->range().lower, plot_->xAxis->range().upper}; }

AxisRange CChart::YRange(Axis axis) const
{
    const QCPRange r = (axis == Axis::Left ? plot_->yAxis : plot_->yAxis2)->range();
    return {r.lower, r.upper};
}

void CChart::UndoZoom()
{
    plot_->xAxis->setRange(homeX_.min, homeX_.max);
    plot_->yAxis->setRange(homeLeft_.min, homeLeft_.max);
    plot_->yAxis2->setRange(homeRight_.min, homeRight_.max);
    Replot();
}

void CChart::Rebuild(int subset)
{
    Subset& s = *subsets_[subset];
    if (s.graph) s.graph->data()->clear();
    if (s.curve) s.curve->data()->clear();
    s.synced = 0;
    s.lastKey = kNaN;
    s.endsInGap = true;
    s.decimated = false;
    const PixelColumns columns = VisibleColumns();
    if (ShouldDecimate(s, columns))
        Decimate(subset, columns);
    else
        Sync(subset, 0, s.store.Size());
}

bool CChart::ShouldDecimate(const Subset& s, const PixelColumns& columns) const
{
    return s.graph && columns.count > 0 && columns.xMax > columns.xMin &&
           s.store.Size() > static_cast<std::size_t>(columns.count);
}

void CChart::Decimate(int subset, const PixelColumns& columns)
{
    Subset& s = *subsets_[subset];
    std::vector<ChartPoint> reduced;
    CMinMaxDecimator decimator(columns, reduced);
    const std::size_t size = s.store.Size();
    for (const ChartPoint& p : s.store.Older()) decimator.Add(p.x, p.y);
    for (const ChartPoint& p : s.store.Newer()) decimator.Add(p.x, p.y);
    decimator.Finish();
    QVector<QCPGraphData> data;
    data.reserve(static_cast<int>(reduced.size()));
    double lastKey = kNaN;
    for (const ChartPoint& p : reduced) {
        if (IsNoData(p.x)) {
            if (!std::isnan(lastKey)) data.append(QCPGraphData(lastKey, kNaN));
            continue;
        }
        data.append(QCPGraphData(p.x, p.y));
        lastKey = p.x;
    }
    s.graph->data()->set(data, decimator.Sorted());
    s.synced = size;
    s.lastKey = lastKey;
    s.endsInGap = reduced.empty() || IsNoData(reduced.back().x);
    s.decimated = true;
    s.decimatedFor = columns;
}

void CChart::RedecimateIfViewChanged()
{
    const PixelColumns columns = VisibleColumns();
    for (int i = 0; i < SubsetCount(); ++i) {
        const Subset& s = *subsets_[i];
        const bool same = s.decimatedFor.count == columns.count && s.decimatedFor.xMin == columns.xMin &&
                          s.decimatedFor.xMax == columns.xMax;
        if ((s.decimated && !same) || (!s.decimated && ShouldDecimate(s, columns))) Rebuild(i);
    }
}

void CChart::Sync(int subset, std::size_t from, std::size_t to)
{
    Subset& s = *subsets_[subset];
    if (s.graph) {
        QVector<QCPGraphData> add;
        add.reserve(static_cast<int>(to - from));
        // Sweeps and profiles come in x order: then the plot need not sort.
        bool sorted = true;
        for (std::size_t i = from; i < to; ++i) {
            const ChartPoint p = s.store.At(i);
            if (IsNoData(p.x) || IsNoData(p.y)) {
                // One NaN value breaks the line; a run of empty points needs one only.
                if (!s.endsInGap && !std::isnan(s.lastKey)) add.append(QCPGraphData(s.lastKey, kNaN));
                s.endsInGap = true;
                continue;
            }
            if (!add.isEmpty() && p.x < add.constLast().key) sorted = false;
            add.append(QCPGraphData(p.x, p.y));
            s.lastKey = p.x;
            s.endsInGap = false;
        }
        // A batch starting at the plot's last key (a gap marker) must be merged
        // so that points with equal keys keep their order.
        const auto& held = *s.graph->data();
        if (!add.isEmpty() && !held.isEmpty() && add.constFirst().key <= (held.constEnd() - 1)->key) sorted = false;
        s.graph->data()->add(add, sorted);
    } else {
        QVector<QCPCurveData> add;
        for (std::size_t i = from; i < to; ++i) {
            const ChartPoint p = s.store.At(i);
            if (IsNoData(p.x) || IsNoData(p.y)) continue;
            add.append(QCPCurveData(static_cast<double>(i), p.x, p.y));
        }
        s.curve->data()->add(add, true);
    }
    s.synced = to;
}

void CChart::Redraw()
{
    for (int i = 0; i < SubsetCount(); ++i) Rebuild(i);
    Replot();
}

void CChart::RedrawPoints(std::size_t first, std::size_t count)
{
    for (int i = 0; i < SubsetCount(); ++i) {
        Subset& s = *subsets_[i];
        const std::size_t end = std::min(first + count, s.store.Size());
        // Points before what the plot has may have changed: plot all again.
        // A reduced line is reduced again as a whole.
        if (first < s.synced || (end > s.synced && (s.decimated || ShouldDecimate(s, VisibleColumns()))))
            Rebuild(i);
        else if (end > s.synced)
            Sync(i, s.synced, end);
    }
    Replot();
}

void CChart::KeepCurves()
{
    if (kept_.size() >= kMaxKeptSets) {
        for (QCPAbstractPlottable* p : kept_.front()) plot_->removePlottable(p);
        kept_.erase(kept_.begin());
    }
    std::vector<QCPAbstractPlottable*> set;
    for (const auto& s : subsets_) {
        if (!s->visible || !s->graph) continue;
        QCPGraph* copy = plot_->addGraph(plot_->xAxis, s->graph->valueAxis());
        copy->setData(QSharedPointer<QCPGraphDataContainer>::create(*s->graph->data()));
        QColor faint = s->color;
        faint.setAlpha(kKeptAlpha);
        copy->setPen(QPen(faint, lineWidth_));
        copy->removeFromLegend();
        copy->setLayer(plot_->layer(QStringLiteral("grid")));
        set.push_back(copy);
    }
    kept_.push_back(std::move(set));
}

void CChart::ClearKeptCurves()
{
    for (const auto& set : kept_)
        for (QCPAbstractPlottable* p : set) plot_->removePlottable(p);
    kept_.clear();
    Replot();
}

std::vector<std::pair<double, double>> CChart::PlottedPoints(int subset) const
{
    std::vector<std::pair<double, double>> out;
    if (subset < 0 || subset >= SubsetCount()) return out;
    const Subset& s = *subsets_[subset];
    if (s.graph)
        for (const QCPGraphData& d : *s.graph->data()) out.emplace_back(d.key, d.value);
    else
        for (const QCPCurveData& d : *s.curve->data()) out.emplace_back(d.key, d.value);
    return out;
}

void CChart::Replot() { plot_->replot(QCustomPlot::rpQueuedReplot); }

int CChart::PlotWidth() const { return std::max(plot_->axisRect()->width(), 0); }

PixelColumns CChart::VisibleColumns() const
{
    // Before the first layout the plot area has no size: the widget's width bounds it.
    int width = PlotWidth();
    if (width <= 0) width = plot_->width();
    const QCPRange x = plot_->xAxis->range();
    return {x.lower, x.upper, static_cast<int>(std::ceil(std::max(width, 0) * plot_->devicePixelRatioF()))};
}

Axis CChart::AxisAt(QPoint position) const
{
    const QRect area = plot_->axisRect()->rect();
    if (position.x() < area.left()) return Axis::Left;
    if (plot_->yAxis2->visible()) return Axis::Right;
    return Axis::Left;
}

ChartAppearance CChart::Appearance() const
{
    ChartAppearance a;
    a.title = title_;
    a.xLabel = XLabel();
    a.yLabelLeft = YLabel(Axis::Left);
    a.yLabelRight = YLabel(Axis::Right);
    a.x = XRange();
    a.yLeft = YRange(Axis::Left);
    a.yRight = YRange(Axis::Right);
    a.grid = plot_->xAxis->grid()->visible();
    a.legend = plot_->legend->visible();
    a.lineWidth = lineWidth_;
    return a;
}

void CChart::ApplyAppearance(const ChartAppearance& a)
{
    SetTitle(a.title);
    SetXLabel(a.xLabel);
    SetYLabel(Axis::Left, a.yLabelLeft);
    SetYLabel(Axis::Right, a.yLabelRight);
    SetXRange(a.x.min, a.x.max);
    SetYRange(Axis::Left, a.yLeft.min, a.yLeft.max);
    SetYRange(Axis::Right, a.yRight.min, a.yRight.max);
    for (QCPAxis* axis : {plot_->xAxis, plot_->yAxis}) axis->grid()->setVisible(a.grid);
    plot_->legend->setVisible(a.legend);
    lineWidth_ = std::clamp(a.lineWidth, 1, 10);
    for (int i = 0; i < SubsetCount(); ++i) SetSubsetColor(i, subsets_[i]->color);
    Replot();
}

bool CChart::RunCustomizationDialog()
{
    CChartCustomizationDlg dlg(Appearance(), this);
    if (dlg.exec() != QDialog::Accepted) return false;
    ApplyAppearance(dlg.Result());
    return true;
}

bool CChart::RunExportDialog()
{
    CChartExportDlg dlg(this);
    if (dlg.exec() != QDialog::Accepted) return false;
    QString error;
    if (!Export(dlg.Result(), &error)) {
        ShowExportError(this, error);
        return false;
    }
    return true;
}

bool CChart::Export(const ExportRequest& request, QString* error) const
{
    if (request.format == ExportFormat::Csv) return ExportCsv(request.path, error);
    return ExportImage(*plot_, request, error);
}

bool CChart::ExportCsv(const QString& path, QString* error) const
{
    std::vector<CsvSubset> subsets;
    for (const auto& s : subsets_) {
        CsvSubset out;
        out.label = s->label;
        for (std::size_t i = 0; i < s->store.Size(); ++i) {
            const ChartPoint p = s->store.At(i);
            if (!IsNoData(p.x) && !IsNoData(p.y)) out.points.push_back(p);
        }
        subsets.push_back(std::move(out));
    }
    return WriteCsv(path, subsets, error);
}

} // namespace kestra::gui::charts
