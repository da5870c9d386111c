#pragma once
// "Disk Data Recording": the recording options as a thin dialog. It shows
// the options, keeps its controls to the rules, and returns the options
// with how it ended (OK, Cancel, or "Start", which is OK and start now).

#include "app/UserInterfacePort.h"
#include "online/DiskRecordingOptions.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace kestra::gui {

class CDiskRecordingDlg final : public QDialog
{
    Q_OBJECT
public:
    explicit CDiskRecordingDlg(const DiskRecordingOptions& options, QWidget* parent = nullptr);

    DiskRecordingOptions Options() const;
    app::RecordingDialogEnd End() const { return end_; }
    // Runs the dialog: the end, with `options` edited unless cancelled.
    static app::RecordingDialogEnd Run(DiskRecordingOptions& options, QWidget* parent);

private:
    void Browse();
    void ApplyRules();
    void Finish(app::RecordingDialogEnd end);

    QLineEdit* base_;
    QCheckBox* binary_;
    QCheckBox* ascii_;
    QCheckBox* dateTime_;
    QCheckBox* maxSize_;
    QSpinBox* maxLength_;
    QComboBox* unit_;
    QRadioButton* newFile_;
    QRadioButton* stop_;
    QCheckBox* append_;
    QCheckBox* marker_;
    app::RecordingDialogEnd end_ = app::RecordingDialogEnd::Cancel;
};

} // namespace kestra::gui
