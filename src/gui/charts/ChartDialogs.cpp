/*
 * Builds the chart's two dialogs on form layouts and turns their fields back into plain structs.
 * The customization dialog fills its edits from a ChartAppearance and, in Result, reads every
 * field back, keeping the original values where a number is unreadable or a range does not
 * increase. The export dialog lists the formats this build can write and keeps OK disabled while
 * the file path is blank. On Browse it adds the chosen format's suffix to a name that has none.
 * Both Result methods only read the widgets, so they can be called after the dialog has closed.
 */
#include "gui/charts/ChartDialogs.h"

#include "gui/charts/ChartExport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace kestra::gui::charts {

namespace {

QLineEdit* NumberEdit(double value, const char* name, QWidget* parent)
{
    // Formats with the user's locale, the same one Number parses with, so a decimal comma reads
    // back unchanged; with 10 significant digits, longer values come back rounded even when the
    // field is not touched.
    auto* edit = new QLineEdit(QLocale().toString(value, 'g', 10), parent);
    // The validator limits what can be typed, but a field can still be left empty or half typed,
    // which Number turns into the fallback.
    edit->setValidator(new QDoubleValidator(edit));
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

QLineEdit* TextEdit(const QString& text, const char* name, QWidget* parent)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

QWidget* Pair(QWidget* a, QWidget* b, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(a);
    row->addWidget(b);
    return box;
}

// A field the user left unreadable keeps the value it had.
double Number(const QLineEdit* edit, double fallback)
{
    bool ok = false;
    const double v = QLocale().toDouble(edit->text(), &ok);
    return ok ? v : fallback;
}

AxisRange Range(const QLineEdit* min, const QLineEdit* max, AxisRange fallback)
{
    AxisRange r{Number(min, fallback.min), Number(max, fallback.max)};
    // The negated test also rejects equal ends and NaN, and then both ends fall back: min 10 and
    // max 2 with fallback {0, 1} gives {0, 1}, not {10, 1}.
    if (!(r.min < r.max)) return fallback;
    return r;
}

struct FormatEntry {
    const char* text;
    const char* suffix;
    ExportFormat format;
};
// Each entry's text is both the combo item shown and the file dialog's filter, its suffix is what
// Browse appends, and its format is stored as the item's data.
constexpr FormatEntry kFormats[] = {
    {"PNG image (*.png)", "png", ExportFormat::Png},
    {"SVG image (*.svg)", "svg", ExportFormat::Svg},
    {"Plotted points, CSV (*.csv)", "csv", ExportFormat::Csv},
};

} // namespace

// in_ keeps the appearance passed in; Result falls back to its ranges, not to the chart's current
// view.
CChartCustomizationDlg::CChartCustomizationDlg(const ChartAppearance& a, QWidget* parent) : QDialog(parent), in_(a)
{
    setWindowTitle(QStringLiteral("Customization"));
    auto* form = new QFormLayout(this);
    title_ = TextEdit(a.title, "title", this);
    xLabel_ = TextEdit(a.xLabel, "xLabel", this);
    yLeftLabel_ = TextEdit(a.yLabelLeft, "yLeftLabel", this);
    yRightLabel_ = TextEdit(a.yLabelRight, "yRightLabel", this);
    xMin_ = NumberEdit(a.x.min, "xMin", this);
    xMax_ = NumberEdit(a.x.max, "xMax", this);
    yLeftMin_ = NumberEdit(a.yLeft.min, "yLeftMin", this);
    yLeftMax_ = NumberEdit(a.yLeft.max, "yLeftMax", this);
    yRightMin_ = NumberEdit(a.yRight.min, "yRightMin", this);
    yRightMax_ = NumberEdit(a.yRight.max, "yRightMax", this);
    grid_ = new QCheckBox(QStringLiteral("&Grid lines"), this);
    grid_->setChecked(a.grid);
    legend_ = new QCheckBox(QStringLiteral("&Legend"), this);
    legend_->setChecked(a.legend);
    lineWidth_ = new QSpinBox(this);
    lineWidth_->setRange(1, 10);
    lineWidth_->setValue(a.lineWidth);

    form->addRow(QStringLiteral("&Title:"), title_);
    form->addRow(QStringLiteral("&X-axis label:"), xLabel_);
    form->addRow(QStringLiteral("&Left axis label:"), yLeftLabel_);
    form->addRow(QStringLiteral("&Right axis label:"), yRightLabel_);
    form->addRow(QStringLiteral("X range:"), Pair(xMin_, xMax_, this));
    form->addRow(QStringLiteral("Left axis range:"), Pair(yLeftMin_, yLeftMax_, this));
    form->addRow(QStringLiteral("Right axis range:"), Pair(yRightMin_, yRightMax_, this));
    form->addRow(QStringLiteral("Line &width:"), lineWidth_);
    form->addRow(grid_);
    form->addRow(legend_);
    // OK only closes the dialog; unusable ranges are dealt with later, in Result.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

ChartAppearance CChartCustomizationDlg::Result() const
{
    ChartAppearance a = in_;
    a.title = title_->text();
    a.xLabel = xLabel_->text();
    a.yLabelLeft = yLeftLabel_->text();
    a.yLabelRight = yRightLabel_->text();
    a.x = Range(xMin_, xMax_, in_.x);
    a.yLeft = Range(yLeftMin_, yLeftMax_, in_.yLeft);
    a.yRight = Range(yRightMin_, yRightMax_, in_.yRight);
    a.grid = grid_->isChecked();
    a.legend = legend_->isChecked();
    a.lineWidth = lineWidth_->value();
    return a;
}

CChartExportDlg::CChartExportDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Export"));
    auto* form = new QFormLayout(this);
    format_ = new QComboBox(this);
    format_->setObjectName(QStringLiteral("format"));
    // In builds without SVG support the SVG entry is left out, so item positions do not match the
    // enum and the format is always read from the item data.
    for (const FormatEntry& f : kFormats)
        if (f.format != ExportFormat::Svg || SvgAvailable()) format_->addItem(QString::fromLatin1(f.text), static_cast<int>(f.format));
    path_ = TextEdit(QString(), "path", this);
    auto* browse = new QPushButton(QStringLiteral("&Browse..."), this);
    width_ = new QSpinBox(this);
    // The lower bound of 16 matches the minimum size ExportImage clamps to.
    width_->setRange(16, 8000);
    width_->setValue(800);
    height_ = new QSpinBox(this);
    height_->setRange(16, 8000);
    height_->setValue(600);
    form->addRow(QStringLiteral("&Format:"), format_);
    form->addRow(QStringLiteral("&File:"), Pair(path_, browse, this));
    form->addRow(QStringLiteral("Image size (pixels):"), Pair(width_, height_, this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, &CChartExportDlg::Browse);
    connect(path_, &QLineEdit::textChanged, this, &CChartExportDlg::Validate);
    form->addRow(buttons);
    // Run once here so OK starts disabled for the empty path.
    Validate();
}

// A path of only spaces counts as empty, matching the trimming in Result.
void CChartExportDlg::Validate() { ok_->setEnabled(!path_->text().trimmed().isEmpty()); }

void CChartExportDlg::Browse()
{
    const int index = format_->currentIndex();
    // The current item's text, such as "PNG image (*.png)", doubles as the file dialog's filter.
    const QString filter = format_->itemText(index);
    QString chosen = QFileDialog::getSaveFileName(this, windowTitle(), path_->text(), filter);
    if (chosen.isEmpty()) return;
    // Adds the current format's suffix only when the chosen name has none: "plot" becomes
    // "plot.png", while "plot.jpg" is kept as chosen.
    for (const FormatEntry& f : kFormats)
        if (static_cast<int>(f.format) == format_->currentData().toInt() && QFileInfo(chosen).suffix().isEmpty())
            chosen += '.' + QString::fromLatin1(f.suffix);
    path_->setText(chosen);
}

ExportRequest CChartExportDlg::Result() const
{
    ExportRequest r;
    r.format = static_cast<ExportFormat>(format_->currentData().toInt());
    r.path = path_->text().trimmed();
    r.width = width_->value();
    r.height = height_->value();
    return r;
}

} // namespace kestra::gui::charts
