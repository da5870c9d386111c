/*
 * Runs the planning sheet on a working copy of the plan. Each page's Edited signal stores the page
 * into plan_, computes and reloads the page. The red label under the tabs shows the calculator's
 * message while the result isn't kConfigValid. Changing tabs, Apply and the ending buttons all go
 * through LeavePage, where PageLeaveRule decides from the result whether to stay, leave with a
 * message box or just leave. OnTabChanged puts the old tab back when it must stay.
 */
#include "gui/dialogs/SetupPsh.h"

#include "app/AppTexts.h"
#include "gui/QtText.h"
#include "gui/dialogs/KestraAdvancedPpg.h"
#include "gui/dialogs/KestraPpg.h"
#include "gui/dialogs/KestraXilinxPpg.h"
#include "gui/dialogs/SetupPshTexts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kestra::gui {

namespace {

// Texts are read as UTF-8.
QString T(const char* text) { return QString::fromUtf8(text); }

// The calculator's message on one line: its line breaks become blanks.
QString OneLine(const std::string& text) { return MessageText(text).simplified(); }

} // namespace

CSetupPsh::CSetupPsh(const CConfig& plan, const PlanningSwitches& switches, QWidget* parent)
    : QDialog(parent),
      plan_(plan),
      switches_(switches),
      tabs_(new QTabWidget(this)),
      standard_(new CKestraPpg(switches, this)),
      advanced_(new CKestraAdvancedPpg(this)),
      validation_(new QLabel(this)),
      start_(new QPushButton(T(sheet::StartButton), this)),
      update_(new QPushButton(T(sheet::UpdateButton), this)),
      ok_(new QPushButton(T(sheet::OkButton), this)),
      cancel_(new QPushButton(T(sheet::CancelButton), this)),
      apply_(new QPushButton(T(sheet::ApplyButton), this))
{
    setObjectName(QStringLiteral("SetupPsh"));
    setWindowTitle(T(sheet::Caption));

    tabs_->addTab(standard_, T(sheet::StandardCaption));
    tabs_->addTab(advanced_, T(sheet::AdvancedCaption));
    // The Advanced and Hardware pages are given the sheet's own copy, not the caller's plan.
    advanced_->SetPlan(&plan_);
    // The Hardware page exists only with switches_.extended, so there are two or three tabs.
    if (switches_.extended) {
        hardware_ = new CKestraXilinxPpg(this);
        hardware_->SetPlan(&plan_);
        tabs_->addTab(hardware_, T(sheet::HardwareCaption));
    }

    validation_->setWordWrap(true);
    validation_->setObjectName(QStringLiteral("PlanningValidation"));
    QPalette warning = validation_->palette();
    warning.setColor(QPalette::WindowText, Qt::darkRed);
    validation_->setPalette(warning);

    // "Start" and "Update" beside OK, each as wide as OK.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* b : {start_, update_, ok_, cancel_, apply_}) {
        // None of the buttons is auto-default, so focusing one doesn't make it the dialog's
        // default button.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    // The width is taken from OK's size hint, so the other four buttons are at least as wide as
    // OK.
    const int width = ok_->sizeHint().width();
    for (QPushButton* b : {start_, update_, cancel_, apply_}) b->setMinimumWidth(width);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addWidget(validation_);
    layout->addLayout(buttons);

    for (int i = 0; i < tabs_->count(); ++i) {
        CPlanningPage* page = Page(i);
        connect(page, &CPlanningPage::Edited, this, [this, page] { StoreAndCompute(page); });
        connect(page, &CPlanningPage::Recomputed, this, [this](int result) { ShowResult(result); });
    }
    connect(ok_, &QPushButton::clicked, this, [this] { Finish(app::SheetEnd::Ok); });
    connect(start_, &QPushButton::clicked, this, [this] { Finish(app::SheetEnd::Start); });
    connect(update_, &QPushButton::clicked, this, [this] { Finish(app::SheetEnd::Update); });
    connect(cancel_, &QPushButton::clicked, this, &CSetupPsh::reject);
    // Apply stores and checks the current page by the button rule but keeps the sheet open.
    connect(apply_, &QPushButton::clicked, this, [this] { LeavePage(Page(tabs_->currentIndex()), true); });

    // Opening: the page of the plan's mode, shown with a fresh computation.
    ShowResult(plan_.Compute());
    shownIndex_ = static_cast<int>(OpeningPage(plan_, switches_));
    tabs_->setCurrentIndex(shownIndex_);
    for (int i = 0; i < tabs_->count(); ++i) Page(i)->Load(plan_);
    // Connected only after the opening tab is set, so that setCurrentIndex doesn't run
    // OnTabChanged and leave a page that was never loaded.
    connect(tabs_, &QTabWidget::currentChanged, this, &CSetupPsh::OnTabChanged);
}

app::SheetEnd CSetupPsh::Run()
{
    // Any end other than Finish returns Cancel.
    end_ = app::SheetEnd::Cancel;
    exec();
    return end_;
}

CPlanningPage* CSetupPsh::Page(int index) const { return static_cast<CPlanningPage*>(tabs_->widget(index)); }

int CSetupPsh::StoreAndCompute(CPlanningPage* page)
{
    page->Store(plan_);
    const int result = plan_.Compute();
    // Loaded after computing, so the page shows the computed values.
    page->Load(plan_);
    ShowResult(result);
    return result;
}

void CSetupPsh::ShowResult(int result)
{
    validation_->setText(result == kConfigValid ? QString() : OneLine(plan_.message));
}

void CSetupPsh::ShowMessage(const std::string& text)
{
    lastMessage_ = MessageText(text);
    QMessageBox box(QMessageBox::Information, QString::fromLatin1(app::text::ApplicationName), lastMessage_,
                    QMessageBox::Ok, this);
    box.exec();
}

bool CSetupPsh::LeavePage(CPlanningPage* page, bool byButton)
{
    const int result = StoreAndCompute(page);
    switch (PageLeaveRule(result, byButton)) {
    // Stay shows the message and keeps the page; LeaveWithNote shows it and leaves anyway.
    case PageLeave::Stay: ShowMessage(plan_.message); return false;
    case PageLeave::LeaveWithNote: ShowMessage(plan_.message); return true;
    case PageLeave::Leave: return true;
    }
    // Any value the switch doesn't list counts as leave.
    return true;
}

void CSetupPsh::Finish(app::SheetEnd end)
{
    // The sheet ends only when the current page may be left; end_ is set just before accept.
    if (!LeavePage(Page(tabs_->currentIndex()), true)) return;
    end_ = end;
    accept();
}

void CSetupPsh::reject()
{
    end_ = app::SheetEnd::Cancel;
    QDialog::reject();
}

void CSetupPsh::OnTabChanged(int index)
{
    if (index == shownIndex_) return;
    if (!LeavePage(Page(shownIndex_), false)) {
        // Signals are blocked while switching back, so the restore doesn't call OnTabChanged
        // again.
        const QSignalBlocker block(tabs_);
        tabs_->setCurrentIndex(shownIndex_);
        return;
    }
    shownIndex_ = index;
    // The new page is reloaded because plan_ may have changed on the page just left.
    Page(index)->Load(plan_);
}

void CSetupPsh::keyPressEvent(QKeyEvent* event)
{
    // Enter computes the page; only the buttons end the sheet.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        StoreAndCompute(Page(tabs_->currentIndex()));
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace kestra::gui
