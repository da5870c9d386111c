#pragma once
// CSetupPsh, "Deployment Planning": the Standard, Advanced and (with "x")
// Hardware pages on a working copy of the plan. Every edit stores the page
// and computes; leaving a page refuses an invalid plan with the calculator's
// message. The sheet ends with OK, "Start", "Update" or Cancel.

#include "app/UserInterfacePort.h"
#include "planning/Config.h"
#include "planning/PlanningPageRules.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTabWidget;

namespace kestra::gui {

class CKestraPpg;
class CKestraAdvancedPpg;
class CKestraXilinxPpg;
class CPlanningPage;

class CSetupPsh final : public QDialog
{
    Q_OBJECT
public:
    CSetupPsh(const CConfig& plan, const PlanningSwitches& switches, QWidget* parent = nullptr);

    // Shows the sheet modally; the edited plan is Plan() unless it ended with Cancel.
    app::SheetEnd Run();
    app::SheetEnd End() const { return end_; }
    const CConfig& Plan() const { return plan_; }

    QTabWidget* Tabs() const { return tabs_; }
    CKestraPpg* StandardPage() const { return standard_; }
    CKestraAdvancedPpg* AdvancedPage() const { return advanced_; }
    CKestraXilinxPpg* HardwarePage() const { return hardware_; } // null without "x"
    QLabel* ValidationLabel() const { return validation_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    QPushButton* ApplyButton() const { return apply_; }
    QPushButton* StartButton() const { return start_; }
    QPushButton* UpdateButton() const { return update_; }
    // The last message box text the sheet showed (empty when none).
    const QString& LastMessage() const { return lastMessage_; }

public slots:
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    CPlanningPage* Page(int index) const;
    // Stores the page, computes, shows the results; returns the result.
    int StoreAndCompute(CPlanningPage* page);
    // Leaves the current page by the rule; false keeps it.
    bool LeavePage(CPlanningPage* page, bool byButton);
    void Finish(app::SheetEnd end);
    void OnTabChanged(int index);
    void ShowResult(int result);
    void ShowMessage(const std::string& text);

    CConfig plan_;
    PlanningSwitches switches_;
    app::SheetEnd end_ = app::SheetEnd::Cancel;
    QTabWidget* tabs_;
    CKestraPpg* standard_;
    CKestraAdvancedPpg* advanced_;
    CKestraXilinxPpg* hardware_ = nullptr;
    QLabel* validation_;
    QPushButton* start_;
    QPushButton* update_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QPushButton* apply_;
    int shownIndex_ = 0;
    QString lastMessage_;
};

} // namespace kestra::gui
