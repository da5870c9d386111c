// The terminal window driven through its real controls against the simulated
// instrument: typed keys and command lines, echo, hex commands, the dump,
// the break, the log, a command file, closing, and a port that goes away.

#include "gui/dialogs/TermDlg.h"
#include "gui/dialogs/TermREdit.h"
#include "link/ZorvComm.h"
#include "service/TerminalTexts.h"
#include "sim/SimEngine.h"
#include "sim/SimMemoryHost.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using namespace kestra;
using namespace kestra::gui;

namespace {

// Opens CTermDlg on a CZorvComm link, either to the simulated instrument, to a pseudo-terminal, or
// to one of two scripted lines, and works its buttons, check boxes and keys with QTest. Harness
// wires the dialog's hooks into vectors, so messages, status changes and file requests can be
// compared afterwards, and it answers the file choosers with preset paths. Replies arrive through
// the dialog's reader, so results are awaited with QTRY macros bounded by kReplyMs. HangingLine
// blocks its reader until released and RecordingLine keeps what is written, for the closing and
// key tests.
constexpr int kReplyMs = 5000;
// Expected screen form of the reply to II; the dump and log tests see the same four bytes raw.
const QString kStateReply = QString::fromUtf8("..\u00b6\u00b6"); // mode 2 (0x02 0x00) and the acknowledge

// A line whose wait for bytes hangs until it is let go.
class HangingLine final : public ISerialTransport
{
public:
    // Wakes WaitReadable under the lock; released_ stays set, so later waits return at once.
    void Release()
    {
        std::lock_guard lock(mutex_);
        released_ = true;
        cv_.notify_all();
    }
    SerialStatus Configure(const LineSettings&) override { return {}; }
    SerialStatus Read(MutableByteSpan, const ReadTimeouts&, std::size_t& got) override
    {
        got = 0;
        return {};
    }
    SerialStatus Write(ByteSpan data, const WriteTimeouts&, std::size_t& written) override
    {
        written = data.size();
        return {};
    }
    // Sets waiting_ before blocking, which lets the test tell that the reader is inside the wait;
    // once released it reports nothing readable.
    SerialStatus WaitReadable(std::uint32_t, bool& ready) override
    {
        std::unique_lock lock(mutex_);
        waiting_ = true;
        cv_.wait(lock, [this] { return released_; });
        ready = false;
        return {};
    }
    SerialStatus QueuedInput(std::size_t& count) override
    {
        count = 0;
        return {};
    }
    SerialStatus LineBreak(std::uint32_t) override { return {}; }
    SerialStatus PurgeRx() override { return {}; }
    SerialStatus PurgeTx() override { return {}; }
    SerialStatus SetDtr(bool) override { return {}; }
    std::uint32_t ClearLineErrors() override { return 0; }
    // Closing releases the wait, so a reader blocked here can return once the port is closed.
    SerialStatus Close() override
    {
        Release();
        return {};
    }

    // Read under the same mutex the reader thread holds when it sets the flag.
    bool Waiting()
    {
        std::lock_guard lock(mutex_);
        return waiting_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool released_ = false;
    bool waiting_ = false;
};

// A quiet line that keeps what is written to it.
class RecordingLine final : public ISerialTransport
{
public:
    // Returns a copy taken under the lock, since writes can come from another thread while the
    // test reads.
    std::vector<std::uint8_t> Written()
    {
        std::lock_guard lock(mutex_);
        return written_;
    }
    SerialStatus Configure(const LineSettings&) override { return {}; }
    SerialStatus Read(MutableByteSpan, const ReadTimeouts&, std::size_t& got) override
    {
        got = 0;
        return {};
    }
    SerialStatus Write(ByteSpan data, const WriteTimeouts&, std::size_t& written) override
    {
        std::lock_guard lock(mutex_);
        written_.insert(written_.end(), data.begin(), data.end());
        written = data.size();
        return {};
    }
    // Sleeps 5 ms and reports nothing, so a reader polling this line does not spin.
    SerialStatus WaitReadable(std::uint32_t, bool& ready) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ready = false;
        return {};
    }
    SerialStatus QueuedInput(std::size_t& count) override
    {
        count = 0;
        return {};
    }
    SerialStatus LineBreak(std::uint32_t) override { return {}; }
    SerialStatus PurgeRx() override { return {}; }
    SerialStatus PurgeTx() override { return {}; }
    SerialStatus SetDtr(bool) override { return {}; }
    std::uint32_t ClearLineErrors() override { return 0; }
    SerialStatus Close() override { return {}; }

private:
    std::mutex mutex_;
    std::vector<std::uint8_t> written_;
};

// The window on a port, with what it says and asks recorded.
struct Harness {
    // The simulated factory is installed before opening, since the default port is sim:. Given a
    // line, OpenTransport uses it under the port name; otherwise Open opens the port by name.
    explicit Harness(const std::string& port = "sim:", std::unique_ptr<ISerialTransport> line = nullptr)
    {
        sim::InstallSimulatedPortFactory();
        opened = line ? link.OpenTransport(port, std::move(line)) : link.Open(port);
        TermDlgHooks hooks;
        hooks.message = [this](const std::string& t) { messages.push_back(t); };
        // Each file chooser logs its request and gives back the preset answer, which tests set
        // before pressing the button.
        hooks.chooseOpenFile = [this](const app::FileRequest& r) {
            requests.push_back(r);
            return openAnswer;
        };
        hooks.chooseSaveFile = [this](const app::FileRequest& r) {
            requests.push_back(r);
            return saveAnswer;
        };
        hooks.connectionStatus = [this](const std::string& t) { statuses.push_back(t); };
        // The hooks capture this, so a Harness must stay where it was built; dlg is declared last,
        // so it is destroyed before link.
        dlg = std::make_unique<CTermDlg>(link, std::move(hooks));
        dlg->show();
    }

    CZorvComm link;
    bool opened = false;
    std::vector<std::string> messages;
    std::vector<std::string> statuses;
    std::vector<app::FileRequest> requests;
    std::optional<std::string> openAnswer;
    std::optional<std::string> saveAnswer;
    std::unique_ptr<CTermDlg> dlg;
};

// The cursor goes one past the position because QTextCursor::charFormat reports the character
// before the cursor.
QColor ColourAt(const CTermDlg& dlg, int position)
{
    QTextCursor c(dlg.TextArea()->document());
    c.setPosition(position + 1);
    return c.charFormat().foreground().color();
}

// Builds the identification from a default simulator, so the expected text follows the simulator
// rather than a fixed string.
std::string Identification() { return sim::SimEngine(sim::SimOptions{}).Identity().Identification(); }

} // namespace

class TermDlgTest : public QObject
{
    Q_OBJECT

private slots:
    void commandLineReachesTheInstrumentAndTheReplyShowsInGreen()
    {
        Harness h;
        QVERIFY(h.opened);
        QCOMPARE(h.dlg->windowTitle(), QStringLiteral("Terminal"));
        // Opening reports Connected exactly once.
        QCOMPARE(h.statuses, std::vector<std::string>{"Connected"});
        QTest::keyClicks(h.dlg->CommandEdit(), QStringLiteral("II"));
        QTest::keyClick(h.dlg->CommandEdit(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(h.dlg->ShownText(), kStateReply, kReplyMs);
        QVERIFY(h.dlg->isVisible()); // Enter did not close the window
        // Received text is shown in green, 0,128,0.
        QCOMPARE(ColourAt(*h.dlg, 0), QColor(0, 128, 0));
        QVERIFY(h.dlg->CommandEdit()->hasFocus());
    }

    void typedKeysGoToTheLineEchoedInBlue()
    {
        Harness h;
        // Echo is ticked so that typed keys also appear in the text area.
        QTest::mouseClick(h.dlg->EchoBox(), Qt::LeftButton);
        QVERIFY(h.dlg->EchoBox()->isChecked());
        h.dlg->TextArea()->setFocus();
        // Backspace is sent and its echo takes the X back; Delete does nothing.
        // The instrument refuses the X and backspace it got.
        QTest::keyClicks(h.dlg->TextArea(), QStringLiteral("X"));
        QTest::keyClick(h.dlg->TextArea(), Qt::Key_Backspace);
        QTest::keyClick(h.dlg->TextArea(), Qt::Key_Delete);
        QTest::keyClicks(h.dlg->TextArea(), QStringLiteral("ID"));
        const QString id = QString::fromLatin1(Identification().c_str());
        // Expected: the echoed ID, the two marks for the refused X and backspace, the
        // identification, then the two marks that end the reply; the X itself is gone.
        QTRY_COMPARE_WITH_TIMEOUT(h.dlg->ShownText(), QStringLiteral("ID") + QString::fromUtf8("\u00a7\u00a7") + id +
                                                                QString::fromUtf8("\u00b6\u00b6"),
                                  kReplyMs);
        // The echo is blue at position 0; the reply starts green at position 2, right after ID.
        QCOMPARE(ColourAt(*h.dlg, 0), QColor(0, 0, 255));
        QCOMPARE(ColourAt(*h.dlg, 2), QColor(0, 128, 0));
    }

    // Tab and the control keys are the instrument's; copying takes Shift.
    void tabAndControlKeysReachTheLine()
    {
        auto owned = std::make_unique<RecordingLine>();
        RecordingLine& line = *owned;
        // A RecordingLine opened under the name recording, so what the keys send can be read back.
        Harness h("recording", std::move(owned));
        QVERIFY(h.opened);
        QTest::mouseClick(h.dlg->EchoBox(), Qt::LeftButton);
        h.dlg->TextArea()->setFocus();
        QTest::keyClicks(h.dlg->TextArea(), QStringLiteral("X"));
        QTest::keyClick(h.dlg->TextArea(), Qt::Key_Tab);
        QTest::keyClick(h.dlg->TextArea(), Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(h.dlg->TextArea(), Qt::Key_A, Qt::ControlModifier);
        // A control letter sends the letter's code less 0x40, so Ctrl+C is 0x43 - 0x40 = 0x03 and
        // Ctrl+A 0x01; Tab goes out as 0x09 instead of moving focus.
        QCOMPARE(line.Written(), (std::vector<std::uint8_t>{'X', 0x09, 0x03, 0x01}));
        // With Shift, Ctrl+A selects all and Ctrl+C copies.
        QTest::keyClick(h.dlg->TextArea(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(h.dlg->TextArea(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(line.Written().size(), std::size_t{4}); // nothing more sent
        QVERIFY(h.dlg->TextArea()->textCursor().hasSelection());
        QVERIFY(h.dlg->TextArea()->textCursor().selectedText().startsWith(QLatin1Char('X')));
    }

    void hexCommandsAndTheDump()
    {
        Harness h;
        QTest::mouseClick(h.dlg->HexBox(), Qt::LeftButton);
        QTest::keyClicks(h.dlg->CommandEdit(), QStringLiteral("Clear first"));
        QTest::mouseClick(h.dlg->BinaryBox(), Qt::LeftButton);
        // The edit is cleared so that only the hex command is sent.
        h.dlg->CommandEdit()->clear();
        // 0x49 is ASCII I, so the hex line sends the same II as the text test.
        QTest::keyClicks(h.dlg->CommandEdit(), QStringLiteral("49 49"));
        QTest::mouseClick(h.dlg->SendButton(), Qt::LeftButton);
        // Each byte shows as a space and two hex digits, 12 characters for four bytes, followed by
        // 39 spaces of padding and one dot per byte.
        const QString dump = QStringLiteral(" 02 00 06 06") + QString(39, QLatin1Char(' ')) + QStringLiteral("....");
        QTRY_COMPARE_WITH_TIMEOUT(h.dlg->ShownText(), dump, kReplyMs);
        // Changing the form clears the area.
        QTest::mouseClick(h.dlg->BinaryBox(), Qt::LeftButton);
        // Unticking Binary clears the area.
        QCOMPARE(h.dlg->ShownText(), QString());
    }

    void breakBringsTheInstrumentsAnswer()
    {
        Harness h;
        QTest::mouseClick(h.dlg->BreakButton(), Qt::LeftButton);
        // Any answer containing mode counts, and it must come without an error message.
        QTRY_VERIFY_WITH_TIMEOUT(h.dlg->ShownText().contains(QStringLiteral("mode")), kReplyMs);
        QVERIFY(h.messages.empty());
        QTest::mouseClick(h.dlg->ClearButton(), Qt::LeftButton);
        QCOMPARE(h.dlg->ShownText(), QString());
    }

    void logFileTakesEveryReceivedByteAndTheTitleSaysSo()
    {
        QTemporaryDir dir;
        const std::string path = QDir(dir.path()).filePath(QStringLiteral("session.log")).toStdString();
        Harness h;
        h.saveAnswer = path;
        QTest::mouseClick(h.dlg->LogButton(), Qt::LeftButton);
        // The save request uses the log filter.
        QCOMPARE(h.requests.back().filter, std::string(terminal::LogFilter));
        // While logging, the title names the log path and the button offers to stop.
        QCOMPARE(h.dlg->windowTitle(), QString::fromStdString("Terminal - " + path));
        QCOMPARE(h.dlg->LogButton()->text(), QStringLiteral("Stop logging"));
        QTest::keyClicks(h.dlg->CommandEdit(), QStringLiteral("II"));
        QTest::keyClick(h.dlg->CommandEdit(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(h.dlg->ShownText(), kStateReply, kReplyMs);
        QTest::mouseClick(h.dlg->LogButton(), Qt::LeftButton);
        QCOMPARE(h.dlg->windowTitle(), QStringLiteral("Terminal"));
        QCOMPARE(h.dlg->LogButton()->text(), QStringLiteral("Log file..."));
        QFile log(QString::fromStdString(path));
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The log holds the four raw received bytes, not the characters shown for them.
        QCOMPARE(log.readAll(), QByteArray("\x02\x00\x06\x06", 4));

        // A log that cannot be made says so; nothing else changes.
        h.saveAnswer = QDir(dir.path()).filePath(QStringLiteral("no/such/folder/x.log")).toStdString();
        QTest::mouseClick(h.dlg->LogButton(), Qt::LeftButton);
        // The only message so far is the failure; the first log produced none.
        QCOMPARE(h.messages, std::vector<std::string>{"Failed to open file!"});
        QCOMPARE(h.dlg->windowTitle(), QStringLiteral("Terminal"));
    }

    void commandFilePlaysLineByLine()
    {
        QTemporaryDir dir;
        const QString file = QDir(dir.path()).filePath(QStringLiteral("setup.txt"));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Two commands with CRLF ends, played one line at a time.
            f.write("II\r\nID\r\n");
        }
        Harness h;
        h.openAnswer = file.toStdString();
        QTest::mouseClick(h.dlg->CommandFileButton(), Qt::LeftButton);
        // The open request carries this title and the command filter.
        QCOMPARE(h.requests.back().title, std::string("Open command file"));
        QCOMPARE(h.requests.back().filter, std::string(terminal::CommandFilter));
        const QString id = QString::fromLatin1(Identification().c_str());
        // Replies appear in file order: the II state reply, then the identification and its two
        // end marks.
        QTRY_COMPARE_WITH_TIMEOUT(h.dlg->ShownText(), kStateReply + id + QString::fromUtf8("\u00b6\u00b6"), kReplyMs);

        h.openAnswer = QDir(dir.path()).filePath(QStringLiteral("gone.txt")).toStdString();
        QTest::mouseClick(h.dlg->CommandFileButton(), Qt::LeftButton);
        // A missing file gives its path, a carriage return, then File not found.
        QCOMPARE(h.messages, std::vector<std::string>{*h.openAnswer + "\rFile not found."});
    }

    void doneStopsTheReaderAndCloses()
    {
        Harness h;
        QVERIFY(h.dlg->ReaderRunning());
        QTest::mouseClick(h.dlg->DoneButton(), Qt::LeftButton);
        QVERIFY(!h.dlg->isVisible());
        // Done stops the reader thread.
        QVERIFY(!h.dlg->ReaderRunning());
        // Closing adds Disconnected after Connected.
        QCOMPARE(h.statuses, (std::vector<std::string>{"Connected", "Disconnected"}));
        QVERIFY(h.link.IsOpen()); // the port is the caller's to close
    }

    void closingWhileTheReaderHangsKeepsTheWindowOpen()
    {
        auto line = std::make_unique<HangingLine>();
        HangingLine* hanging = line.get();
        Harness h("hanging", std::move(line));
        QVERIFY(h.opened);
        // Waits until the reader is blocked, else Done might find it idle and close normally.
        QTRY_VERIFY(hanging->Waiting()); // the reader is inside its read
        QTest::mouseClick(h.dlg->DoneButton(), Qt::LeftButton);
        // Done while the reader cannot stop leaves the window open.
        QVERIFY(h.dlg->isVisible());
        hanging->Release();
        // After the release, the same button closes it.
        QTest::mouseClick(h.dlg->DoneButton(), Qt::LeftButton);
        QVERIFY(!h.dlg->isVisible());
    }

    void garbageThenALostPort()
    {
        int master = -1, slave = -1;
        char name[256] = {};
        // A pseudo-terminal pair: the dialog opens the slave by name and the test writes into the
        // master.
        QVERIFY(::openpty(&master, &slave, name, nullptr, nullptr) == 0);
        // Raw mode is set on the slave before the test's own slave descriptor is closed, so the
        // line passes every byte unchanged.
        termios tio{};
        ::tcgetattr(slave, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
        ::close(slave);
        Harness h(name);
        QVERIFY(h.opened);
        QByteArray garbage;
        // All 256 byte values, control bytes included.
        for (int i = 0; i < 256; ++i) garbage.append(static_cast<char>(i));
        QCOMPARE(::write(master, garbage.constData(), static_cast<size_t>(garbage.size())), ssize_t(256));
        // More than 200 shown characters means most of the bytes reached the screen.
        QTRY_VERIFY_WITH_TIMEOUT(h.dlg->ShownText().size() > 200, kReplyMs);
        for (QChar c : h.dlg->ShownText()) // QTextDocument shows line ends as paragraph separators
            QVERIFY2(c.unicode() >= 0x20 || c == QLatin1Char('\t') || c == QChar::ParagraphSeparator ||
                         c == QLatin1Char('\n') || c.unicode() == 0x0B || c.unicode() == 0x0C,
                     qPrintable(QString::number(c.unicode(), 16)));

        ::close(master);
        // Closing the master takes the port away; the reader reports one error that names the port
        // and baud rate.
        QTRY_COMPARE_WITH_TIMEOUT(h.messages,
                                  std::vector<std::string>{
                                      "Serial port communication error!\rCheck port number and baud rate."},
                                  kReplyMs);
        QCOMPARE(h.statuses.back(), std::string("Disconnected"));
        // The link itself is closed after the error.
        QVERIFY(!h.link.IsOpen());
        // With the port gone, typed keys are shown in blue and go nowhere.
        h.dlg->TextArea()->clear();
        QTest::keyClicks(h.dlg->TextArea(), QStringLiteral("MC"));
        // Local echo still shows the keys at the end of the text.
        QCOMPARE(h.dlg->ShownText().right(2), QStringLiteral("MC"));
        // Done still closes the window with no port left.
        QTest::mouseClick(h.dlg->DoneButton(), Qt::LeftButton);
        QVERIFY(!h.dlg->isVisible());
    }
};

QTEST_MAIN(TermDlgTest)
#include "TermDlgTest.moc"
