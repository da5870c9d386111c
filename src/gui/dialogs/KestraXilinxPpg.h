#pragma once
// CKestraXilinxPpg, the "Hardware" planning page (only with the "x" switch):
// the raw timing counts, and what they come to.

#include "gui/dialogs/PlanningPage.h"

#include <array>

class QCheckBox;
class QPushButton;

namespace kestra::gui {

class CKestraXilinxPpg final : public CPlanningPage
{
    Q_OBJECT
public:
    // The count fields, in the order of the page.
    enum Field : int { T1, T1Lag2, T2, T3, T4, T5, Lag1, Lag2, SamplePeriod, Beams, Pings, Correlation, MagFilter,
                 GyroFilter, FieldCount };

    explicit CKestraXilinxPpg(QWidget* parent = nullptr);
    void Load(const CConfig& plan) override;
    void Store(CConfig& plan) const override;
    void SetPlan(CConfig* plan) { plan_ = plan; }

    QSpinBox* Count(Field f) const { return counts_[static_cast<std::size_t>(f)]; }
    QLineEdit* TransmitField() const { return transmitMm_; }
    QLineEdit* SamplingRateField() const { return rate_; }
    QPushButton* UpdateButton() const { return update_; }
    CPlanningFigures* Figures() const { return figures_; }

private:
    CConfig* plan_ = nullptr;
    std::array<QSpinBox*, FieldCount> counts_{};
    QCheckBox* wrapping_;
    QLineEdit* transmitMm_;
    QLineEdit* lag2Mm_;
    QLineEdit* blankingM_;
    QLineEdit* receiveMm_;
    QLineEdit* pingM_;
    QLineEdit* t5Time_;
    QLineEdit* rate_;
    QPushButton* update_;
    CPlanningFigures* figures_;
};

} // namespace kestra::gui
