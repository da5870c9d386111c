#include "gui/dialogs/TermREdit.h"

#include <QFont>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextCursor>

namespace kestra::gui {

namespace {
constexpr const char* kFontFamily = "Consolas";
}

CTermREdit::CTermREdit(QWidget* parent) : QTextEdit(parent)
{
    setObjectName(QStringLiteral("TermText"));
    QFont font(QString::fromLatin1(kFontFamily));
    font.setStyleHint(QFont::TypeWriter); // a fixed-pitch stand-in where the face is missing
    font.setFixedPitch(true);
    setFont(font);
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFocusPolicy(Qt::StrongFocus);
    setUndoRedoEnabled(false);
    setAcceptRichText(false);
    // Tab is a key for the instrument; Ctrl+Tab leaves the text area.
    setTabChangesFocus(false);
}

bool CTermREdit::event(QEvent* event)
{
    // A read-only text area lets Tab move the focus before it reaches the
    // key handler; here it is typed like any other key.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            keyPressEvent(key);
            return true;
        }
    }
    return QTextEdit::event(event);
}

void CTermREdit::Apply(const TerminalUpdate& update)
{
    QScrollBar* bar = verticalScrollBar();
    const bool atBottom = bar->value() == bar->maximum();
    QTextCursor c(document());
    c.movePosition(QTextCursor::End);
    if (update.erase > 0) {
        c.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor, static_cast<int>(update.erase));
        c.removeSelectedText();
    }
    for (const TerminalPiece& p : update.pieces) {
        const Rgb rgb = ColourOf(p.colour);
        QTextCharFormat format;
        format.setForeground(QColor(rgb.r, rgb.g, rgb.b));
        c.insertText(QString::fromUtf8(p.text.data(), static_cast<qsizetype>(p.text.size())), format);
    }
    if (atBottom) bar->setValue(bar->maximum());
}

void CTermREdit::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    // Ctrl+C and Ctrl+A are the instrument's: copying and selecting take Shift.
    if (ctrl && shift && event->key() == Qt::Key_C) {
        copy();
        event->accept();
        return;
    }
    if (ctrl && shift && event->key() == Qt::Key_A) {
        selectAll();
        event->accept();
        return;
    }
    if (ctrl && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)) {
        focusNextPrevChild(event->key() == Qt::Key_Tab && !shift);
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Delete) {
        event->accept();
        return;
    }
    QByteArray bytes;
    if (ctrl && !(mods & Qt::AltModifier) && event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z) {
        // The control code itself, whatever text the platform gave the key.
        bytes.append(static_cast<char>(event->key() - Qt::Key_A + 1));
    } else if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        bytes.append('\t');
    } else {
        for (QChar ch : event->text())
            if (ch.unicode() <= 0xFF) bytes.append(static_cast<char>(ch.unicode()));
    }
    if (bytes.isEmpty()) {
        QTextEdit::keyPressEvent(event); // scrolling and selection keys
        return;
    }
    event->accept();
    emit Typed(bytes);
}

} // namespace kestra::gui
