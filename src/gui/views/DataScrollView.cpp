/*
 * Serves as the shared base for scrollable text views. It converts between the document's font
 * description and QFont, keeps the view font and its character cell, and runs a repeating timer
 * that asks the derived view to Refresh. Painting fills the viewport with the scheme's first
 * colour and shifts the painter by the scroll bar values before calling Draw, so derived views
 * draw in content coordinates. Scroll ranges are ContentSize minus the viewport size and are
 * recomputed on resize and on a font change. Printing splits PrintText into lines and lays them
 * out page by page.
 */
#include "gui/views/DataScrollView.h"

#include "gui/GuiTexts.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontDialog>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>

#include <cstdlib>

namespace kestra::gui {

namespace {
// Where the printed lines start, in printer pixels.
constexpr int kPrintLeft = 400;
constexpr int kPrintTop = 300;
constexpr int kBoldWeight = 700;
constexpr double kPointsPerInch = 72.0;
} // namespace

// Starts from the application font, so an empty face name or a zero height leaves that field at
// its default. A negative height is used by its absolute value, so -13 gives 13 pixels, and a
// weight of 700 or more counts as bold.
QFont ToQFont(const app::FontDescription& d)
{
    QFont f = QApplication::font();
    if (!d.faceName.empty()) f.setFamily(QString::fromStdString(d.faceName));
    if (d.height != 0) f.setPixelSize(std::abs(d.height));
    f.setBold(d.weight >= kBoldWeight);
    f.setItalic(d.italic != 0);
    f.setUnderline(d.underline != 0);
    f.setStrikeOut(d.strikeOut != 0);
    return f;
}

// Fields not set here keep the values from base. A point-sized font reports pixelSize -1, so the
// metrics height is used instead, and the height is stored negative. The weight comes back as 700
// or 400 only.
app::FontDescription FromQFont(const QFont& f, const app::FontDescription& base)
{
    app::FontDescription d = base;
    d.faceName = f.family().left(app::FontDescription::kMaxFaceName).toStdString();
    const int pixels = f.pixelSize() > 0 ? f.pixelSize() : QFontMetrics(f).height();
    d.height = -pixels;
    d.weight = f.bold() ? kBoldWeight : 400;
    d.italic = f.italic() ? 1 : 0;
    d.underline = f.underline() ? 1 : 0;
    d.strikeOut = f.strikeOut() ? 1 : 0;
    return d;
}

CDataScrollView::CDataScrollView(QWidget* parent) : QAbstractScrollArea(parent)
{
    // The derived view is not there yet: no scroll range to take.
    TakeFont(QApplication::font());
    // The timer is a child of this widget; each tick after kViewRedrawMs calls Refresh(false)
    // through OnRedrawTick.
    timer_ = new QTimer(this);
    timer_->setInterval(kViewRedrawMs);
    connect(timer_, &QTimer::timeout, this, &CDataScrollView::OnRedrawTick);
    timer_->start();
}

// The timer, as a child, is deleted only after this body runs, so stopping it here ends its ticks
// first.
CDataScrollView::~CDataScrollView() { timer_->stop(); }

void CDataScrollView::TakeFont(const QFont& font)
{
    font_ = font;
    const QFontMetrics m(font_);
    // The cell is at least one pixel each way, so the scroll single steps are never zero.
    charWidth_ = std::max(1, m.averageCharWidth());
    charHeight_ = std::max(1, m.height());
}

void CDataScrollView::SetViewFont(const QFont& font)
{
    TakeFont(font);
    UpdateScrollBars();
    viewport()->update();
}

void CDataScrollView::OnRedrawTick()
{
    Refresh(false);
}

bool CDataScrollView::ChooseFont()
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font_, this);
    if (!ok) return false;
    SetViewFont(chosen);
    // The document is told only after the view has taken the font, so both hold the same font.
    FontChosen(chosen);
    return true;
}

void CDataScrollView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* format = menu.addAction(QString::fromLatin1(FormatMenuText));
    // exec blocks and returns null when the menu is dismissed, so only picking the Format item
    // opens the dialog.
    if (menu.exec(event->globalPos()) == format) ChooseFont();
}

QFont CDataScrollView::PrintFont() const
{
    // A font sized in screen pixels would come out tiny on a printer with
    // many more dots per inch: it is printed at the size it has on screen.
    QFont f = font_;
    // A 13-pixel font on a 96 dpi screen becomes 13 * 72 / 96 = 9.75 points; the max guards
    // against a zero dpi. Point-sized fonts are printed unchanged.
    if (f.pixelSize() > 0) f.setPointSizeF(f.pixelSize() * kPointsPerInch / std::max(logicalDpiY(), 1));
    return f;
}

int CDataScrollView::PrintOn(QPrinter& printer)
{
    QPainter p(&printer);
    p.setFont(PrintFont());
    const QFontMetrics m(p.font());
    const int step = m.height() + m.descent();
    int y = kPrintTop;
    const QString text = QString::fromStdString(PrintText());
    // CRLF is tried before a lone CR or LF, so a Windows line ending gives one break and not an
    // empty line. Empty lines still take a step.
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        if (y + step > printer.height()) {
            printer.newPage();
            y = kPrintTop;
        }
        // drawText places text on its baseline, so ascent is added to put the top of the line at
        // y.
        p.drawText(kPrintLeft, y + m.ascent(), line);
        y += step;
    }
    return step;
}

void CDataScrollView::Print()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted) PrintOn(printer);
}

void CDataScrollView::PrintPreview()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog dialog(&printer, this);
    // The preview can ask for painting more than once; each request reruns PrintOn on the dialog's
    // printer.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { PrintOn(*p); });
    dialog.exec();
}

void CDataScrollView::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), Scheme().a);
    p.setFont(font_);
    p.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    Draw(p);
}

void CDataScrollView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void CDataScrollView::UpdateScrollBars()
{
    const QSize content = ContentSize();
    const QSize page = viewport()->size();
    // Content 1000 pixels wide in a 600-pixel viewport gives a range of 0..400. Content narrower
    // than the viewport gives 0..0.
    horizontalScrollBar()->setRange(0, std::max(0, content.width() - page.width()));
    horizontalScrollBar()->setPageStep(page.width());
    horizontalScrollBar()->setSingleStep(charWidth_);
    verticalScrollBar()->setRange(0, std::max(0, content.height() - page.height()));
    verticalScrollBar()->setPageStep(page.height());
    verticalScrollBar()->setSingleStep(charHeight_);
}

} // namespace kestra::gui
