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
    setTabChangesFocus(true);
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
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll)) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    if (event->key() == Qt::Key_Delete) {
        event->accept();
        return;
    }
    const QString text = event->text();
    QByteArray bytes;
    for (QChar ch : text)
        if (ch.unicode() <= 0xFF) bytes.append(static_cast<char>(ch.unicode()));
    if (bytes.isEmpty()) {
        QTextEdit::keyPressEvent(event); // scrolling and selection keys
        return;
    }
    event->accept();
    emit Typed(bytes);
}

} // namespace kestra::gui
