/*
 * Planning page for a Kestra plan's advanced settings: acoustics, sync in and out, analog input
 * and output, recorder wrapping and assumed duration. Load shows a CConfig in the controls and
 * applies AdvancedPageRules to enable them. Store writes the controls back into a CConfig. Each
 * user edit calls Changed. The update button runs Store, UpdateFromStandard and Load in that order
 * on the page's plan and then emits Recomputed with the result.
 */
#include "gui/dialogs/KestraAdvancedPpg.h"

#include "gui/dialogs/SetupPshTexts.h"
#include "planning/Config.h"
#include "planning/ConfigUnits.h"
#include "planning/PlanningChoices.h"
#include "planning/PlanningConstants.h"
#include "planning/PlanningPageRules.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kestra::gui {

namespace {

// Page texts are UTF-8, unlike the Latin-1 texts of the dialogs.
QString T(const char* text) { return QString::fromUtf8(text); }

// A right-aligned label tied to its field, so the label's mnemonic moves focus to that field.
QLabel* Label(const char* text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(T(text), parent);
    label->setBuddy(buddy);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

// The volume combo starts with the choices for TransmitChoiceFromT1(2); Load replaces them with
// those for the plan's own transmit length.
CKestraAdvancedPpg::CKestraAdvancedPpg(QWidget* parent)
    : CPlanningPage(parent),
      volume_(MakeCombo(SamplingVolumeChoices(TransmitChoiceFromT1(2)), this)),
      transmit_(MakeCombo(TransmitLengthChoices(), this)),
      load_(MakeReadOnly(this)),
      power_(MakeCombo(AdvancedPowerChoices(), this)),
      syncKestra_(new QRadioButton(T(sheet::ForKestra), this)),
      syncOther_(new QRadioButton(T(sheet::ForOther), this)),
      startOnSync_(new QCheckBox(T(sheet::StartOnSync), this)),
      sampleOnSync_(new QCheckBox(T(sheet::SampleOnSync), this)),
      analogOut_(new QCheckBox(T(sheet::Enable), this)),
      wrapping_(new QCheckBox(T(sheet::FileWrapping), this)),
      fullRange_(MakeCombo(AnalogOutputRangeChoices(), this)),
      input1_(MakeCombo(AnalogInputChoices(), this)),
      input2_(MakeCombo(AnalogInputChoices(), this)),
      inputPower_(new QCheckBox(T(sheet::OutputPower), this)),
      update_(new QPushButton(T(sheet::UpdateFromStandard), this)),
      duration_(MakeNumber(0.0, planning::kMaxAssumedDuration, 1, this)),
      figures_(new CPlanningFigures(this))
{
    setObjectName(QStringLiteral("KestraAdvancedPpg"));

    auto* acoustics = new QGroupBox(T(sheet::AcousticsGroup), this);
    auto* ag = new QGridLayout(acoustics);
    ag->addWidget(Label(sheet::TransmitLength, transmit_, acoustics), 0, 0);
    ag->addWidget(transmit_, 0, 1);
    ag->addWidget(Label(sheet::SamplingVolume, volume_, acoustics), 1, 0);
    ag->addWidget(volume_, 1, 1);
    ag->addWidget(Label(sheet::MeasurementLoad, load_, acoustics), 2, 0);
    ag->addWidget(load_, 2, 1);
    ag->addWidget(Label(sheet::PowerLevel, power_, acoustics), 3, 0);
    ag->addWidget(power_, 3, 1);
    ag->addWidget(Label(sheet::AssumedDuration, duration_, acoustics), 4, 0);
    ag->addWidget(duration_, 4, 1);

    auto* syncOut = new QGroupBox(T(sheet::SyncOutGroup), this);
    auto* so = new QVBoxLayout(syncOut);
    so->addWidget(syncKestra_);
    so->addWidget(syncOther_);
    // The group makes the two sync-out buttons exclusive.
    auto* syncGroup = new QButtonGroup(this);
    syncGroup->addButton(syncKestra_);
    syncGroup->addButton(syncOther_);
    auto* syncIn = new QGroupBox(T(sheet::SyncInGroup), this);
    auto* si = new QVBoxLayout(syncIn);
    si->addWidget(startOnSync_);
    si->addWidget(sampleOnSync_);
    auto* syncRow = new QHBoxLayout;
    syncRow->addWidget(syncOut);
    syncRow->addWidget(syncIn);

    auto* analogOut = new QGroupBox(T(sheet::AnalogOutGroup), this);
    auto* aog = new QGridLayout(analogOut);
    aog->addWidget(analogOut_, 0, 0, 1, 2);
    aog->addWidget(Label(sheet::FullRange, fullRange_, analogOut), 1, 0);
    aog->addWidget(fullRange_, 1, 1);

    auto* analogIn = new QGroupBox(T(sheet::AnalogInGroup), this);
    auto* aig = new QGridLayout(analogIn);
    aig->addWidget(Label(sheet::Input1, input1_, analogIn), 0, 0);
    aig->addWidget(input1_, 0, 1);
    aig->addWidget(Label(sheet::Input2, input2_, analogIn), 1, 0);
    aig->addWidget(input2_, 1, 1);
    aig->addWidget(inputPower_, 2, 0, 1, 2);

    auto* recorder = new QGroupBox(T(sheet::RecorderGroup), this);
    auto* rg = new QVBoxLayout(recorder);
    rg->addWidget(wrapping_);

    auto* left = new QVBoxLayout;
    left->addWidget(acoustics);
    left->addLayout(syncRow);
    left->addWidget(recorder);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(analogOut);
    right->addWidget(analogIn);
    right->addWidget(figures_);
    right->addWidget(update_, 0, Qt::AlignRight);
    right->addStretch(1);
    auto* columns = new QHBoxLayout(this);
    columns->addLayout(left);
    columns->addLayout(right);

    // Wrapping starts disabled; Load enables it only when the rules allow.
    wrapping_->setEnabled(false);
    // Not an auto-default button, so pressing Enter on the page does not run an update.
    update_->setAutoDefault(false);

    auto changed = [this] { Changed(); };
    for (QComboBox* b : {volume_, transmit_, power_, fullRange_, input1_, input2_})
        connect(b, &QComboBox::currentIndexChanged, this, changed);
    for (QCheckBox* b : {startOnSync_, sampleOnSync_, analogOut_, inputPower_})
        connect(b, &QCheckBox::toggled, this, changed);
    // One toggled signal covers both exclusive sync buttons.
    connect(syncOther_, &QRadioButton::toggled, this, changed);
    connect(duration_, &QDoubleSpinBox::valueChanged, this, changed);
    // With no plan attached, the button does nothing. Store runs first so unsaved edits reach the
    // plan before UpdateFromStandard. Load then shows the updated plan.
    connect(update_, &QPushButton::clicked, this, [this] {
        if (plan_ == nullptr) return;
        Store(*plan_);
        const int result = UpdateFromStandard(*plan_);
        Load(*plan_);
        emit Recomputed(result);
    });
}

// loading_ stays raised for the whole fill, so the change signals set off here come from Load, not
// from the user.
void CKestraAdvancedPpg::Load(const CConfig& p)
{
    loading_ = true;
    const AdvancedPageEnables e = AdvancedPageRules(p);
    // The transmit choice is set first. The volume list is rebuilt for that choice, and only then
    // is t3 selected in it, since the volume choices depend on the transmit length.
    const int transmitIndex = TransmitChoiceFromT1(p.t1);
    SetCurrent(transmit_, transmitIndex);
    SetItems(volume_, SamplingVolumeChoices(transmitIndex));
    SetCurrent(volume_, SamplingVolumeChoiceFromT3(p.t3));
    // When the rules disable the length choices, they only show the plan's values.
    transmit_->setEnabled(e.lengthChoices);
    volume_->setEnabled(e.lengthChoices);
    // The measurement load is display-only, and Store does not write it.
    load_->setText(QString::number(p.measurementLoad));
    SetCurrent(power_, AdvancedChoiceFromPowerLevel(p.powerLevel));
    (p.outputSync != 0 ? syncOther_ : syncKestra_)->setChecked(true);
    startOnSync_->setChecked(p.startOnSync != 0);
    sampleOnSync_->setChecked(p.sampleOnSync != 0);
    analogOut_->setChecked(p.analogOutEnable != 0);
    SetCurrent(fullRange_, p.analogOutRange);
    SetCurrent(input1_, p.analogIn1);
    SetCurrent(input2_, p.analogIn2);
    inputPower_->setChecked(p.analogInPower != 0);
    // The wrapping flag is always shown, but it can be changed only when the rules enable it.
    wrapping_->setChecked(p.fileWrapping != 0);
    wrapping_->setEnabled(e.fileWrapping);
    // figures_ shows the loaded plan's computed figures.
    SetValue(duration_, p.assumedDuration);
    figures_->Show(p);
    loading_ = false;
}

void CKestraAdvancedPpg::Store(CConfig& p) const
{
    // t1 and t3 are written only when the rules, applied to the target plan, allow the length
    // choices; otherwise the plan keeps its values.
    if (AdvancedPageRules(p).lengthChoices) {
        p.t1 = TransmitChoiceT1(transmit_->currentIndex());
        p.t3 = SamplingVolumeChoiceT3(volume_->currentIndex());
    }
    p.powerLevel = PowerLevelFromAdvancedChoice(power_->currentIndex());
    // Checkboxes and the sync choice are stored as 1 or 0. Combo indices are stored as they are,
    // with no conversion.
    p.outputSync = syncOther_->isChecked() ? 1 : 0;
    p.startOnSync = startOnSync_->isChecked() ? 1 : 0;
    p.sampleOnSync = sampleOnSync_->isChecked() ? 1 : 0;
    p.analogOutEnable = analogOut_->isChecked() ? 1 : 0;
    p.analogOutRange = fullRange_->currentIndex();
    p.analogIn1 = input1_->currentIndex();
    p.analogIn2 = input2_->currentIndex();
    p.analogInPower = inputPower_->isChecked() ? 1 : 0;
    p.assumedDuration = duration_->value();
}

} // namespace kestra::gui
