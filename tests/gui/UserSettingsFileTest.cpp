// The desktop program's stored settings are where the command-line tool
// looks for them, in the format it reads. Its own program, because the
// platform fixes the settings folder at the first use in a process.

#include "app/SettingsFile.h"
#include "gui/QtSettingsStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

using namespace kestra;

class UserSettingsFileTest : public QObject
{
    Q_OBJECT

private slots:
    void theCommandLineReadsWhatTheDesktopProgramStored()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        ::setenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit().constData(), 1);
        {
            gui::CQtSettingsStore store;
            store.SetText("Settings\\AnalogScaling", "UnitMax1", "655.35");
            store.SetInt("Settings", "BaudSearch", 0);
        }
        const std::filesystem::path path = app::UserSettingsFilePath();
        QVERIFY2(QFile::exists(QString::fromStdString(path.string())), path.string().c_str());
        app::CMemorySettingsStore read;
        std::string error;
        QVERIFY2(app::LoadSettingsFile(path, read, error), error.c_str());
        QCOMPARE(read.GetText("Settings\\AnalogScaling", "UnitMax1", "-"), std::string("655.35"));
        QCOMPARE(read.GetInt("Settings", "BaudSearch", 7), 0);
    }
};

QTEST_MAIN(UserSettingsFileTest)
#include "UserSettingsFileTest.moc"
