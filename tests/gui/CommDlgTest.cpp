// The serial port dialog: rate lists by adapter driver and switch, values not
// in a list, the port list with the simulated instrument, refused numbers.

#include "gui/CommDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

using namespace kestra::gui;

namespace {

// Closes the next message box (the range message) once it is up.
void CloseNextMessageBox()
{
    // Tests the serial port dialog CCommDlg and its free helpers: BuildRateLists builds the normal
    // and high rate lists from two flags, RateIndex finds a rate in a list, and SelectedPort picks
    // the port name. A dialog is built from a CommValues record, a port list and two flags. A test
    // sets its widgets, accepts, and reads the result back through Values(). CloseNextMessageBox
    // keeps requeuing itself on zero-delay timers until a message box is the active modal widget,
    // then accepts it, so an accept that raises the range message can return.
    QTimer::singleShot(0, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->accept();
        else CloseNextMessageBox();
    });
}

} // namespace

class CommDlgTest : public QObject
{
    Q_OBJECT

private slots:
    void rateLists_data()
    {
        QTest::addColumn<bool>("adapter");
        QTest::addColumn<bool>("extended");
        QTest::addColumn<uint>("lastBaud");
        QTest::addColumn<uint>("lastHigh");
        QTest::addColumn<int>("baudCount");
        QTest::newRow("no adapter") << false << false << 115200u << 115200u << 10;
        QTest::newRow("no adapter, x") << false << true << 115200u << 115200u << 10;
        // The first flag alone extends only the high list, up to 1200000. The baud list grows to
        // 12 entries only with both flags set.
        QTest::newRow("adapter") << true << false << 115200u << 1200000u << 10;
        QTest::newRow("adapter, x") << true << true << 1200000u << 1200000u << 12;
    }

    void rateLists()
    {
        QFETCH(bool, adapter);
        QFETCH(bool, extended);
        QFETCH(uint, lastBaud);
        QFETCH(uint, lastHigh);
        QFETCH(int, baudCount);
        const RateLists lists = BuildRateLists(adapter, extended);
        QCOMPARE(int(lists.baud.size()), baudCount);
        QCOMPARE(uint(lists.baud.back()), lastBaud);
        QCOMPARE(uint(lists.high.back()), lastHigh);
        QCOMPARE(uint(lists.high.front()), 300u);
        // A negative index means the rate is absent. 1250000 is in none of the four lists.
        QVERIFY(RateIndex(lists.high, 1250000) < 0); // never offered
    }

    void unlistedRateShowsNoSelectionAndIsKept()
    {
        CommValues v;
        v.port = "sim:";
        v.baudRate = 14400;
        v.highBaudRate = 57600;
        CCommDlg dlg(v, {}, false, false);
        // 14400 is in no list, so nothing is selected, and accept keeps the value rather than
        // dropping it.
        QCOMPARE(dlg.BaudList()->currentIndex(), -1);
        QCOMPARE(dlg.HighBaudList()->currentText(), QStringLiteral("57600"));
        dlg.accept();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.Values().baudRate, 14400u);
        QCOMPARE(dlg.Values().highBaudRate, 57600u);
    }

    void choosingARate()
    {
        CommValues v;
        CCommDlg dlg(v, {}, true, false);
        dlg.BaudList()->setCurrentText(QStringLiteral("115200"));
        dlg.HighBaudList()->setCurrentText(QStringLiteral("1200000"));
        dlg.accept();
        QCOMPARE(dlg.Values().baudRate, 115200u);
        QCOMPARE(dlg.Values().highBaudRate, 1200000u);
    }

    void portListOffersTheSimulatedInstrument()
    {
        CommValues v;
        v.port = "/dev/ttyUSB0";
        CCommDlg dlg(v, {"/dev/ttyS0", "/dev/ttyUSB0"}, false, false);
        QCOMPARE(dlg.PortList()->count(), 3);
        QCOMPARE(dlg.PortList()->itemText(2), QStringLiteral("sim:"));
        // The given ports come first and "sim:" is appended at index 2. Index 1 is selected
        // because it matches v.port.
        QCOMPARE(dlg.PortList()->currentIndex(), 1);
        dlg.PortList()->setCurrentIndex(2);
        dlg.accept();
        QCOMPARE(dlg.Values().port, std::string("sim:"));
    }

    void typedOrUnlistedPort()
    {
        CommValues v;
        v.port = "COM1";
        CCommDlg dlg(v, {"/dev/ttyS0"}, false, false);
        QCOMPARE(dlg.PortList()->currentIndex(), -1);
        // Blank text counts as no choice. The SelectedPort check below shows that names are
        // trimmed of surrounding spaces.
        dlg.PortList()->setEditText(QStringLiteral("  "));
        dlg.accept();
        QCOMPARE(dlg.Values().port, std::string("COM1")); // nothing chosen: the old name stays
        QCOMPARE(SelectedPort(" /tmp/kestra-pty ", "COM1"), std::string("/tmp/kestra-pty"));
    }

    void outOfRangeNumbersAreRefused_data()
    {
        QTest::addColumn<int>("latency");
        QTest::addColumn<int>("timeout");
        QTest::addColumn<QString>("message");
        // Latency must be 1 to 255 and the time-out 1 to 3600. Each row steps just outside one of
        // those bounds.
        QTest::newRow("latency 300") << 300 << 1 << "Please enter an integer between 1 and 255.";
        QTest::newRow("latency 0") << 0 << 1 << "Please enter an integer between 1 and 255.";
        QTest::newRow("time-out 0") << 8 << 0 << "Please enter an integer between 1 and 3600.";
        QTest::newRow("time-out 3601") << 8 << 3601 << "Please enter an integer between 1 and 3600.";
    }

    void outOfRangeNumbersAreRefused()
    {
        QFETCH(int, latency);
        QFETCH(int, timeout);
        QFETCH(QString, message);
        CommValues v;
        CCommDlg dlg(v, {}, true, false);
        dlg.show();
        dlg.LatencyEdit()->setValue(latency);
        dlg.TimeoutEdit()->setValue(timeout);
        // Queued before accept, because the range message box is modal and accept waits on it.
        CloseNextMessageBox();
        dlg.accept();
        QCOMPARE(dlg.LastRangeMessage(), message);
        QVERIFY(dlg.isVisible()); // stays open
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        // The refused values are not taken, so latency still reads 8.
        QCOMPARE(dlg.Values().latency, 8);
    }

    void spinArrowsStayInRange()
    {
        CommValues v;
        v.latency = 255;
        CCommDlg dlg(v, {}, true, false);
        // Steps past a bound stop at it: 255 plus 5 stays 255, and the time-out stops at its
        // minimum of 1.
        dlg.LatencyEdit()->stepBy(5);
        QCOMPARE(dlg.LatencyEdit()->value(), 255);
        dlg.TimeoutEdit()->stepBy(-3);
        QCOMPARE(dlg.TimeoutEdit()->value(), 1);
    }

    void withoutAdapterTheLatencyIsHiddenAndUnchecked()
    {
        CommValues v;
        v.latency = 8;
        // With the third argument false, the latency box is hidden.
        CCommDlg dlg(v, {}, false, false);
        dlg.show();
        QVERIFY(!dlg.LatencyEdit()->isVisible());
        dlg.LatencyEdit()->setValue(999); // hidden, so not checked and not taken
        dlg.accept();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.Values().latency, 8);
    }

    void lockedDialogFixesPortAndRates()
    {
        CommValues v;
        v.locked = true;
        v.hardBreak = false;
        CCommDlg dlg(v, {}, true, false);
        // Locking disables the port and both rate lists, but the time-out and the hard break stay
        // editable.
        QVERIFY(!dlg.PortList()->isEnabled());
        QVERIFY(!dlg.BaudList()->isEnabled());
        QVERIFY(!dlg.HighBaudList()->isEnabled());
        QVERIFY(dlg.TimeoutEdit()->isEnabled());
        QVERIFY(!dlg.HardBreakBox()->isChecked());
        dlg.HardBreakBox()->setChecked(true);
        dlg.accept();
        QVERIFY(dlg.Values().hardBreak);
    }
};

QTEST_MAIN(CommDlgTest)
#include "CommDlgTest.moc"
