// The document's commands around the instrument's service: the serial port
// settings, the terminal, erase, retrieval, firmware, sensor head, the test
// run, the calibration dialogs and the documents opened by the platform.
#include "app/AppTexts.h"
#include "formats/RecordFraming.h"
#include "link/ProtocolConstants.h"
#include "link/RecorderLink.h"
#include "link/ZorvCommErrors.h"
#include "support/AppDocFixture.h"
#include "support/RecorderSimHost.h"
#include "support/RecorderTestFiles.h"

#include <gtest/gtest.h>

#include <fstream>

namespace kestra::app {
namespace {

using test::AppDocFixture;
using Bytes = std::vector<std::uint8_t>;

// The fixture builds its document in SetUp with the simulator running faster than real time.
class ServiceCommands : public AppDocFixture
{
protected:
    // Firmware loads and test starts wait on the instrument: its time runs faster.
    void SetUp() override
    {
        // The speed must be set before MakeDocument, which builds the simulator.
        simSpeed = 8.0;
        MakeDocument();
    }

    // Counts the recorder's used directory entries, reading them through the engine's own access
    // call.
    int UsedRecorderEntries()
    {
        int n = 0;
        sim->WithEngine([&](sim::SimEngine& e) {
            for (const auto& entry : e.Recorder().Entries()) n += entry.Used() ? 1 : 0;
        });
        return n;
    }
    // Puts one file of 0x1000 bytes, all set to 1, on the simulated recorder, starting where
    // RecorderFileSetup starts by default.
    void PutFile()
    {
        sim->WithEngine([](sim::SimEngine& e) {
            test::RecorderFileSetup f;
            f.end = f.start + 0x1000;
            f.data = Bytes(0x1000, 1);
            test::PutRecorderFile(e, f);
        });
    }
    std::string WriteFile(const std::string& name, const Bytes& bytes)
    {
        const std::string path = (TempDir() / name).string();
        test::WriteRecorderTestFile(path, bytes);
        return path;
    }
};

// The port is closed while the dialog is up and reopened with the new values. A read timeout of 3
// s becomes 3000 ms for both the read and the command timeouts, and the link pane reads port, rate
// and timeout.
TEST_F(ServiceCommands, SerialPortOkStoresTheValuesAndReopensThePort)
{
    ASSERT_TRUE(doc->OpenPort());
    bool openDuringDialog = true;
    ui.onSerialPortDialog = [&](const SerialPortDialogData& in) {
        openDuringDialog = doc->Link().IsOpen();
        SerialPortDialogData out = in;
        out.readTimeout = 3;
        out.latencyTimer = 16;
        out.hardBreak = true;
        out.baudSearch = false;
        out.highBaudRate = 57600;
        return std::optional(out);
    };
    doc->OnSerialPort();
    ASSERT_EQ(ui.serialPortDialogs.size(), 1u);
    EXPECT_EQ(ui.serialPortDialogs[0].port, "sim:");
    EXPECT_FALSE(ui.serialPortDialogs[0].locked);
    EXPECT_FALSE(openDuringDialog);
    EXPECT_TRUE(doc->Link().IsOpen());
    EXPECT_EQ(doc->Link().GetReadTimeouts().constant, 3000u);
    EXPECT_EQ(doc->Link().CommandTimeoutBase(), 3000u);
    EXPECT_EQ(doc->Link().BreakMethod(), 0);
    EXPECT_FALSE(doc->Link().SearchBaud());
    EXPECT_EQ(doc->Settings().commTimeout, 3);
    EXPECT_EQ(doc->Settings().latencyTimer, 16);
    EXPECT_EQ(doc->Settings().highBaudRate, 57600);
    EXPECT_EQ(doc->Settings().baudSearch, 0);
    EXPECT_TRUE(doc->Modified());
    EXPECT_EQ(ui.Status(StatusPane::Link), "sim: - 9600 - 3s");
    EXPECT_TRUE(ui.Messages().empty());
}

// With no handler scripted the dialog ends without values, so nothing is stored and the port that
// was never opened stays closed.
TEST_F(ServiceCommands, SerialPortCancelChangesNothingAndAClosedPortStaysClosed)
{
    const AppSettings before = doc->Settings();
    doc->OnSerialPort();
    EXPECT_EQ(ui.serialPortDialogs.size(), 1u);
    EXPECT_EQ(doc->Settings(), before);
    EXPECT_FALSE(doc->Modified());
    EXPECT_FALSE(doc->Link().IsOpen());
}

TEST_F(ServiceCommands, SerialPortThatCannotOpenEndsWithTheMessage)
{
    ASSERT_TRUE(doc->OpenPort());
    ui.onSerialPortDialog = [](const SerialPortDialogData& in) {
        SerialPortDialogData out = in;
        out.port = "/nonexistent/kestra-tty-that-is-not-there";
        return std::optional(out);
    };
    doc->OnSerialPort();
    EXPECT_EQ(ui.Messages(), std::vector<std::string>{text::UnableToOpenPort});
    // A device path is kept whole: cut, it would name another device.
    EXPECT_EQ(doc->Settings().serialPort, "/nonexistent/kestra-tty-that-is-not-there");
    EXPECT_FALSE(doc->Link().IsOpen());
}

// While collecting, the dialog is locked and the port stays open. Port and rate keep their values,
// but the read timeout of 2 s still takes effect.
TEST_F(ServiceCommands, SerialPortWhileCollectingKeepsThePortAndRates)
{
    ASSERT_TRUE(doc->StartCollection(kCollectionData));
    bool openDuringDialog = false;
    ui.onSerialPortDialog = [&](const SerialPortDialogData& in) {
        openDuringDialog = doc->Link().IsOpen();
        SerialPortDialogData out = in;
        out.port = "elsewhere";
        out.baudRate = 115200;
        out.readTimeout = 2;
        return std::optional(out);
    };
    doc->OnSerialPort();
    EXPECT_TRUE(ui.serialPortDialogs.at(0).locked);
    EXPECT_TRUE(openDuringDialog);
    EXPECT_EQ(doc->Settings().serialPort, "sim:");
    EXPECT_EQ(doc->Settings().baudRate, protocol::kDefaultBaud);
    EXPECT_EQ(doc->Link().GetReadTimeouts().constant, 2000u);
    EXPECT_TRUE(doc->Flags().collecting);
    // The stop question is answered Yes so that the collection started here ends within the test.
    ui.AnswerWhen(text::SureToStop, Answer::Yes);
    doc->StopDataCollection();
}

// The terminal gets the port only for as long as its window is open. When the port cannot open, no
// window appears and the user gets the port message.
TEST_F(ServiceCommands, TerminalOpensThePortForItsWindowOnly)
{
    bool openDuringDialog = false;
    ui.onTerminalDialog = [&](CZorvComm& link) { openDuringDialog = link.IsOpen(); };
    doc->OnTerminal();
    EXPECT_EQ(ui.terminalDialogs, 1);
    EXPECT_TRUE(openDuringDialog);
    EXPECT_FALSE(doc->Link().IsOpen());

    doc->Settings().serialPort = "/nonexistent/tty";
    doc->OnTerminal();
    EXPECT_EQ(ui.terminalDialogs, 1);
    EXPECT_TRUE(ui.WasShown(text::UnableToOpenPort));
}

TEST_F(ServiceCommands, EraseRecorderAsksThenErases)
{
    PutFile();
    const int opens = sim->Opens();
    // The erase question is answered No. The instrument is never contacted, so the port open count
    // stays the same.
    doc->OnEraseRecorder(); // unscripted: No
    EXPECT_TRUE(ui.WasShown(text::EraseQuestion));
    EXPECT_EQ(UsedRecorderEntries(), 1);
    EXPECT_EQ(sim->Opens(), opens);

    ui.AnswerWhen(text::EraseQuestion, Answer::Yes);
    doc->OnEraseRecorder();
    EXPECT_TRUE(ui.WasShown(text::RecorderErased));
    EXPECT_EQ(UsedRecorderEntries(), 0);
    EXPECT_EQ(ui.Status(StatusPane::Connection), text::Disconnected);
    // Every wait the erase began has been ended.
    EXPECT_EQ(ui.waitDepth, 0);
}

// An erase the instrument never acknowledges: Cancel in the progress window
// ends it with the reason, and the next erase goes through.
TEST_F(ServiceCommands, CancelledEraseLeavesTheInstrumentUsable)
{
    PutFile();
    // With Format silenced, the erase waits for an acknowledgement that never comes. The default
    // Yes answers the cancel question the progress window asks.
    sim->WithEngine([](sim::SimEngine& e) { e.SilenceCommand(protocol::cmd::Format); });
    ui.SetDefaultAnswer(Answer::Yes);
    ui.pressCancelInProgress = true;
    doc->OnEraseRecorder();
    EXPECT_TRUE(ui.WasShown(std::string(CommText::CancelQuestion)));
    EXPECT_TRUE(ui.WasShownContaining(text::UnableToErase));
    EXPECT_EQ(UsedRecorderEntries(), 1);

    // The instrument answers Format again, so the second erase must succeed on the same document.
    sim->WithEngine([](sim::SimEngine& e) { e.SilenceCommand(protocol::cmd::Format, false); });
    ui.pressCancelInProgress = false;
    ui.shown.clear();
    doc->OnEraseRecorder();
    EXPECT_TRUE(ui.WasShown(text::RecorderErased)) << (ui.Messages().empty() ? "" : ui.Messages().back());
    EXPECT_EQ(UsedRecorderEntries(), 0);
}

TEST_F(ServiceCommands, RetrievalDialogRunsInCommandModeAndStoresItsSettings)
{
    PutFile();
    int modeInDialog = -1;
    int filesInDialog = -1;
    // Inside the dialog the instrument is already in mode 2 and the recorder's directory can be
    // read through the same link.
    ui.onRetrievalDialog = [&](CZorvComm& link, const RetrievalSettings& in) {
        modeInDialog = link.InstrumentMode();
        CRecorderLink recorder(link);
        filesInDialog = recorder.ReadDirectory();
        RetrievalSettings out = in;
        out.splitFile = true;
        out.includeHeader = false;
        out.maxFileSizeMb = 2.5;
        out.highBaudRate = 230400;
        return std::optional(out);
    };
    doc->OnRecorderDataRetrieval();
    ASSERT_EQ(ui.retrievalDialogs.size(), 1u);
    EXPECT_EQ(ui.retrievalDialogs[0].baudRate, protocol::kDefaultBaud);
    EXPECT_EQ(ui.retrievalDialogs[0].highBaudRate, 115200);
    // A serial link may change its rate; the window names it while it does.
    EXPECT_TRUE(ui.retrievalDialogs[0].switchBaud);
    EXPECT_EQ(ui.retrievalDialogs[0].portName, doc->Settings().serialPort);
    EXPECT_EQ(ui.retrievalDialogs[0].commTimeoutS, doc->Settings().commTimeout);
    EXPECT_EQ(modeInDialog, 2);
    EXPECT_EQ(filesInDialog, 1);
    EXPECT_EQ(doc->Settings().fileSplit, 1);
    EXPECT_EQ(doc->Settings().includeHeader, 0);
    EXPECT_DOUBLE_EQ(doc->Settings().maxFileSize, 2.5);
    EXPECT_EQ(doc->Settings().highBaudRate, 230400);
    EXPECT_EQ(ui.Status(StatusPane::Connection), text::Disconnected);

    // Closed without "Done": the settings stay.
    ui.onRetrievalDialog = nullptr;
    doc->OnRecorderDataRetrieval();
    EXPECT_EQ(doc->Settings().highBaudRate, 230400);
}

TEST_F(ServiceCommands, FirmwareUpgradeAsksForTheFileAndTheWarningThenUpgrades)
{
    // Cancel at the warning: the instrument is never reached.
    const int opens = sim->Opens();
    // The warning is left unanswered here. The test expects the upgrade to stop at that question
    // without opening the port.
    ui.openFiles = {WriteFile("kestra_341.bin", test::RecorderPattern(8192, 7))};
    doc->OnFirmwareUpgrade();
    ASSERT_EQ(ui.fileRequests.size(), 1u);
    EXPECT_EQ(ui.fileRequests[0].title, "Firmware Upgrade");
    EXPECT_EQ(ui.fileRequests[0].filter, "Binary Files (*.bin) | *.bin; | All Files (*.*) | *.*; ||");
    const std::string warning = "Please be aware that all data on the recorder\r"
                                "will be erased when upgrading firmware.\r\r"
                                "Press Cancel to abort.";
    EXPECT_TRUE(ui.WasShown(warning));
    EXPECT_EQ(sim->Opens(), opens);

    PutFile();
    ui.openFiles = {WriteFile("kestra_341.bin", test::RecorderPattern(8192, 7))};
    ui.AnswerWhen(warning, Answer::Ok);
    doc->OnFirmwareUpgrade();
    EXPECT_TRUE(ui.Messages().empty()) << ui.Messages().front();
    // After the upgrade the one file put on the recorder is gone and the instrument is back in
    // command mode.
    EXPECT_EQ(UsedRecorderEntries(), 0); // the upgrade formats the recorder
    EXPECT_EQ(InstrumentMode(), protocol::Mode::Command);
    EXPECT_EQ(ui.Status(StatusPane::Connection), text::Disconnected);

    // A file that is not the instrument's is refused before anything is sent.
    ui.openFiles = {WriteFile("other_341.bin", test::RecorderPattern(8192, 7))};
    ui.AnswerWhen(warning, Answer::Ok);
    doc->OnFirmwareUpgrade();
    EXPECT_TRUE(ui.WasShownContaining("other_341.bin\ris not a Kestra firmware file."));
    EXPECT_EQ(ui.Status(StatusPane::Connection), text::Disconnected);
}

TEST_F(ServiceCommands, SensorHeadWritesTheFileOrShowsWhyNot)
{
    Bytes head;
    sim->WithEngine([&](sim::SimEngine& e) {
        head.assign(e.Identity().conf.Head().begin(), e.Identity().conf.Head().end());
    });
    // The head is the instrument's own, with one value changed. Its checksum is then recomputed so
    // that only the change differs from a valid file.
    PutI16(head, 124, 1400);
    SetRecordChecksum(head);
    const std::string warning = "Please be aware that all data on the recorder\r"
                                "will be erased when loading new head configuration.\r"
                                "Press Cancel to abort.";
    ui.openFiles = {WriteFile("head.bin", head)};
    ui.AnswerWhen(warning, Answer::Ok);
    doc->OnSensorHead();
    EXPECT_EQ(ui.fileRequests.at(0).title, "Sensor Head Configuration");
    EXPECT_EQ(ui.Messages(), std::vector<std::string>{text::HeadConfigSucceeded});
    sim->WithEngine([&](sim::SimEngine& e) { EXPECT_EQ(GetI16(e.Identity().conf.Head(), 124), 1400); });
    EXPECT_EQ(ui.Status(StatusPane::Connection), text::Disconnected);

    // A file of the wrong length: the write's reason, never silence.
    ui.shown.clear();
    // A 200-byte head file fails the write. The message gives the command, its code and the
    // reason.
    ui.openFiles = {WriteFile("short.bin", Bytes(head.begin(), head.begin() + 200))};
    ui.AnswerWhen(warning, Answer::Ok);
    doc->OnSensorHead();
    EXPECT_EQ(ui.Messages(), std::vector<std::string>{"Command failed! (WriteHeadConfig:1)\rInvalid or corrupted file."});
}

// Without the extended switch the test run does nothing and the port is never opened.
TEST_F(ServiceCommands, StartTestOnlyWithTheExtendedSwitch)
{
    const int opens = sim->Opens();
    doc->OnStartTest();
    EXPECT_FALSE(doc->Flags().collecting);
    EXPECT_EQ(sim->Opens(), opens);

    CCmdLineInfo extended;
    extended.extended = true;
    doc.reset();
    sim.reset();
    MakeDocument("kestra", extended);
    doc->OnStartTest();
    EXPECT_TRUE(doc->Flags().collecting);
    EXPECT_TRUE(doc->Flags().recorderOrTestRun);
    EXPECT_EQ(InstrumentMode(), protocol::Mode::Measurement);
    doc->StopDataCollection(); // a test run stops without asking
    EXPECT_FALSE(doc->Flags().collecting);
    EXPECT_EQ(InstrumentMode(), protocol::Mode::Command);
}

TEST_F(ServiceCommands, CalibrationDialogsRunConnectedAndAtTheirRate)
{
    struct Seen {
        int mode = -1;
        std::uint32_t baud = 0;
    };
    std::vector<Seen> seen;
    ui.onCalibrationDialog = [&](CalibrationDialog, CZorvComm& link) {
        seen.push_back({link.InstrumentMode(), link.BaudRate()});
    };
    doc->OnCalibration(CalibrationDialog::PressureOffset);
    // The Magnetometer and Temperature requests show no dialog, because this document was built
    // without those switches. Only two dialogs are recorded.
    doc->OnCalibration(CalibrationDialog::Compass); // baud search on: the compass runs at 38400
    doc->OnCalibration(CalibrationDialog::Magnetometer); // needs the "mag" switch
    doc->OnCalibration(CalibrationDialog::Temperature);  // needs the "prod" switch
    ASSERT_EQ(ui.calibrationDialogs,
              (std::vector<CalibrationDialog>{CalibrationDialog::PressureOffset, CalibrationDialog::Compass}));
    EXPECT_EQ(seen[0].mode, 2);
    EXPECT_EQ(seen[0].baud, static_cast<std::uint32_t>(protocol::kDefaultBaud));
    EXPECT_EQ(seen[1].mode, 2);
    EXPECT_EQ(seen[1].baud, 38400u);
    // Once the dialogs close the link is disconnected and back at 9600, and so is the simulated
    // instrument.
    EXPECT_EQ(ui.Status(StatusPane::Connection), text::Disconnected);
    EXPECT_EQ(ui.Status(StatusPane::Link), "sim: - 9600 - 1s");
    sim->WithEngine([](sim::SimEngine& e) { EXPECT_EQ(e.Baud(), protocol::kDefaultBaud); });
    EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(ServiceCommands, HelpDocumentsAndTheLogOpenWithThePlatform)
{
    // With no matching files in the folder, each command reports its document as missing.
    doc->OnQuickGuide();
    doc->OnReleaseNotes();
    EXPECT_EQ(ui.Messages(), (std::vector<std::string>{text::QuickGuideMissing, text::ReleaseNotesMissing}));

    // A .pdf is matched whatever the case of its extension. Of b.pdf and A.PDF the test expects
    // A.PDF, and the folder named dir.pdf is not opened.
    std::ofstream(TempDir() / "b.pdf") << "x";
    std::ofstream(TempDir() / "A.PDF") << "x";
    std::ofstream(TempDir() / "KestraReadMe.txt") << "x";
    std::filesystem::create_directories(TempDir() / "dir.pdf");
    ui.shown.clear();
    doc->OnQuickGuide();
    doc->OnReleaseNotes();
    // Compared as paths: the program folder may end in either separator on Windows.
    const std::vector<std::filesystem::path> opened(ui.openedWithPlatform.begin(), ui.openedWithPlatform.end());
    EXPECT_EQ(opened, (std::vector<std::filesystem::path>{TempDir() / "A.PDF", TempDir() / "KestraReadMe.txt"}));
    ui.openWithPlatformSucceeds = false;
    doc->OnQuickGuide();
    // When the platform fails to open the file, the message names the file without its folder.
    EXPECT_EQ(ui.Messages(), std::vector<std::string>{"A.PDF\rUnable to open file."});

    // The log: the document's path with ".log".
    ui.shown.clear();
    ui.openWithPlatformSucceeds = true;
    doc->SetPath(TempDir() / "deploy.dep");
    doc->OnViewLog();
    // The log path replaces ".dep" with ".log". A missing log is reported with its full path.
    EXPECT_EQ(ui.Messages(), std::vector<std::string>{(TempDir() / "deploy.log").string() + "\rFile not found."});
    std::ofstream(TempDir() / "deploy.log") << "log";
    doc->OnViewLog();
    EXPECT_EQ(ui.openedWithPlatform.back(), (TempDir() / "deploy.log").string());
}

} // namespace
} // namespace kestra::app
