/*
 * Dialog that edits a deployment's start, outputs, name and comment. It keeps a working copy of
 * the given data in data_. Telemetry clicks pass through app::ApplyTelemetryClick, and ShowOptions
 * then redraws all three output boxes from that copy. Values merges the copy with the picker, name
 * and comment fields. LimitComment keeps the comment within the plan's stored byte limit as the
 * user types.
 */
#include "gui/dialogs/DeploymentDlg.h"

#include "app/DeployDoc.h"
#include "gui/GuiTexts.h"
#include "gui/WhatsThisTexts.h"
#include "gui/dialogs/DialogTime.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace kestra::gui {

namespace {

// Converts the Latin-1 text constants to QString.
QString Latin(const char* text) { return QString::fromLatin1(text); }

// The comment as stored (CR LF line ends), so that the dialog's limit
// counts what the plan keeps.
std::string CommentText(const QString& text) { return app::StoredComment(text.toStdString()); }

} // namespace

// Fills every control from the given data before wiring and laying them out, so the first
// ShowOptions and pickers calls see the initial values.
CDeploymentDlg::CDeploymentDlg(const app::DeploymentDialogData& data, QWidget* parent)
    : QDialog(parent),
      data_(data),
      startAt_(new QRadioButton(Latin(StartAt), this)),
      startNow_(new QRadioButton(Latin(StartNow), this)),
      date_(new QDateEdit(this)),
      time_(new QTimeEdit(this)),
      wickmark_(new QCheckBox(Latin(OutputWickmark), this)),
      modem_(new QCheckBox(Latin(OutputAcousticModem), this)),
      serial_(new QCheckBox(Latin(EnableSerialOutput), this)),
      name_(new QLineEdit(this)),
      comment_(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("DeploymentDlg"));
    setWindowTitle(Latin(DeploymentCaption));

    const QDateTime start = ToQDateTime(data.startTime);
    date_->setCalendarPopup(true);
    LimitToClockYears(date_);
    date_->setDate(start.date());
    time_->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    time_->setTime(start.time());
    (data.startNow ? startNow_ : startAt_)->setChecked(true);
    // The date and time pickers are enabled only for "start at". The lambda is run once by hand so
    // the initial state is right before any toggle happens.
    auto pickers = [this] {
        date_->setEnabled(startAt_->isChecked());
        time_->setEnabled(startAt_->isChecked());
    };
    connect(startAt_, &QRadioButton::toggled, this, pickers);
    pickers();

    name_->setMaxLength(MaxDeploymentName);
    // The name is cut to the field's limit, because setMaxLength does not shorten text that is set
    // by code.
    name_->setText(QString::fromStdString(data.name).left(MaxDeploymentName));
    // The comment is shown already in its stored form, so the limit counts the same bytes that
    // will be saved.
    comment_->setPlainText(QString::fromStdString(app::StoredComment(data.comment)));
    comment_->setTabChangesFocus(true);
    // Sized to about three text lines plus a frame margin.
    comment_->setFixedHeight(comment_->fontMetrics().lineSpacing() * 3 + 12);
    connect(comment_, &QPlainTextEdit::textChanged, this, &CDeploymentDlg::LimitComment);

    // Wickmark and acoustic modem go through the app rules, which may change the other options.
    // Serial output is copied straight into data_.
    connect(wickmark_, &QCheckBox::clicked, this, [this] { OnTelemetryClicked(true); });
    connect(modem_, &QCheckBox::clicked, this, [this] { OnTelemetryClicked(false); });
    connect(serial_, &QCheckBox::toggled, this, [this](bool on) { data_.serialOutput = on; });
    ShowOptions();

    auto* startBox = new QGroupBox(this);
    auto* startGrid = new QGridLayout(startBox);
    startGrid->addWidget(startAt_, 0, 0);
    startGrid->addWidget(date_, 0, 1);
    startGrid->addWidget(time_, 0, 2);
    startGrid->addWidget(startNow_, 1, 0);

    auto* outputBox = new QGroupBox(this);
    auto* outputs = new QVBoxLayout(outputBox);
    outputs->addWidget(wickmark_);
    outputs->addWidget(modem_);
    outputs->addWidget(serial_);

    auto* names = new QGridLayout;
    auto* nameLabel = new QLabel(Latin(DeploymentNameShort), this);
    nameLabel->setBuddy(name_);
    // Wide enough for MaxDeploymentName + 2 'W' characters, which are among the widest in most
    // fonts.
    name_->setMaximumWidth(name_->fontMetrics().horizontalAdvance(QLatin1Char('W')) * (MaxDeploymentName + 2));
    names->addWidget(nameLabel, 0, 0);
    names->addWidget(name_, 0, 1);
    names->addWidget(new QLabel(Latin(NameLimitNote), this), 0, 2);
    auto* commentLabel = new QLabel(Latin(CommentsLabel), this);
    commentLabel->setBuddy(comment_);
    names->addWidget(commentLabel, 1, 0, Qt::AlignTop);
    names->addWidget(comment_, 1, 1, 1, 2);
    names->addWidget(new QLabel(Latin(CommentLimitNote), this), 2, 1, 1, 2);
    comment_->setMinimumWidth(comment_->fontMetrics().averageCharWidth() * 48);

    startAt_->setWhatsThis(QString::fromLatin1(whatsthis::StartAt));
    date_->setWhatsThis(QString::fromLatin1(whatsthis::StartAt));
    time_->setWhatsThis(QString::fromLatin1(whatsthis::StartAt));
    startNow_->setWhatsThis(QString::fromLatin1(whatsthis::StartNow));
    wickmark_->setWhatsThis(QString::fromLatin1(whatsthis::Outputs));
    modem_->setWhatsThis(QString::fromLatin1(whatsthis::Outputs));
    serial_->setWhatsThis(QString::fromLatin1(whatsthis::Outputs));
    name_->setWhatsThis(QString::fromLatin1(whatsthis::DeploymentName));
    comment_->setWhatsThis(QString::fromLatin1(whatsthis::Comment));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(startBox);
    layout->addWidget(outputBox);
    layout->addLayout(names);
    layout->addWidget(buttons);
}

// Applies the clicked telemetry option to data_ through the app rule, then redraws every box,
// because one click may change or disable the others.
void CDeploymentDlg::OnTelemetryClicked(bool wickmark)
{
    app::ApplyTelemetryClick(data_, wickmark);
    ShowOptions();
}

void CDeploymentDlg::ShowOptions()
{
    // The blockers stop serial_'s toggled handler from writing data_ back while the boxes are set
    // from it.
    const QSignalBlocker a(wickmark_), b(modem_), c(serial_);
    wickmark_->setChecked(data_.wickmark);
    modem_->setChecked(data_.acousticModem);
    serial_->setChecked(data_.serialOutput);
    const app::DeploymentOptionBoxes boxes = app::EnabledOptionBoxes(data_);
    wickmark_->setEnabled(boxes.wickmark);
    modem_->setEnabled(boxes.acousticModem);
    serial_->setEnabled(boxes.serialOutput);
}

// Trims the comment from its end until its stored size fits app::kMaxDeploymentComment.
void CDeploymentDlg::LimitComment()
{
    QString text = comment_->toPlainText();
    // Text that already fits is left alone, so normal typing never resets the cursor.
    if (app::StoredCommentBytes(text.toStdString()) <= app::kMaxDeploymentComment) return;
    while (!text.isEmpty() && app::StoredCommentBytes(text.toStdString()) > app::kMaxDeploymentComment) {
        text.chop(1);
        // After a chop leaves a lone high surrogate at the end, that is dropped too, so a
        // character outside the BMP is never split in half.
        if (!text.isEmpty() && text.back().isHighSurrogate()) text.chop(1);
    }
    // Blocked so that setPlainText does not fire textChanged and run this method again.
    const QSignalBlocker block(comment_);
    comment_->setPlainText(text);
    // setPlainText puts the cursor at the start, so it is moved back to the end where the typing
    // was.
    comment_->moveCursor(QTextCursor::End);
}

// Starts from data_, so the output flags come from the working copy that ShowOptions keeps.
app::DeploymentDialogData CDeploymentDlg::Values() const
{
    app::DeploymentDialogData d = data_;
    d.startNow = startNow_->isChecked();
    // The picker values are returned even when "start now" is chosen; startNow tells the caller
    // which one counts.
    d.startTime = FromPickers(date_->date(), time_->time());
    d.name = name_->text().left(MaxDeploymentName).toStdString();
    d.comment = CommentText(comment_->toPlainText());
    return d;
}

} // namespace kestra::gui
