// The recorder data retrieval window driven through its real controls
// against the simulated instrument: the list, a file retrieved whole and in
// parts, the replace question, a memory dump, a cancelled download that
// keeps its verified part and resumes to the same bytes; and its rules.

#include "app/DataRetrieval.h"
#include "app/DataRetrievalTexts.h"
#include "gui/ProgressWindow.h"
#include "gui/dialogs/DataRetrievalDlg.h"
#include "gui/dialogs/DataRetrievalDlgTexts.h"
#include "gui/dialogs/DataRetrievalRules.h"
#include "link/RetrievalResume.h"
#include "link/ZorvComm.h"
#include "sim/SimEngine.h"

#include "ModalDriver.h"
#include "support/AppSimInstrument.h"
#include "support/RecorderSimHost.h"
#include "support/RecorderTestFiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

using namespace kestra;
using namespace kestra::gui;
using kestra::gui::test::CModalDriver;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The recorder address where file data begins; every file in these tests is placed relative to it,
// and the listing test counts capacity as 64 * 65536 bytes minus this.
constexpr std::uint32_t kDataStart = protocol::kRecorderDataStart;
// Passed to the window as the high rate; a retrieval switches the link to it and back, and the
// tests check that the normal rate differs from it so the return is visible.
constexpr int kFastBaud = 1200000;
// A retrieved file holds this many bytes before the recorder data; every byte comparison skips
// them, and in split output only part 1 carries them.
constexpr std::size_t kHeaderBytes = 784;

// A velocity header with its time stamp near the start, so the list shows a
// start time.
Bytes DataWithStamp(std::size_t n, std::uint32_t seed)
{
    // After the replace, the only 0xA5 byte in the buffer is the first byte of the header copied
    // in below.
    Bytes d = kestra::test::RecorderPattern(n, seed);
    std::replace(d.begin(), d.end(), std::uint8_t{0xA5}, std::uint8_t{0x5A});
    // Ten header bytes starting with 0xA5 and the velocity header record id; the list reads its
    // start time from them.
    const std::uint8_t header[] = {0xA5, RecordId::VelocityHeader, 21, 0, 0x34, 0x56, 0x07, 0x12, 0x26, 0x03};
    // Written at offset 100, so `n` must exceed 110; every caller passes at least 0x2000.
    std::copy(std::begin(header), std::end(header), d.begin() + 100);
    return d;
}

} // namespace

// Each test slot builds a fresh simulated instrument, link and window through Open, and cleanup
// tears them down. The hooks hand save-file requests and status texts back to the fixture's
// members.
class DataRetrievalDlgTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<kestra::test::AppSimInstrument> sim_;
    // Opened on "sim:", the simulated instrument, and connected before the window is built.
    std::unique_ptr<CZorvComm> link_;
    // Built with a reference to *link_, so cleanup destroys it before the link is closed.
    std::unique_ptr<CDataRetrievalDlg> dlg_;
    // A fresh temporary directory per test, made in init and removed last in cleanup.
    std::unique_ptr<kestra::test::RecorderTempDir> dir_;
    // Kept after Open so that Data and VerifyRetrieved can compare retrieved bytes with what was
    // put into the engine.
    std::vector<kestra::test::RecorderFileSetup> files_;
    // Every request the window passes to the save-file hook, in order.
    std::vector<app::FileRequest> requests_;
    // The hook answers with this path; while it is empty the hook returns nullopt, as if no file
    // was chosen.
    std::string savePath_;
    std::uint32_t normal_ = 0; // the link's rate before the window
    std::vector<std::string> statusTexts_; // status pane 3
    bool statusOffGui_ = false;            // a status text came from another thread

    // The instrument with `files`, connected, and the window open with its
    // list read.
    void Open(std::vector<kestra::test::RecorderFileSetup> files)
    {
        // Stored first because the engine lambda below reads files_.
        files_ = std::move(files);
        sim_ = std::make_unique<kestra::test::AppSimInstrument>();
        // The files go into the engine before the link connects, so the window's first listing
        // finds them.
        sim_->WithEngine([this](sim::SimEngine& e) {
            for (const auto& f : files_) kestra::test::PutRecorderFile(e, f);
        });
        link_ = std::make_unique<CZorvComm>();
        QVERIFY(link_->Open("sim:"));
        QVERIFY2(link_->Connect(false), link_->LastErrorText().c_str());
        app::RetrievalSettings s;
        // Read after connecting, before the window can change the rate; it becomes the normal rate
        // in the settings.
        normal_ = link_->BaudRate();
        s.baudRate = static_cast<int>(normal_);
        s.highBaudRate = kFastBaud;
        s.portName = "sim:";
        DataRetrievalHooks hooks;
        // Records each request and answers with savePath_, or nullopt when no path is set.
        hooks.chooseSaveFile = [this](const app::FileRequest& r) -> std::optional<std::string> {
            requests_.push_back(r);
            if (savePath_.empty()) return std::nullopt;
            return savePath_;
        };
        // The || keeps the flag set once any status text arrives off the application thread.
        hooks.linkStatus = [this](const std::string& text) {
            statusOffGui_ = statusOffGui_ || QThread::currentThread() != qApp->thread();
            statusTexts_.push_back(text);
        };
        // The hooks capture `this`; dlg_ is a member reset in cleanup, so the fixture outlives
        // them.
        dlg_ = std::make_unique<CDataRetrievalDlg>(*link_, s, std::move(hooks));
        dlg_->show();
        // Waits up to 20 s for at least one row and an idle window; an empty recorder never gets
        // there, which is why emptyRecorderSaysSo builds its window without Open.
        QTRY_VERIFY_WITH_TIMEOUT(dlg_->List()->topLevelItemCount() > 0 && !dlg_->Busy(), 20000);
    }

    // Linear search by recorder index; an index not set up gives an empty vector.
    Bytes Data(int index) const
    {
        for (const auto& f : files_)
            if (f.index == index) return f.data;
        return {};
    }

    // Both the current item and the selection are set, since the window may read either.
    void Select(int row)
    {
        QTreeWidgetItem* item = dlg_->List()->topLevelItem(row);
        QVERIFY(item != nullptr);
        dlg_->List()->setCurrentItem(item);
        item->setSelected(true);
    }

    // Select-all then typing replaces the text through real key events; the QCOMPARE fails if the
    // edit refused any character.
    static void SetText(QLineEdit* edit, const QString& text)
    {
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QCOMPARE(edit->text(), text);
    }

    // The retrieved file's data after the header must be the recorder file.
    void VerifyRetrieved(const std::string& path, int index)
    {
        // Size must be exactly header plus data, e.g. 784 + 0x5000 = 21264 bytes for the
        // single-file test.
        const Bytes got = kestra::test::ReadRecorderTestFile(path);
        const Bytes want = Data(index);
        QCOMPARE(got.size(), kHeaderBytes + want.size());
        QVERIFY(std::equal(want.begin(), want.end(), got.begin() + kHeaderBytes));
        // The header is the file's configuration (the retrieval mark aside).
        Bytes config;
        sim_->WithEngine([&](sim::SimEngine& e) {
            // Chooses the setup whose index matches among the first two entries and asks the
            // engine for its configuration bytes.
            config = kestra::test::RecorderFileConfig(e, files_[0].index == index ? files_[0] : files_[1]);
        });
        // Only the first 272 bytes of the header are compared with the configuration.
        QVERIFY(std::equal(got.begin(), got.begin() + 272, config.begin()));
    }

private slots:
    // Runs before each test slot. The C locale makes number fields read and print with a point, as
    // in "17.5" and the "%.2f" usage figure.
    void init()
    {
        QLocale::setDefault(QLocale::c());
        dir_ = std::make_unique<kestra::test::RecorderTempDir>();
        requests_.clear();
        savePath_.clear();
        statusTexts_.clear();
        statusOffGui_ = false;
    }

    // Order matters: the window goes first because it holds the link, then the link is closed,
    // then the instrument, and the directory last, after nothing writes into it.
    void cleanup()
    {
        dlg_.reset();
        if (link_) link_->Close();
        link_.reset();
        sim_.reset();
        dir_.reset();
    }

    // The rules as a table: what each choice enables.
    void rules_data()
    {
        // Each row gives the choices, and `expected` gives one digit per control in the order of
        // the comment below.
        QTest::addColumn<bool>("split");
        QTest::addColumn<bool>("dump");
        QTest::addColumn<bool>("all");
        QTest::addColumn<bool>("card");
        QTest::addColumn<bool>("busy");
        // maxSize, dumpBox, allBox, fat, amount, offset, list, retrieve
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << false << false << false << false << false << "01000011";
        QTest::newRow("split") << true << false << false << false << false << "11000011";
        // Dumping without "all" enables the dump box, all, fat, amount and offset, disables the
        // list, and keeps Retrieve: 01111101.
        QTest::newRow("dump") << false << true << false << false << false << "01111101";
        // With "all" ticked, fat, amount and offset are greyed, leaving 01100001.
        QTest::newRow("dump all") << false << true << true << false << false << "01100001";
        // With the card flag set, the dump box is disabled and the list comes back, so a dump
        // request gives the same enables as plain retrieval.
        QTest::newRow("card: no dump") << false << true << false << true << false << "00000011";
        // While busy every control is off, whatever else is chosen.
        QTest::newRow("busy") << true << true << false << false << true << "00000000";
    }

    void rules()
    {
        QFETCH(bool, split);
        QFETCH(bool, dump);
        QFETCH(bool, all);
        QFETCH(bool, card);
        QFETCH(bool, busy);
        QFETCH(QString, expected);
        // The fourth choice stays false in every row; allAndFatFields sets it.
        RetrievalChoices c{split, dump, all, false, card, busy};
        const RetrievalEnables e = RetrievalControlRules(c);
        // Read in the same order as the expected column, so each digit lines up with one control.
        const bool got[] = {e.maxSize, e.dump, e.all, e.includeFat, e.amount, e.offset, e.list, e.retrieve};
        QString text;
        for (bool b : got) text += b ? '1' : '0';
        QCOMPARE(text, expected);
    }

    // Checks the fields "all" fills in and the offset lock.
    void allAndFatFields()
    {
        // 64 * 65536 = 4194304 bytes, which is 4096 kB from offset 0, with the FAT included.
        const DumpFields on = DumpFieldsForAll(true, 64 * 65536);
        QCOMPARE(on.amountKb, 4096.0);
        QCOMPARE(on.offsetKb, 0.0);
        QVERIFY(on.includeFat);
        const DumpFields off = DumpFieldsForAll(false, 64 * 65536);
        // Unticking "all" gives back the default 100 kB and drops the FAT.
        QCOMPARE(off.amountKb, 100.0);
        QVERIFY(!off.includeFat);
        // Dumping with the fourth choice set makes the offset read-only.
        QVERIFY(RetrievalControlRules({false, true, false, true, false, false}).offsetReadOnly);
    }

    void numbers_data()
    {
        QTest::addColumn<double>("maxMb");
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("offset");
        QTest::addColumn<bool>("split");
        QTest::addColumn<bool>("dump");
        QTest::addColumn<QString>("problem");
        // 1.38 MB is accepted when splitting.
        QTest::newRow("split fine") << 1.38 << 100.0 << 0.0 << true << false << "";
        // Splitting needs a size above zero.
        QTest::newRow("split zero") << 0.0 << 100.0 << 0.0 << true << false << RetrievalBadMaxSize;
        // Without splitting, even a negative size is not checked.
        QTest::newRow("no split: size unused") << -1.0 << 100.0 << 0.0 << false << false << "";
        // A negative offset is reported only because dump is on.
        QTest::newRow("negative offset") << 1.0 << 100.0 << -1.0 << false << true << RetrievalBadOffset;
        QTest::newRow("zero amount") << 1.0 << 0.0 << 0.0 << false << true << RetrievalBadAmount;
        // 5e6 kB is 5120000000 bytes, above 4294967296, the 4 GB limit.
        QTest::newRow("amount past 4 GB") << 1.0 << 5e6 << 0.0 << false << true << RetrievalBadAmount;
        QTest::newRow("dump fine") << 1.0 << 8.0 << 17.5 << false << true << "";
    }

    void numbers()
    {
        QFETCH(double, maxMb);
        QFETCH(double, amount);
        QFETCH(double, offset);
        QFETCH(bool, split);
        QFETCH(bool, dump);
        QFETCH(QString, problem);
        // Returns the problem text, or nothing when the numbers pass; nothing maps to an empty
        // QString to match the "" rows.
        const auto got = CheckRetrievalNumbers({maxMb, amount, offset}, split, dump);
        QCOMPARE(got ? QString::fromStdString(*got) : QString(), problem);
        // With splitting on, a max size that is absent is reported, independent of the row.
        QVERIFY(CheckRetrievalNumbers({std::nullopt, 1.0, 0.0}, true, false).has_value());
    }

    void saveOffer()
    {
        // The colon becomes an underscore and .kst is appended; the filter starts with the Kestra
        // entry.
        const app::SaveOffer colon = app::OfferForRecorderFile("A:B01");
        QCOMPARE(QString::fromStdString(colon.name), QStringLiteral("A_B01.kst"));
        QVERIFY(colon.filter.rfind("Kestra Files (*.kst) | *.kst; | ", 0) == 0);
        // A name already ending in .KST is kept, case included, and gets the plain recorder
        // filter.
        const app::SaveOffer kst = app::OfferForRecorderFile("RUN01.KST");
        QCOMPARE(QString::fromStdString(kst.name), QStringLiteral("RUN01.KST"));
        QCOMPARE(QString::fromStdString(kst.filter), QString::fromLatin1(app::text::RecorderFileFilter));
        // The request built from the offer asks before overwriting.
        QVERIFY(app::SaveRequestFor(kst).promptOverwrite);
    }

    // Two files: the higher index first, the usage in bytes and MB.
    void listsNewestFirstWithUsage()
    {
        // FIRST at index 0 spans 0x2000 bytes; SECOND at index 1 spans 0x800 bytes right after it,
        // with patterned data and no stamp.
        Open({{0, "FIRST", 0, protocol::kFatTypeKestraData << protocol::kFatTypeShift, kDataStart, kDataStart + 0x2000,
               DataWithStamp(0x2000, 1), "one"},
              {1, "SECOND", 0, protocol::kFatTypeKestraData << protocol::kFatTypeShift, kDataStart + 0x2000,
               kDataStart + 0x2800, kestra::test::RecorderPattern(0x800, 2), "two"}});
        QTreeWidget* list = dlg_->List();
        QCOMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(list->headerItem()->text(1), QStringLiteral("Size (bytes)"));
        // The higher index comes first, and names are shown with "01" appended.
        QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("SECOND01"));
        // 0x800 = 2048 bytes.
        QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("2048"));
        // SECOND has no velocity header, so its start time reads "not found".
        QCOMPARE(list->topLevelItem(0)->text(2), QStringLiteral("not found"));
        QCOMPARE(list->topLevelItem(0)->text(4), QStringLiteral("two"));
        QCOMPARE(list->topLevelItem(1)->text(0), QStringLiteral("FIRST01"));
        QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("8192"));
        // FIRST's stamp yields a start time; either year format is accepted.
        QVERIFY(list->topLevelItem(1)->text(2).contains(QStringLiteral("2026")) ||
                list->topLevelItem(1)->text(2).contains(QStringLiteral("26")));
        QVERIFY(list->topLevelItem(1)->text(2) != QStringLiteral("not found"));
        // 64 * 65536 bytes less the data start, with 0x2000 + 0x800 = 0x2800 = 10240 bytes in use.
        const std::uint64_t capacity = 64 * 65536 - kDataStart;
        const std::uint64_t used = 0x2800;
        // Labels 0, 2, 4 and 5 show used, free and total bytes, and the total in MB with two
        // decimals.
        QCOMPARE(dlg_->UsageLabel(0)->text(), QString::number(used));
        QCOMPARE(dlg_->UsageLabel(2)->text(), QString::number(capacity - used));
        QCOMPARE(dlg_->UsageLabel(4)->text(), QString::number(capacity));
        QCOMPARE(dlg_->UsageLabel(5)->text(), QString::asprintf("%.2f", capacity / 1048576.0));
        // "Done" hands back what was chosen.
        CModalDriver::Click(dlg_->SplitBox());
        // Assumes the rate combo holds 115200 as item data.
        dlg_->BaudCombo()->setCurrentIndex(dlg_->BaudCombo()->findData(115200));
        CModalDriver::Click(dlg_->DoneButton());
        // Done accepts the window, and Settings reports the split box and the chosen high rate.
        QCOMPARE(dlg_->result(), int(QDialog::Accepted));
        QVERIFY(dlg_->Settings().splitFile);
        QCOMPARE(dlg_->Settings().highBaudRate, 115200);
    }

    void emptyRecorderSaysSo()
    {
        // Built without Open because Open waits for a row that an empty recorder never lists.
        sim_ = std::make_unique<kestra::test::AppSimInstrument>();
        link_ = std::make_unique<CZorvComm>();
        QVERIFY(link_->Open("sim:") && link_->Connect(false));
        // Created before the window so it records the message raised while listing; every box is
        // answered with Ok.
        CModalDriver driver(nullptr, [](const QString&) { return QMessageBox::Ok; });
        // Default settings and no hooks, so requests_ stays empty here.
        dlg_ = std::make_unique<CDataRetrievalDlg>(*link_, app::RetrievalSettings{}, DataRetrievalHooks{});
        dlg_->show();
        // Up to 20 s for the listing to finish and report no files.
        QTRY_VERIFY_WITH_TIMEOUT(driver.messages.contains(QStringLiteral("No files on recorder!")), 20000);
        QCOMPARE(dlg_->List()->topLevelItemCount(), 0);
        // Usage is still shown: all of it free.
        QCOMPARE(dlg_->UsageLabel(0)->text(), QStringLiteral("0"));
        // Retrieve with nothing listed does nothing.
        CModalDriver::Click(dlg_->RetrieveButton());
        QVERIFY(requests_.empty());
    }

    void retrievesOneFileByteExact()
    {
        // One file of 0x5000 bytes with a stamped header.
        Open({{0, "RUN", 0, protocol::kFatTypeKestraData << protocol::kFatTypeShift, kDataStart, kDataStart + 0x5000,
               DataWithStamp(0x5000, 3), "one"}});
        savePath_ = dir_->Path("run.kst");
        CModalDriver driver(nullptr, [](const QString&) { return QMessageBox::Ok; });
        Select(0);
        CModalDriver::Click(dlg_->RetrieveButton());
        // Exactly one message, the saved notice, so no replace question or error came up.
        QTRY_COMPARE(driver.messages.size(), 1);
        QCOMPARE(driver.messages[0], QStringLiteral("Data saved in file:\n") + QString::fromStdString(savePath_));
        QCOMPARE(requests_.size(), std::size_t{1});
        // The default name is the listed name with a lowercase .kst.
        QCOMPARE(QString::fromStdString(requests_[0].defaultName), QStringLiteral("RUN01.kst"));
        QVERIFY(requests_[0].promptOverwrite);
        VerifyRetrieved(savePath_, 0);
        // A complete download leaves no resume note.
        QVERIFY(!std::filesystem::exists(ResumeNotePath(savePath_)));
        // The link is back at its normal rate.
        QVERIFY(normal_ != kFastBaud);
        // After the transfer the link is back at the rate read in Open.
        QCOMPARE(link_->BaudRate(), normal_);
        // The status pane showed both rates, set on the GUI thread although
        // the rates change on the worker.
        const std::vector<std::string> status{"sim: - " + std::to_string(kFastBaud) + " - 1s",
                                              "sim: - " + std::to_string(normal_) + " - 1s"};
        // Exactly two status texts, fast then normal, each naming the port and the rate.
        QCOMPARE(statusTexts_, status);
        // Set by the hook if any text arrived off the application thread.
        QVERIFY(!statusOffGui_);
    }

    // The application quits in the middle of a download (a session ends):
    // the transfer is cancelled and the window returns instead of waiting
    // for a worker that waits for it. What was read stays, with its note.
    void quitDuringADownloadEndsIt()
    {
        // 320 kB keeps the transfer running long enough for the timer to act.
        const std::size_t size = 320 * 1024;
        Open({{0, "BIG", 0, protocol::kFatTypeKestraData << protocol::kFatTypeShift, kDataStart, kDataStart + size,
               DataWithStamp(size, 7), ""}});
        savePath_ = dir_->Path("big.kst");
        bool quitSent = false;
        // Every 5 ms it checks for a visible progress bar past position 3 and then ends the event
        // loop once; quitSent keeps it from exiting twice.
        QTimer quit;
        QObject::connect(&quit, &QTimer::timeout, [&] {
            CProgressWindow& w = dlg_->ProgressWindow();
            if (quitSent || !w.isVisible() || w.Position() < 3) return;
            quitSent = true;
            QCoreApplication::exit(0);
        });
        quit.start(5);
        Select(0);
        // Queued so the click runs inside the exec below, which the quit then ends.
        QTimer::singleShot(0, dlg_.get(), [this] { CModalDriver::Click(dlg_->RetrieveButton()); });
        // A deadlock never returns: say so and end instead of hanging the suite.
        std::atomic<bool> returned{false};
        // Polls for 600 × 100 ms = 60 s; a main thread stuck waiting cannot report through QTest,
        // so this writes the failure and exits without running destructors.
        std::thread watchdog([&returned] {
            for (int i = 0; i < 600 && !returned; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!returned) {
                std::fputs("FAIL: the retrieval window waits for its worker for ever after quit\n", stderr);
                std::_Exit(1);
            }
        });
        // Returns once the quit has been processed and the click's handling has unwound.
        QCoreApplication::exec();
        returned = true;
        watchdog.join();
        quit.stop();
        QVERIFY(quitSent);
        // The window noticed the quit and is no longer busy.
        QVERIFY(dlg_->Quitting());
        QVERIFY(!dlg_->Busy());
        const Bytes kept = kestra::test::ReadRecorderTestFile(savePath_);
        // The kept file is shorter than a full download; anything past the header must match the
        // start of the recorder data.
        QVERIFY(kept.size() < kHeaderBytes + size);
        const Bytes want = Data(0);
        QVERIFY(kept.size() <= kHeaderBytes || std::equal(kept.begin() + kHeaderBytes, kept.end(), want.begin()));
        // A note is left next to the partial file so the download can be resumed.
        QVERIFY(std::filesystem::exists(ResumeNotePath(savePath_)));
    }

    // Split into parts; the replace question for the first part: No keeps
    // the old file, Yes writes all parts.
    void splitsIntoPartsAndAsksBeforeReplacing()
    {
        // 3 × 10240 − 100 = 30620 bytes: parts 1 and 2 hold 10240 bytes each and part 3 holds
        // 10140.
        const std::size_t part = 10 * 1024;
        Open({{0, "RUN", 0, protocol::kFatTypeKestraData << protocol::kFatTypeShift, kDataStart,
               kDataStart + 3 * part - 100, DataWithStamp(3 * part - 100, 4), ""}});
        savePath_ = dir_->Path("run.kst");
        const std::string first = dir_->Path("run_1.kst");
        // A three-byte run_1.kst already exists, so writing part 1 raises the replace question.
        kestra::test::WriteRecorderTestFile(first, Bytes{1, 2, 3});
        QMessageBox::StandardButton replace = QMessageBox::No;
        // The replace question gets the current `replace`; every other box gets Ok.
        CModalDriver driver(nullptr, [&](const QString& text) {
            if (text.endsWith(QStringLiteral("Do you want to replace it?"))) return replace;
            return QMessageBox::Ok;
        });
        CModalDriver::Click(dlg_->SplitBox());
        QVERIFY(dlg_->MaxSizeEdit()->isEnabled());
        QVERIFY(dlg_->HeaderBox()->isEnabled());
        // 10240 / 1048576 = 0.009765625 MB; twelve significant digits print it exactly, so the
        // window reads back 10240 bytes.
        SetText(dlg_->MaxSizeEdit(), QString::number(part / 1048576.0, 'g', 12));
        if (dlg_->HeaderBox()->isChecked()) CModalDriver::Click(dlg_->HeaderBox()); // header in part 1 only
        Select(0);
        CModalDriver::Click(dlg_->RetrieveButton());
        // With No, only the question was shown, the old file is untouched, and no later part was
        // written.
        QTRY_COMPARE(driver.messages.size(), 1);
        QCOMPARE(driver.messages[0], QString::fromStdString(first) + QStringLiteral(" already exists.\nDo you want to replace it?"));
        QCOMPARE(kestra::test::ReadRecorderTestFile(first), (Bytes{1, 2, 3}));
        QVERIFY(!std::filesystem::exists(dir_->Path("run_2.kst")));

        replace = QMessageBox::Yes;
        CModalDriver::Click(dlg_->RetrieveButton());
        // Three messages so far: the first question, the second question answered Yes, and the
        // saved notice.
        QTRY_COMPARE(driver.messages.size(), 3);
        // The notice names the first and the last part.
        QCOMPARE(driver.messages[2], QStringLiteral("Data saved in files:\n") + QString::fromStdString(first) +
                                         QStringLiteral(" ...\n") + QString::fromStdString(dir_->Path("run_3.kst")));
        Bytes joined;
        for (int n = 1; n <= 3; ++n) {
            const Bytes p = kestra::test::ReadRecorderTestFile(dir_->Path("run_" + std::to_string(n) + ".kst"));
            // Only part 1 carries the header; the other parts start straight with data.
            const std::size_t skip = n == 1 ? kHeaderBytes : 0;
            QVERIFY(p.size() > skip);
            if (n < 3) QCOMPARE(p.size() - skip, part);
            joined.insert(joined.end(), p.begin() + static_cast<std::ptrdiff_t>(skip), p.end());
        }
        // The parts joined without their header give back the recorder file exactly.
        QVERIFY(joined == Data(0));
        // 30620 bytes need exactly three parts.
        QVERIFY(!std::filesystem::exists(dir_->Path("run_4.kst")));
    }

    // Offset and amount in kB from the data area's dump base: 17.5 kB past
    // 0x2A00 is the data start.
    void dumpsMemoryWithOffsetAndAmount()
    {
        // One file of 0x3000 bytes, so the 8 kB dump below lies inside it.
        Open({{0, "RUN", 0, protocol::kFatTypeKestraData << protocol::kFatTypeShift, kDataStart, kDataStart + 0x3000,
               DataWithStamp(0x3000, 5), ""}});
        savePath_ = dir_->Path("dump.kst");
        CModalDriver driver(nullptr, [](const QString&) { return QMessageBox::Ok; });
        CModalDriver::Click(dlg_->DumpBox());
        // Dumping greys the list and enables amount, offset and "all".
        QVERIFY(!dlg_->List()->isEnabled());
        QVERIFY(dlg_->AmountEdit()->isEnabled() && dlg_->OffsetEdit()->isEnabled() && dlg_->AllBox()->isEnabled());
        // "All" fills in the whole recorder and greys the three.
        CModalDriver::Click(dlg_->AllBox());
        // "All" fills in 4096 kB, ticks the FAT box and greys the three.
        QCOMPARE(dlg_->AmountEdit()->text(), QStringLiteral("4096"));
        QVERIFY(dlg_->FatBox()->isChecked());
        QVERIFY(!dlg_->AmountEdit()->isEnabled() && !dlg_->OffsetEdit()->isEnabled() && !dlg_->FatBox()->isEnabled());
        CModalDriver::Click(dlg_->AllBox());
        // Unticking gives back 100 kB and an unticked FAT box.
        QCOMPARE(dlg_->AmountEdit()->text(), QStringLiteral("100"));
        QVERIFY(!dlg_->FatBox()->isChecked());
        // 17.5 × 1024 = 17920 bytes = 0x4600; past 0x2A00 that is the data start, so the dump
        // begins at the file's first byte.
        SetText(dlg_->OffsetEdit(), QStringLiteral("17.5"));
        // 8 kB = 8192 bytes.
        SetText(dlg_->AmountEdit(), QStringLiteral("8"));
        CModalDriver::Click(dlg_->RetrieveButton());
        QTRY_COMPARE(driver.messages.size(), 1);
        QCOMPARE(driver.messages[0], QStringLiteral("Data saved in file:\n") + QString::fromStdString(savePath_));
        // A dump offers the default name Dump.kst.
        QCOMPARE(QString::fromStdString(requests_.at(0).defaultName), QStringLiteral("Dump.kst"));
        const Bytes got = kestra::test::ReadRecorderTestFile(savePath_);
        const Bytes want = Data(0);
        // A dump has no header: exactly 8192 bytes, equal to the first 8192 bytes of the file.
        QCOMPARE(got.size(), std::size_t{8192});
        QVERIFY(std::equal(got.begin(), got.end(), want.begin()));
    }

    // Cancel mid-transfer keeps the verified part and says so; continuing
    // gives the bytes of an uninterrupted download.
    void cancelKeepsVerifiedPartAndResumes()
    {
        const std::size_t size = 320 * 1024;
        Open({{0, "BIG", 0, protocol::kFatTypeKestraData << protocol::kFatTypeShift, kDataStart, kDataStart + size,
               DataWithStamp(size, 6), ""}});
        savePath_ = dir_->Path("big.kst");
        bool resume = false;
        std::uint64_t keptAtCancel = 0;
        // Confirms the cancel, answers the resume question with `resume`, and records the file
        // size at the first resume question, before any resumed writing.
        CModalDriver driver(nullptr, [&](const QString& text) {
            if (text.startsWith(QStringLiteral("Are you sure you want to Cancel"))) return QMessageBox::Yes;
            if (text.startsWith(QStringLiteral("The download stopped"))) {
                std::error_code ec;
                if (keptAtCancel == 0) keptAtCancel = std::filesystem::file_size(savePath_, ec);
                return resume ? QMessageBox::Yes : QMessageBox::No;
            }
            return QMessageBox::Ok;
        });
        // Cancel once the bar has moved.
        bool clicked = false;
        bool closeRefused = false;
        QTimer press;
        // Every 5 ms: first try Escape once while the bar shows, then click the progress window's
        // Cancel once the bar passes position 3.
        QObject::connect(&press, &QTimer::timeout, [&] {
            CProgressWindow& w = dlg_->ProgressWindow();
            if (clicked || !w.isVisible()) return;
            // The window runs on during the transfer, and will not close under it.
            if (!closeRefused) {
                QTest::keyClick(dlg_.get(), Qt::Key_Escape);
                // Refused means the window is still visible and still busy after Escape.
                closeRefused = dlg_->isVisible() && dlg_->Busy();
            }
            if (w.Position() < 3) return;
            clicked = true;
            auto* box = w.findChild<QDialogButtonBox*>();
            QTest::mouseClick(box->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        });
        press.start(5);
        Select(0);
        // The timer fires while this call runs, so `clicked` is already set when it returns.
        CModalDriver::Click(dlg_->RetrieveButton());
        QVERIFY(clicked);
        QVERIFY(closeRefused);
        QVERIFY(dlg_->isVisible());
        // Confirm-cancel, the cancelled notice naming the kept file, then the resume question.
        QTRY_VERIFY(driver.messages.size() >= 3);
        QVERIFY(driver.messages[0].startsWith(QStringLiteral("Are you sure you want to Cancel")));
        QVERIFY2(driver.messages[1].contains(QStringLiteral("cancelled")), qPrintable(driver.messages[1]));
        QVERIFY(driver.messages[1].contains(QStringLiteral("The data read so far are kept in ") +
                                            QString::fromStdString(savePath_)));
        QVERIFY(driver.messages[2].startsWith(QStringLiteral("The download stopped")));
        // What was kept is a verified prefix of the file.
        const Bytes kept = kestra::test::ReadRecorderTestFile(savePath_);
        QVERIFY(kept.size() > kHeaderBytes);
        QVERIFY(kept.size() < kHeaderBytes + size);
        // The file did not change after the question was answered No.
        QCOMPARE(kept.size(), std::size_t(keptAtCancel));
        const Bytes want = Data(0);
        QVERIFY(std::equal(kept.begin() + kHeaderBytes, kept.end(), want.begin()));
        // Declined: no note is left behind to offer a resume nobody wants.
        QVERIFY(!std::filesystem::exists(ResumeNotePath(savePath_)));
        QVERIFY(!dlg_->Busy());
        QVERIFY(dlg_->RetrieveButton()->isEnabled());
        // Port and instrument are back at the normal rate together: it answers.
        QCOMPARE(link_->BaudRate(), normal_);
        // The link answers in command mode at the normal rate, so port and instrument agree.
        QCOMPARE(link_->GetState(), std::int16_t(protocol::Mode::Command));

        // Retrieve again into the same file, and this time continue it.
        press.stop();
        // Counts messages from here so the second run's checks ignore the first run.
        const qsizetype before = driver.messages.size();
        clicked = false;
        press.start(5);
        resume = true;
        keptAtCancel = 0;
        CModalDriver::Click(dlg_->RetrieveButton());
        // At least four more messages; on failure all of them are printed, joined.
        QTRY_VERIFY2(driver.messages.size() >= before + 4, qPrintable(driver.messages.join(QStringLiteral(" || "))));
        press.stop();
        // The last message is the saved notice, and the resumed file matches an uninterrupted
        // download byte for byte.
        QCOMPARE(driver.messages.last(), QStringLiteral("Data saved in file:\n") + QString::fromStdString(savePath_));
        VerifyRetrieved(savePath_, 0);
        QVERIFY(!std::filesystem::exists(ResumeNotePath(savePath_)));
    }
};

// Creates the application object and runs every private slot, with init before and cleanup after
// each.
QTEST_MAIN(DataRetrievalDlgTest)
#include "DataRetrievalDlgTest.moc"
