#pragma once
// The frame that stands in a splitter row until its view is built: painted in
// the colour scheme's background with a short caption.

#include <QFrame>

namespace kestra::gui {

class CPlainPane final : public QFrame
{
    Q_OBJECT
public:
    CPlainPane(const QString& caption, QWidget* parent = nullptr);
    void SetScheme(int scheme);
    int Scheme() const { return scheme_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
    int scheme_ = 2;
};

} // namespace kestra::gui
