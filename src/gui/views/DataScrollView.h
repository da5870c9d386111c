#pragma once
// CDataScrollView: the base of the text data views: the view font the
// document keeps, the character cell it gives, the document's colour scheme,
// the one-second redraw timer, "Format..." on the right button, and printing
// of the document's text lines.

#include "app/SettingsText.h"
#include "gui/ColorSchemes.h"

#include <QAbstractScrollArea>
#include <QFont>

#include <string>

class QPrinter;
class QTimer;

namespace kestra::gui {

inline constexpr int kViewRedrawMs = 1000;

QFont ToQFont(const app::FontDescription& font);
app::FontDescription FromQFont(const QFont& font, const app::FontDescription& base);

class CDataScrollView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit CDataScrollView(QWidget* parent = nullptr);
    ~CDataScrollView() override;

    void SetViewFont(const QFont& font);
    const QFont& ViewFont() const { return font_; }
    // Average character width and height of the view font.
    int CharWidth() const { return charWidth_; }
    int CharHeight() const { return charHeight_; }

    // "Format...": the font dialog; true when a font was chosen.
    bool ChooseFont();
    // Print and Print Preview of TextLines().
    void Print();
    void PrintPreview();
    // Prints the text; returns the line step in printer pixels.
    int PrintOn(QPrinter& printer);
    // The view font at its on-screen size, for any printer resolution.
    QFont PrintFont() const;

    // The redraw timer's tick (public so that it can be driven).
    void OnRedrawTick();

protected:
    virtual const ColorScheme& Scheme() const = 0;
    // Recompose what is drawn; `force` when not collecting.
    virtual void Refresh(bool force) = 0;
    virtual void Draw(QPainter& painter) = 0;
    // The document's text lines for printing.
    virtual std::string PrintText() const = 0;
    // The font went to the document.
    virtual void FontChosen(const QFont& font) = 0;
    virtual QSize ContentSize() const = 0;

    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void UpdateScrollBars();

private:
    void TakeFont(const QFont& font);

    QFont font_;
    int charWidth_ = 8;
    int charHeight_ = 16;
    QTimer* timer_ = nullptr;
};

} // namespace kestra::gui
