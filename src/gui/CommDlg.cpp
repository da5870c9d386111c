/*
 * Builds the communication dialog from a copy of the caller's CommValues and shows each value in
 * its widget, while the widget-free rules in CommDlgRules decide which rates are listed and what a
 * choice means. Nothing is written back while the user edits. accept() first checks the two
 * numbers and keeps the dialog open on a bad one; only then does it copy the widgets' state into
 * the stored values that Values() returns. CRangeSpinBox lets any number be typed but keeps its
 * arrow steps inside its own range.
 */
#include "gui/CommDlg.h"

#include "gui/GuiTexts.h"
#include "link/PortOpener.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

namespace kestra::gui {

namespace {

// The spin boxes' real maximum is large enough that typed values above the allowed ranges still
// reach accept(), where they are refused.
constexpr int kTypedDigitsLimit = 9999999;

// A rate missing from the list gives index -1, which leaves the box with no selection, so
// SelectedRate keeps the old rate on OK.
void FillRates(QComboBox* box, const std::vector<std::uint32_t>& rates, std::uint32_t current)
{
    for (std::uint32_t r : rates) box->addItem(QString::number(r));
    box->setCurrentIndex(RateIndex(rates, current));
}

} // namespace

CRangeSpinBox::CRangeSpinBox(int lo, int hi, QWidget* parent) : QSpinBox(parent), lo_(lo), hi_(hi)
{
    // The widget's own range is wider than lo..hi; the true range is enforced only by stepping and
    // by the dialog's check.
    setRange(0, kTypedDigitsLimit);
    setDisplayIntegerBase(10);
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // The minimum width leaves room for five digits plus 40 pixels.
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("88888")) + 40);
}

// Steps land inside lo..hi even from a typed value outside it: with a range of 1..255 and 300
// typed, one step up gives 255.
void CRangeSpinBox::stepBy(int steps) { setValue(qBound(lo_, value() + steps, hi_)); }

QAbstractSpinBox::StepEnabled CRangeSpinBox::stepEnabled() const
{
    StepEnabled e = StepNone;
    // A value at or beyond a limit disables the arrow that would move further out; with a low of
    // 1, a typed 0 disables only the down arrow.
    if (value() < hi_) e |= StepUpEnabled;
    if (value() > lo_) e |= StepDownEnabled;
    return e;
}

CCommDlg::CCommDlg(const CommValues& values, const std::vector<std::string>& ports, bool adapterDriver,
                   bool extended, QWidget* parent)
    : QDialog(parent),
      values_(values),
      rates_(BuildRateLists(adapterDriver, extended)),
      port_(new QComboBox(this)),
      baud_(new QComboBox(this)),
      high_(new QComboBox(this)),
      latency_(new CRangeSpinBox(kMinLatency, kMaxLatency, this)),
      timeout_(new CRangeSpinBox(kMinTimeout, kMaxTimeout, this)),
      latencyLabel_(new QLabel(QString::fromLatin1(LatencyLabel), this)),
      hardBreak_(new QCheckBox(QString::fromLatin1(HardBreak), this)),
      baudSearch_(new QCheckBox(QString::fromLatin1(BaudSearch), this)),
      sdCard_(new QCheckBox(QString::fromLatin1(SdCard), this)),
      rts_(new QCheckBox(QString::fromLatin1(EnableRts), this))
{
    setObjectName(QStringLiteral("CommDlg"));
    setWindowTitle(QString::fromLatin1(CommCaption));
    // The wait cursor covers the building of the widgets and is restored at the end of the
    // constructor.
    QApplication::setOverrideCursor(Qt::WaitCursor);

    // Ports: the system's, then the simulated instrument; a path can be typed.
    port_->setEditable(true);
    // NoInsert keeps a typed path in the edit text without adding it to the list.
    port_->setInsertPolicy(QComboBox::NoInsert);
    port_->setMinimumWidth(200);
    for (const std::string& p : PortChoices(ports)) {
        const QString name = QString::fromStdString(p);
        port_->addItem(name);
        // Only the entry equal to kSimulatedPortPrefix gets the tool tip, and that is the entry
        // PortChoices appends.
        if (p == kSimulatedPortPrefix)
            port_->setItemData(port_->count() - 1, QString::fromLatin1(SimulatedPortNote), Qt::ToolTipRole);
    }
    const int current = port_->findText(QString::fromStdString(values_.port));
    port_->setCurrentIndex(current);
    // A stored port that is not in the list, such as a typed device path, is shown as edit text
    // with no item selected.
    if (current < 0) port_->setEditText(QString::fromStdString(values_.port));

    FillRates(baud_, rates_.baud, values_.baudRate);
    FillRates(high_, rates_.high, values_.highBaudRate);
    latency_->setValue(values_.latency);
    timeout_->setValue(values_.timeout);
    hardBreak_->setChecked(values_.hardBreak);
    baudSearch_->setChecked(values_.baudSearch);
    sdCard_->setChecked(values_.sdCard);
    rts_->setChecked(values_.rtsEnable);
    // Disabled boxes keep the selections made above, so accept() reads back the same port and
    // rates.
    if (values_.locked) {
        port_->setEnabled(false);
        baud_->setEnabled(false);
        high_->setEnabled(false);
    }

    auto* portBox = new QGroupBox(QStringLiteral("Port"), this);
    auto* grid = new QGridLayout(portBox);
    int row = 0;
    // Each label becomes its field's buddy, so the label's shortcut moves focus to the field; row
    // advances through the captured reference.
    auto addRow = [&](const char* label, QWidget* field) {
        auto* l = new QLabel(QString::fromLatin1(label), portBox);
        l->setBuddy(field);
        grid->addWidget(l, row, 0);
        grid->addWidget(field, row, 1);
        ++row;
    };
    addRow(PortLabel, port_);
    addRow(BaudLabel, baud_);
    addRow(HighBaudLabel, high_);
    grid->addWidget(new QLabel(QString::fromLatin1(TimeoutLabel), portBox), row, 0);
    // The spin boxes are left-aligned, so column 1's stretch widens the combo boxes but not them.
    grid->addWidget(timeout_, row++, 1, Qt::AlignLeft);
    grid->addWidget(latencyLabel_, row, 0);
    grid->addWidget(latency_, row++, 1, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);

    auto* wakeBox = new QGroupBox(QStringLiteral("Wake-up"), this);
    auto* wake = new QHBoxLayout(wakeBox);
    wake->addWidget(hardBreak_);
    wake->addWidget(baudSearch_);
    wake->addWidget(sdCard_);
    wake->addWidget(rts_);
    wake->addStretch(1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CCommDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(portBox);
    layout->addWidget(wakeBox);
    layout->addSpacing(4);
    layout->addWidget(buttons);
    setMinimumWidth(420);

    // These two boxes never show, but accept() still copies their stored states back into values_.
    sdCard_->hide();
    rts_->hide();
    latencyLabel_->setVisible(adapterDriver);
    latency_->setVisible(adapterDriver);

    QApplication::restoreOverrideCursor();
}

void CCommDlg::accept()
{
    // isVisibleTo asks whether latency would show once the dialog does, so the answer does not
    // depend on the dialog being on screen.
    const bool latencyShown = latency_->isVisibleTo(this);
    // When the latency field is hidden, the stored latency is checked instead of the widget's
    // value.
    const CommField bad = FieldOutOfRange(latencyShown ? latency_->value() : values_.latency, timeout_->value());
    if (bad != CommField::None) {
        CRangeSpinBox* field = bad == CommField::Latency ? latency_ : timeout_;
        // The message states the failing field's limits, for example 1 and 3600 for the time-out,
        // and is kept for LastRangeMessage().
        lastRangeMessage_ = QString::fromLatin1(RangeMessageFormat).arg(field->Low()).arg(field->High());
        field->setFocus();
        // Focus plus selection lets the next typing replace the rejected number.
        field->selectAll();
        QMessageBox::warning(this, windowTitle(), lastRangeMessage_);
        return; // the dialog stays open
    }
    // The widgets are read only after both numbers pass, so a refused OK leaves values_ unchanged.
    values_.port = SelectedPort(port_->currentText().toStdString(), values_.port);
    values_.baudRate = SelectedRate(rates_.baud, baud_->currentIndex(), values_.baudRate);
    values_.highBaudRate = SelectedRate(rates_.high, high_->currentIndex(), values_.highBaudRate);
    values_.hardBreak = hardBreak_->isChecked();
    values_.baudSearch = baudSearch_->isChecked();
    values_.sdCard = sdCard_->isChecked();
    values_.rtsEnable = rts_->isChecked();
    // Latency is written only when its field is shown; otherwise the incoming value is kept.
    if (latencyShown) values_.latency = latency_->value();
    values_.timeout = timeout_->value();
    QDialog::accept();
}

} // namespace kestra::gui
