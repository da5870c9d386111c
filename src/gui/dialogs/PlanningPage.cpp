/*
 * Builds the widgets that the planning pages share and keeps them in step with a plan.
 * CPlanningFigures lays out four read-only fields, and Show fills them from a computed CConfig.
 * The Make functions give every entry field a common width and right alignment. SetItems,
 * SetCurrent and the SetValue overloads write only when the widget shows something else, so they
 * can run after each computation without touching fields that already match.
 */
#include "gui/dialogs/PlanningPage.h"

#include "gui/dialogs/SetupPshTexts.h"
#include "planning/Config.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QLocale>
#include <QSpinBox>

#include <cmath>

namespace kestra::gui {

namespace {
// Field widths are measured in '8' digits: entry fields are at least ten wide, read-only fields at
// most twelve.
constexpr int kFieldChars = 10;
} // namespace

CPlanningFigures::CPlanningFigures(QWidget* parent)
    : QGroupBox(QString::fromLatin1(sheet::FiguresGroup), parent),
      utilization_(MakeReadOnly(this)),
      memory_(MakeReadOnly(this)),
      vertical_(MakeReadOnly(this)),
      horizontal_(MakeReadOnly(this))
{
    auto* form = new QFormLayout(this);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->addRow(QString::fromLatin1(sheet::BatteryUtilization), utilization_);
    form->addRow(QString::fromLatin1(sheet::MemoryRequired), memory_);
    form->addRow(QString::fromLatin1(sheet::VerticalRange), vertical_);
    form->addRow(QString::fromLatin1(sheet::HorizontalRange), horizontal_);
}

void CPlanningFigures::Show(const CConfig& plan)
{
    // Utilization is shown as a whole number, memory with one decimal and the two velocity ranges
    // with two.
    utilization_->setText(Shown(plan.batteryUtilization, 0));
    memory_->setText(Shown(plan.memoryRequired, 1));
    vertical_->setText(Shown(plan.verticalRange, 2));
    horizontal_->setText(Shown(plan.horizontalRange, 2));
}

QComboBox* MakeCombo(const std::vector<std::string>& items, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    SetItems(box, items);
    return box;
}

// Rebuilds the list only when its texts differ from those already shown, so an unchanged list
// keeps its selection and emits no change signal.
void SetItems(QComboBox* box, const std::vector<std::string>& items)
{
    QStringList texts;
    for (const std::string& s : items) texts << QString::fromStdString(s);
    QStringList now;
    for (int i = 0; i < box->count(); ++i) now << box->itemText(i);
    if (now == texts) return;
    const int current = box->currentIndex();
    box->clear();
    box->addItems(texts);
    // The old index survives only if the new list is long enough: index 3 with a new list of three
    // items fails 3 < 3, so nothing is selected (-1).
    box->setCurrentIndex(current < texts.size() ? current : -1);
}

QSpinBox* MakeCount(int lo, int hi, QWidget* parent)
{
    auto* box = new QSpinBox(parent);
    box->setKeyboardTracking(false); // see MakeNumber
    box->setRange(lo, hi);
    box->setAlignment(Qt::AlignRight);
    box->setMinimumWidth(box->fontMetrics().horizontalAdvance(QString(kFieldChars, QChar('8'))));
    return box;
}

QDoubleSpinBox* MakeNumber(double lo, double hi, int decimals, QWidget* parent)
{
    auto* box = new QDoubleSpinBox(parent);
    // The value counts when the field is left, Enter is pressed or an arrow
    // steps it, not at every keystroke: a half-typed "0.5" would be stored as
    // 0 and the computation would rewrite the field being typed in.
    box->setKeyboardTracking(false);
    box->setDecimals(decimals);
    box->setRange(lo, hi);
    box->setAlignment(Qt::AlignRight);
    box->setMinimumWidth(box->fontMetrics().horizontalAdvance(QString(kFieldChars, QChar('8'))));
    return box;
}

QLineEdit* MakeReadOnly(QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    edit->setAlignment(Qt::AlignRight);
    edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QString(kFieldChars + 2, QChar('8'))));
    QPalette p = edit->palette();
    // The base takes the window colour, so the field reads as a label rather than as an entry.
    p.setColor(QPalette::Base, p.color(QPalette::Window));
    edit->setPalette(p);
    return edit;
}

void SetCurrent(QComboBox* box, int index)
{
    if (box->currentIndex() != index) box->setCurrentIndex(index);
}

void SetValue(QSpinBox* box, int value)
{
    if (box->value() != value) box->setValue(value);
}

void SetValue(QDoubleSpinBox* box, double value)
{
    const double shown = box->value();
    // This is the smallest step the box can show. With 2 decimals it is 0.01, so a value within
    // 0.005 of the shown one, such as 1.234 against 1.23, leaves the box alone and fires no
    // signal.
    const double step = std::pow(10.0, -box->decimals());
    if (std::fabs(shown - value) >= step / 2) box->setValue(value);
}

// Uses the default QLocale, so the decimal separator follows the user's settings.
QString Shown(double value, int decimals) { return QLocale().toString(value, 'f', decimals); }

} // namespace kestra::gui
