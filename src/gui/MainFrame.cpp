/*
 * Builds the main window around an ICommandTarget: each command id in the menu and toolbar layouts
 * gets a QAction in actions_, and Trigger either handles it in the frame (toolbar, status bar,
 * what's-this mode, exit, pane focus) or passes it to the target's OnCommand. A 250 ms idle timer
 * and each popup's aboutToShow run UpdateCommands, which asks the target for its state and then
 * enables and checks actions by the command table's rules, while PruneMenu hides items by the
 * start-up switches. The client is a vertical splitter, and a requested upper height waits in
 * pendingUpper_ until the splitter has a real size. A second timer drives the automatic start, and
 * closing first asks the target, handing it the captured placement.
 */
#include "gui/MainFrame.h"

#include "app/AppTexts.h"
#include "gui/CommandIcons.h"
#include "gui/GuiTexts.h"
#include "gui/MenuLayout.h"
#include "gui/PlainPane.h"
#include "gui/StatusPanes.h"
#include "gui/WindowTitle.h"
#include "gui/views/DataViewerWnd.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QWhatsThis>

namespace kestra::gui {

namespace {

namespace c = app::cmd;

// Polling period for UpdateCommands and the busy cursor, so a change in the target's state shows
// within a quarter second.
constexpr int kIdleUpdateMs = 250;
// The values stored in WindowPosition::showCommand.
constexpr int kShowNormal = 1, kShowMinimized = 2, kShowMaximized = 3;
// A saved placement smaller than this on either side is ignored by ApplyWindowPosition, which then
// keeps the current size.
constexpr int kMinRestoredWidth = 200, kMinRestoredHeight = 150;
constexpr int kDefaultWidth = 1100, kDefaultHeight = 760;
const char* const kUpperCaption = "Online data are shown here while collecting.";
const char* const kGraphCaption = "Time series of the online data.";
const char* const kProbeCaption = "Probe check amplitude profiles.";

// Turns menu text into a plain label by removing mnemonic ampersands and a trailing ellipsis, so
// "&Open..." becomes "Open"; used for tooltips and for matching popup titles.
QString Plain(QString text)
{
    text.remove('&');
    if (text.endsWith(QLatin1String("..."))) text.chop(3);
    return text;
}

// The commands Trigger handles inside the frame; UpdateCommands enables them without asking the
// target for a handler.
bool IsFrameCommand(int id)
{
    return id == c::ViewToolbar || id == c::ViewStatusBar || id == c::ContextHelp || id == menu_only::NextPane ||
           id == menu_only::PrevPane;
}

} // namespace

CMainFrame::CMainFrame(ICommandTarget& target, const FrameOptions& options, QWidget* parent)
    : QMainWindow(parent), target_(target), options_(options)
{
    setObjectName(QStringLiteral("MainFrame"));
    setWindowIcon(ApplicationIcon());
    BuildActions();
    BuildMenus();
    // Must run after BuildMenus, since it inserts its item after File Open in whichever popup
    // holds that action.
    AddOpenDataFile();
    BuildToolBar();
    panes_ = std::make_unique<CStatusPanes>(*statusBar());
    // Panes 2 and 3 show the link's state and port text, and they start out as disconnected.
    panes_->SetStatusText(2, QString::fromLatin1(app::text::Disconnected));
    panes_->SetStatusText(3, QString::fromLatin1(InitialLinkText));
    BuildClient();
    resize(kDefaultWidth, kDefaultHeight);
    SetDocumentTitle(QString::fromLatin1(Untitled));

    // Started only after the actions, panes and splitter exist, because each tick touches
    // toolbar_, statusBar() and the target.
    idleTimer_ = new QTimer(this);
    connect(idleTimer_, &QTimer::timeout, this, [this] {
        UpdateCommands();
        UpdateBusyCursor();
    });
    idleTimer_->start(kIdleUpdateMs);
    // Created idle; only StartAutoStartTimer starts it.
    timer1_ = new QTimer(this);
    connect(timer1_, &QTimer::timeout, this, &CMainFrame::OnAutoStartTick);
    // One immediate pass, so the window never shows its items in their default enabled state
    // before the first tick.
    UpdateCommands();
}

CMainFrame::~CMainFrame()
{
    // Stops timer 1 and undoes every outstanding BeginWaitCursor, so the application's
    // override-cursor stack is left as it was found.
    StopAutoStartTimer();
    while (waitDepth_ > 0) EndWaitCursor();
}

QAction* CMainFrame::MakeAction(int id)
{
    // Menu text has the form "label\tshortcut"; the part after the tab becomes the shortcut in
    // portable text form, so "&Open...\tCtrl+O" gives the text "&Open..." and the shortcut Ctrl+O.
    const QString full = QString::fromUtf8(MenuText(id).data(), qsizetype(MenuText(id).size()));
    const qsizetype tab = full.indexOf('\t');
    auto* action = new QAction(tab < 0 ? full : full.left(tab), this);
    action->setData(id);
    if (tab >= 0) action->setShortcut(QKeySequence::fromString(full.mid(tab + 1), QKeySequence::PortableText));
    const std::string_view prompt = MenuPrompt(id);
    action->setStatusTip(QString::fromUtf8(prompt.data(), qsizetype(prompt.size())));
    action->setWhatsThis(action->statusTip()); // what-is-this mode on a button or menu item
    action->setToolTip(Plain(action->text()));
    action->setIcon(CommandIcon(id));
    // Icons appear on the toolbar only, not in the menus.
    action->setIconVisibleInMenu(false);
    // The id is captured, so every action, whichever code made it, goes through the same dispatch
    // in Trigger.
    connect(action, &QAction::triggered, this, [this, id] { Trigger(id); });
    // Action, UpdateCommands and the builders all find actions by id through this map.
    actions_[id] = action;
    return action;
}

void CMainFrame::BuildActions()
{
    // Only positive ids get an action here.
    for (const PopupDef& popup : MenuBarLayout())
        for (const MenuItemDef& item : popup.items)
            if (item.id > 0) MakeAction(item.id);
    // Scheme commands are checkable and share one exclusive QActionGroup, so checking one unchecks
    // the others.
    for (int id : ColorSchemeCommands()) MakeAction(id)->setCheckable(true);
    auto* group = new QActionGroup(this);
    for (int id : ColorSchemeCommands()) group->addAction(actions_[id]);
    // Toolbar commands that no menu holds get their action here; the count check keeps a menu
    // command from being made twice.
    for (int id : ToolbarLayout())
        if (id > 0 && actions_.count(id) == 0) MakeAction(id);

    actions_[c::ContextHelp]->setToolTip(QStringLiteral("Help on an item of the window"));
    // Set after MakeAction, so these override any shortcut taken from the menu text.
    actions_[c::ContextHelp]->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1));
    actions_[c::HelpTopics]->setShortcut(QKeySequence(Qt::Key_F1));
    // Both start checked because the toolbar and status bar start visible.
    actions_[c::ViewToolbar]->setCheckable(true);
    actions_[c::ViewStatusBar]->setCheckable(true);
    actions_[c::ViewStatusBar]->setChecked(true);
    actions_[c::ViewToolbar]->setChecked(true);

    // Next and previous pane: accelerators only.
    for (int id : {menu_only::NextPane, menu_only::PrevPane}) {
        // Has no text and appears in no menu or toolbar; its shortcut works only because addAction
        // registers it on the frame.
        auto* a = new QAction(this);
        a->setData(id);
        a->setShortcut(id == menu_only::NextPane ? QKeySequence(Qt::Key_F6) : QKeySequence(Qt::SHIFT | Qt::Key_F6));
        connect(a, &QAction::triggered, this, [this, id] { Trigger(id); });
        addAction(a);
        actions_[id] = a;
    }
    // Shortcuts of the toolbar-only command work from anywhere in the window.
    addAction(actions_[c::ContextHelp]);
}

void CMainFrame::BuildMenus()
{
    for (const PopupDef& popup : MenuBarLayout()) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(popup.title.data(), qsizetype(popup.title.size())));
        for (const MenuItemDef& item : popup.items) {
            if (item.id == kSeparator) {
                menu->addSeparator();
            } else if (item.id == kColorSchemePopup) {
                // The scheme submenu gets its own aboutToShow hook, because it is refreshed
                // separately from its parent popup.
                QMenu* sub = menu->addMenu(
                    QString::fromUtf8(kColorSchemeTitle.data(), qsizetype(kColorSchemeTitle.size())));
                for (int id : ColorSchemeCommands()) sub->addAction(actions_[id]);
                connect(sub, &QMenu::aboutToShow, this, [this, sub] {
                    UpdateCommands();
                    PruneMenu(sub);
                });
            } else {
                menu->addAction(actions_[item.id]);
            }
        }
        // Each popup refreshes enabling and visibility just before it opens, so it never shows
        // state that is up to 250 ms old.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            UpdateCommands();
            PruneMenu(menu);
        });
        // Pruned once at build time, so the initial visibility already matches the switches.
        PruneMenu(menu);
    }
}

void CMainFrame::BuildToolBar()
{
    toolbar_ = addToolBar(QString::fromLatin1(ToolbarName));
    toolbar_->setObjectName(QString::fromLatin1(ToolbarName));
    toolbar_->setIconSize(QSize(24, 24));
    toolbar_->setMovable(true);
    for (int id : ToolbarLayout()) {
        if (id == kSeparator)
            toolbar_->addSeparator();
        else
            toolbar_->addAction(actions_[id]);
    }
    // Keeps the View Toolbar check in step when the toolbar is shown or hidden by other means;
    // skipped while minimized, because minimizing hides the toolbar without the user asking.
    connect(toolbar_, &QToolBar::visibilityChanged, this, [this](bool shown) {
        if (!isMinimized()) actions_[c::ViewToolbar]->setChecked(shown);
    });
}

void CMainFrame::BuildClient()
{
    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->setObjectName(QStringLiteral("MainSplitter"));
    // No pane can be dragged down to zero height.
    splitter_->setChildrenCollapsible(false);
    upper_ = new CPlainPane(QString::fromLatin1(kUpperCaption), splitter_);
    upper_->setObjectName(QStringLiteral("UpperPane"));
    upper_->setMinimumHeight(kUpperPaneMinimum);
    lower_ = new CPlainPane(QString::fromLatin1(kGraphCaption), splitter_);
    lower_->setObjectName(QStringLiteral("GraphView"));
    splitter_->addWidget(upper_);
    splitter_->addWidget(lower_);
    // Only the lower row grows with the window, while the upper row keeps its height.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    // The filter sees the splitter's resize and show events, so a pending upper height is applied
    // once it has a size.
    splitter_->installEventFilter(this);
    setCentralWidget(splitter_);
    // Not applied yet, because the splitter has no height before it is shown;
    // ApplyPendingUpperHeight consumes this value later.
    pendingUpper_ = app::kSplitterHeight;
    lowerKind_ = kLowerGraphView;
}

QAction* CMainFrame::Action(int id) const
{
    const auto it = actions_.find(id);
    // Returns nullptr for an id with no action, whereas operator[] used elsewhere would insert an
    // empty entry.
    return it == actions_.end() ? nullptr : it->second;
}

QList<QMenu*> CMainFrame::Popups() const
{
    QList<QMenu*> menus;
    for (QAction* a : menuBar()->actions())
        if (a->menu() != nullptr) menus << a->menu();
    return menus;
}

QMenu* CMainFrame::Popup(const QString& title) const
{
    // Compares Plain titles, so callers pass a title without '&' or a trailing "...".
    for (QMenu* m : Popups())
        if (Plain(m->title()) == title) return m;
    return nullptr;
}

void CMainFrame::Trigger(int id)
{
    switch (id) {
    case c::ViewToolbar: {
        // Decided from the real visibility, not the check mark, so the two cannot drift apart.
        const bool show = toolbar_->isHidden();
        toolbar_->setVisible(show);
        actions_[c::ViewToolbar]->setChecked(show);
        update();
        return;
    }
    case c::ViewStatusBar: {
        const bool show = statusBar()->isHidden();
        statusBar()->setVisible(show);
        actions_[c::ViewStatusBar]->setChecked(show);
        return;
    }
    case c::ContextHelp: QWhatsThis::enterWhatsThisMode(); return;
    case c::AppExit: close(); return;
    case menu_only::NextPane: FocusPane(1); return;
    case menu_only::PrevPane: FocusPane(-1); return;
    // Every other command goes to the target.
    default: target_.OnCommand(id);
    }
}

void CMainFrame::FocusPane(int step)
{
    // Finds the row that holds the focus (0 if none) and wraps around; with 2 rows, step -1 from
    // row 0 gives ((0 - 1) % 2 + 2) % 2 = 1.
    const int count = splitter_->count();
    int current = 0;
    for (int i = 0; i < count; ++i)
        if (splitter_->widget(i)->isAncestorOf(focusWidget()) || splitter_->widget(i) == focusWidget()) current = i;
    QWidget* next = splitter_->widget(((current + step) % count + count) % count);
    // StrongFocus lets a pane that normally refuses focus accept it.
    next->setFocusPolicy(Qt::StrongFocus);
    next->setFocus(Qt::OtherFocusReason);
}

void CMainFrame::PruneMenu(QMenu* menu)
{
    // The Communication popup is recognised by a substring of its plain title; in that popup only
    // the first separator is hidden.
    const bool communication =
        Plain(menu->title()).contains(QString::fromUtf8(kCommunicationTitle.data(), qsizetype(kCommunicationTitle.size())));
    bool firstSeparator = true;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            if (communication && firstSeparator) a->setVisible(false);
            firstSeparator = false;
            continue;
        }
        if (a->menu() != nullptr || !a->data().isValid()) continue; // the frame's own items stay
        // Visibility follows the start-up switches only; enabling is left to UpdateCommands.
        a->setVisible(IsMenuItemShown(a->data().toInt(), options_.switches));
    }
}

void CMainFrame::UpdateCommands()
{
    const app::CommandState state = target_.EnableState();
    for (const auto& [id, action] : actions_) {
        // Every recent file follows the first one's rule.
        const int ruleId = id > c::RecentFirst && id <= c::RecentLast ? int(c::RecentFirst) : id;
        // nullopt means the command table has no rule for this id.
        const std::optional<bool> enabled = app::IsCommandEnabled(ruleId, state);
        // Frame commands and Exit count as enabled when there is no rule; any other command needs
        // a rule saying enabled and also a handler in the target.
        if (IsFrameCommand(id) || id == c::AppExit)
            action->setEnabled(enabled.value_or(true));
        else
            action->setEnabled(enabled.value_or(false) && target_.HasHandler(id));
        // The toolbar and status bar checks are skipped here and set from real visibility just
        // below.
        if (action->isCheckable() && id != c::ViewToolbar && id != c::ViewStatusBar)
            action->setChecked(app::IsCommandChecked(id, state));
    }
    actions_[c::ViewToolbar]->setChecked(!toolbar_->isHidden());
    actions_[c::ViewStatusBar]->setChecked(!statusBar()->isHidden());
    // Panes are recoloured only when the scheme actually changes.
    if (state.colorScheme != scheme_) SetColorScheme(state.colorScheme);
}

void CMainFrame::SetDocumentTitle(const QString& name) { setWindowTitle(FrameTitle(name)); }

void CMainFrame::SetRecentFiles(const QStringList& files)
{
    // The first recent-file action is permanent; the later ones are deleted and rebuilt on each
    // call.
    QAction* first = actions_[c::RecentFirst];
    QMenu* file = nullptr;
    for (QMenu* m : Popups())
        if (m->actions().contains(first)) file = m;
    for (int id = c::RecentFirst + 1; id <= c::RecentLast; ++id) {
        if (auto it = actions_.find(id); it != actions_.end()) {
            it->second->deleteLater(); // it may be the one being triggered
            actions_.erase(it);
        }
    }
    // With no files, the first entry goes back to its layout text, and this path does not call
    // UpdateCommands.
    if (files.isEmpty()) {
        const std::string_view text = MenuText(c::RecentFirst);
        first->setText(QString::fromUtf8(text.data(), qsizetype(text.size())));
        return;
    }
    auto label = [](int n, const QString& path) {
        QString shown = QDir::toNativeSeparators(path);
        // Ampersands in a path are doubled so they show literally, so label(1, "A&B") gives "&1
        // A&&B".
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        return QStringLiteral("&%1 %2").arg(n).arg(shown);
    };
    first->setText(label(1, files[0]));
    QAction* before = first;
    // At most RecentLast - RecentFirst + 1 entries are shown, and any extra paths are dropped.
    const int count = std::min<int>(int(files.size()), c::RecentLast - c::RecentFirst + 1);
    for (int i = 1; i < count; ++i) {
        QAction* a = MakeAction(c::RecentFirst + i);
        a->setText(label(i + 1, files[i]));
        if (file != nullptr) {
            const auto list = file->actions();
            const qsizetype at = list.indexOf(before);
            // Inserted right after the previous entry to keep newest-first order; a null "before"
            // makes insertAction append at the end.
            file->insertAction(at + 1 < list.size() ? list[at + 1] : nullptr, a);
        }
        before = a;
    }
    // New actions start enabled, so this pass applies the rules to them.
    UpdateCommands();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    // Accepts any drag carrying URLs; URLs that are not local files are filtered out at the drop.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    if (paths.isEmpty()) return;
    event->acceptProposedAction();
    // Data files open in the viewer; the rest are documents.
    paths = views::OpenDataFilesInViewers(this, paths);
    // The viewer returns the paths it did not open, and only those reach the target.
    if (!paths.isEmpty()) target_.OnDropFiles(paths);
}

void CMainFrame::AddOpenDataFile()
{
    QAction* open = actions_[c::FileOpen];
    for (QMenu* menu : Popups()) {
        const auto list = menu->actions();
        const qsizetype at = list.indexOf(open);
        if (at < 0) continue;
        auto* viewer = new QAction(QString::fromUtf8(views::kOpenDataFileText), this);
        viewer->setObjectName(QStringLiteral("OpenDataFile"));
        viewer->setStatusTip(QStringLiteral("Open a binary data file in the data viewer"));
        connect(viewer, &QAction::triggered, this, [this] { views::OpenDataFileCommand(this); });
        // Inserted right after Open in the first popup that holds it; it carries no id data and is
        // not in actions_, so PruneMenu and UpdateCommands leave it alone.
        menu->insertAction(at + 1 < list.size() ? list[at + 1] : nullptr, viewer);
        return;
    }
}

void CMainFrame::SetColorScheme(int scheme)
{
    scheme_ = scheme;
    // The upper view may have been replaced through SetUpperView with another widget type, so it
    // is cast and checked rather than assumed.
    if (auto* plain = qobject_cast<CPlainPane*>(upper_)) plain->SetScheme(scheme);
    if (upper_ != nullptr) upper_->update();
    if (auto* lower = qobject_cast<CPlainPane*>(LowerView())) lower->SetScheme(scheme);
}

app::WindowPosition CMainFrame::CaptureWindowPosition() const
{
    app::WindowPosition p;
    p.showCommand = isMaximized() ? kShowMaximized : isMinimized() ? kShowMinimized : kShowNormal;
    // For a maximized or minimized window the normal geometry is stored, so a later restore gets
    // the normal size.
    const QRect r = (isMaximized() || isMinimized()) ? normalGeometry() : geometry();
    p.left = r.left();
    p.top = r.top();
    // right and bottom are left + width and top + height; for example, left 100 with width 800
    // stores right 900, one past QRect::right().
    p.right = r.left() + r.width();
    p.bottom = r.top() + r.height();
    p.splitterIdeal = UpperPaneHeight();
    p.splitterMinimum = UpperPaneMinimum();
    return p;
}

void CMainFrame::ApplyWindowPosition(const app::WindowPosition& p)
{
    // The inverse of the capture, so width is right - left.
    const QRect wanted(p.left, p.top, p.right - p.left, p.bottom - p.top);
    if (wanted.width() >= kMinRestoredWidth && wanted.height() >= kMinRestoredHeight) {
        // A placement saved on a screen that is gone is moved back onto one.
        QScreen* screen = QGuiApplication::screenAt(wanted.center());
        if (screen == nullptr) screen = QGuiApplication::primaryScreen();
        QRect r = wanted;
        if (screen != nullptr) {
            const QRect avail = screen->availableGeometry();
            r.setSize(r.size().boundedTo(avail.size()));
            // Clamps the rectangle onto the screen; on a 1920-wide screen starting at 0, an
            // 800-wide rectangle at left 1500 moves to 1919 - 800 + 1 = 1120.
            if (!avail.contains(r))
                r.moveTo(qBound(avail.left(), r.left(), avail.right() - r.width() + 1),
                         qBound(avail.top(), r.top(), avail.bottom() - r.height() + 1));
        }
        setGeometry(r);
    }
    // A minimized placement is restored as a normal window.
    setWindowState(p.showCommand == kShowMaximized ? Qt::WindowMaximized : Qt::WindowNoState);
    // Bounds a stored minimum that is negative or too large.
    upper_->setMinimumHeight(qBound(0, p.splitterMinimum, QWIDGETSIZE_MAX));
    if (p.splitterIdeal > 0) {
        pendingUpper_ = p.splitterIdeal;
        ApplyPendingUpperHeight();
    }
}

void CMainFrame::ApplyPendingUpperHeight()
{
    // Waits until the splitter is visible with a real height, since before that its sizes do not
    // reflect the layout.
    if (pendingUpper_ < 0 || !splitter_->isVisible() || splitter_->height() <= 0) return;
    const QList<int> sizes = splitter_->sizes();
    int total = 0;
    for (int s : sizes) total += s;
    if (total <= 0) return;
    const int upper = pendingUpper_;
    // Cleared before setSizes, so the resize this causes does not apply the height again.
    pendingUpper_ = -1;
    // With a total of 700 and a wanted 260 the rows become {260, 440}; a wanted height above the
    // total gives the lower row 0.
    splitter_->setSizes({upper, qMax(0, total - upper)});
}

int CMainFrame::UpperPaneHeight() const
{
    // A height that has not been applied yet is reported as it stands, so a capture before the
    // first show saves the requested value.
    if (pendingUpper_ >= 0) return pendingUpper_;
    return splitter_->sizes().value(0);
}

int CMainFrame::UpperPaneMinimum() const { return upper_->minimumHeight(); }

void CMainFrame::SetUpperView(QWidget* view)
{
    // Ignored for null or for the view already shown.
    if (view == nullptr || view == upper_) return;
    const QList<int> sizes = splitter_->sizes();
    // The new view inherits the minimum set from the stored placement.
    view->setMinimumHeight(upper_->minimumHeight());
    QWidget* old = splitter_->replaceWidget(0, view);
    upper_ = view;
    if (old != nullptr) old->deleteLater();
    // The sizes read before the swap are restored, since replacing a widget can change them.
    splitter_->setSizes(sizes);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == splitter_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        ApplyPendingUpperHeight();
    return QMainWindow::eventFilter(watched, event);
}

QWidget* CMainFrame::LowerView() const { return splitter_->widget(1); }

void CMainFrame::SetLowerViewFactory(LowerViewFactory factory)
{
    lowerFactory_ = std::move(factory);
    const int kind = lowerKind_;
    // Resetting the kind defeats the same-kind check in ShowLowerView, so the current kind is
    // rebuilt with the new factory.
    lowerKind_ = 0;
    ShowLowerView(kind);
}

void CMainFrame::ShowLowerView(int kind)
{
    // Accepts only the two known kinds, and a request for the kind already shown does nothing.
    if (kind == lowerKind_ || (kind != kLowerProbeView && kind != kLowerGraphView)) return;
    const QList<int> sizes = splitter_->sizes();
    const bool probe = kind == kLowerProbeView;
    QWidget* view = lowerFactory_ ? lowerFactory_(kind) : nullptr;
    // With no factory, or a factory that returns null, the frame falls back to a captioned plain
    // pane in the current scheme.
    if (view == nullptr) {
        auto* plain = new CPlainPane(QString::fromLatin1(probe ? kProbeCaption : kGraphCaption));
        plain->SetScheme(scheme_);
        view = plain;
    }
    view->setObjectName(probe ? QStringLiteral("ProbeView") : QStringLiteral("GraphView"));
    QWidget* old = splitter_->replaceWidget(1, view);
    if (old != nullptr) old->deleteLater();
    lowerKind_ = kind;
    splitter_->setSizes(sizes);
    view->show();
}

void CMainFrame::WidenFrame(bool enable)
{
    // Only widens a window in its normal state that is narrower than kWideFrameWidth, and it never
    // narrows one.
    if (!enable || windowState() != Qt::WindowNoState || width() >= kWideFrameWidth) return;
    resize(kWideFrameWidth, height());
}

void CMainFrame::StartAutoStartTimer(int seconds)
{
    // A second start while the timer runs keeps the current schedule.
    if (timer1_->isActive()) return;
    firstTick_ = true;
    // Values below 1 second become 1, so 0 gives a 1000 ms interval.
    timer1_->start(qMax(1, seconds) * 1000);
}

void CMainFrame::StopAutoStartTimer()
{
    if (timer1_ != nullptr) timer1_->stop();
    firstTick_ = false;
}

bool CMainFrame::AutoStartTimerRunning() const { return timer1_->isActive(); }

void CMainFrame::OnAutoStartTick()
{
    // Each tick tries again until the target reports an automatic start; the command is posted
    // with a zero delay, so it runs after the timer's own callback returns.
    if (options_.autoStart && !target_.AutoStarted()) {
        // The recorder option chooses Start With Recorder over plain data collection.
        const int id = options_.recorderAutoStart ? c::StartWithRecorder : c::StartDataCollection;
        QTimer::singleShot(0, this, [this, id] {
            Trigger(id);
            // The timer stops only once the start has taken effect, so a start that did not take
            // is tried again on the next tick.
            if (target_.AutoStarted()) StopAutoStartTimer();
        });
        return;
    }
    // Otherwise the tick would only serve modem dial-up, which this program
    // does not start.
    firstTick_ = false;
}

void CMainFrame::BeginWaitCursor()
{
    // Nested calls share one override cursor: only the first call pushes it, and the matching last
    // EndWaitCursor pops it.
    if (waitDepth_++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
}

void CMainFrame::EndWaitCursor()
{
    // Extra calls are ignored, so the count never goes below zero.
    if (waitDepth_ == 0) return;
    if (--waitDepth_ == 0) QApplication::restoreOverrideCursor();
}

void CMainFrame::UpdateBusyCursor()
{
    const bool busy = target_.LinkBusy();
    // The cursor changes only when the link's busy state changes.
    if (busy == busyCursor_) return;
    busyCursor_ = busy;
    // Set on the frame, apart from the application override cursor, so it does not interfere with
    // the wait-cursor count.
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // The target receives the placement and may refuse the close.
    if (!target_.OnFrameClosing(CaptureWindowPosition())) {
        event->ignore();
        return;
    }
    // The timer is stopped only after the close has been accepted.
    StopAutoStartTimer();
    event->accept();
}

} // namespace kestra::gui
