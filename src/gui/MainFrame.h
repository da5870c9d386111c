#pragma once
// CMainFrame: the program's one top-level window: menu bar, the "Standard"
// toolbar, four status panes and a two-row splitter (upper row 260 pixels).
// It prunes its menus by the start-up switches, enables every command by the
// command table's rules, keeps its placement, shows the busy cursor while the
// link works and runs timer 1, the automatic start.

#include "app/CommandTable.h"
#include "app/SettingsText.h"

#include <QMainWindow>

#include <functional>
#include <map>
#include <memory>

class QAction;
class QMenu;
class QSplitter;
class QTimer;
class QToolBar;

namespace kestra::gui {

class CStatusPanes;
class CPlainPane;

// What the frame asks of the program behind it.
class ICommandTarget
{
public:
    virtual ~ICommandTarget() = default;
    virtual void OnCommand(int id) = 0;
    // Whether a command has its flow in this build; others stay disabled.
    virtual bool HasHandler(int id) const = 0;
    virtual app::CommandState EnableState() const = 0;
    // An operation of the link is in progress (busy cursor).
    virtual bool LinkBusy() const = 0;
    // Collection was started by the automatic start.
    virtual bool AutoStarted() const = 0;
    // The window is closing; false keeps it open.
    virtual bool OnFrameClosing(const app::WindowPosition& position) = 0;
    // Files dropped on the window.
    virtual void OnDropFiles(const QStringList& /*paths*/) {}
};

// What the start-up switches decide about the frame.
struct FrameOptions {
    app::MenuSwitches switches;
    bool autoStart = false;        // "r N" or "s N"
    bool recorderAutoStart = false; // "d"
};

inline constexpr int kLowerProbeView = 111;
inline constexpr int kLowerGraphView = 112;
inline constexpr int kUpperPaneMinimum = 10;
inline constexpr int kWideFrameWidth = 950;

class CMainFrame final : public QMainWindow
{
    Q_OBJECT
public:
    CMainFrame(ICommandTarget& target, const FrameOptions& options, QWidget* parent = nullptr);
    ~CMainFrame() override;

    CStatusPanes& Panes() { return *panes_; }
    QAction* Action(int id) const;
    QMenu* Popup(const QString& titleWithoutAmpersand) const;
    QList<QMenu*> Popups() const;
    QToolBar* ToolBar() const { return toolbar_; }

    // Enables, checks and prunes every command now (as the frame does before
    // a menu opens and when idle).
    void UpdateCommands();
    // Hides the items that the switches remove from `menu`.
    void PruneMenu(QMenu* menu);

    void SetDocumentTitle(const QString& name);
    // The File menu's recent files, newest first; none shows the disabled
    // "Recent File" entry.
    void SetRecentFiles(const QStringList& files);

    // Placement and the upper pane's heights; a stored height of 240 has
    // already become 260 in `position`.
    app::WindowPosition CaptureWindowPosition() const;
    void ApplyWindowPosition(const app::WindowPosition& position);
    int UpperPaneHeight() const;
    int UpperPaneMinimum() const;

    // Makes the lower view of a kind (the graph or probe check view); until
    // one is set the frame shows plain panes. Setting it rebuilds the view shown.
    using LowerViewFactory = std::function<QWidget*(int kind)>;
    void SetLowerViewFactory(LowerViewFactory factory);
    // The view of the upper row in place of its placeholder; the frame owns it.
    void SetUpperView(QWidget* view);
    QWidget* UpperView() const { return upper_; }

    void ShowLowerView(int kind);
    int LowerViewKind() const { return lowerKind_; }
    QWidget* LowerView() const;
    void WidenFrame(bool enable);
    void SetColorScheme(int scheme);

    // Timer 1: the first tick after `seconds`, then every `seconds`.
    void StartAutoStartTimer(int seconds);
    void StopAutoStartTimer();
    bool AutoStartTimerRunning() const;
    // What a tick of timer 1 does (public so that it can be driven).
    void OnAutoStartTick();

    void BeginWaitCursor();
    void EndWaitCursor();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildActions();
    void BuildMenus();
    void BuildToolBar();
    void BuildClient();
    // File -> Open Data File..., the data viewer's command.
    void AddOpenDataFile();
    QAction* MakeAction(int id);
    void Trigger(int id);
    void UpdateBusyCursor();
    void ApplyPendingUpperHeight();
    void FocusPane(int step);

    ICommandTarget& target_;
    FrameOptions options_;
    std::map<int, QAction*> actions_;
    QToolBar* toolbar_ = nullptr;
    std::unique_ptr<CStatusPanes> panes_;
    QSplitter* splitter_ = nullptr;
    QWidget* upper_ = nullptr;
    CPlainPane* lower_ = nullptr;
    int lowerKind_ = kLowerGraphView;
    LowerViewFactory lowerFactory_;
    int pendingUpper_ = -1;
    int scheme_ = 2;
    QTimer* idleTimer_ = nullptr;
    QTimer* timer1_ = nullptr;
    bool firstTick_ = false;
    bool busyCursor_ = false;
    int waitDepth_ = 0;
};

} // namespace kestra::gui
