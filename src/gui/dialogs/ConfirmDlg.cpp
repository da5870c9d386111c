/*
 * Shows the deployment log read-only and unwrapped, in a fixed-pitch font with black text on
 * white. The Confirm button is the default and Cancel sits beside it; accept and reject follow
 * from the buttons' roles.
 */
#include "gui/dialogs/ConfirmDlg.h"

#include "gui/GuiTexts.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestra::gui {

namespace {

// Consolas where it is installed, the system's fixed font elsewhere: the log's
// columns only line up in a fixed-pitch face.
QFont LogFont()
{
    QFont font(QString::fromLatin1(LogFontFamily), LogFontPoints);
    font.setStyleHint(QFont::TypeWriter);
    // QFontInfo reports the face that was actually matched. If the requested family resolved to a
    // proportional face, the system fixed font takes over at the same point size.
    if (!QFontInfo(font).fixedPitch()) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSize(LogFontPoints);
    }
    return font;
}

} // namespace

CConfirmDlg::CConfirmDlg(const std::string& logText, QWidget* parent) : QDialog(parent), log_(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("ConfirmDlg"));
    setWindowTitle(QString::fromLatin1(ConfirmCaption));
    setSizeGripEnabled(true);

    QString text = QString::fromStdString(logText);
    // CRLF line ends become LF, so each log line ends with a single break in the plain text view.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    log_->setReadOnly(true);
    log_->setLineWrapMode(QPlainTextEdit::NoWrap);
    log_->setFont(LogFont());
    QPalette palette = log_->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    log_->setPalette(palette);
    log_->setPlainText(text);
    const QFontMetrics metrics(log_->font());
    // The minimum size comes from the font: 62 '=' signs wide plus 24 pixels, and 24 lines tall.
    log_->setMinimumSize(metrics.horizontalAdvance(QString(62, QLatin1Char('='))) + 24, metrics.lineSpacing() * 24);

    auto* buttons = new QDialogButtonBox(this);
    confirm_ = buttons->addButton(QString::fromLatin1(::kestra::gui::ConfirmButton), QDialogButtonBox::AcceptRole);
    cancel_ = buttons->addButton(QDialogButtonBox::Cancel);
    confirm_->setDefault(true);
    confirm_->setFocus();
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The log stretches with the dialog; the buttons keep to the lower right.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(log_, 1);
    layout->addWidget(buttons);
}

} // namespace kestra::gui
