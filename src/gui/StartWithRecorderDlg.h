#pragma once
// The "Start With Recorder" dialog: the deployment name (at most 6
// characters) and a comment (at most 80) for the recording the instrument
// makes while data are collected online.

#include <QDialog>

class QLineEdit;

namespace kestra::gui {

class CStartWithRecorderDlg final : public QDialog
{
    Q_OBJECT
public:
    explicit CStartWithRecorderDlg(QWidget* parent = nullptr);

    void SetValues(const QString& name, const QString& comment);
    QString Name() const;
    QString Comment() const;
    QLineEdit* NameEdit() const { return name_; }
    QLineEdit* CommentEdit() const { return comment_; }

private:
    QLineEdit* name_;
    QLineEdit* comment_;
};

} // namespace kestra::gui
