#pragma once
// CDataSweepView: one sweep chart. Samples are written from the left at
// x = k / rate over a fixed time span; a full chart is cleared and filled
// again from x = 0. Writing a sample only stores it; the page redraws the
// points written since its last redraw when its owner's display timer asks,
// every R samples at most, and only while it is the active page.
// CSingleSweepView fills in the quantity of one page.

#include "gui/charts/Chart.h"
#include "gui/views/GraphContext.h"
#include "gui/views/SweepRules.h"

#include <QWidget>

#include <array>

namespace kestra::gui::views {

// What a page asks of the tab view that holds it.
class ISweepOwner
{
public:
    virtual ~ISweepOwner() = default;
    virtual void ClearAllGraphs() = 0;
    virtual void ToggleFreezeAll() = 0;
    virtual void SetAllTimeSpans(unsigned seconds) = 0;
    virtual void RepaintActiveGraph() = 0;
    virtual bool IsActivePage(const QWidget* page) const = 0;
};

class CDataSweepView : public QWidget
{
    Q_OBJECT
public:
    CDataSweepView(const GraphContext& context, ISweepOwner& owner, QWidget* parent = nullptr);

    charts::CChart& Chart() { return *chart_; }
    const charts::CChart& Chart() const { return *chart_; }

    virtual void ApplyColours() = 0;
    virtual void ApplyYRange();
    virtual void SetDefaultRanges() = 0;
    virtual void SetTimeSpan(unsigned seconds);
    virtual void AddSample(bool active) = 0;
    virtual void SetupGraph(bool withColours) = 0;

    void ClearGraph();
    void SetRedrawStride(unsigned seconds);
    // Redraws what was written since the last redraw (the display timer).
    void Flush();
    // Full redraw (the page became active, a document update).
    void Repaint();

    void SetFreeze(bool on) { freeze_ = on; }
    void SetFreezeAll(bool on) { freezeAll_ = on; }
    bool Frozen() const { return freeze_; }
    bool FrozenAll() const { return freezeAll_; }

    unsigned TimeSpan() const { return span_; }
    double Rate() const { return rate_; }
    std::size_t Points() const { return points_; }
    std::size_t NextIndex() const { return k_; }
    int Stride() const { return stride_; }
    int Pending() const { return c_; }
    charts::AxisRange Range(charts::Axis axis) const { return axis == charts::Axis::Left ? ranges_[0] : ranges_[1]; }
    void SetRange(charts::Axis axis, double minimum, double maximum);

    // The context menu, also for tests: the items in their order.
    void ShowContextMenu(QPoint globalPosition);
    class QMenu* BuildContextMenu();
    void RunScalingDialog();

protected:
    // Stores the y values of sample k (subset order) and requests the redraw.
    void WriteSample(const double* values, int count);
    virtual double SampleRate() const = 0;
    virtual bool RedrawsPointwise() const = 0;
    bool UsesRightAxis() const { return rightAxis_; }

    GraphContext context_;
    ISweepOwner& owner_;
    charts::CChart* chart_;
    bool rightAxis_ = false;

private:
    void OnZoomed();
    void RequestPoints(std::size_t first);
    void RequestFull() { fullPending_ = true; }

    unsigned span_ = 10;
    double rate_ = 1.0;
    std::size_t points_ = 1;
    std::size_t k_ = 0;
    int c_ = 0;
    int stride_ = 1;
    double x0_ = 0.0, x1_ = 10.0;
    std::array<charts::AxisRange, 2> ranges_{};
    bool freeze_ = false;
    bool freezeAll_ = false;
    // Points waiting for the display timer.
    bool fullPending_ = false;
    bool partialPending_ = false;
    std::size_t pendingFirst_ = 0;
};

class CSingleSweepView final : public CDataSweepView
{
    Q_OBJECT
public:
    CSingleSweepView(GraphKind kind, const GraphContext& context, ISweepOwner& owner, QWidget* parent = nullptr);

    GraphKind Kind() const { return kind_; }
    // Page creation: set-up, default ranges, time span, redraw.
    void InitGraph();

    void ApplyColours() override;
    void ApplyYRange() override;
    void SetDefaultRanges() override;
    void SetTimeSpan(unsigned seconds) override;
    void AddSample(bool active) override;
    void SetupGraph(bool withColours) override;
    // The analog page's ranges from the analog scaling.
    void SetAnalogRanges();

protected:
    double SampleRate() const override;
    bool RedrawsPointwise() const override { return FollowsVelocityRate(kind_); }

private:
    int Values(double* out) const;
    // The scheme's colour for subsets `from` onwards.
    void ApplySubsetColours(int from);

    GraphKind kind_;
    int beams_ = 3;
    int coordinateSystem_ = 0;
};

} // namespace kestra::gui::views
