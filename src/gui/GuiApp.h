#pragma once
// The desktop program's start-up and its command routing: the running copy's
// number, the settings store, the document, the main window and the Qt user
// interface, put together in the order the program starts in.

#include "app/CmdLineInfo.h"
#include "app/UserInterfacePort.h"
#include "gui/MainFrame.h"
#include "gui/views/KestraView.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestra::app {
class CDeployDoc;
class CJobRunner;
class CJobUserInterface;
class ISettingsStore;
class IUiThread;
} // namespace kestra::app

namespace kestra::gui {

class CQtUserInterface;
struct ConversionDlgContext;

// The options of kestra-gui itself (the switches go to the core's parser).
struct GuiOptions {
    std::vector<std::string> switches; // everything else, for the core
    std::string port;                  // --port NAME: use this port (kept in the settings)
    std::string baud;                  // --baud N: its baud rate (kept in the settings)
    QString instanceFolder;            // --instance-folder DIR (tests)
    QString settingsFile;              // --settings-file FILE (tests)
    bool help = false;
    bool version = false;
    std::string error;
};

GuiOptions ParseGuiOptions(const std::vector<std::string>& arguments);

class CGuiController final : public QObject, public ICommandTarget
{
    Q_OBJECT
public:
    CGuiController(app::ISettingsStore& store, const app::CCmdLineInfo& cmdLine, int instance);
    ~CGuiController() override;

    CMainFrame& Frame() { return *frame_; }
    app::CDeployDoc& Doc() { return *doc_; }
    CQtUserInterface& Ui() { return *ui_; }
    // Instrument commands run here, one at a time, off the GUI thread.
    app::CJobRunner& Jobs() { return *runner_; }
    // The user interface as jobs see it: calls carried to the GUI thread.
    app::CJobUserInterface& JobUi() { return *jobUi_; }
    CKestraView* TabularView() const { return tabularView_; }
    const std::string& Section() const { return section_; }

    // Start-up after the document: placement, show, the file to open, timer 1.
    void Start();

    void OnCommand(int id) override;
    bool HasHandler(int id) const override;
    app::CommandState EnableState() const override;
    bool LinkBusy() const override;
    bool AutoStarted() const override;
    bool OnFrameClosing(const app::WindowPosition& position) override;
    void OnDropFiles(const QStringList& paths) override;

    // The dialogs, also for the screenshot tour.
    std::optional<app::SerialPortDialogData> SerialPortDialog(const app::SerialPortDialogData& in);
    void OnFilter();
    void OnDataConversion();
    ConversionDlgContext ConversionContext();
    void OnAnalogInputs();
    void OnAbout();

private:
    void RefreshTitle();
    // An instrument command as a job; the command ends when the job has.
    void RunJob(int id);
    // On the job's thread: the document's flow of an instrument command.
    void RunInstrumentCommand(int id);
    void EndCommandNow();
    QWidget* MakeLowerView(int kind);
    void RecolourLowerView();
    void OpenDocumentFile();
    void SaveDocumentFile(bool askName);
    void OpenRecentFile(int id);
    void ShowRecentFiles();

    app::ISettingsStore& store_;
    app::CCmdLineInfo cmd_;
    int instance_;
    std::string section_;
    std::unique_ptr<CMainFrame> frame_;
    std::unique_ptr<CQtUserInterface> ui_;
    std::unique_ptr<app::IUiThread> uiThread_;
    std::unique_ptr<app::CJobRunner> runner_;
    std::unique_ptr<app::CJobUserInterface> jobUi_;
    std::unique_ptr<app::CDeployDoc> doc_;
    QPointer<CKestraView> tabularView_; // owned by the frame's splitter
    bool closed_ = false;
    QStringList recentShown_;
    bool commandRunning_ = false;
};

// main() of kestra-gui; `started` runs once the window shows (the screenshot
// tour's program hooks in there).
int RunGuiApp(int argc, char* argv[], const std::function<void(CGuiController&)>& started = {});

} // namespace kestra::gui
