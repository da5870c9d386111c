/*
 * Lets the user set the instrument's clock from the data passed in. The pickers start at data.time
 * and the check box at data.usePcTime. Values returns a copy of that data with just those two
 * choices read back from the widgets.
 */
#include "gui/dialogs/SetClockDlg.h"

#include "gui/GuiTexts.h"
#include "gui/WhatsThisTexts.h"
#include "gui/dialogs/DialogTime.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace kestra::gui {

CSetClockDlg::CSetClockDlg(const app::ClockDialogData& data, QWidget* parent)
    : QDialog(parent),
      data_(data),
      date_(new QDateEdit(this)),
      time_(new QTimeEdit(this)),
      pcTime_(new QCheckBox(QString::fromLatin1(::kestra::gui::PcTimeBox), this))
{
    setObjectName(QStringLiteral("SetClockDlg"));
    setWindowTitle(QString::fromLatin1(SetClockCaption));
    const QDateTime t = ToQDateTime(data.time);
    date_->setCalendarPopup(true);
    LimitToClockYears(date_);
    date_->setDate(t.date());
    time_->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    time_->setTime(t.time());
    pcTime_->setChecked(data.usePcTime);
    // The pickers are disabled while the computer's time is chosen; the call below sets the
    // opening state to match the box.
    auto pickers = [this] {
        date_->setEnabled(!pcTime_->isChecked());
        time_->setEnabled(!pcTime_->isChecked());
    };
    connect(pcTime_, &QCheckBox::toggled, this, pickers);
    pickers();

    date_->setWhatsThis(QString::fromLatin1(whatsthis::ClockTime));
    time_->setWhatsThis(QString::fromLatin1(whatsthis::ClockTime));
    pcTime_->setWhatsThis(QString::fromLatin1(whatsthis::PcTime));

    auto* form = new QFormLayout;
    form->addRow(QString::fromLatin1(DateLabel), date_);
    form->addRow(QString::fromLatin1(TimeLabel), time_);
    form->addRow(pcTime_);

    auto* buttons = new QDialogButtonBox(this);
    // With asQuestion the buttons read Yes and No instead of OK and Cancel; their roles stay
    // accept and reject.
    accept_ = buttons->addButton(QString::fromLatin1(data.asQuestion ? YesButton : "OK"), QDialogButtonBox::AcceptRole);
    reject_ = buttons->addButton(QString::fromLatin1(data.asQuestion ? NoButton : "Cancel"),
                                 QDialogButtonBox::RejectRole);
    // Enter accepts.
    accept_->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

app::ClockDialogData CSetClockDlg::Values() const
{
    // Every other field of the data passes through as given.
    app::ClockDialogData d = data_;
    d.usePcTime = pcTime_->isChecked();
    // The pickers' date and time are stored even when the PC time box is checked.
    d.time = FromPickers(date_->date(), time_->time());
    return d;
}

} // namespace kestra::gui
