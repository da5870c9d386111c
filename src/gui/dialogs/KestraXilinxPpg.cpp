/*
 * Builds the "Hardware" planning page. It shows a grid of spin boxes for the raw timing counts
 * plus a file wrapping box, and below them read-only fields with figures derived from the plan.
 * Load copies the counts into the boxes and enables them only when HardwareCountsEnabled holds for
 * the plan, then formats the derived values. Store writes the counts back only under that same
 * test. The update button works on the plan given through SetPlan: it stores the page, recomputes
 * with UpdateFromAdvanced, reloads the page and emits Recomputed with the result.
 */
#include "gui/dialogs/KestraXilinxPpg.h"

#include "gui/dialogs/SetupPshTexts.h"
#include "planning/Config.h"
#include "planning/PlanningChoices.h"
#include "planning/PlanningPageRules.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kestra::gui {

namespace {

// Upper bound of the count fields. It is the largest std::uint16_t, so U16 keeps every value these
// boxes accept.
constexpr int kMaxCount = 65535;
// The magnetometer and gyro filter boxes accept 1 to 32.
constexpr int kMinFilter = 1;
constexpr int kMaxFilter = 32;
// Blanking and ping interval are held in centimetres and shown in metres.
constexpr double kCmPerM = 100.0;

QString T(const char* text) { return QString::fromUtf8(text); }

struct FieldInfo {
    const char* label;
    int lo, hi;
};

// Indexed by the Field enum, so its order must match the enum, the values array in Load and the
// assignments in Store.
constexpr std::array<FieldInfo, CKestraXilinxPpg::FieldCount> kFields{{
    {sheet::T1, 0, kMaxCount},
    {sheet::T1Lag2, 0, kMaxCount},
    {sheet::T2, 0, kMaxCount},
    {sheet::T3, 0, kMaxCount},
    {sheet::T4, 0, kMaxCount},
    {sheet::T5, 0, kMaxCount},
    {sheet::Lag1, 0, kMaxCount},
    {sheet::Lag2, 0, kMaxCount},
    {sheet::SamplePeriod, 0, kMaxCount},
    {sheet::Beams, 0, kMaxCount},
    {sheet::Pings, 0, kMaxCount},
    {sheet::CorrelationThreshold, 0, kMaxCount},
    {sheet::MagFilter, kMinFilter, kMaxFilter},
    {sheet::GyroFilter, kMinFilter, kMaxFilter},
}};

// Narrows a count box value for the std::uint16_t plan fields. The box ranges keep the value
// within 0..65535.
std::uint16_t U16(const QSpinBox* box) { return static_cast<std::uint16_t>(box->value()); }

} // namespace

CKestraXilinxPpg::CKestraXilinxPpg(QWidget* parent)
    : CPlanningPage(parent),
      wrapping_(new QCheckBox(T(sheet::FileWrapping), this)),
      transmitMm_(MakeReadOnly(this)),
      lag2Mm_(MakeReadOnly(this)),
      blankingM_(MakeReadOnly(this)),
      receiveMm_(MakeReadOnly(this)),
      pingM_(MakeReadOnly(this)),
      t5Time_(MakeReadOnly(this)),
      rate_(MakeReadOnly(this)),
      update_(new QPushButton(T(sheet::UpdateFromAdvanced), this)),
      figures_(new CPlanningFigures(this))
{
    setObjectName(QStringLiteral("KestraXilinxPpg"));

    auto* countsBox = new QGroupBox(T(sheet::CountsGroup), this);
    auto* cg = new QGridLayout(countsBox);
    // Two columns of label and field.
    constexpr int kRows = (FieldCount + 1) / 2;
    // With kRows = (14 + 1) / 2 = 7, fields 0..6 fill the first label/box column pair and fields
    // 7..13 the second.
    for (int i = 0; i < FieldCount; ++i) {
        const FieldInfo& f = kFields[static_cast<std::size_t>(i)];
        QSpinBox* box = MakeCount(f.lo, f.hi, countsBox);
        counts_[static_cast<std::size_t>(i)] = box;
        auto* label = new QLabel(T(f.label), countsBox);
        label->setBuddy(box);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // For example, Beams (i = 9) goes to row 2, with its label in column 2 and its box in
        // column 3.
        const int row = i % kRows;
        const int column = (i / kRows) * 2;
        cg->addWidget(label, row, column);
        cg->addWidget(box, row, column + 1);
        connect(box, &QSpinBox::valueChanged, this, [this] { Changed(); });
    }
    // Row 7 lies below both columns of fields, so the wrapping box sits under the second column of
    // boxes.
    cg->addWidget(wrapping_, kRows, 3);
    connect(wrapping_, &QCheckBox::toggled, this, [this] { Changed(); });

    auto* derived = new QGroupBox(T(sheet::DerivedGroup), this);
    auto* dg = new QGridLayout(derived);
    // Each pair becomes one row of label and read-only field, in this order.
    const std::pair<const char*, QLineEdit*> shown[] = {
        {sheet::TransmitMm, transmitMm_}, {sheet::Lag2TransmitMm, lag2Mm_}, {sheet::BlankingM, blankingM_},
        {sheet::ReceiveMm, receiveMm_},   {sheet::PingIntervalM, pingM_},   {sheet::T5Time, t5Time_},
        {sheet::SamplingRateHz, rate_},
    };
    int row = 0;
    for (const auto& [text, field] : shown) {
        auto* label = new QLabel(T(text), derived);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        dg->addWidget(label, row, 0);
        dg->addWidget(field, row, 1);
        ++row;
    }

    auto* right = new QVBoxLayout;
    right->addWidget(figures_);
    right->addWidget(update_, 0, Qt::AlignRight);
    right->addStretch(1);
    auto* lower = new QHBoxLayout;
    lower->addWidget(derived);
    lower->addLayout(right);
    auto* page = new QVBoxLayout(this);
    page->addWidget(countsBox);
    page->addLayout(lower);
    page->addStretch(1);

    // Keeps Enter in a count field from pressing this button as a default button.
    update_->setAutoDefault(false);
    connect(update_, &QPushButton::clicked, this, [this] {
        // Without a plan from SetPlan the button does nothing.
        if (plan_ == nullptr) return;
        // Storing first makes the edited counts part of the plan that UpdateFromAdvanced
        // recomputes. The Load that follows then shows the recomputed counts and figures.
        Store(*plan_);
        const int result = UpdateFromAdvanced(*plan_);
        Load(*plan_);
        emit Recomputed(result);
    });
}

void CKestraXilinxPpg::Load(const CConfig& p)
{
    loading_ = true;
    // Listed in Field order so values[i] belongs to counts_[i].
    const int values[FieldCount] = {p.t1,   p.t1Lag2,       p.t2,    p.t3,    p.t4,
                                    p.t5,   p.lag1,         p.lag2,  p.samplePeriod, p.beams,
                                    p.pings, p.correlationThreshold, p.magFilter, p.gyroFilter};
    // The counts and the wrapping box are enabled or disabled together by this one test.
    const bool enabled = HardwareCountsEnabled(p);
    for (int i = 0; i < FieldCount; ++i) {
        SetValue(counts_[static_cast<std::size_t>(i)], values[i]);
        counts_[static_cast<std::size_t>(i)]->setEnabled(enabled);
    }
    wrapping_->setChecked(p.fileWrapping != 0);
    wrapping_->setEnabled(enabled);
    transmitMm_->setText(Shown(CentimetresToDisplayMm(p.transmitLength), 1));
    lag2Mm_->setText(Shown(CentimetresToDisplayMm(p.lag2TransmitLength), 1));
    // The centimetre value is divided by 100 and shown to one decimal, for example 50 cm shows as
    // 0.5.
    blankingM_->setText(Shown(p.blankingDistance / kCmPerM, 1));
    receiveMm_->setText(Shown(CentimetresToDisplayMm(p.receiveLength), 1));
    // Two decimals here, for example 1234 cm shows as 12.34.
    pingM_->setText(Shown(p.pingInterval / kCmPerM, 2));
    t5Time_->setText(Shown(p.burstIntervalTime, 3));
    rate_->setText(Shown(p.samplingRate, 1));
    figures_->Show(p);
    loading_ = false;
}

// Copies the count boxes and the wrapping box into p, field by field in Field order.
void CKestraXilinxPpg::Store(CConfig& p) const
{
    // When the counts are disabled, the plan is left untouched, so the disabled boxes cannot
    // overwrite it.
    if (!HardwareCountsEnabled(p)) return;
    p.t1 = U16(Count(T1));
    p.t1Lag2 = U16(Count(T1Lag2));
    p.t2 = U16(Count(T2));
    p.t3 = U16(Count(T3));
    p.t4 = U16(Count(T4));
    p.t5 = U16(Count(T5));
    p.lag1 = U16(Count(Lag1));
    p.lag2 = U16(Count(Lag2));
    p.samplePeriod = U16(Count(SamplePeriod));
    p.beams = U16(Count(Beams));
    p.pings = U16(Count(Pings));
    p.correlationThreshold = U16(Count(Correlation));
    // The filter values are stored as plain ints, without the std::uint16_t narrowing used above.
    p.magFilter = Count(MagFilter)->value();
    p.gyroFilter = Count(GyroFilter)->value();
    p.fileWrapping = wrapping_->isChecked() ? 1 : 0;
}

} // namespace kestra::gui
