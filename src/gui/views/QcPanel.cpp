/*
 * Builds the quality-control group box with two threshold spin boxes and two combo boxes, each of
 * which emits SettingsChanged on any change. Settings reads the widgets back into a QcSettings.
 * The combo items are added in table order, so a combo index is a row of kDespike or kReplacement.
 */
#include "gui/views/QcPanel.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>

namespace kestra::gui::views {

namespace {

// The range the SNR spin box accepts, in dB.
constexpr double kMinSnrShown = -20.0, kMaxSnrShown = 60.0;

struct DespikeChoice {
    const char* text;
    DespikeMethod method;
};
// The row order is the combo order, so reordering rows changes which method a stored index means.
// The first row is the initial choice.
constexpr DespikeChoice kDespike[] = {
    {"Phase-space (Goring-Nikora)", DespikeMethod::PhaseSpace},
    {"Acceleration", DespikeMethod::Acceleration},
    {"None", DespikeMethod::None},
};

struct ReplacementChoice {
    const char* text;
    Replacement mode;
};
constexpr ReplacementChoice kReplacement[] = {
    {"None (flag only)", Replacement::None},
    {"Last valid value", Replacement::LastValid},
    {"Linear interpolation", Replacement::Linear},
};

} // namespace

CQcPanel::CQcPanel(QWidget* parent) : QGroupBox(QStringLiteral("Quality control"), parent)
{
    auto* form = new QFormLayout(this);
    correlation_ = new QDoubleSpinBox(this);
    correlation_->setObjectName(QStringLiteral("minCorrelation"));
    correlation_->setRange(0.0, 100.0);
    // Correlation is set in whole percent.
    correlation_->setDecimals(0);
    correlation_->setSuffix(QStringLiteral(" %"));
    correlation_->setValue(kDefaultMinCorrelation);
    snr_ = new QDoubleSpinBox(this);
    snr_->setObjectName(QStringLiteral("minSnr"));
    snr_->setRange(kMinSnrShown, kMaxSnrShown);
    snr_->setDecimals(1);
    snr_->setSuffix(QStringLiteral(" dB"));
    snr_->setValue(kDefaultMinSnr);
    despike_ = new QComboBox(this);
    despike_->setObjectName(QStringLiteral("despike"));
    for (const DespikeChoice& c : kDespike) despike_->addItem(QString::fromUtf8(c.text));
    replacement_ = new QComboBox(this);
    replacement_->setObjectName(QStringLiteral("replacement"));
    for (const ReplacementChoice& c : kReplacement) replacement_->addItem(QString::fromUtf8(c.text));
    form->addRow(QStringLiteral("Lowest &correlation:"), correlation_);
    form->addRow(QStringLiteral("Lowest &SNR:"), snr_);
    form->addRow(QStringLiteral("&Despiking:"), despike_);
    form->addRow(QStringLiteral("&Replacement:"), replacement_);
    // valueChanged fires on each step and each typed change, so typing a value can announce
    // several changes.
    connect(correlation_, &QDoubleSpinBox::valueChanged, this, &CQcPanel::SettingsChanged);
    connect(snr_, &QDoubleSpinBox::valueChanged, this, &CQcPanel::SettingsChanged);
    connect(despike_, &QComboBox::currentIndexChanged, this, &CQcPanel::SettingsChanged);
    connect(replacement_, &QComboBox::currentIndexChanged, this, &CQcPanel::SettingsChanged);
}

QcSettings CQcPanel::Settings() const
{
    QcSettings s;
    s.thresholds.minCorrelation = correlation_->value();
    s.thresholds.minSnr = snr_->value();
    // currentIndex is -1 on a combo with no selection, and max(0, …) maps that to the first row.
    s.despike.method = kDespike[std::max(0, despike_->currentIndex())].method;
    s.replacement = kReplacement[std::max(0, replacement_->currentIndex())].mode;
    return s;
}

} // namespace kestra::gui::views
