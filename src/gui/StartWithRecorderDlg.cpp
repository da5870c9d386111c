#include "gui/StartWithRecorderDlg.h"

#include "gui/GuiTexts.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace kestra::gui {

CStartWithRecorderDlg::CStartWithRecorderDlg(QWidget* parent)
    : QDialog(parent), name_(new QLineEdit(this)), comment_(new QLineEdit(this))
{
    setObjectName(QStringLiteral("StartWithRecorderDlg"));
    setWindowTitle(QString::fromLatin1(StartWithRecorderCaption));
    name_->setMaxLength(MaxDeploymentName);
    name_->setMaximumWidth(name_->fontMetrics().horizontalAdvance(QLatin1Char('W')) * (MaxDeploymentName + 2));
    comment_->setMaxLength(MaxComment);
    comment_->setMinimumWidth(comment_->fontMetrics().averageCharWidth() * 56);

    auto* form = new QFormLayout;
    form->addRow(QString::fromLatin1(DeploymentNameLabel), name_);
    form->addRow(QString::fromLatin1(CommentLabel), comment_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addSpacing(8);
    layout->addWidget(buttons);
}

void CStartWithRecorderDlg::SetValues(const QString& name, const QString& comment)
{
    name_->setText(name.left(MaxDeploymentName));
    comment_->setText(comment.left(MaxComment));
}

QString CStartWithRecorderDlg::Name() const { return name_->text().left(MaxDeploymentName); }
QString CStartWithRecorderDlg::Comment() const { return comment_->text().left(MaxComment); }

} // namespace kestra::gui
