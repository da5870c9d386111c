#pragma once
// Answers the modal windows a command opens, one after the other, by
// clicking their real buttons: each window is handed once to the handler
// while it is the active modal widget. Records the message boxes' texts.

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace kestra::gui::test {

class CModalDriver
{
public:
    // The handler gets each new modal window; message boxes it leaves alone
    // are answered by `answer`, from their text.
    using Handler = std::function<bool(QWidget*)>;
    using Answerer = std::function<QMessageBox::StandardButton(const QString&)>;

    CModalDriver(Handler handler, Answerer answer) : handler_(std::move(handler)), answer_(std::move(answer))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start(10);
    }

    QStringList messages;   // every message box's text, in order
    QStringList unexpected; // windows nobody answered (closed with Escape)

    void Stop() { timer_.stop(); }

    static void Click(QAbstractButton* button)
    {
        QVERIFY(button != nullptr);
        QVERIFY(button->isEnabled());
        // Near the left edge: a check box only takes clicks on its box and label.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(qMin(8, button->width() / 2), button->height() / 2));
    }

private:
    void Poll()
    {
        QWidget* w = QApplication::activeModalWidget();
        if (w == nullptr || w == last_.data() || !w->isVisible()) return;
        last_ = w;
        if (handler_ && handler_(w)) return;
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            messages << box->text();
            const QMessageBox::StandardButton which = answer_(box->text());
            if (QAbstractButton* b = box->button(which)) {
                Click(b);
                return;
            }
        }
        unexpected << w->metaObject()->className();
        QTest::keyClick(w, Qt::Key_Escape);
    }

    Handler handler_;
    Answerer answer_;
    QTimer timer_;
    QPointer<QWidget> last_;
};

} // namespace kestra::gui::test
