/*
 * Paints the frame's contents in a colour scheme's first colour, with the caption centred in a
 * faded second colour. SetScheme stores the scheme index and asks for a repaint.
 */
#include "gui/PlainPane.h"

#include "gui/ColorSchemes.h"

#include <QPainter>

namespace kestra::gui {

CPlainPane::CPlainPane(const QString& caption, QWidget* parent) : QFrame(parent), caption_(caption)
{
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
}

void CPlainPane::SetScheme(int scheme)
{
    scheme_ = scheme;
    update();
}

void CPlainPane::paintEvent(QPaintEvent* event)
{
    const ColorScheme& s = SchemeColors(scheme_);
    {
        QPainter p(this);
        p.fillRect(contentsRect(), s.a);
        QColor text = s.b;
        text.setAlphaF(0.45f);
        p.setPen(text);
        p.drawText(contentsRect(), Qt::AlignCenter, caption_);
    }
    QFrame::paintEvent(event);
}

} // namespace kestra::gui
