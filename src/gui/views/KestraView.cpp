/*
 * Draws the tabular online view: framed groups of labelled values laid out on a grid of character
 * cells scaled by the view font. The groups cover velocity statistics per beam, status, system,
 * distances and sensors, plus ferrul and SD card groups when a logger module is present. Refresh
 * gathers the dispatch's latest records, the configuration, the plan and the settings into a
 * TabularInput, has ComposeTabular turn them into texts_, and asks the viewport to repaint; Draw
 * only reads texts_. The status group widens to fit its widest label and a date-time value, and
 * the groups to its right shift by that growth, which ContentSize also counts.
 */
#include "gui/views/KestraView.h"

#include "app/AnalogInputs.h"
#include "app/DeployDoc.h"

#include <QPainter>

#include <algorithm>

namespace kestra::gui {

namespace {

// Group positions and widths in character cells.
constexpr int kCurrentX = 2, kCurrentWidth = 50;
// The status, system and logger columns start on the top band; the distance and sensors groups sit
// on a lower band.
constexpr int kStatusX = 56, kStatusWidth = 30;
constexpr int kSystemX = 90, kSystemWidth = 30;
constexpr int kDistanceX = 2, kDistanceWidth = 50;
constexpr int kSensorsX = 56, kSensorsWidth = 64;
constexpr int kLoggerX = 124, kLoggerWidth = 30;
// kBeamColumn is one beam's column width in cells: beam b starts at kCurrentX + kCurrentLabel + 1
// + b * 9, e.g. beam 2 at 2 + 20 + 1 + 18 = 41 cells.
constexpr int kCurrentLabel = 20, kBeamColumn = 9;
constexpr int kShortLabel = 15, kDistanceLabel = 28, kSensorLabel = 19;
// After four rows, sensor entries wrap into a second column, half the sensors width to the right.
constexpr int kSensorRowsPerColumn = 4;

} // namespace

CKestraView::CKestraView(app::CDeployDoc& doc, QWidget* parent) : CDataScrollView(parent), doc_(doc)
{
    setObjectName(QStringLiteral("TabularView"));
    SetViewFont(ToQFont(doc_.Settings().tabFont));
    // The view subscribes before the first forced refresh and unsubscribes through doc_ in its
    // destructor, so the document must outlive the view.
    doc_.Dispatch().Subscribe(this);
    Refresh(true);
}

CKestraView::~CKestraView() { doc_.Dispatch().Unsubscribe(this); }

const ColorScheme& CKestraView::Scheme() const { return SchemeColors(doc_.Settings().colorScheme); }

void CKestraView::Refresh(bool force)
{
    // Without force, a refresh happens only while collecting and only if fresh_ has been set since
    // the last refresh; a forced refresh always recomposes and clears fresh_.
    if (!force && !doc_.Flags().collecting) return;
    if (!force && !fresh_) return;
    fresh_ = false;
    const app::AppSettings& s = doc_.Settings();
    // The analog scaling is rebuilt on each refresh and kept in a member because in.scaling points
    // to it.
    scaling_ = app::MakeAnalogInputs(s);
    const CZorvConf& conf = doc_.Link().Conf();
    TabularInput in;
    in.current = &doc_.Dispatch().Current();
    in.sensor = &doc_.Dispatch().Sensor();
    in.filter = &doc_.Dispatch().Filter();
    in.conf = &conf;
    in.scaling = &scaling_;
    in.beams = doc_.Plan().beams;
    in.coordinateSystem = doc_.Plan().coordinateSystem;
    in.imuTransform = doc_.Online().Handler().ImuTransform();
    in.diskRecording = doc_.Flags().diskRecording;
    in.diskBytes = doc_.Online().Recorder().RecordedBytes();
    in.salinity = doc_.Plan().salinity;
    in.loggerModule = doc_.SdCardRecorder();
    in.extended = doc_.CmdLine().extended;
    // ComposeTabular fills texts_ in place; painting reads only what it leaves there.
    ComposeTabular(in, texts_);
    viewport()->update();
}

void CKestraView::FontChosen(const QFont& font)
{
    // Only the stored setting is written here, merged into the existing tabFont.
    doc_.Settings().tabFont = FromQFont(font, doc_.Settings().tabFont);
}

std::string CKestraView::PrintText() const { return doc_.ComposePrintText(); }

QSize CKestraView::ContentSize() const
{
    const int w = CharWidth(), h = CharHeight();
    // With a logger module, the right edge is the logger group plus the status growth. Otherwise
    // it is the larger of the sensors edge and the system edge plus growth. E.g. with w = 8, no
    // growth and no logger: max(120 * 8, 120 * 8) = 960, plus a 16 px margin gives 976.
    const int right = texts_.loggerModule ? (kLoggerX + kLoggerWidth) * w + StatusGrowth()
                                          : std::max((kSensorsX + kSensorsWidth) * w, (kSystemX + kSystemWidth) * w + StatusGrowth());
    // The bottom covers the distance group's top, its title and rows, and one spare character
    // height.
    const int bottom = DistanceTop() + (kDistanceRows + 1) * Row() + h;
    return {right + 2 * w, bottom};
}

int CKestraView::DistanceTop() const
{
    // Below the velocity group even where a tall font would make them meet.
    const int h = CharHeight();
    const int currentBottom = 2 * h + (kCurrentRows + 1) * Row() + 4;
    // The fixed position of 11 character heights plus one row is used unless the velocity group's
    // bottom plus half a height lies lower.
    return std::max(11 * h + Row(), currentBottom + h / 2);
}

int CKestraView::StatusLabelPx() const
{
    const QFontMetrics m(ViewFont());
    int widest = 0;
    // Labels are measured in pixels with the view font rather than counted in cells, so
    // proportional fonts are sized correctly.
    for (const char* label : tabular::StatusLabels) widest = std::max(widest, m.horizontalAdvance(QString::fromLatin1(label)));
    return widest;
}

int CKestraView::StatusValuePx() const
{
    // The widest value is the time; digits stand for any time of day.
    return QFontMetrics(ViewFont()).horizontalAdvance(QStringLiteral("00/00/00  00:00:00"));
}

int CKestraView::StatusWidth() const
{
    const int w = CharWidth();
    // Three cells cover the label's one-cell indent, the two-cell gap before the value, less one,
    // and a right margin; the group never shrinks below its 30 cells.
    return std::max(kStatusWidth * w, StatusLabelPx() + StatusValuePx() + 3 * w);
}

// The growth is zero when the default width suffices; the system and logger groups, and
// ContentSize, shift right by it.
int CKestraView::StatusGrowth() const { return StatusWidth() - kStatusWidth * CharWidth(); }

int CKestraView::DrawGroup(QPainter& p, const char* title, int x, int y, int width, int rows) const
{
    const int h = CharHeight();
    const QFontMetrics m(p.font());
    // The frame starts half a character down so that the title, drawn over a filled background,
    // sits on its top edge. The return value is the y of the first content row, just below the
    // title.
    const QRect frame(x, y + h / 2, width, h / 2 + rows * Row() + 4);
    p.setPen(Scheme().c);
    p.drawRect(frame);
    const QString text = QString::fromLatin1(title);
    const QRect titleRect(x + CharWidth(), y, m.horizontalAdvance(text), h);
    p.fillRect(titleRect, Scheme().a);
    p.setPen(Scheme().b);
    p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, text);
    return y + h + 4;
}

void CKestraView::DrawRow(QPainter& p, int x, int y, int labelWidth, const char* label,
                          const std::string& value) const
{
    // Converts the label width from cells to pixels and gives every value a fixed 20-cell column.
    DrawRowPx(p, x, y, labelWidth * CharWidth(), 20 * CharWidth(), label, value);
}

void CKestraView::DrawRowPx(QPainter& p, int x, int y, int labelPx, int valuePx, const char* label,
                            const std::string& value) const
{
    const int w = CharWidth();
    // The label starts one cell in from the group's edge, and the value starts two cells after the
    // label column.
    p.drawText(QRect(x + w, y, labelPx, Row()), Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(label));
    p.drawText(QRect(x + labelPx + 2 * w, y, valuePx, Row()), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromStdString(value));
}

void CKestraView::Draw(QPainter& p)
{
    const int w = CharWidth(), h = CharHeight(), row = Row();
    const ColorScheme& scheme = Scheme();
    const TabularTexts& t = texts_;

    // Velocity statistics: a heading row, then one column per beam.
    int y = DrawGroup(p, tabular::CurrentTitle, kCurrentX * w, h, kCurrentWidth * w, kCurrentRows + 1);
    // Each beam's heading uses its subset colour; indexing subsets and headings by beam needs
    // t.beams to stay within their sizes.
    for (int b = 0; b < t.beams; ++b) {
        p.setPen(scheme.subsets[static_cast<std::size_t>(b)]);
        p.drawText(QRect((kCurrentX + kCurrentLabel + 1 + b * kBeamColumn) * w, y, kBeamColumn * w, row),
                   Qt::AlignRight | Qt::AlignVCenter, QString::fromLatin1(t.headings[static_cast<std::size_t>(b)]));
    }
    p.setPen(scheme.b);
    // Data rows start one row below the heading row, hence r + 1.
    for (int r = 0; r < kCurrentRows; ++r) {
        const int ry = y + (r + 1) * row;
        p.drawText(QRect((kCurrentX + 1) * w, ry, kCurrentLabel * w, row), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromLatin1(tabular::CurrentLabels[static_cast<std::size_t>(r)]));
        for (int b = 0; b < t.beams; ++b)
            p.drawText(QRect((kCurrentX + kCurrentLabel + 1 + b * kBeamColumn) * w, ry, kBeamColumn * w, row),
                       Qt::AlignRight | Qt::AlignVCenter,
                       QString::fromStdString(t.current[static_cast<std::size_t>(r)][static_cast<std::size_t>(b)]));
    }

    const int labelPx = StatusLabelPx(), growth = StatusGrowth();
    y = DrawGroup(p, tabular::StatusTitle, kStatusX * w, h, StatusWidth(), kStatusRows);
    // Status rows use measured pixel widths for labels and values, matching the width StatusWidth
    // gives the frame.
    for (int r = 0; r < kStatusRows; ++r)
        DrawRowPx(p, kStatusX * w, y + r * row, labelPx, StatusValuePx(),
                  tabular::StatusLabels[static_cast<std::size_t>(r)], t.status[static_cast<std::size_t>(r)]);

    // The system group is pushed right by the status group's growth so that the two do not
    // overlap.
    const int systemX = kSystemX * w + growth;
    y = DrawGroup(p, tabular::SystemTitle, systemX, h, kSystemWidth * w, kSystemRows);
    for (int r = 0; r < kSystemRows; ++r)
        DrawRow(p, systemX, y + r * row, kShortLabel, tabular::SystemLabels[static_cast<std::size_t>(r)],
                t.system[static_cast<std::size_t>(r)]);

    y = DrawGroup(p, tabular::DistanceTitle, kDistanceX * w, DistanceTop(), kDistanceWidth * w, kDistanceRows);
    for (int r = 0; r < kDistanceRows; ++r)
        DrawRow(p, kDistanceX * w, y + r * row, kDistanceLabel,
                tabular::DistanceLabels[static_cast<std::size_t>(r)], t.distance[static_cast<std::size_t>(r)]);

    // Sensors in two columns of four rows.
    y = DrawGroup(p, tabular::SensorsTitle, kSensorsX * w, 11 * h - row, kSensorsWidth * w, kSensorRowsPerColumn);
    for (int r = 0; r <= kSensorRows; ++r) {
        const int column = r / kSensorRowsPerColumn;
        const char* label = r < kSensorRows ? tabular::SensorLabels[static_cast<std::size_t>(r)] : tabular::AnalogLabel;
        DrawRow(p, (kSensorsX + column * kSensorsWidth / 2) * w, y + (r % kSensorRowsPerColumn) * row, kSensorLabel,
                label, t.sensors[static_cast<std::size_t>(r)]);
    }

    if (!t.loggerModule) return;
    // The last ferrul row is drawn only in extended mode.
    const int ferrulRows = t.extended ? kFerrulRows : kFerrulRows - 1;
    const int loggerX = kLoggerX * w + growth;
    y = DrawGroup(p, tabular::FerrulTitle, loggerX, h, kLoggerWidth * w, ferrulRows);
    for (int r = 0; r < ferrulRows; ++r)
        DrawRow(p, loggerX, y + r * row, kShortLabel, tabular::FerrulLabels[static_cast<std::size_t>(r)],
                t.ferrul[static_cast<std::size_t>(r)]);
    // The SD card group sits in the same column at a fixed height, whatever the number of ferrul
    // rows drawn.
    y = DrawGroup(p, tabular::SdCardTitle, loggerX, 8 * h - 4, kLoggerWidth * w, kSdCardRows);
    for (int r = 0; r < kSdCardRows; ++r)
        DrawRow(p, loggerX, y + r * row, kShortLabel, tabular::SdCardLabels[static_cast<std::size_t>(r)],
                t.sdCard[static_cast<std::size_t>(r)]);
}

} // namespace kestra::gui
