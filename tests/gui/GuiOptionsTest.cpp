// kestra-gui's command line: Qt's own options are left to Qt, so they neither
// arm the automatic start nor name a file to open; the program's switches
// and file still reach the core.

#include "app/CmdLineInfo.h"
#include "formats/BuildVersion.h"
#include "gui/AboutDlg.h"
#include "gui/GuiApp.h"

#include <QLabel>
#include <QTest>

using namespace kestra;
using namespace kestra::gui;

class GuiOptionsTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the words after the program name, whether the core should start on its own,
    // and the file it should open; an empty file means none.
    void qtOptionsAreNotSwitches_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("autoStart");
        QTest::addColumn<QString>("file");
        // The value after -session must be taken with the option, or "1234abc" would reach the
        // core as a file name.
        QTest::newRow("-session ID") << QStringList{"-session", "1234abc"} << false << "";
        QTest::newRow("-reverse") << QStringList{"-reverse"} << false << "";
        QTest::newRow("-platform offscreen") << QStringList{"-platform", "offscreen"} << false << "";
        QTest::newRow("--platform=offscreen") << QStringList{"--platform=offscreen"} << false << "";
        // "Fusion" goes with -style, so only plan.dep is left as the file, and no automatic start
        // is armed.
        QTest::newRow("-style Fusion, file") << QStringList{"-style", "Fusion", "plan.dep"} << false << "plan.dep";
        // Qt's -platform pair is dropped before the core sees /r5 and run.dep, which still arm the
        // start and name the file.
        QTest::newRow("own switch r5 and file") << QStringList{"-platform", "xcb", "/r5", "run.dep"} << true
                                                << "run.dep";
        QTest::newRow("own switch -s2") << QStringList{"-s2"} << true << "";
    }

    void qtOptionsAreNotSwitches()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, autoStart);
        QFETCH(QString, file);
        std::vector<std::string> list;
        for (const QString& a : args) list.push_back(a.toStdString());
        // The Qt options are taken out here; options.switches keeps what is left for the core, and
        // error must stay empty for every row.
        const GuiOptions options = ParseGuiOptions(list);
        QVERIFY(options.error.empty());
        const app::CCmdLineInfo cmd = app::ParseCommandLine(options.switches);
        QCOMPARE(cmd.autoStart, autoStart);
        QCOMPARE(QString::fromStdString(cmd.fileName), file);
    }

    // --version is the program's own option, and About shows the same build.
    void versionIsAnOptionAndAboutShowsIt()
    {
        // --version sets its own flag and leaves nothing for the core, while a plain file name
        // must not set it.
        const GuiOptions options = ParseGuiOptions({"--version"});
        QVERIFY(options.version);
        QVERIFY(options.switches.empty());
        QVERIFY(!ParseGuiOptions({"run.dep"}).version);

        CAboutDlg about;
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        auto* build = about.findChild<QLabel*>(QStringLiteral("BuildVersion"));
        QVERIFY(build != nullptr);
        QVERIFY(build->isVisible());
        // The label may carry text before the build string, so only its end is compared.
        QVERIFY(build->text().endsWith(QString::fromLatin1(BuildVersion())));
        QVERIFY(std::string(BuildVersion()).find('.') != std::string::npos);
    }
};

QTEST_MAIN(GuiOptionsTest)
#include "GuiOptionsTest.moc"
