/*
 * A modal dialog for editing the display filter's time constant in seconds, through one spin box
 * that runs from 0 to MaxTimeConst in half-second steps with two decimals, plus a note and
 * OK/Cancel buttons wired to accept and reject. A caller sets the current value with
 * SetTimeConstant, runs exec, and reads TimeConstant only after an Accepted result.
 */
#include "gui/FilterDlg.h"

#include "gui/GuiTexts.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kestra::gui {

CFilterDlg::CFilterDlg(QWidget* parent) : QDialog(parent), edit_(new QDoubleSpinBox(this))
{
    setObjectName(QStringLiteral("FilterDlg"));
    setWindowTitle(QString::fromLatin1(FilterCaption));
    edit_->setDecimals(2); // the setting keeps two decimals
    edit_->setRange(0.0, MaxTimeConst);
    edit_->setSingleStep(0.5);
    edit_->setSuffix(QStringLiteral(" s"));
    edit_->setMinimumWidth(110);

    auto* form = new QFormLayout;
    form->addRow(QString::fromLatin1(TimeConstLabel), edit_);
    auto* note = new QLabel(QString::fromLatin1(TimeConstNote), this);
    note->setWordWrap(true);
    // The note is drawn in the palette's placeholder colour so it reads as secondary text under
    // the field.
    note->setForegroundRole(QPalette::PlaceholderText);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addSpacing(6);
    layout->addWidget(buttons);
    setMinimumWidth(340);
}

// The spin box clamps the value to 0..MaxTimeConst and rounds it to two decimals, so TimeConstant
// can return a different number from the one set here.
void CFilterDlg::SetTimeConstant(double seconds) { edit_->setValue(seconds); }
double CFilterDlg::TimeConstant() const { return edit_->value(); }

} // namespace kestra::gui
