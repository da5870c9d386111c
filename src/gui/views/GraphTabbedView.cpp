/*
 * Shows one sweep page per entry of GraphPages() as tabs, passes incoming samples to them and
 * decides which page gets drawn. Sample calls store data in each page and tell it whether it is
 * the current tab. A 100 ms timer flushes only the current page, while tab changes, regaining
 * focus and document updates repaint it. Pages are created first and initialised only after all of
 * them exist, and the view subscribes to the dispatch last and unsubscribes in its destructor.
 */
#include "gui/views/GraphTabbedView.h"

#include <QApplication>
#include <QTabBar>
#include <QTimer>

namespace kestra::gui::views {

namespace {

// Order in which pages take a sample from a velocity record; a kind with no page is skipped
// because Page() returns null for it.
constexpr GraphKind kVelocityOrder[] = {GraphKind::Velocity, GraphKind::Amplitude, GraphKind::Pressure,
                                        GraphKind::Snr, GraphKind::Correlation, GraphKind::AnalogInputs,
                                        GraphKind::Imu};
constexpr GraphKind kSystemOrder[] = {GraphKind::Temperature, GraphKind::Battery, GraphKind::Pitch, GraphKind::Roll,
                                      GraphKind::Heading};

} // namespace

CGraphTabbedView::CGraphTabbedView(const GraphContext& context, CRecordDispatch* dispatch, QWidget* parent)
    : QTabWidget(parent), context_(context), dispatch_(dispatch)
{
    setObjectName(QStringLiteral("graphView"));
    setDocumentMode(true);
    tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab:selected { font-weight: bold; }"));
    for (const GraphPage& p : GraphPages()) {
        auto* page = new CSingleSweepView(p.kind, context_, *this, this);
        pages_.push_back(page);
        addTab(page, QString::fromLatin1(p.caption));
    }
    // Initialisation runs as a second pass, once every page exists and has been added as a tab.
    for (CSingleSweepView* page : pages_) page->InitGraph();
    connect(this, &QTabWidget::currentChanged, this, [this] {
        if (CSingleSweepView* page = ActivePage()) page->Repaint();
    });
    // Gaining the focus redraws the page shown.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // Focus moving within the view, or leaving it, causes no repaint; only entering it from
        // outside, or from no widget at all, does.
        const auto inside = [this](const QWidget* w) { return w != nullptr && (w == this || isAncestorOf(w)); };
        if (inside(now) && !inside(old)) RepaintActiveGraph();
    });
    display_ = new QTimer(this);
    display_->setObjectName(QStringLiteral("displayTimer"));
    display_->setInterval(kDisplayIntervalMs);
    connect(display_, &QTimer::timeout, this, &CGraphTabbedView::FlushActive);
    display_->start();
    // Subscribing last means no record reaches a page before every graph and the display timer are
    // set up.
    if (dispatch_) dispatch_->Subscribe(this);
}

CGraphTabbedView::~CGraphTabbedView()
{
    if (dispatch_) dispatch_->Unsubscribe(this);
}

CSingleSweepView* CGraphTabbedView::Page(GraphKind kind) const
{
    for (CSingleSweepView* p : pages_)
        if (p->Kind() == kind) return p;
    return nullptr;
}

CSingleSweepView* CGraphTabbedView::ActivePage() const { return qobject_cast<CSingleSweepView*>(currentWidget()); }

void CGraphTabbedView::AddVelocitySamples()
{
    for (GraphKind kind : kVelocityOrder)
        if (CSingleSweepView* p = Page(kind)) p->AddSample(IsActivePage(p));
}

void CGraphTabbedView::AddSystemSamples()
{
    for (GraphKind kind : kSystemOrder)
        if (CSingleSweepView* p = Page(kind)) p->AddSample(IsActivePage(p));
    // With a configuration whose start command is 0, the system record feeds the pressure page;
    // otherwise, including when there is no configuration, it feeds sound speed.
    const bool sensorsOnly = context_.conf && context_.conf->GetStartCommand() == 0;
    if (CSingleSweepView* p = Page(sensorsOnly ? GraphKind::Pressure : GraphKind::SoundSpeed)) p->AddSample(IsActivePage(p));
}

void CGraphTabbedView::ConfigurationPrepared()
{
    // The settings' time span is clamped to at least 1 s, e.g. 0 or -5 becomes 1; without
    // settings, 10 s is used.
    const unsigned span = context_.settings ? static_cast<unsigned>(std::max(context_.settings->timeSpan, 1)) : 10u;
    SetAllTimeSpans(span);
    SetupAllGraphs(false);
}

void CGraphTabbedView::SetupAllGraphs(bool withColours)
{
    for (CSingleSweepView* p : pages_) p->SetupGraph(withColours);
    if (CSingleSweepView* p = ActivePage()) p->Repaint();
}

void CGraphTabbedView::SetAllTimeSpans(unsigned seconds)
{
    for (CSingleSweepView* p : pages_) p->SetTimeSpan(seconds);
}

void CGraphTabbedView::ClearAllGraphs()
{
    for (CSingleSweepView* p : pages_) p->ClearGraph();
}

void CGraphTabbedView::ToggleFreezeAll()
{
    // Each page flips its own state, so pages that are frozen differently stay different after the
    // toggle.
    for (CSingleSweepView* p : pages_) p->SetFreezeAll(!p->FrozenAll());
}

void CGraphTabbedView::RepaintActiveGraph()
{
    if (CSingleSweepView* p = ActivePage()) p->Repaint();
}

void CGraphTabbedView::DocumentUpdated()
{
    // Not while a button is held: the user may be dragging a zoom rectangle.
    if (QApplication::mouseButtons() != Qt::NoButton) return;
    RepaintActiveGraph();
}

void CGraphTabbedView::AnalogScalingChanged()
{
    if (CSingleSweepView* p = Page(GraphKind::AnalogInputs)) {
        // The ranges are set before SetupGraph so that the rebuilt graph uses the new scaling;
        // colours are not applied again.
        p->SetAnalogRanges();
        p->SetupGraph(false);
    }
}

void CGraphTabbedView::FlushActive()
{
    if (CSingleSweepView* p = ActivePage()) p->Flush();
}

} // namespace kestra::gui::views
