#pragma once
// The parts the three planning pages share: the page base with its load and
// store, the planning figures box, and small widget makers.

#include <QGroupBox>
#include <QWidget>

#include <string>
#include <vector>

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;

namespace kestra {
class CConfig;
}

namespace kestra::gui {

// A page of the planning sheet. The sheet calls Store after every edit and
// Load after every computation; Load never reports an edit.
class CPlanningPage : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void Load(const CConfig& plan) = 0;
    virtual void Store(CConfig& plan) const = 0;

signals:
    void Edited();
    // A button of the page recomputed the plan itself (the "Update from" buttons).
    void Recomputed(int result);

protected:
    // Connect widgets to this: it forwards an edit unless the page is loading.
    void Changed()
    {
        if (!loading_) emit Edited();
    }
    bool loading_ = false;
};

// Battery utilization, memory required and the two velocity ranges.
class CPlanningFigures final : public QGroupBox
{
public:
    explicit CPlanningFigures(QWidget* parent);
    void Show(const CConfig& plan);
    QLineEdit* Utilization() const { return utilization_; }
    QLineEdit* Memory() const { return memory_; }

private:
    QLineEdit* utilization_;
    QLineEdit* memory_;
    QLineEdit* vertical_;
    QLineEdit* horizontal_;
};

QComboBox* MakeCombo(const std::vector<std::string>& items, QWidget* parent);
void SetItems(QComboBox* box, const std::vector<std::string>& items);
QSpinBox* MakeCount(int lo, int hi, QWidget* parent);
QDoubleSpinBox* MakeNumber(double lo, double hi, int decimals, QWidget* parent);
QLineEdit* MakeReadOnly(QWidget* parent);

// Setters that leave a widget alone when it already shows the value, so
// that a computation never disturbs the field the user is typing in.
void SetCurrent(QComboBox* box, int index);
void SetValue(QSpinBox* box, int value);
void SetValue(QDoubleSpinBox* box, double value);
// A fixed-point number in the user's locale.
QString Shown(double value, int decimals);

} // namespace kestra::gui
