#include "gui/StatusPanes.h"

#include "gui/GuiTexts.h"

#include <QPainter>
#include <QRegularExpression>
#include <QStatusBar>

namespace kestra::gui {

CStatusPane::CStatusPane(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setMinimumHeight(fontMetrics().height() + 4);
}

void CStatusPane::SetText(const QString& text)
{
    text_ = text;
    colored_ = false;
    update();
}

void CStatusPane::SetColoredText(const QString& text, const QColor& textColour, const QColor& backColour)
{
    text_ = text;
    colored_ = true;
    textColour_ = textColour;
    backColour_ = backColour;
    update();
}

void CStatusPane::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QRect r = rect();
    if (colored_) {
        p.fillRect(r.adjusted(1, 1, -1, -1), backColour_);
        p.setPen(textColour_);
        p.drawText(r.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_);
    } else {
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(r.adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_);
    }
}

CStatusPanes::CStatusPanes(QStatusBar& bar) : bar_(bar)
{
    bar_.setStyleSheet(QStringLiteral("QStatusBar::item { border: none; }"));
    for (int i = 0; i < kPanes; ++i) {
        panes_[i] = new CStatusPane(&bar_);
        panes_[i]->setFont(bar_.font());
        if (i == 0) {
            panes_[i]->setMinimumWidth(kInitialWidths[0]);
            panes_[i]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            bar_.addWidget(panes_[i], 1);
        } else {
            panes_[i]->setFixedWidth(kInitialWidths[i]);
            bar_.addPermanentWidget(panes_[i]);
        }
    }
    panes_[0]->SetText(QString::fromLatin1(Ready));
}

int CStatusPanes::TextWidth(const QString& text) const
{
    return panes_[0]->fontMetrics().horizontalAdvance(text);
}

void CStatusPanes::SetStatusText(int pane, const QString& text)
{
    if (pane < 0 || pane >= kPanes) return;
    // Single line: whatever follows a line break is not shown.
    const QString line = text.section(QRegularExpression(QStringLiteral("[\r\n]")), 0, 0);
    if (pane != 0) panes_[pane]->setFixedWidth(TextWidth(line) + kTextMargin);
    panes_[pane]->SetText(line);
}

void CStatusPanes::SetColoredStatusText(const QString& text, const QColor& textColour, const QColor& backColour)
{
    SetStatusText(1, text);
    panes_[1]->SetColoredText(panes_[1]->Text(), textColour, backColour);
}

QString CStatusPanes::Text(int pane) const { return pane >= 0 && pane < kPanes ? panes_[pane]->Text() : QString(); }
int CStatusPanes::Width(int pane) const
{
    if (pane < 0 || pane >= kPanes) return 0;
    return pane == 0 ? panes_[0]->width() : panes_[pane]->maximumWidth();
}
bool CStatusPanes::IsColored(int pane) const { return pane >= 0 && pane < kPanes && panes_[pane]->IsColored(); }

} // namespace kestra::gui
