#pragma once
// CChart: the program's chart widget. Named subsets of (x, y) points on a left
// or right Y axis, titles and labels, manual scaling, rubber-band zoom with
// undo, a one-line annotation, the customization and export dialogs. Points
// live in fixed stores sized by the point count; empty points (kNoData) are
// drawn as gaps. This folder is the only code that knows the plotting library.

#include "gui/charts/MinMaxDecimation.h"
#include "gui/charts/PointStore.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

class QCustomPlot;
class QCPTextElement;
class QCPAbstractPlottable;

namespace kestra::gui::charts {

enum class Axis { Left, Right };

// Line: points joined in x order (time series, profiles).
// Scatter: markers in the order written (XY plots).
enum class SubsetStyle { Line, Scatter };

struct AxisRange {
    double min = 0.0;
    double max = 1.0;
    bool operator==(const AxisRange&) const = default;
};

// What the customization dialog edits.
struct ChartAppearance {
    QString title;
    QString xLabel;
    QString yLabelLeft;
    QString yLabelRight;
    AxisRange x;
    AxisRange yLeft;
    AxisRange yRight;
    bool grid = true;
    bool legend = true;
    int lineWidth = 1;
};

enum class ExportFormat { Png, Svg, Csv };

struct ExportRequest {
    ExportFormat format = ExportFormat::Png;
    QString path;
    int width = 800;
    int height = 600;
};

struct ChartColors {
    QColor background{0xF3, 0xF3, 0xF3};
    QColor text{Qt::black};
    QColor grid{0x80, 0x80, 0x80};
    QColor plotArea{Qt::white};
};

class CChart final : public QWidget
{
    Q_OBJECT
public:
    explicit CChart(QWidget* parent = nullptr);
    ~CChart() override;

    void SetTitle(const QString& title);
    QString Title() const { return title_; }
    void SetSubtitle(const QString& subtitle);
    void SetXLabel(const QString& label);
    void SetYLabel(Axis axis, const QString& label);
    QString XLabel() const;
    QString YLabel(Axis axis) const;
    void SetAnnotation(const QString& text);
    QString Annotation() const { return annotation_; }
    void SetColors(const ChartColors& colors);
    // x values are seconds since 1970 UTC, labelled as local time of day.
    void SetTimeOfDayAxis(bool on);
    // x values are seconds since 1970 of an instrument's clock (no time zone),
    // labelled as that clock's date and time of day.
    void SetInstrumentTimeAxis();
    // Logarithmic x and left y axes with decade ticks (spectra); points at or
    // below zero are not drawn there.
    void SetLogAxes(bool on);
    bool LogAxes() const;

    // Subsets keep their points when relabelled; a new count empties them all.
    void SetSubsetCount(int count);
    int SubsetCount() const { return static_cast<int>(subsets_.size()); }
    void SetSubsetLabel(int subset, const QString& label);
    QString SubsetLabel(int subset) const;
    void SetSubsetColor(int subset, const QColor& color);
    QColor SubsetColor(int subset) const;
    void SetSubsetAxis(int subset, Axis axis);
    Axis SubsetAxis(int subset) const;
    void SetSubsetVisible(int subset, bool visible);
    void SetSubsetStyle(int subset, SubsetStyle style);

    // Points per subset; every subset is emptied.
    void SetPointCount(std::size_t count);
    std::size_t PointCount() const { return pointCount_; }
    void SetPoint(int subset, std::size_t index, double x, double y);
    void AppendPoint(int subset, double x, double y);
    ChartPoint Point(int subset, std::size_t index) const;
    std::size_t StoredPoints(int subset) const;
    // Stored points already handed to the plot (the rest wait for a redraw).
    std::size_t SyncedPoints(int subset) const;
    void ClearPoints();

    // Manual scaling; the range is also where an undo-zoom returns to.
    void SetXRange(double min, double max);
    void SetYRange(Axis axis, double min, double max);
    // The visible ranges (after any zoom).
    AxisRange XRange() const;
    AxisRange YRange(Axis axis) const;
    void UndoZoom();
    // Shows the right Y axis (it appears by itself when a subset uses it).
    void SetRightAxisVisible(bool visible);

    // Full redraw: every stored point is plotted again.
    void Redraw();
    // Partial redraw: the points from `first` on are added to the plot.
    void RedrawPoints(std::size_t first, std::size_t count);
    // Keeps the curves drawn now visible, fainter, behind the next ones (a
    // bounded number of sets: the oldest goes first).
    void KeepCurves();
    void ClearKeptCurves();
    int KeptCurveSets() const { return static_cast<int>(kept_.size()); }
    // What the plot holds for a subset, gaps as NaN values (for checks).
    std::vector<std::pair<double, double>> PlottedPoints(int subset) const;
    // The plot area's width in pixels (0 while it has no size).
    int PlotWidth() const;
    // The pixel columns of the visible x range: a line holding more points
    // than these is handed to the plot reduced to a few points per column.
    PixelColumns VisibleColumns() const;
    // The Y axis under a widget position: the first whose area holds it,
    // the last shown one when none does.
    Axis AxisAt(QPoint position) const;
    Axis AxisUnderPointer() const { return AxisAt(lastMouse_); }

    ChartAppearance Appearance() const;
    void ApplyAppearance(const ChartAppearance& appearance);
    // The dialogs; true when the user confirmed.
    bool RunCustomizationDialog();
    bool RunExportDialog();
    bool Export(const ExportRequest& request, QString* error = nullptr) const;
    bool ExportCsv(const QString& path, QString* error = nullptr) const;

signals:
    void Zoomed();
    void RightClicked(QPoint globalPosition);
    // The plot area got another width (first layout, resize, new labels).
    void PlotWidthChanged();

private:
    struct Subset;
    void Rebuild(int subset);
    void Sync(int subset, std::size_t from, std::size_t to);
    bool ShouldDecimate(const Subset& s, const PixelColumns& columns) const;
    void Decimate(int subset, const PixelColumns& columns);
    void RedecimateIfViewChanged();
    void UpdateRightAxis();
    void UpdateTitle();
    void Replot();

    QCustomPlot* plot_ = nullptr;
    QCPTextElement* titleElement_ = nullptr;
    QCPTextElement* annotationElement_ = nullptr;
    std::vector<std::unique_ptr<Subset>> subsets_;
    std::vector<std::vector<QCPAbstractPlottable*>> kept_;
    std::size_t pointCount_ = 1;
    QString title_;
    QString subtitle_;
    QString annotation_;
    AxisRange homeX_, homeLeft_, homeRight_{0.0, 1.0};
    bool rightAxisShown_ = false;
    int lineWidth_ = 1;
    ChartColors colors_;
    QPoint lastMouse_;
    int laidOutWidth_ = 0;
};

} // namespace kestra::gui::charts
