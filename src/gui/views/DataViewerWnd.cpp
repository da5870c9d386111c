/*
 * Opens a window that shows one recording in four time-series charts, a spectra chart, a
 * statistics table and a quality-control panel. Loading, cleaning and picture building run on a
 * CViewerWorker. Each job queues its Result back to the GUI thread, where Receive shows it.
 * Opening a file sends two results: the uncleaned picture, shown at once, then the cleaned one
 * that replaces it. wantedQuality_ counts settings generations and madeQuality_ records which
 * generation quality_ came from, so a stored cleaning is reused only while it still matches the
 * panel. Zooms push the previous span onto zooms_ and request a picture for the new span.
 */
#include "gui/views/DataViewerWnd.h"

#include "conversion/ZorvFile.h"
#include "gui/QtText.h"
#include "gui/charts/Chart.h"
#include "gui/views/QcPanel.h"
#include "gui/views/ViewerWorker.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace kestra::gui::views {

namespace {

constexpr const char* kWindowTitle = "Data Viewer";
constexpr const char* kReading = "Reading %1...";
// Used when the velocity chart has no plot width yet, for example before it is first shown.
constexpr int kDefaultColumns = 800;
// Flagged values of component k go in velocity subset 3 + k, after the three component lines.
constexpr int kFlagSubsetOffset = 3;
constexpr int kGuideSubset = 3;
constexpr double kFlagMarkerGap = 0.0;
// The -5/3 line is drawn a decade above the spectra's middle, so it guides
// the eye without hiding them.
constexpr double kGuideOffset = 10.0;
constexpr double kGuideSlope = -5.0 / 3.0;

struct ChannelLook {
    const char* title;
    const char* unit;
};
constexpr ChannelLook kChannels[app::kViewerChannels] = {
    {"Velocity", "m/s"},
    {"Amplitude", "counts"},
    {"SNR", "dB"},
    {"Correlation", "%"},
};
const QColor kComponentColors[3] = {QColor(0x1f, 0x77, 0xb4), QColor(0x2c, 0xa0, 0x2c), QColor(0x94, 0x67, 0xbd)};
const QColor kFlagColor(0xd6, 0x27, 0x28);
const QColor kGuideColor(0x55, 0x55, 0x55);

// Non-finite values reach the chart as kNoData, so they show as gaps.
double ChartValue(double v) { return std::isfinite(v) ? v : charts::kNoData; }

// The lowest and highest finite y of lines, a little widened.
charts::AxisRange YRangeOf(const std::array<app::ViewerLine, 3>& lines, int components)
{
    // With no finite value at all the range is 0..1. Otherwise 5% of the spread is added on each
    // side; flat data gets 5% of its magnitude but at least 1, so all values at 40 give 38..42 and
    // all at 2 give 1..3.
    double lo = INFINITY, hi = -INFINITY;
    for (int k = 0; k < components; ++k)
        for (double y : lines[static_cast<std::size_t>(k)].y)
            if (std::isfinite(y)) {
                lo = std::min(lo, y);
                hi = std::max(hi, y);
            }
    if (!(lo <= hi)) return {0.0, 1.0};
    const double pad = hi > lo ? (hi - lo) * 0.05 : std::max(1.0, std::abs(hi) * 0.05);
    return {lo - pad, hi + pad};
}

QString Number(double v, int decimals)
{
    return std::isfinite(v) ? QString::number(v, 'f', decimals) : QStringLiteral("-");
}

// Builds an HTML table for the rich-text label. Non-finite numbers show as "-", only the first
// `components` means and deviations are listed, and dissipation falls back to kNotDetermined when
// no epsilon was found.
QString StatisticsText(const app::ViewerPicture& p, int components)
{
    const WindowStats& s = p.stats;
    QString t = QStringLiteral("<table>");
    auto row = [&t](const QString& name, const QString& value) {
        t += QStringLiteral("<tr><td>%1</td><td align=right>%2</td></tr>").arg(name, value);
    };
    row(QStringLiteral("Samples"), QString::number(s.samples));
    row(QStringLiteral("Good"), Number(s.goodFraction * 100.0, 1) + QStringLiteral(" %"));
    for (int k = 0; k < components; ++k) {
        const auto kk = static_cast<std::size_t>(k);
        row(QStringLiteral("Mean %1 (m/s)").arg(k + 1), Number(s.mean[kk], 4));
        row(QStringLiteral("Std. dev. %1 (m/s)").arg(k + 1), Number(s.stdDev[kk], 4));
    }
    row(QStringLiteral("TKE (m²/s²)"), Number(s.tke, 6));
    static constexpr const char* kStress[6] = {"u'u'", "v'v'", "w'w'", "u'v'", "u'w'", "v'w'"};
    for (std::size_t i = 0; i < 6; ++i) row(QString::fromUtf8(kStress[i]) + QStringLiteral(" (m²/s²)"), Number(s.reynolds[i], 6));
    row(QStringLiteral("Dissipation (W/kg)"), p.dissipation.epsilon ? QString::number(*p.dissipation.epsilon, 'g', 3)
                                                                    : QString::fromUtf8(kNotDetermined));
    t += QStringLiteral("</table>");
    return t;
}

} // namespace

// One worker outcome. A non-empty error means no other field is used. recording is set only by
// file jobs, which tells Receive to take on the new recording and its span.
struct CDataViewerWnd::Result {
    std::shared_ptr<const app::ViewerRecording> recording;
    std::shared_ptr<const app::ViewerQuality> quality;
    unsigned qualityGeneration = 0;
    // The measured data before the cleaning: shown at once, then replaced.
    bool raw = false;
    std::unique_ptr<app::ViewerPicture> picture;
    QString error;
};

// The worker is created before the constructor body, so it exists before any job is posted.
CDataViewerWnd::CDataViewerWnd(QWidget* parent) : QWidget(parent, Qt::Window), worker_(std::make_unique<CViewerWorker>())
{
    setWindowTitle(QString::fromUtf8(kWindowTitle));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    auto* series = new QWidget(splitter);
    auto* seriesLayout = new QVBoxLayout(series);
    seriesLayout->setContentsMargins(0, 0, 0, 0);
    for (int c = 0; c < app::kViewerChannels; ++c) {
        auto* chart = new charts::CChart(series);
        chart->setObjectName(QStringLiteral("chart%1").arg(c));
        chart->SetTitle(QString::fromUtf8(kChannels[c].title));
        chart->SetYLabel(charts::Axis::Left, QString::fromUtf8(kChannels[c].unit));
        chart->SetInstrumentTimeAxis();
        // The velocity chart gets six subsets: three lines and three scatter subsets for flagged
        // values.
        chart->SetSubsetCount(c == app::kViewVelocity ? 6 : 3);
        for (int k = 0; k < 3; ++k) {
            chart->SetSubsetLabel(k, QStringLiteral("%1").arg(k + 1));
            chart->SetSubsetColor(k, kComponentColors[k]);
        }
        if (c == app::kViewVelocity)
            for (int k = 0; k < 3; ++k) {
                chart->SetSubsetStyle(kFlagSubsetOffset + k, charts::SubsetStyle::Scatter);
                chart->SetSubsetColor(kFlagSubsetOffset + k, kFlagColor);
                chart->SetSubsetLabel(kFlagSubsetOffset + k, QStringLiteral("flagged %1").arg(k + 1));
            }
        if (c != app::kViewVelocity) {
            // The velocity chart's legend names the colours for all four.
            charts::ChartAppearance look = chart->Appearance();
            look.legend = false;
            chart->ApplyAppearance(look);
        }
        // The lambda captures the chart so OnChartZoomed reads that chart's x range.
        connect(chart, &charts::CChart::Zoomed, this, [this, chart] { OnChartZoomed(chart); });
        seriesLayout->addWidget(chart, 1);
        charts_[static_cast<std::size_t>(c)] = chart;
    }
    auto* side = new QWidget(splitter);
    auto* sideLayout = new QVBoxLayout(side);
    panel_ = new CQcPanel(side);
    sideLayout->addWidget(panel_);
    undo_ = new QPushButton(QStringLiteral("&Undo Zoom"), side);
    undo_->setEnabled(false);
    sideLayout->addWidget(undo_);
    stats_ = new QLabel(side);
    stats_->setObjectName(QStringLiteral("statistics"));
    stats_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    sideLayout->addWidget(stats_);
    spectrum_ = new charts::CChart(side);
    spectrum_->setObjectName(QStringLiteral("spectrum"));
    spectrum_->SetTitle(QStringLiteral("Spectra"));
    spectrum_->SetXLabel(QStringLiteral("Hz"));
    spectrum_->SetYLabel(charts::Axis::Left, QStringLiteral("m²/s²/Hz"));
    spectrum_->SetLogAxes(true);
    spectrum_->SetSubsetCount(4);
    for (int k = 0; k < 3; ++k) {
        spectrum_->SetSubsetLabel(k, QStringLiteral("%1").arg(k + 1));
        spectrum_->SetSubsetColor(k, kComponentColors[k]);
    }
    spectrum_->SetSubsetLabel(kGuideSubset, QStringLiteral("-5/3"));
    spectrum_->SetSubsetColor(kGuideSubset, kGuideColor);
    sideLayout->addWidget(spectrum_, 1);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    status_ = new QLabel(this);
    auto* top = new QVBoxLayout(this);
    top->addWidget(splitter, 1);
    top->addWidget(status_);
    resize(1200, 800);

    // Raising the wanted generation makes the stored cleaning stale, so Request recleans for the
    // current span. Before a recording arrives, only the count changes.
    connect(panel_, &CQcPanel::SettingsChanged, this, [this] {
        ++wantedQuality_;
        if (recording_) Request(wantFrom_, wantTo_);
    });
    connect(undo_, &QPushButton::clicked, this, &CDataViewerWnd::UndoZoom);
}

// The worker is released in the destructor body, before any member or child widget is destroyed.
CDataViewerWnd::~CDataViewerWnd() { worker_.reset(); }

int CDataViewerWnd::Columns() const
{
    // Pictures are asked for with as many columns as the velocity plot is wide.
    const int width = charts_[app::kViewVelocity]->PlotWidth();
    return width > 0 ? width : kDefaultColumns;
}

void CDataViewerWnd::OpenFile(const QString& path)
{
    setWindowTitle(QString::fromUtf8(kWindowTitle) + QStringLiteral(" - ") + QFileInfo(path).fileName());
    status_->setText(QString::fromUtf8(kReading).arg(QFileInfo(path).fileName()));
    // Clearing the recording makes zooms and settings changes do nothing until the new file's
    // cleaned result arrives.
    recording_.reset();
    quality_.reset();
    zooms_.clear();
    undo_->setEnabled(false);
    // The generation is taken now, so the result records which settings it was cleaned with.
    const unsigned generation = ++wantedQuality_;
    const QcSettings settings = panel_->Settings();
    const int columns = Columns();
    const std::string file = path.toStdString();
    worker_->Post([this, file, settings, generation, columns] {
        auto result = std::make_shared<Result>();
        auto recording = std::make_shared<app::ViewerRecording>();
        std::string message;
        // On failure only the error is sent and no raw picture is queued.
        if (!app::LoadViewerRecording(file, *recording, message)) {
            result->error = MessageText(message);
        } else {
            // The measurements first, without flags, while the cleaning runs.
            auto raw = std::make_shared<Result>();
            raw->raw = true;
            raw->recording = recording;
            // The first picture covers the whole recording, from its first time to its last.
            raw->picture = std::make_unique<app::ViewerPicture>(app::DrawViewerPicture(
                *recording, *app::UncleanedQuality(*recording), recording->time.front(), recording->time.back(),
                columns));
            // The raw result is queued before the cleaning starts, so Receive gets it before the
            // cleaned one.
            QMetaObject::invokeMethod(this, [this, raw] { Receive(raw); }, Qt::QueuedConnection);
            result->recording = recording;
            result->quality = app::CleanRecording(*recording, settings);
            result->qualityGeneration = generation;
            result->picture = std::make_unique<app::ViewerPicture>(app::DrawViewerPicture(
                *recording, *result->quality, recording->time.front(), recording->time.back(), columns));
        }
        QMetaObject::invokeMethod(this, [this, result] { Receive(result); }, Qt::QueuedConnection);
    });
}

void CDataViewerWnd::Request(double from, double to)
{
    wantFrom_ = from;
    wantTo_ = to;
    auto recording = recording_;
    // The stored cleaning is passed on only when its generation matches; otherwise the worker
    // recleans with the current settings.
    auto quality = madeQuality_ == wantedQuality_ ? quality_ : nullptr;
    const QcSettings settings = panel_->Settings();
    const unsigned generation = wantedQuality_;
    const int columns = Columns();
    // The job captures its own shared pointers to the recording and quality, so they stay alive if
    // another file replaces them.
    worker_->Post([this, recording, quality, settings, generation, from, to, columns] {
        auto result = std::make_shared<Result>();
        result->quality = quality ? quality : app::CleanRecording(*recording, settings);
        result->qualityGeneration = generation;
        result->picture = std::make_unique<app::ViewerPicture>(
            app::DrawViewerPicture(*recording, *result->quality, from, to, columns));
        QMetaObject::invokeMethod(this, [this, result] { Receive(result); }, Qt::QueuedConnection);
    });
}

void CDataViewerWnd::Receive(std::shared_ptr<Result> result)
{
    if (!result->error.isEmpty()) {
        status_->setText(result->error.trimmed());
        // PictureShown(false) reports the failure; nothing else changes.
        emit PictureShown(false);
        return;
    }
    if (result->recording) components_ = result->recording->components;
    // The raw picture is shown but not stored. recording_ stays empty, so zooms are ignored until
    // the cleaned result arrives.
    if (result->raw) {
        // Zooms wait for the cleaning: they need its flags.
        Show(*result->picture);
        emit DataShown();
        return;
    }
    // Only file results replace the recording and take the picture's span as the wanted span; zoom
    // and settings results keep both.
    if (result->recording) {
        recording_ = result->recording;
        wantFrom_ = result->picture->from;
        wantTo_ = result->picture->to;
    }
    quality_ = result->quality;
    madeQuality_ = result->qualityGeneration;
    picture_ = std::move(result->picture);
    Show(*picture_);
    emit DataShown();
    emit PictureShown(true);
    // The settings changed while the file was read: clean it again.
    if (madeQuality_ != wantedQuality_ && worker_->Idle()) Request(wantFrom_, wantTo_);
}

void CDataViewerWnd::Show(const app::ViewerPicture& p)
{
    from_ = p.from;
    to_ = p.to;
    // Line arrays hold three components, so the count is kept within 1..3.
    const int components = std::clamp(components_, 1, 3);
    for (int c = 0; c < app::kViewerChannels; ++c) {
        charts::CChart* chart = charts_[static_cast<std::size_t>(c)];
        const auto& lines = p.lines[static_cast<std::size_t>(c)];
        // The chart gets as many points as its longest line, including flagged points for
        // velocity, and at least 1.
        std::size_t most = 1;
        for (const auto& l : lines) most = std::max(most, l.Size());
        if (c == app::kViewVelocity)
            for (const auto& l : p.flagged) most = std::max(most, l.Size());
        chart->SetPointCount(most);
        for (int k = 0; k < components; ++k) {
            const auto& l = lines[static_cast<std::size_t>(k)];
            for (std::size_t i = 0; i < l.Size(); ++i) chart->SetPoint(k, i, l.x[i], ChartValue(l.y[i]));
            if (c != app::kViewVelocity) continue;
            const auto& f = p.flagged[static_cast<std::size_t>(k)];
            for (std::size_t i = 0; i < f.Size(); ++i)
                chart->SetPoint(kFlagSubsetOffset + k, i, f.x[i] + kFlagMarkerGap, ChartValue(f.y[i]));
        }
        charts::AxisRange y = YRangeOf(lines, components);
        if (c == app::kViewVelocity) {
            const charts::AxisRange flagged = YRangeOf(p.flagged, components);
            // The flagged range is merged only when some flagged line has points, because YRangeOf
            // returns 0..1 for none and would stretch the axis.
            if (std::any_of(p.flagged.begin(), p.flagged.end(), [](const app::ViewerLine& l) { return l.Size() > 0; })) {
                y.min = std::min(y.min, flagged.min);
                y.max = std::max(y.max, flagged.max);
            }
        }
        // A span with to equal to from is widened to one unit, so the x axis never has zero width.
        chart->SetXRange(p.from, p.to > p.from ? p.to : p.from + 1.0);
        chart->SetYRange(charts::Axis::Left, y.min, y.max);
        chart->Redraw();
    }
    ShowSpectra(p);
    stats_->setText(StatisticsText(p, components));
    std::size_t flagged = 0;
    for (std::size_t n : p.flaggedSamples) flagged += n;
    status_->setText(QStringLiteral("%1 samples shown, %2 flagged values").arg(p.count).arg(flagged));
}

void CDataViewerWnd::ShowSpectra(const app::ViewerPicture& p)
{
    // Without the zero frequency: no place for it on a log axis.
    const std::size_t bins = p.frequency.size() > 1 ? p.frequency.size() - 1 : 0;
    spectrum_->SetPointCount(std::max<std::size_t>(bins, 2));
    double lo = INFINITY, hi = -INFINITY;
    for (std::size_t k = 0; k < 3; ++k) {
        // A component whose spectrum length does not match the frequencies is skipped.
        if (p.psd[k].size() != p.frequency.size()) continue;
        for (std::size_t i = 0; i < bins; ++i) {
            const double v = p.psd[k][i + 1];
            // Values of zero or below cannot sit on a log axis, so they become kNoData and are
            // left out of lo and hi.
            spectrum_->SetPoint(static_cast<int>(k), i, p.frequency[i + 1], v > 0 ? v : charts::kNoData);
            if (v > 0) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        }
    }
    // With fewer than two bins or no spread in values, the chart is only redrawn, with no guide
    // line and no new ranges.
    if (bins < 2 || !(lo < hi)) {
        spectrum_->Redraw();
        return;
    }
    // The -5/3 line through the first component's middle, a decade up.
    const double f0 = p.frequency[1], f1 = p.frequency.back();
    // In the 0.5..8 Hz example, fm = 2 and mid = round(2 / 0.5) = 4, the 2 Hz bin. At f0 the guide
    // is sm * 4^(5/3), about 10 * sm.
    const double fm = std::sqrt(f0 * f1);
    const std::size_t mid = std::min(bins, static_cast<std::size_t>(std::lround(fm / p.frequency[1])));
    // Taking the max with lo keeps the guide positive when the middle bin is zero.
    const double sm = std::max(p.psd[0][mid], lo) * kGuideOffset;
    spectrum_->SetPoint(kGuideSubset, 0, f0, sm * std::pow(f0 / fm, kGuideSlope));
    spectrum_->SetPoint(kGuideSubset, 1, f1, sm * std::pow(f1 / fm, kGuideSlope));
    spectrum_->SetXRange(f0, f1);
    // The top is raised by the guide offset as well, so the guide line stays inside the plot.
    spectrum_->SetYRange(charts::Axis::Left, lo / 2.0, hi * 2.0 * kGuideOffset);
    spectrum_->Redraw();
}

void CDataViewerWnd::OnChartZoomed(charts::CChart* chart)
{
    if (!recording_) return;
    const charts::AxisRange x = chart->XRange();
    // A zoom that matches the shown span is ignored, so no duplicate entry goes on the undo stack.
    if (x.min == from_ && x.max == to_) return;
    zooms_.emplace_back(from_, to_);
    undo_->setEnabled(true);
    Request(x.min, x.max);
}

void CDataViewerWnd::ShowSpan(double from, double to)
{
    // An empty or reversed span is ignored.
    if (!recording_ || !(to > from)) return;
    zooms_.emplace_back(from_, to_);
    undo_->setEnabled(true);
    Request(from, to);
}

void CDataViewerWnd::UndoZoom()
{
    if (zooms_.empty() || !recording_) return;
    // Returns to the span shown before the last zoom; the button is disabled once the stack is
    // empty.
    const auto [from, to] = zooms_.back();
    zooms_.pop_back();
    undo_->setEnabled(!zooms_.empty());
    Request(from, to);
}

QStringList OpenDataFilesInViewers(QWidget* parent, const QStringList& paths)
{
    QStringList others;
    for (const QString& path : paths) {
        // Only files with the viewer extension, in any letter case, open a viewer; the rest are
        // returned for the caller to handle.
        if (!path.endsWith(QString::fromUtf8(kKestraExtension), Qt::CaseInsensitive)) {
            others << path;
            continue;
        }
        // Each viewer is its own window and deletes itself when closed.
        auto* viewer = new CDataViewerWnd(parent);
        viewer->show();
        viewer->OpenFile(path);
    }
    return others;
}

void OpenDataFileCommand(QWidget* parent)
{
    const QString path = QFileDialog::getOpenFileName(parent, QStringLiteral("Open Data File"), QString(),
                                                      QString::fromUtf8(kDataFileFilter));
    // A cancelled dialog returns an empty path, and nothing is opened.
    if (!path.isEmpty()) OpenDataFilesInViewers(parent, {path});
}

} // namespace kestra::gui::views
