#pragma once
// CGraphTabbedView: the thirteen sweep graphs, one per tab, in the lower pane.
// Records reach it through the dispatch on the user-interface thread; each
// sample is stored at once, and a display timer redraws the active page's new
// points a few times a second, so a 64 Hz stream never costs a repaint per
// record and hidden pages are never drawn.

#include "gui/views/DataSweepView.h"

#include <QTabWidget>

#include <vector>

class QTimer;

namespace kestra::gui::views {

inline constexpr int kDisplayIntervalMs = 100;

class CGraphTabbedView final : public QTabWidget, public IOnlineViews, public ISweepOwner
{
    Q_OBJECT
public:
    // Subscribes to `dispatch` (which must outlive the view) when given.
    CGraphTabbedView(const GraphContext& context, CRecordDispatch* dispatch, QWidget* parent = nullptr);
    ~CGraphTabbedView() override;

    CSingleSweepView* Page(GraphKind kind) const;
    CSingleSweepView* ActivePage() const;

    // IOnlineViews
    void AddVelocitySamples() override;
    void AddSystemSamples() override;
    void ConfigurationPrepared() override;

    void SetupAllGraphs(bool withColours);
    void SetAllTimeSpans(unsigned seconds) override;
    void ClearAllGraphs() override;
    void ToggleFreezeAll() override;
    void RepaintActiveGraph() override;
    bool IsActivePage(const QWidget* page) const override { return page == currentWidget(); }
    // The document changed: the active page is drawn again.
    void DocumentUpdated();
    // The analog scaling changed.
    void AnalogScalingChanged();
    // Redraws what the active page holds unredrawn (the display timer's tick).
    void FlushActive();

private:
    GraphContext context_;
    CRecordDispatch* dispatch_;
    std::vector<CSingleSweepView*> pages_;
    QTimer* display_;
};

} // namespace kestra::gui::views
