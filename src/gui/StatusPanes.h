#pragma once
// The main window's four status panes. Pane 0 stretches and shows the menu
// prompts; panes 1-3 are as wide as their text + 3 pixels, so they grow and
// shrink with what the program writes into them.

#include <QColor>
#include <QWidget>

#include <array>

class QStatusBar;

namespace kestra::gui {

class CStatusPane final : public QWidget
{
    Q_OBJECT
public:
    explicit CStatusPane(QWidget* parent = nullptr);

    void SetText(const QString& text);
    void SetColoredText(const QString& text, const QColor& textColour, const QColor& backColour);
    const QString& Text() const { return text_; }
    bool IsColored() const { return colored_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    bool colored_ = false;
    QColor textColour_, backColour_;
};

class CStatusPanes
{
public:
    static constexpr int kPanes = 4;
    static constexpr int kTextMargin = 3;
    static constexpr std::array<int, kPanes> kInitialWidths{100, 300, 300, 320};

    explicit CStatusPanes(QStatusBar& bar);

    // Width = the text's width in the status bar's font + 3 pixels.
    void SetStatusText(int pane, const QString& text);
    // Pane 1 in `textColour` on `backColour`.
    void SetColoredStatusText(const QString& text, const QColor& textColour, const QColor& backColour);

    QString Text(int pane) const;
    int Width(int pane) const;
    bool IsColored(int pane) const;
    int TextWidth(const QString& text) const;

private:
    QStatusBar& bar_;
    std::array<CStatusPane*, kPanes> panes_{};
};

} // namespace kestra::gui
