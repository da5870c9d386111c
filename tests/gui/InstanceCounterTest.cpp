// The instance counter shared by running copies: two copies get "Settings"
// and "Settings1"; a copy that dies does not give its number back until every
// copy has ended.

#include "app/InstanceRules.h"
#include "gui/SharedInstanceCounter.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstring>

using namespace kestra;
using namespace kestra::gui;

namespace {
constexpr const char* kHoldSwitch = "--hold-instance";
}

class InstanceCounterTest : public QObject
{
    Q_OBJECT

private slots:
    void twoCopiesGetTwoSections()
    {
        QTemporaryDir dir;
        CSharedInstanceCounter first(dir.path());
        CSharedInstanceCounter second(dir.path());
        QCOMPARE(first.Acquire(), 0);
        QCOMPARE(second.Acquire(), 1);
        QCOMPARE(app::SettingsSectionName(first.InstanceNumber()), std::string("Settings"));
        QCOMPARE(app::SettingsSectionName(second.InstanceNumber()), std::string("Settings1"));
        QCOMPARE(second.Release(), 0);
        QCOMPARE(first.Release(), -1);

        CSharedInstanceCounter next(dir.path());
        QCOMPARE(next.Acquire(), 0);
    }

    void aCopyThatDiesKeepsItsNumber()
    {
        QTemporaryDir dir;
        // Another process takes number 0 and is killed without giving it back.
        QProcess other;
        other.start(QCoreApplication::applicationFilePath(), {QLatin1String(kHoldSwitch), dir.path()});
        QVERIFY(other.waitForStarted());
        QVERIFY(other.waitForReadyRead(10000));
        QCOMPARE(other.readLine().trimmed(), QByteArray("0"));

        CSharedInstanceCounter mine(dir.path());
        QCOMPARE(mine.Acquire(), 1);
        other.kill();
        QVERIFY(other.waitForFinished());

        // The dead copy's number is not given back while a copy runs.
        CSharedInstanceCounter third(dir.path());
        QCOMPARE(third.Acquire(), 2);
        third.Release();
        mine.Release();

        // Once every copy has ended the numbering starts again.
        CSharedInstanceCounter fresh(dir.path());
        QCOMPARE(fresh.Acquire(), 0);
    }
};

int main(int argc, char* argv[])
{
    if (argc == 3 && std::strcmp(argv[1], kHoldSwitch) == 0) {
        // The helper copy: take a number, say it, and wait to be killed.
        QCoreApplication app(argc, argv);
        CSharedInstanceCounter counter(QString::fromLocal8Bit(argv[2]));
        std::printf("%d\n", counter.Acquire());
        std::fflush(stdout);
        for (;;) QThread::sleep(1);
    }
    QCoreApplication app(argc, argv);
    InstanceCounterTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "InstanceCounterTest.moc"
