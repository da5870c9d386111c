#pragma once
// CProbeView: one page of the probe check: the amplitude (mode 0) or SNR
// (mode 4) profiles of the beams against distance from the probe (or against
// the sample index in the extended mode), with the boundary estimate in the
// annotation line. CProbeTabbedView holds the two pages.

#include "gui/charts/Chart.h"
#include "gui/views/GraphContext.h"

#include <QTabWidget>

#include <deque>
#include <vector>

namespace kestra::gui::views {

inline constexpr int kProbeAmplitudeMode = 0;
inline constexpr int kProbeSnrMode = 4;
inline constexpr std::size_t kProbeHistoryPoints = 2048;

// The smallest amplitude of a profile; below 2 it is 1, an empty profile -1.
int NoiseFloor(const std::uint8_t* profile, std::size_t samples);

class CProbeView final : public QWidget
{
    Q_OBJECT
public:
    CProbeView(int mode, const GraphContext& context, QWidget* parent = nullptr);

    charts::CChart& Chart() { return *chart_; }
    int Mode() const { return mode_; }
    std::size_t Points() const { return points_; }

    void SetupProbeView(int mode);
    void ApplyProbeRanges();
    void ApplyColours();
    // One probe check record from the dispatch's copy.
    void UpdateProbeView();
    void Redraw();

    bool Frozen() const { return freeze_; }
    bool Preserved() const { return preserve_; }
    charts::AxisRange YRange() const { return y_; }
    QMenu* BuildContextMenu();

private:
    void ShowContextMenu(QPoint globalPosition);
    void Clear();
    void RunScalingDialog();

    GraphContext context_;
    charts::CChart* chart_;
    int mode_;
    std::size_t points_ = 0;
    int first_ = -1;
    charts::AxisRange x_{0, 20}, y_{0, 256}, right_{0, 256};
    bool freeze_ = false;
    bool preserve_ = false;
    std::vector<std::deque<float>> history_;
};

class CProbeTabbedView final : public QTabWidget, public IOnlineViews
{
    Q_OBJECT
public:
    CProbeTabbedView(const GraphContext& context, CRecordDispatch* dispatch, QWidget* parent = nullptr);
    ~CProbeTabbedView() override;

    CProbeView* Page(int mode) const;
    void UpdateProbeViews() override;
    void ApplyColours();

private:
    CRecordDispatch* dispatch_;
    CProbeView* amplitude_;
    CProbeView* snr_;
};

} // namespace kestra::gui::views
