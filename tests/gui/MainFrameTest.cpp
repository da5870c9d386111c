// The main window: menu pruning by switch, enable rules, status panes that
// follow their texts, placement with the 240 -> 260 rule, the title, the
// lower view swap and timer 1.

#include "FakeTarget.h"
#include "app/CommandTable.h"
#include "app/SettingsText.h"
#include "gui/MenuLayout.h"
#include "gui/StatusPanes.h"
#include "gui/WindowTitle.h"

#include <QAction>
#include <QMenu>
#include <QSplitter>
#include <QTest>
#include <QToolBar>

using namespace kestra;
using namespace kestra::gui;
namespace c = kestra::app::cmd;

// Drives the main window against a fake command target: menu items show or hide by the three
// switches in FrameOptions, enable and check marks follow the target's state after UpdateCommands,
// and triggered actions and Alt accelerators land in the target's command list. Status panes size
// to their texts, and a window position survives a format, parse, apply and capture round trip,
// with a stored splitter of exactly 240 read back as 260. The title, the lower view swap, widening
// and the auto-start tick are checked separately. Tests that need a frame build their own with a
// fresh target, so nothing carries over between them.
class MainFrameTest : public QObject
{
    Q_OBJECT

private:
    // Reports the action's visibility in the first pop-up whose action list contains it, and false
    // if no pop-up holds it at all.
    static bool Shown(CMainFrame& frame, int id)
    {
        // Visible in the pop-up it belongs to, after that pop-up's pruning.
        for (QMenu* m : frame.Popups()) {
            // The menu is shown and events processed before visibility is read, so the check sees
            // the state after pruning, not the state at construction.
            m->popup(QPoint(0, 0));
            QApplication::processEvents();
            const bool has = m->actions().contains(frame.Action(id));
            const bool visible = frame.Action(id)->isVisible();
            // Hidden again before the next pop-up opens, so only one menu is up at a time.
            m->hide();
            if (has) return visible;
        }
        return false;
    }

private slots:
    // Rows turn on no switch, one switch or all three; the columns map in order onto
    // FrameOptions::switches in pruning.
    void pruning_data()
    {
        QTest::addColumn<bool>("x");
        QTest::addColumn<bool>("mag");
        QTest::addColumn<bool>("prod");
        QTest::newRow("no switch") << false << false << false;
        QTest::newRow("x") << true << false << false;
        QTest::newRow("mag") << false << true << false;
        QTest::newRow("prod") << false << false << true;
        QTest::newRow("all") << true << true << true;
    }

    void pruning()
    {
        QFETCH(bool, x);
        QFETCH(bool, mag);
        QFETCH(bool, prod);
        test::CFakeTarget target;
        FrameOptions options;
        // Brace order is x, mag, prod, matching the column order.
        options.switches = {x, mag, prod};
        CMainFrame frame(target, options);
        QCOMPARE(Shown(frame, c::StartTest), x);
        QCOMPARE(Shown(frame, c::MagnetometerCalibration), mag);
        QCOMPARE(Shown(frame, c::TemperatureCalibration), prod);
        QCOMPARE(Shown(frame, menu_only::StartSensors), prod);
        // These ids must stay hidden in every row, even with all switches on.
        for (int always : {c::LargeButtons, menu_only::Modem, menu_only::DialModem, menu_only::HangUp,
                           menu_only::FerrulUpgrade, menu_only::Reset})
            QVERIFY2(!Shown(frame, always), qPrintable(QString::number(always)));
        // These ids must stay visible in every row, whatever the switches.
        for (int kept : {c::SerialPort, c::Connect, c::CompassCalibration, c::StartDataCollection, c::About})
            QVERIFY2(Shown(frame, kept), qPrintable(QString::number(kept)));
    }

    void communicationLosesItsFirstSeparator()
    {
        test::CFakeTarget target;
        CMainFrame frame(target, {});
        QMenu* comm = frame.Popup(QStringLiteral("Communication"));
        QVERIFY(comm != nullptr);
        comm->popup(QPoint(0, 0));
        QApplication::processEvents();
        QList<QAction*> separators;
        for (QAction* a : comm->actions())
            if (a->isSeparator()) separators << a;
        comm->hide();
        // At least two separators are required before indexing them; only the first is hidden once
        // the menu has shown.
        QVERIFY(separators.size() >= 2);
        QVERIFY(!separators[0]->isVisible());
        QVERIFY(separators[1]->isVisible());
    }

    void menuTextsAndAccelerators()
    {
        test::CFakeTarget target;
        CMainFrame frame(target, {});
        // The ampersand before S is the mnemonic, so it is part of the expected text.
        QCOMPARE(frame.Action(c::StartDataCollection)->text(), QStringLiteral("&Start Data Collection"));
        QCOMPARE(frame.Action(c::StartDataCollection)->shortcut(), QKeySequence(QStringLiteral("Ctrl+G")));
        QCOMPARE(frame.Action(c::SerialPort)->shortcut(), QKeySequence(QStringLiteral("Alt+S")));
        QCOMPARE(frame.Action(c::HelpTopics)->shortcut(), QKeySequence(Qt::Key_F1));
    }

    // An Alt accelerator that is also a menu's mnemonic is ambiguous and does
    // nothing; the accelerators win and the menus keep other letters.
    void altAcceleratorsReachTheirCommands_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("command");
        QTest::newRow("Alt+C") << int(Qt::Key_C) << c::Connect;
        QTest::newRow("Alt+S") << int(Qt::Key_S) << c::SerialPort;
        QTest::newRow("Alt+T") << int(Qt::Key_T) << c::TerminalEmulator;
    }

    void altAcceleratorsReachTheirCommands()
    {
        QFETCH(int, key);
        QFETCH(int, command);
        test::CFakeTarget target;
        CMainFrame frame(target, {});
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        frame.activateWindow();
        // Enable states are refreshed before the key press, so the action can fire.
        frame.UpdateCommands();
        QTest::keyClick(&frame, Qt::Key(key), Qt::AltModifier);
        // Exactly one command: the key reached its action once and no menu mnemonic took it.
        QCOMPARE(target.commands, std::vector<int>{command});
        // For example Key_C gives "c", which is compared with the letter after each menu title's
        // ampersand.
        const QString letter = QKeySequence(key).toString().toLower();
        for (QMenu* m : frame.Popups()) {
            const qsizetype amp = m->title().indexOf(QLatin1Char('&'));
            QVERIFY2(amp >= 0, qPrintable(m->title())); // still reachable from the keyboard
            QVERIFY2(m->title().mid(amp + 1, 1).toLower() != letter, qPrintable(m->title()));
        }
    }

    void enableRulesWhileCollecting()
    {
        test::CFakeTarget target;
        // DataConversion is listed as unhandled on the fake target, and the frame is expected to
        // disable it.
        target.unhandled = {c::DataConversion};
        CMainFrame frame(target, {});
        auto enabled = [&](int id) { return frame.Action(id)->isEnabled(); };
        frame.UpdateCommands();
        QVERIFY(enabled(c::FileNew) && enabled(c::Connect) && enabled(c::StartDataCollection));
        QVERIFY(!enabled(c::DataConversion)); // no flow behind it in this build

        // While collecting, file, connection and start commands go off, but stop, settings, save
        // and exit stay on.
        target.state.collecting = true;
        frame.UpdateCommands();
        for (int off : {c::FileNew, c::FileOpen, c::RecentFirst, c::Connect, c::TerminalEmulator,
                        c::StartDataCollection, c::EraseRecorder, c::StartRecorderDeployment})
            QVERIFY2(!enabled(off), qPrintable(QString::number(off)));
        for (int on : {c::StopDataCollection, c::SerialPort, c::FileSave, c::Filter, c::About, c::AppExit})
            QVERIFY2(enabled(on), qPrintable(QString::number(on)));

        target.state.collecting = false;
        // With serialCT set and no collection running, both start and stop are off while Connect
        // stays on.
        target.state.serialCT = true;
        frame.UpdateCommands();
        QVERIFY(!enabled(c::StartDataCollection));
        QVERIFY(!enabled(c::StopDataCollection));
        QVERIFY(enabled(c::Connect));
    }

    void colourSchemeRadioMark()
    {
        test::CFakeTarget target;
        // colorScheme 3 is expected to check ColorBlack and leave ColorWhite unchecked.
        target.state.colorScheme = 3;
        CMainFrame frame(target, {});
        frame.UpdateCommands();
        QVERIFY(frame.Action(c::ColorBlack)->isChecked());
        QVERIFY(!frame.Action(c::ColorWhite)->isChecked());
    }

    void commandsReachTheTarget()
    {
        test::CFakeTarget target;
        CMainFrame frame(target, {});
        frame.Action(c::Connect)->trigger();
        QCOMPARE(target.commands, std::vector<int>{c::Connect});
        // ViewToolbar is handled inside the frame, so the target's count stays at one while the
        // toolbar hides and its check clears.
        frame.Action(c::ViewToolbar)->trigger(); // the frame's own
        QCOMPARE(target.commands.size(), std::size_t(1));
        QVERIFY(frame.ToolBar()->isHidden());
        QVERIFY(!frame.Action(c::ViewToolbar)->isChecked());
    }

    void panesFollowTheirTexts()
    {
        test::CFakeTarget target;
        CMainFrame frame(target, {});
        CStatusPanes& panes = frame.Panes();
        QCOMPARE(panes.Text(2), QStringLiteral("Disconnected"));
        QCOMPARE(panes.Text(3), QStringLiteral("COM1 - 9600"));
        const QString longText = QStringLiteral("Disconnecting... and a much longer connection text than usual");
        // Width is text width plus 3, so the pane grows for the long text and narrows again for
        // "Connected"; the last check proves it shrank.
        panes.SetStatusText(2, longText);
        QCOMPARE(panes.Width(2), panes.TextWidth(longText) + 3);
        panes.SetStatusText(2, QStringLiteral("Connected"));
        QCOMPARE(panes.Width(2), panes.TextWidth(QStringLiteral("Connected")) + 3);
        QVERIFY(panes.Width(2) < panes.TextWidth(longText));

        // Coloured text goes to pane 1, and plain text set on pane 1 afterwards clears the colour.
        panes.SetColoredStatusText(QStringLiteral("Checksum error"), Qt::white, Qt::red);
        QVERIFY(panes.IsColored(1));
        QCOMPARE(panes.Width(1), panes.TextWidth(QStringLiteral("Checksum error")) + 3);
        panes.SetStatusText(1, QStringLiteral("Data recording off"));
        QVERIFY(!panes.IsColored(1));
    }

    void placementRoundTrip_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("expected");
        // Only exactly 240 is replaced by 260; 241 and 300 pass through unchanged.
        QTest::newRow("240 becomes 260") << 240 << 260;
        QTest::newRow("300 stays") << 300 << 300;
        QTest::newRow("241 stays") << 241 << 241;
    }

    void placementRoundTrip()
    {
        QFETCH(int, stored);
        QFETCH(int, expected);
        test::CFakeTarget target;
        CMainFrame frame(target, {});
        app::WindowPosition pos;
        // Inside the offscreen screen (800 x 600), so nothing is moved back onto it.
        pos.left = 40;
        pos.top = 50;
        pos.right = 40 + 700;
        pos.bottom = 50 + 520;
        pos.splitterIdeal = stored;
        pos.splitterMinimum = 10;
        // Round trip through the text form: format, parse with the current position as fallback,
        // then apply.
        const std::string text = app::FormatWindowPosition(pos);
        frame.ApplyWindowPosition(app::ParseWindowPosition(text, frame.CaptureWindowPosition()));
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        // Polled, because the splitter's size settles only after the window has been exposed.
        QTRY_COMPARE(frame.UpperPaneHeight(), expected);
        QCOMPARE(frame.findChild<QSplitter*>()->sizes().value(0), expected);

        const app::WindowPosition back = frame.CaptureWindowPosition();
        QCOMPARE(back.right - back.left, 700);
        QCOMPARE(back.bottom - back.top, 520);
        QCOMPARE(back.splitterIdeal, expected);
        QCOMPARE(back.splitterMinimum, 10);
        // Closing hands the position to the target, whose stored splitterIdeal must match as well.
        frame.close();
        QCOMPARE(target.closedAt.splitterIdeal, expected);
    }

    void malformedPlacementKeepsCurrent()
    {
        test::CFakeTarget target;
        CMainFrame frame(target, {});
        const app::WindowPosition current = frame.CaptureWindowPosition();
        // This text is not taken as a valid position, so the fallback's splitterIdeal is kept, and
        // that fallback is the frame's default of 260.
        const app::WindowPosition parsed = app::ParseWindowPosition("1 0 -1 -1 -1 -1 10 10 500 400 240", current);
        QCOMPARE(parsed.splitterIdeal, current.splitterIdeal);
        QCOMPARE(current.splitterIdeal, 260);
    }

    void titleCarriesTheShortVersionOnce()
    {
        // The title is the document name, the program name and the short version; appending the
        // version to a title that already carries it changes nothing.
        QCOMPARE(ShortVersionText(), QStringLiteral("v2.00.02"));
        QCOMPARE(FrameTitle(QStringLiteral("Untitled")), QStringLiteral("Untitled - Kestra - v2.00.02"));
        const QString once = AppendShortVersion(QStringLiteral("Survey.dep - Kestra"));
        QCOMPARE(AppendShortVersion(once), once);
    }

    void lowerViewSwap()
    {
        test::CFakeTarget target;
        CMainFrame frame(target, {});
        QCOMPARE(frame.LowerViewKind(), kLowerGraphView);
        frame.ShowLowerView(kLowerProbeView);
        QWidget* probe = frame.LowerView();
        QCOMPARE(probe->objectName(), QStringLiteral("ProbeView"));
        frame.ShowLowerView(kLowerProbeView);
        QCOMPARE(frame.LowerView(), probe); // created only once
        // Switching back brings the graph view again, found by its object name.
        frame.ShowLowerView(kLowerGraphView);
        QCOMPARE(frame.LowerView()->objectName(), QStringLiteral("GraphView"));
    }

    void widenFrame()
    {
        test::CFakeTarget target;
        CMainFrame frame(target, {});
        frame.resize(800, 600);
        // WidenFrame(false) leaves the width at 800, and true sets it to kWideFrameWidth.
        frame.WidenFrame(false);
        QCOMPARE(frame.width(), 800);
        frame.WidenFrame(true);
        QCOMPARE(frame.width(), kWideFrameWidth);
    }

    // Auto-start without the recorder issues StartDataCollection, with it StartWithRecorder; once
    // already auto-started, the 0 row means no command at all.
    void autoStartTick_data()
    {
        QTest::addColumn<bool>("recorder");
        QTest::addColumn<bool>("alreadyStarted");
        QTest::addColumn<int>("expected");
        QTest::newRow("collection") << false << false << c::StartDataCollection;
        QTest::newRow("with recorder (d)") << true << false << c::StartWithRecorder;
        QTest::newRow("already auto-started") << false << true << 0;
    }

    void autoStartTick()
    {
        QFETCH(bool, recorder);
        QFETCH(bool, alreadyStarted);
        QFETCH(int, expected);
        test::CFakeTarget target;
        target.autoStarted = alreadyStarted;
        FrameOptions options;
        options.autoStart = true;
        options.recorderAutoStart = recorder;
        CMainFrame frame(target, options);
        // The timer is started only to prove it runs; the tick is then called directly so the test
        // need not wait for it.
        frame.StartAutoStartTimer(60);
        QVERIFY(frame.AutoStartTimerRunning());
        frame.OnAutoStartTick();
        // Pending events are processed so any command the tick queued reaches the target before
        // the check.
        QApplication::processEvents();
        if (expected == 0)
            QVERIFY(target.commands.empty());
        else
            QCOMPARE(target.commands, std::vector<int>{expected});
    }
};

// Creates the application object and runs every private slot in order, each data slot feeding its
// test row by row.
QTEST_MAIN(MainFrameTest)
#include "MainFrameTest.moc"
