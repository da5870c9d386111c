#pragma once
// CTermREdit: the terminal's text area. Keys typed into it go to the
// instrument, not into the text: Backspace, Tab and the control keys
// (Ctrl+C too) are sent like any other key and Delete is dropped; copying
// and selecting all take Ctrl+Shift+C and Ctrl+Shift+A, and Ctrl+Tab leaves
// the text area. What is shown arrives as
// updates from the renderer, in the colours of received and sent bytes.

#include "service/TerminalText.h"

#include <QByteArray>
#include <QTextEdit>

namespace kestra::gui {

class CTermREdit final : public QTextEdit
{
    Q_OBJECT
public:
    explicit CTermREdit(QWidget* parent = nullptr);

    // Removes the update's characters from the end, then appends its pieces.
    void Apply(const TerminalUpdate& update);

signals:
    void Typed(const QByteArray& bytes);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace kestra::gui
