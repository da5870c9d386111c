/*
 * Builds the Scaling dialog from a ScalingData, lets the user edit the time span and the data
 * range as text, and turns the edits back into a ScalingData. The constructor creates validated
 * line edits and an Apply to all box that stays hidden. accept() checks the time span against the
 * graphs' upper limit before closing the dialog. Result() starts from the values passed in and
 * replaces only the fields whose text parses, so a caller reads it after the dialog closes.
 */
#include "gui/views/GraphDlg.h"

#include "app/GraphSpan.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

#include <limits>

namespace kestra::gui::views {

namespace {

// Makes a named line edit and gives it the validator as its Qt parent, so the validator is deleted
// with the edit.
QLineEdit* Edit(const QString& text, const char* name, QValidator* validator, QWidget* parent)
{
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QString::fromLatin1(name));
    validator->setParent(e);
    e->setValidator(validator);
    return e;
}

} // namespace

CGraphDlg::CGraphDlg(const ScalingData& in, bool withTimeSpan, QWidget* parent) : QDialog(parent), in_(in)
{
    setWindowTitle(QStringLiteral("Scaling"));
    auto* top = new QVBoxLayout(this);
    auto* spanForm = new QFormLayout;
    // The validator only keeps the text a non-negative int; the application's own limit is checked
    // in accept(), which can explain the refusal in a message.
    timeSpan_ = Edit(QString::number(in.timeSpan), "timeSpan",
                     new QIntValidator(0, std::numeric_limits<int>::max(), nullptr), this);
    auto* spanLabel = new QLabel(QStringLiteral("&Time span (s):"), this);
    spanLabel->setBuddy(timeSpan_);
    spanForm->addRow(spanLabel, timeSpan_);
    top->addLayout(spanForm);
    spanLabel->setVisible(withTimeSpan);
    timeSpan_->setVisible(withTimeSpan);

    auto* group = new QGroupBox(QStringLiteral("Data range"), this);
    auto* rangeForm = new QFormLayout(group);
    // Values are shown in the user's locale with up to ten significant digits, and Result() parses
    // them with the same locale, so a comma decimal separator works both ways.
    minimum_ = Edit(QLocale().toString(in.minimum, 'g', 10), "minimum", new QDoubleValidator(nullptr), this);
    maximum_ = Edit(QLocale().toString(in.maximum, 'g', 10), "maximum", new QDoubleValidator(nullptr), this);
    auto* minLabel = new QLabel(QStringLiteral("&Min:"), group);
    minLabel->setBuddy(minimum_);
    auto* maxLabel = new QLabel(QStringLiteral("Ma&x:"), group);
    maxLabel->setBuddy(maximum_);
    rangeForm->addRow(minLabel, minimum_);
    rangeForm->addRow(maxLabel, maximum_);
    applyToAll_ = new QCheckBox(QStringLiteral("&Apply to all"), group);
    applyToAll_->setChecked(false);
    // Hidden and unchecked, so the user cannot tick it and Result() reports false.
    applyToAll_->setVisible(false);
    rangeForm->addRow(applyToAll_);
    top->addWidget(group);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    top->addWidget(buttons);
}

void CGraphDlg::accept()
{
    // The span is checked only when its field is shown. A value above the limit is replaced by the
    // limit and the dialog stays open with the field focused and selected.
    if (timeSpan_->isVisibleTo(this)) {
        bool ok = false;
        // Parsed as a 64-bit value, so any number the validator lets through compares against the
        // limit instead of failing to parse.
        const qulonglong span = timeSpan_->text().toULongLong(&ok);
        if (ok && span > static_cast<qulonglong>(app::kMaxTimeSpanSeconds)) {
            QMessageBox::warning(this, windowTitle(),
                                 QString::number(app::kMaxTimeSpanSeconds) +
                                     QString::fromLatin1(app::text::TimeSpanLimitSuffix));
            timeSpan_->setText(QString::number(app::kMaxTimeSpanSeconds));
            timeSpan_->setFocus();
            timeSpan_->selectAll();
            return;
        }
    }
    QDialog::accept();
}

ScalingData CGraphDlg::Result() const
{
    ScalingData out = in_;
    bool ok = false;
    // A field that does not parse, such as empty text, leaves the value from the constructor's
    // input in place; a hidden span field still holds its initial text and so yields the original
    // span.
    const unsigned span = timeSpan_->text().toUInt(&ok);
    if (ok) out.timeSpan = span;
    const double minimum = QLocale().toDouble(minimum_->text(), &ok);
    if (ok) out.minimum = minimum;
    const double maximum = QLocale().toDouble(maximum_->text(), &ok);
    if (ok) out.maximum = maximum;
    out.applyToAll = applyToAll_->isChecked();
    return out;
}

} // namespace kestra::gui::views
