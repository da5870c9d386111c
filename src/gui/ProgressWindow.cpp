/*
 * A modeless dialog implements the progress port with a status label, a bar and a Cancel button.
 * Cancel, Escape and the close box never close it; each only raises a press count, which the
 * caller consumes with TakeCancelPress. Show resets that count. Show and SetStatus call Pump, so
 * the window repaints while a long loop runs on the GUI thread.
 */
#include "gui/ProgressWindow.h"

#include "app/AppTexts.h"
#include "gui/QtText.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestra::gui {

CProgressWindow::CProgressWindow(QWidget* parent)
    : QDialog(parent), status_(new QLabel(this)), bar_(new QProgressBar(this))
{
    setWindowTitle(QString::fromLatin1(app::text::ApplicationName));
    setModal(false);
    setMinimumWidth(380);
    status_->setWordWrap(true);
    status_->setMinimumHeight(status_->fontMetrics().height() * 2);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    // The Cancel button only counts the press; the dialog stays open until Close.
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { ++cancelPresses_; });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status_);
    layout->addWidget(bar_);
    layout->addWidget(buttons);
}

bool CProgressWindow::IsShown() const { return isVisible(); }

void CProgressWindow::Show()
{
    // The count is cleared so that presses from an earlier run cannot cancel the new one.
    cancelPresses_ = 0;
    show();
    raise();
    Pump();
}

void CProgressWindow::Close() { hide(); }

void CProgressWindow::SetStatus(const std::string& text)
{
    status_->setText(MessageText(text));
    Pump();
}

// An empty or inverted range is widened by one: SetRange(5, 5) and SetRange(5, 3) both give 5..6.
void CProgressWindow::SetRange(int lower, int upper) { bar_->setRange(lower, upper > lower ? upper : lower + 1); }
void CProgressWindow::SetStep(int step) { step_ = step; }
// The position is clamped into the bar's current range, so out-of-range positions stick at an end.
void CProgressWindow::SetPos(int pos) { bar_->setValue(qBound(bar_->minimum(), pos, bar_->maximum())); }
void CProgressWindow::StepIt()
{
    // Like the platform's progress control, stepping past the end wraps.
    int next = bar_->value() + step_;
    // Worked example: with range 0..100, value 95 and step 10, next is 105, which exceeds 100, so
    // it wraps to 0 + 5 = 5.
    if (next > bar_->maximum()) next = bar_->minimum() + (next - bar_->maximum());
    SetPos(next);
}

// Pending events are handled for at most 50 ms per call.
void CProgressWindow::Pump() { QApplication::processEvents(QEventLoop::AllEvents, 50); }

bool CProgressWindow::TakeCancelPress()
{
    // Reading consumes the presses: several presses since the last poll report as one.
    if (cancelPresses_ == 0) return false;
    cancelPresses_ = 0;
    return true;
}

void CProgressWindow::Message(const std::string& text)
{
    // The box is parented to this window while it is visible so it appears over it; otherwise it
    // is parented to the window's parent.
    QMessageBox::information(isVisible() ? static_cast<QWidget*>(this) : parentWidget(),
                             QString::fromLatin1(app::text::ApplicationName), MessageText(text));
}

bool CProgressWindow::Ask(const std::string& question)
{
    return QMessageBox::question(isVisible() ? static_cast<QWidget*>(this) : parentWidget(),
                                 QString::fromLatin1(app::text::ApplicationName), MessageText(question),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

QString CProgressWindow::StatusText() const { return status_->text(); }
int CProgressWindow::Position() const { return bar_->value(); }

// Overriding reject keeps QDialog from hiding the window; Escape and the close box only count as a
// press.
void CProgressWindow::reject() { ++cancelPresses_; }

} // namespace kestra::gui
