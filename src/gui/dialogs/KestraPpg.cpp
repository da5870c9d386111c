/*
 * Builds the "Standard" planning page and moves values between a CConfig plan and its controls.
 * The constructor creates every control in its initialiser list and lays them out in two columns:
 * battery and sampling groups on the left, sound speed, site, the mode check boxes and the figures
 * on the right. It then attaches help texts and connects every edit signal to Changed(). Load
 * fills the controls from a plan and enables or locks them by the rules StandardPageRules derives
 * from the plan and the switches, with loading_ set while it runs. Store writes the controls back,
 * but leaves some plan values alone when the page does not let the user edit them. imuListShown_
 * carries the coordinate list Load installed over to Store, which maps the chosen index back
 * through the same list.
 */
#include "gui/dialogs/KestraPpg.h"

#include "gui/WhatsThisTexts.h"
#include "gui/dialogs/SetupPshTexts.h"
#include "planning/Batteries.h"
#include "planning/Config.h"
#include "planning/PlanningChoices.h"
#include "planning/PlanningConstants.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kestra::gui {

namespace {

// Upper bound of the burst interval and samples-per-burst boxes. It is the largest std::uint16_t,
// so the casts in Store keep every value the boxes accept.
constexpr int kMaxCount = 65535;
// Upper bound of the battery capacity field.
constexpr double kMaxCapacity = 1000000.0;

// Turns the UTF-8 sheet texts into QStrings for widget captions.
QString T(const char* text) { return QString::fromUtf8(text); }

// Lists the pack names in BatteryList order, so a combo index is also an index into that list.
// Load and Store rely on this when they pass batteryIndex straight through.
std::vector<std::string> BatteryNames()
{
    std::vector<std::string> out;
    for (const BatteryPack& b : BatteryList()) out.emplace_back(b.name);
    return out;
}

// A label with its mnemonic bound to `buddy`, right-aligned in a form column.
QLabel* Label(const char* text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(T(text), parent);
    // The buddy makes the label's mnemonic move focus to the field it describes.
    label->setBuddy(buddy);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

// Every widget is created with this page as parent, so Qt deletes them with the page. switches_ is
// a copy of the caller's switches and later decides the hardware box's visibility and the enable
// rules.
CKestraPpg::CKestraPpg(const PlanningSwitches& switches, QWidget* parent)
    : CPlanningPage(parent),
      switches_(switches),
      battery_(MakeCombo(BatteryNames(), this)),
      capacity_(MakeNumber(0.0, kMaxCapacity, 1, this)),
      duration_(MakeNumber(0.0, planning::kMaxAssumedDuration, 1, this)),
      rate_(MakeCombo(SamplingRateChoices(), this)),
      range_(MakeCombo(VelocityRangeChoices(), this)),
      continuous_(new QRadioButton(T(sheet::Continuous), this)),
      burst_(new QRadioButton(T(sheet::BurstInterval), this)),
      burstInterval_(MakeCount(1, kMaxCount, this)),
      samples_(MakeCount(1, kMaxCount, this)),
      coordinates_(MakeCombo(CoordinateSystemChoices(false), this)),
      imu_(new QCheckBox(T(sheet::Imu), this)),
      imuType_(MakeCombo(ImuDataTypeChoices(), this)),
      measured_(new QRadioButton(T(sheet::Measured), this)),
      fixed_(new QRadioButton(T(sheet::Fixed), this)),
      salinity_(MakeNumber(0.0, planning::kMaxSalinity, 1, this)),
      soundSpeed_(MakeNumber(0.0, planning::kMaxSoundSpeed, 1, this)),
      geography_(new QButtonGroup(this)),
      advanced_(new QCheckBox(T(sheet::UseAdvanced), this)),
      hardware_(new QCheckBox(T(sheet::UseHardware), this)),
      figures_(new CPlanningFigures(this))
{
    setObjectName(QStringLiteral("KestraPpg"));

    auto* batteryBox = new QGroupBox(T(sheet::BatteryGroup), this);
    auto* bg = new QGridLayout(batteryBox);
    bg->addWidget(Label(sheet::BatteryPack, battery_, batteryBox), 0, 0);
    bg->addWidget(battery_, 0, 1);
    bg->addWidget(Label(sheet::BatteryCapacity, capacity_, batteryBox), 1, 0);
    bg->addWidget(capacity_, 1, 1);
    bg->addWidget(Label(sheet::AssumedDuration, duration_, batteryBox), 2, 0);
    bg->addWidget(duration_, 2, 1);

    auto* samplingBox = new QGroupBox(T(sheet::SamplingGroup), this);
    auto* sg = new QGridLayout(samplingBox);
    sg->addWidget(Label(sheet::SamplingRate, rate_, samplingBox), 0, 0);
    sg->addWidget(rate_, 0, 1);
    sg->addWidget(Label(sheet::VelocityRange, range_, samplingBox), 1, 0);
    sg->addWidget(range_, 1, 1);
    // The continuous button has no field of its own, so it spans both columns.
    sg->addWidget(continuous_, 2, 0, 1, 2);
    // The burst button takes the label column of its row, so its interval box sits beside it.
    sg->addWidget(burst_, 3, 0);
    sg->addWidget(burstInterval_, 3, 1);
    sg->addWidget(Label(sheet::SamplesPerBurst, samples_, samplingBox), 4, 0);
    sg->addWidget(samples_, 4, 1);
    sg->addWidget(Label(sheet::CoordSystem, coordinates_, samplingBox), 5, 0);
    sg->addWidget(coordinates_, 5, 1);
    sg->addWidget(imu_, 6, 0, Qt::AlignRight);
    sg->addWidget(imuType_, 6, 1);
    // The group keeps continuous and burst exclusive, so only one of the two can be checked at a
    // time.
    auto* samplingMode = new QButtonGroup(this);
    samplingMode->addButton(continuous_);
    samplingMode->addButton(burst_);

    auto* soundBox = new QGroupBox(T(sheet::SoundSpeedGroup), this);
    auto* sog = new QGridLayout(soundBox);
    sog->addWidget(measured_, 0, 0);
    sog->addWidget(Label(sheet::Salinity, salinity_, soundBox), 1, 0);
    sog->addWidget(salinity_, 1, 1);
    sog->addWidget(fixed_, 2, 0);
    sog->addWidget(soundSpeed_, 2, 1);
    // Same exclusivity for the measured and fixed sound speed buttons.
    auto* soundMode = new QButtonGroup(this);
    soundMode->addButton(measured_);
    soundMode->addButton(fixed_);

    auto* siteBox = new QGroupBox(T(sheet::GeographyGroup), this);
    auto* sig = new QGridLayout(siteBox);
    // The position of each name becomes its button id, and that id is the number kept in
    // p.geography. For example, Lake is id 1.
    const char* sites[] = {sheet::OpenOcean, sheet::Lake, sheet::SurfZone, sheet::River};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QRadioButton(T(sites[i]), siteBox);
        geography_->addButton(b, i);
        // Places the four buttons in a 2x2 grid, for example i = 3 (River) goes to row 1, column
        // 1.
        sig->addWidget(b, i / 2, i % 2);
    }

    // Capacity shares the battery help text, and the fixed button shares the fixed sound speed
    // text.
    battery_->setWhatsThis(QString::fromLatin1(whatsthis::Battery));
    capacity_->setWhatsThis(QString::fromLatin1(whatsthis::Battery));
    duration_->setWhatsThis(QString::fromLatin1(whatsthis::Duration));
    rate_->setWhatsThis(QString::fromLatin1(whatsthis::SamplingRate));
    range_->setWhatsThis(QString::fromLatin1(whatsthis::VelocityRange));
    continuous_->setWhatsThis(QString::fromLatin1(whatsthis::SamplingMode));
    burst_->setWhatsThis(QString::fromLatin1(whatsthis::SamplingMode));
    burstInterval_->setWhatsThis(QString::fromLatin1(whatsthis::SamplingMode));
    samples_->setWhatsThis(QString::fromLatin1(whatsthis::SamplingMode));
    coordinates_->setWhatsThis(QString::fromLatin1(whatsthis::CoordSystem));
    salinity_->setWhatsThis(QString::fromLatin1(whatsthis::Salinity));
    soundSpeed_->setWhatsThis(QString::fromLatin1(whatsthis::FixedSoundSpeed));
    fixed_->setWhatsThis(QString::fromLatin1(whatsthis::FixedSoundSpeed));
    siteBox->setWhatsThis(QString::fromLatin1(whatsthis::Site));
    for (QAbstractButton* b : geography_->buttons()) b->setWhatsThis(QString::fromLatin1(whatsthis::Site));
    figures_->setWhatsThis(QString::fromLatin1(whatsthis::Figures));

    // Each column ends with a stretch so its groups stay at the top when the page is taller than
    // its contents.
    auto* left = new QVBoxLayout;
    left->addWidget(batteryBox);
    left->addWidget(samplingBox);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(soundBox);
    right->addWidget(siteBox);
    right->addWidget(advanced_);
    right->addWidget(hardware_);
    right->addWidget(figures_);
    right->addStretch(1);
    auto* columns = new QHBoxLayout(this);
    columns->addLayout(left);
    columns->addLayout(right);

    // Hidden without the extended switch. Store then leaves useHardware untouched as well.
    hardware_->setVisible(switches_.extended);

    auto changed = [this] { Changed(); };
    for (QComboBox* b : {battery_, rate_, range_, coordinates_, imuType_})
        connect(b, &QComboBox::currentIndexChanged, this, changed);
    for (QDoubleSpinBox* b : {capacity_, duration_, salinity_, soundSpeed_})
        connect(b, &QDoubleSpinBox::valueChanged, this, changed);
    for (QSpinBox* b : {burstInterval_, samples_}) connect(b, &QSpinBox::valueChanged, this, changed);
    // A switch between two radio buttons emits toggled twice, once off and once on. Filtering on
    // the "on" call makes Changed run once per switch.
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(continuous_), static_cast<QAbstractButton*>(burst_),
                               static_cast<QAbstractButton*>(measured_), static_cast<QAbstractButton*>(fixed_)})
        connect(b, &QAbstractButton::toggled, this, [this](bool on) {
            if (on) Changed();
        });
    for (QCheckBox* b : {imu_, advanced_, hardware_}) connect(b, &QCheckBox::toggled, this, changed);
    // Same filtering for the site buttons: idToggled fires for the button turned off as well.
    connect(geography_, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on) Changed();
    });
}

// Fills every control from p, then applies the enable rules. loading_ is set for the whole fill
// and cleared at the end.
void CKestraPpg::Load(const CConfig& p)
{
    loading_ = true;
    // The rules are worked out once from the incoming plan and switches, and every enable below
    // reads from them.
    const StandardPageEnables e = StandardPageRules(p, switches_);
    SetCurrent(battery_, p.batteryIndex);
    SetValue(capacity_, p.batteryCapacity);
    // Capacity is made read-only rather than disabled, and its arrows are removed to match.
    capacity_->setReadOnly(!e.batteryCapacity);
    capacity_->setButtonSymbols(e.batteryCapacity ? QAbstractSpinBox::UpDownArrows : QAbstractSpinBox::NoButtons);
    SetValue(duration_, p.assumedDuration);
    SetCurrent(rate_, p.samplingRateIndex);
    rate_->setEnabled(e.samplingRate);
    SetCurrent(range_, p.velocityRangeIndex);
    range_->setEnabled(e.velocityRange);
    (p.burstMode != 0 ? burst_ : continuous_)->setChecked(true);
    SetValue(burstInterval_, p.burstInterval);
    SetValue(samples_, p.samplesPerBurst);
    burstInterval_->setEnabled(e.burstFields);
    samples_->setEnabled(e.burstFields);
    // Records which coordinate list is installed, since the list differs with the IMU on or off.
    imuListShown_ = p.imuEnabled != 0;
    // The items are rebuilt before selecting, because the same system maps to a different index in
    // each list.
    SetItems(coordinates_, CoordinateSystemChoices(imuListShown_));
    SetCurrent(coordinates_, CoordinateChoiceFromSystem(p.coordinateSystem, imuListShown_));
    imu_->setChecked(p.imuEnabled != 0);
    SetCurrent(imuType_, p.imuDataType);
    imuType_->setEnabled(e.imuDataType);
    (p.soundSpeedMode != 0 ? fixed_ : measured_)->setChecked(true);
    SetValue(salinity_, p.salinity);
    salinity_->setEnabled(e.salinity);
    SetValue(soundSpeed_, p.soundSpeed);
    soundSpeed_->setEnabled(e.fixedSoundSpeed);
    // button() returns null for an id outside 0..3, so an unknown geography leaves the current
    // site choice as it is.
    if (QAbstractButton* b = geography_->button(p.geography)) b->setChecked(true);
    advanced_->setChecked(p.useAdvanced != 0);
    hardware_->setChecked(p.useHardware != 0);
    figures_->Show(p);
    loading_ = false;
}

// Writes the controls back into p. The battery is selected first, and salinity from geography is
// applied last.
void CKestraPpg::Store(CConfig& p) const
{
    // Runs first so that p.batteryIndex is current when the capacity test on the next line reads
    // it.
    SelectBattery(p, battery_->currentIndex());
    // Capacity is written only for a pack whose capacity may be edited.
    if (IsBatteryCapacityEditable(p.batteryIndex)) p.batteryCapacity = capacity_->value();
    p.assumedDuration = duration_->value();
    p.samplingRateIndex = rate_->currentIndex();
    p.velocityRangeIndex = range_->currentIndex();
    p.burstMode = burst_->isChecked() ? 1 : 0;
    // Both values fit a std::uint16_t because the boxes stop at kMaxCount.
    p.burstInterval = static_cast<std::uint16_t>(burstInterval_->value());
    p.samplesPerBurst = static_cast<std::uint16_t>(samples_->value());
    // Uses the list installed by the last Load, not the current IMU check, because toggling the
    // check box does not rebuild the list.
    p.coordinateSystem = CoordinateSystemFromChoice(coordinates_->currentIndex(), imuListShown_);
    // With the IMU the plain ENU choice is not offered: it becomes ENU/XYZ.
    if (imu_->isChecked() && p.coordinateSystem == static_cast<int>(CoordinateSystem::Enu))
        p.coordinateSystem = static_cast<int>(CoordinateSystem::Xyz);
    p.imuEnabled = imu_->isChecked() ? 1 : 0;
    // A disabled data type list leaves the plan's value unchanged.
    if (imuType_->isEnabled()) p.imuDataType = imuType_->currentIndex();
    p.soundSpeedMode = fixed_->isChecked() ? 1 : 0;
    p.salinity = salinity_->value();
    p.soundSpeed = soundSpeed_->value();
    // checkedId() is -1 when no site is checked, and then the stored geography stays as it was.
    if (geography_->checkedId() >= 0) p.geography = geography_->checkedId();
    p.useAdvanced = advanced_->isChecked() ? 1 : 0;
    if (switches_.extended) p.useHardware = hardware_->isChecked() ? 1 : 0;
    // Runs after geography and salinity are both written, so it works on the values just stored.
    ApplySalinityFromGeography(p);
}

} // namespace kestra::gui
