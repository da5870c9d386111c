/*
 * Dialog for the disk recording options. It fills its controls from a DiskRecordingOptions and
 * reads them back through Options. ApplyRules keeps the controls in line with
 * RecordingControlRules whenever the size limit, the "new file" choice or append changes. OK and
 * Start both pass through Finish, which refuses options that RecordingOptionsProblem rejects. Run
 * wraps all of this and writes the options back only when the dialog is accepted.
 */
#include "gui/dialogs/DiskRecordingDlg.h"

#include "app/AppTexts.h"
#include "gui/GuiTexts.h"
#include "gui/QtText.h"
#include "gui/dialogs/DiskRecordingRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <climits>

namespace kestra::gui {

// All controls are children of the dialog, so Qt deletes them with it.
CDiskRecordingDlg::CDiskRecordingDlg(const DiskRecordingOptions& o, QWidget* parent)
    : QDialog(parent), base_(new QLineEdit(this)), binary_(new QCheckBox(QString::fromLatin1(RecBinary), this)),
      ascii_(new QCheckBox(QString::fromLatin1(RecAscii), this)),
      dateTime_(new QCheckBox(QString::fromLatin1(RecAppendDateTime), this)),
      maxSize_(new QCheckBox(QString::fromLatin1(RecMaxSize), this)), maxLength_(new QSpinBox(this)),
      unit_(new QComboBox(this)), newFile_(new QRadioButton(QString::fromLatin1(RecCreateNewFile), this)),
      stop_(new QRadioButton(QString::fromLatin1(RecStopRecording), this)),
      append_(new QCheckBox(QString::fromLatin1(RecAppendToFile), this)),
      marker_(new QCheckBox(QString::fromLatin1(RecIncludeMarker), this))
{
    setObjectName(QStringLiteral("DiskRecordingDlg"));
    setWindowTitle(QString::fromLatin1(RecordingText::DialogTitle));
    // Object names let controls be found by name; ApplyRules looks up the "on reaching" label this
    // way.
    base_->setObjectName(QStringLiteral("BaseName"));
    binary_->setObjectName(QStringLiteral("BinaryFormat"));
    ascii_->setObjectName(QStringLiteral("AsciiFormat"));
    dateTime_->setObjectName(QStringLiteral("AutoName"));
    maxSize_->setObjectName(QStringLiteral("MaxSize"));
    maxLength_->setObjectName(QStringLiteral("MaxLength"));
    unit_->setObjectName(QStringLiteral("MaxSizeUnit"));
    newFile_->setObjectName(QStringLiteral("CreateNewFile"));
    stop_->setObjectName(QStringLiteral("StopRecording"));
    append_->setObjectName(QStringLiteral("Append"));
    marker_->setObjectName(QStringLiteral("FileMark"));

    base_->setText(QString::fromStdString(o.baseName));
    base_->setMinimumWidth(320);
    binary_->setChecked(o.binaryFormat);
    ascii_->setChecked(o.asciiFormat);
    dateTime_->setChecked(o.appendDateTime);
    maxSize_->setChecked(o.maxSizeEnabled);
    // The spin box accepts 1 to INT_MAX, and a stored length below 1 is shown as 1.
    maxLength_->setRange(1, INT_MAX);
    maxLength_->setValue(std::max(o.maxLength, 1));
    for (const char* unit : RecUnits) unit_->addItem(QString::fromLatin1(unit));
    // The enum value is used as the combo index, so RecUnits must list the units in
    // RecordingLimitUnit's order.
    unit_->setCurrentIndex(static_cast<int>(o.maxSizeUnit));
    newFile_->setChecked(o.onMaxSize == OnMaxSize::CreateNewFile);
    stop_->setChecked(o.onMaxSize == OnMaxSize::StopRecording);
    append_->setChecked(o.append);
    marker_->setChecked(o.fileMark);

    auto* browse = new QPushButton(QStringLiteral("..."), this);
    browse->setObjectName(QStringLiteral("Browse"));
    connect(browse, &QPushButton::clicked, this, &CDiskRecordingDlg::Browse);
    auto* baseRow = new QHBoxLayout;
    baseRow->addWidget(base_, 1);
    baseRow->addWidget(browse);

    auto* hint = new QLabel(QString::fromLatin1(RecNameHint), this);
    hint->setForegroundRole(QPalette::PlaceholderText);
    auto* reaching = new QLabel(QString::fromLatin1(RecOnReaching), this);
    reaching->setObjectName(QStringLiteral("OnReachingLabel"));
    reaching->setBuddy(newFile_);

    auto* grid = new QGridLayout;
    int row = 0;
    grid->addWidget(new QLabel(QString::fromLatin1(RecBaseNameLabel), this), row++, 0, 1, 3);
    grid->addLayout(baseRow, row++, 0, 1, 3);
    grid->addWidget(binary_, row, 0);
    grid->addWidget(ascii_, row++, 1);
    grid->addWidget(dateTime_, row++, 0, 1, 3);
    grid->addWidget(hint, row++, 0, 1, 3);
    grid->addWidget(maxSize_, row, 0);
    grid->addWidget(maxLength_, row, 1);
    grid->addWidget(unit_, row++, 2);
    grid->addWidget(reaching, row, 0);
    grid->addWidget(newFile_, row, 1);
    grid->addWidget(stop_, row++, 2);
    grid->addWidget(append_, row, 0);
    grid->addWidget(marker_, row++, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* start = buttons->addButton(QString::fromLatin1(RecStart), QDialogButtonBox::ActionRole);
    start->setObjectName(QStringLiteral("Start"));
    // OK does not accept directly: Finish checks the options first. Cancel rejects without a
    // check.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { Finish(app::RecordingDialogEnd::Ok); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // "Start" accepts through the same check, but records a different end.
    connect(start, &QPushButton::clicked, this, [this] { Finish(app::RecordingDialogEnd::Start); });

    // Any of these changes can change which controls are enabled or forced.
    for (QCheckBox* box : {maxSize_, append_})
        connect(box, &QCheckBox::toggled, this, &CDiskRecordingDlg::ApplyRules);
    // Only newFile_ is connected: with two sibling radio buttons, one toggles whenever the other
    // does.
    connect(newFile_, &QRadioButton::toggled, this, &CDiskRecordingDlg::ApplyRules);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(6);
    layout->addWidget(buttons);
    // Run once so the first state follows the rules before any change.
    ApplyRules();
}

// Ends the dialog with `end` unless the current options are rejected.
void CDiskRecordingDlg::Finish(app::RecordingDialogEnd end)
{
    // Options that would record nothing are not taken: the dialog stays.
    if (const std::string problem = RecordingOptionsProblem(Options()); !problem.empty()) {
        QMessageBox::warning(this, QString::fromLatin1(app::text::ApplicationName), MessageText(problem));
        return;
    }
    // Set before accept, so that Run can read it after exec returns.
    end_ = end;
    accept();
}

// Reads the options from the controls, then enables controls and forces values to match the rules.
// The forced setChecked calls can toggle append_ and run this method again, which then sees the
// corrected state.
void CDiskRecordingDlg::ApplyRules()
{
    const DiskRecordingOptions o = Options();
    const RecordingControlsEnabled e = RecordingControlRules(o);
    for (QWidget* w : std::initializer_list<QWidget*>{maxLength_, unit_, newFile_, stop_}) w->setEnabled(e.limit);
    findChild<QLabel*>(QStringLiteral("OnReachingLabel"))->setEnabled(e.limit);
    // When the date-time box is disabled it is forced on, since each new file per limit needs its
    // own name.
    if (!e.appendDateTime) dateTime_->setChecked(true);
    dateTime_->setEnabled(e.appendDateTime);
    // Append and the file marker are forced off when disabled, so a value that cannot be chosen is
    // never kept.
    if (!e.append) append_->setChecked(false);
    append_->setEnabled(e.append);
    if (!e.fileMark) marker_->setChecked(false);
    marker_->setEnabled(e.fileMark);
}

DiskRecordingOptions CDiskRecordingDlg::Options() const
{
    DiskRecordingOptions o;
    // The base name is trimmed and normalised before the rules and the check see it.
    o.baseName = NormaliseBaseName(base_->text().trimmed().toStdString());
    o.binaryFormat = binary_->isChecked();
    o.asciiFormat = ascii_->isChecked();
    o.appendDateTime = dateTime_->isChecked();
    o.maxSizeEnabled = maxSize_->isChecked();
    o.maxLength = maxLength_->value();
    // An empty combo reports -1; clamping to 0 keeps the cast to the enum in range.
    o.maxSizeUnit = static_cast<RecordingLimitUnit>(std::max(unit_->currentIndex(), 0));
    // When neither radio is checked, the result falls back to CreateNewFile.
    o.onMaxSize = stop_->isChecked() ? OnMaxSize::StopRecording : OnMaxSize::CreateNewFile;
    o.append = append_->isChecked();
    o.fileMark = marker_->isChecked();
    return o;
}

void CDiskRecordingDlg::Browse()
{
    QFileDialog dialog(this, QString::fromLatin1(RecordingText::BrowseTitle), base_->text(),
                       QString::fromLatin1(RecBrowseFilter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("kst"));
    // Overwriting is not confirmed here; the comment says the start asks, if it must.
    dialog.setOption(QFileDialog::DontConfirmOverwrite); // the start asks, if it must
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    // Only the first chosen file is used, and its extension is stripped to give the base name.
    base_->setText(QString::fromStdString(BaseNameFromChosenFile(dialog.selectedFiles().front().toStdString())));
}

// Returns Cancel and leaves `options` untouched unless the dialog is accepted; otherwise it writes
// back the options and returns the stored end.
app::RecordingDialogEnd CDiskRecordingDlg::Run(DiskRecordingOptions& options, QWidget* parent)
{
    CDiskRecordingDlg dlg(options, parent);
    if (dlg.exec() != QDialog::Accepted) return app::RecordingDialogEnd::Cancel;
    options = dlg.Options();
    return dlg.End();
}

} // namespace kestra::gui
