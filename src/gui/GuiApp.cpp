/*
 * Parses kestra-gui's own options, starts Qt, takes a running-copy number, opens the settings
 * store and builds a CGuiController, which owns the main frame, the Qt user interface, the job
 * runner and the deployment document. The frame's commands come to OnCommand: each first passes
 * the document's BeginCommand; instrument commands then run as jobs off the GUI thread, and the
 * rest run inline under a busy cursor. EndCommandNow closes each command, when the job finishes or
 * when the inline call returns. Teardown joins any job, clears the link's sink and deletes both
 * views before the document goes, and the store is flushed only after the controller is gone.
 */
#include "gui/GuiApp.h"

#include "app/AnalogInputs.h"
#include "app/AppTexts.h"
#include "app/AutoStart.h"
#include "app/DeployDoc.h"
#include "app/HelpFolder.h"
#include "app/InstanceRules.h"
#include "app/JobUserInterface.h"
#include "files/Utf8Path.h"
#include "formats/BuildVersion.h"
#include "gui/AboutDlg.h"
#include "gui/CommDlg.h"
#include "gui/CommandIcons.h"
#include "gui/FilterDlg.h"
#include "gui/GuiTexts.h"
#include "gui/QtSettingsStore.h"
#include "gui/QtUiThread.h"
#include "gui/QtUserInterface.h"
#include "gui/QueuedLinkEvents.h"
#include "gui/SharedInstanceCounter.h"
#include "gui/StatusPanes.h"
#include "gui/dialogs/SetupPsh.h"
#include "gui/dialogs/AnalogInputsDlg.h"
#include "gui/dialogs/ConversionDlg.h"
#include "conversion/RepairConfiguration.h"
#include "gui/views/GraphTabbedView.h"
#include "gui/views/ProbeView.h"
#include "gui/dialogs/ConfirmDlg.h"
#include "gui/dialogs/DeploymentDlg.h"
#include "gui/dialogs/SetClockDlg.h"
#include "gui/views/KestraView.h"
#include "link/SystemPort.h"
#include "link/PortOpener.h"
#include "sim/SimMemoryHost.h"

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QStyle>
#include <QUrl>

#include <clocale>
#include <cstdio>
#include <set>

namespace kestra::gui {

namespace {

namespace c = app::cmd;

// Printed to stdout for --help, and to stderr after an option error.
constexpr const char* kUsage =
    "Usage: kestra-gui [--port NAME] [--baud N] [FILE.dep] [/switch ...]\n"
    "Plan deployments of the Kestra velocimeter, start and stop them, watch live data, retrieve and convert.\n"
    "\n"
    "  --port NAME            use this serial port (\"sim:\" is the simulated instrument); kept in the settings\n"
    "  --baud N               its baud rate; kept in the settings\n"
    "  --settings-file FILE   keep the settings in FILE instead of the per-user store\n"
    "  --instance-folder DIR  where running copies count themselves\n"
    "  --help                 show this text\n"
    "  --version              show the program's version\n";

// Ends in a separator, so callers append file names directly.
QString ProgramFolder() { return QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + '/'); }

app::SettingsEnvironment Environment()
{
    app::SettingsEnvironment env;
    env.programFolder = ProgramFolder().toStdString();
    const QFont font = QApplication::font();
    const QFontInfo info(font);
    // Stored negated: a pixel size of 13 becomes -13.
    env.systemFont.height = -info.pixelSize();
    env.systemFont.weight = info.bold() ? 700 : 400;
    env.systemFont.italic = info.italic() ? 1 : 0;
    // The family name is cut to kMaxFaceName characters before it is stored.
    env.systemFont.faceName = info.family().left(app::FontDescription::kMaxFaceName).toStdString();
#if !defined(Q_OS_WIN)
    // "COM1" names nothing here.
    env.defaultSerialPort = app::FirstPortOrSimulated(SystemSerialPorts());
#endif
    return env;
}

bool HasDisplay()
{
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
    // Any one of the three variables being non-empty counts as a display. RunGuiApp checks this
    // before it constructs QApplication, so it can print its message and return 1.
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
#else
    return true;
#endif
}

// Commands whose flows this build has; the rest stay disabled.
const std::set<int>& HandledCommands()
{
    // Recent-file ids are not listed; HasHandler accepts them only while the recent list is long
    // enough.
    static const std::set<int> ids{
        c::FileNew, c::FileOpen, c::FileSave, c::FileSaveAs, c::AppExit, c::SerialPort, c::Connect,
        c::UseExisting, c::LoadFromFile, c::LoadFromInstrument, c::StartRecorderDeployment,
        c::StopRecorderDeployment, c::ViewLog, c::Filter, c::ColorBlue, c::ColorGray, c::ColorWhite, c::ColorBlack,
        c::StartDataCollection, c::StartWithRecorder, c::StopDataCollection, c::HelpTopics, c::QuickGuide,
        c::SupportAndManuals, c::ReleaseNotes, c::HalvikOnTheWeb, c::About, c::TerminalEmulator,
        c::EraseRecorder, c::FirmwareUpgrade, c::SensorHead, c::StartTest,
        c::SetPressureOffset, c::MagnetometerCalibration, c::CompassCalibration, c::TemperatureCalibration,
        c::DataConversion, c::AnalogInputs, c::StartProbeCheck, c::SetClock,
        c::DiskRecording, c::StartDiskRecording, c::StopDiskRecording, c::FilePrint, c::FilePrintPreview,
        c::RecorderDataRetrieval,
    };
    return ids;
}

// Commands that talk to the instrument: each runs as a job, so the window
// stays responsive and offers Cancel while the link waits.
const std::set<int>& InstrumentCommands()
{
    // OnCommand sends these to RunJob, so each one also needs a case in RunInstrumentCommand;
    // without one, its job ends at once and does nothing.
    static const std::set<int> ids{
        c::Connect, c::LoadFromInstrument, c::StartRecorderDeployment, c::StopRecorderDeployment, c::SetClock,
        c::RecorderDataRetrieval, c::EraseRecorder, c::FirmwareUpgrade, c::SensorHead, c::SetPressureOffset,
        c::MagnetometerCalibration, c::CompassCalibration, c::TemperatureCalibration, c::TerminalEmulator,
    };
    return ids;
}

// Qt's own options: QApplication takes them, and the program's switch table
// must not (-session would arm the automatic start, -platform's value would
// be opened as a file).
bool IsQtOption(const std::string& arg, bool& takesValue)
{
    static const std::set<std::string> withValue{"platform", "platformpluginpath", "platformtheme", "plugin",
                                                 "qwindowgeometry", "qwindowicon", "qwindowtitle", "session",
                                                 "display", "geometry", "style", "stylesheet"};
    static const std::set<std::string> flags{"reverse", "widgetcount", "nograb", "dograb", "sync"};
    takesValue = false;
    // A lone "-" and any argument that does not start with a dash are never Qt options; one or two
    // leading dashes are both accepted.
    if (arg.size() < 2 || arg[0] != '-') return false;
    std::string name = arg.substr(arg[1] == '-' ? 2 : 1);
    if (name.rfind("qmljsdebugger=", 0) == 0) return true;
    const auto eq = name.find('=');
    // "--style=Fusion" matches with takesValue left false, because its value is inside the same
    // argument; an unknown "-foo=1" returns false and reaches the program's switches.
    if (eq != std::string::npos) return withValue.count(name.substr(0, eq)) != 0;
    // "-platform offscreen" sets takesValue, so the caller also skips "offscreen".
    if (withValue.count(name) != 0) {
        takesValue = true;
        return true;
    }
    return flags.count(name) != 0;
}

} // namespace

// Walks the arguments in order; a repeated option keeps its last value. Anything not recognised,
// FILE.dep and the /switches included, goes to switches in its original order for
// app::ParseCommandLine.
GuiOptions ParseGuiOptions(const std::vector<std::string>& args)
{
    GuiOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool qtValue = false;
        if (IsQtOption(a, qtValue)) {
            // Skips the Qt option's value as well: "-style Fusion" consumes two arguments.
            if (qtValue) ++i;
            continue;
        }
        // Matches "NAME VALUE" (taking the next argument, even one that starts with a dash) or
        // "NAME=VALUE". "--port=" yields an empty value, which RunGuiApp treats as not given.
        auto value = [&](const char* name, std::string& out) {
            const std::string prefix = std::string(name) + "=";
            if (a == name) {
                // Only when NAME is the last argument: the error is set and true is returned, and
                // the loop then ends because no arguments remain.
                if (i + 1 >= args.size()) {
                    o.error = std::string(name) + " needs a value";
                    return true;
                }
                out = args[++i];
                return true;
            }
            if (a.rfind(prefix, 0) == 0) {
                out = a.substr(prefix.size());
                return true;
            }
            return false;
        };
        std::string text;
        if (value("--port", o.port)) continue;
        if (value("--baud", o.baud)) continue;
        if (value("--instance-folder", text)) {
            o.instanceFolder = QString::fromStdString(text);
            continue;
        }
        if (value("--settings-file", text)) {
            o.settingsFile = QString::fromStdString(text);
            continue;
        }
        if (a == "--help") {
            o.help = true;
            continue;
        }
        if (a == "--version") {
            o.version = true;
            continue;
        }
        o.switches.push_back(a);
    }
    return o;
}

// The members are built in dependency order: the frame, the Qt UI and its dialog providers, the UI
// thread, the runner that uses it, the job UI that wraps the runner and the Qt UI, and last the
// document, whose context takes the job UI and the store.
CGuiController::CGuiController(app::ISettingsStore& store, const app::CCmdLineInfo& cmdLine, int instance)
    : store_(store), cmd_(cmdLine), instance_(instance), section_(app::SettingsSectionName(instance))
{
    FrameOptions options;
    options.switches.extended = cmd_.extended;
    options.switches.mag = cmd_.mag;
    options.switches.prod = cmd_.prod;
    options.autoStart = cmd_.autoStart;
    options.recorderAutoStart = cmd_.recorderAutoStart;
    frame_ = std::make_unique<CMainFrame>(*this, options);
    ui_ = std::make_unique<CQtUserInterface>(*frame_);
    ui_->SetProdSwitch(cmd_.prod);
    ui_->SetRefresh([this] { RefreshTitle(); });
    DialogProviders providers;
    providers.serialPort = [this](const app::SerialPortDialogData& in) { return SerialPortDialog(in); };
    // Any end other than Cancel copies the sheet's plan back into working; after a Cancel, working
    // keeps its earlier contents.
    providers.planningSheet = [this](CConfig& working, bool extended) {
        CSetupPsh sheet(working, PlanningSwitches{extended, cmd_.imu}, frame_.get());
        const app::SheetEnd end = sheet.Run();
        if (end != app::SheetEnd::Cancel) working = sheet.Plan();
        return end;
    };
    // The caller's data is overwritten only after Accepted; a false return leaves it untouched.
    providers.deployment = [this](app::DeploymentDialogData& d) {
        CDeploymentDlg dlg(d, frame_.get());
        if (dlg.exec() != QDialog::Accepted) return false;
        d = dlg.Values();
        return true;
    };
    providers.clock = [this](app::ClockDialogData& d) {
        CSetClockDlg dlg(d, frame_.get());
        if (dlg.exec() != QDialog::Accepted) return false;
        d = dlg.Values();
        return true;
    };
    providers.confirmDeployment = [this](const std::string& logText) {
        CConfirmDlg dlg(logText, frame_.get());
        return dlg.exec() == QDialog::Accepted;
    };
    ui_->SetDialogProviders(std::move(providers));
    uiThread_ = std::make_unique<CQtUiThread>(*this);
    runner_ = std::make_unique<app::CJobRunner>(*uiThread_);
    jobUi_ = std::make_unique<app::CJobUserInterface>(*runner_, *ui_);
    ui_->SetJobUserInterface(jobUi_.get());

    // The document's flows run on the GUI thread and in jobs alike.
    app::DocumentContext context(*jobUi_, store_);
    context.cmdLine = cmd_;
    context.instance = instance_;
    context.environment = Environment();
    doc_ = std::make_unique<app::CDeployDoc>(context);
    // The link reports through CQueuedLinkEvents, which holds this controller and the document;
    // the destructor clears it before either goes.
    doc_->Link().SetEventsSink(std::make_shared<CQueuedLinkEvents>(*this, *doc_));
    frame_->SetLowerViewFactory([this](int kind) { return MakeLowerView(kind); });
    frame_->SetColorScheme(doc_->Settings().colorScheme);
    // The frame takes the view; the QPointer becomes null if the widget is deleted elsewhere,
    // which RefreshTitle and the print commands check for.
    tabularView_ = new CKestraView(*doc_);
    frame_->SetUpperView(tabularView_);
    doc_->ShowLinkText(doc_->Settings().baudRate);
    RefreshTitle();
}

CGuiController::~CGuiController()
{
    // A job still running (the program quits under it) gets the safe answers
    // and ends before the document it works on goes.
    runner_->Abandon();
    runner_->Join();
    // Cleared before the views and the document are deleted, so the link no longer holds a sink
    // that refers to them.
    if (doc_) doc_->Link().SetEventsSink(nullptr);
    // The lower view reads the document: it goes first.
    QWidget* lower = frame_->LowerView();
    // The factory captures this; once it is emptied, no new lower view can be built from it during
    // teardown.
    frame_->SetLowerViewFactory({});
    delete lower;
    // If the frame already deleted the view, data() is null and the delete does nothing.
    delete tabularView_.data(); // it reads the document to its end
    doc_.reset(); // saves the settings
}

void CGuiController::Start()
{
    // Placement: the current one is the default; a stored height of 240 becomes 260.
    const app::WindowPosition current = frame_->CaptureWindowPosition();
    // The stored text defaults to the frame's current placement, so the first run keeps it
    // unchanged.
    const std::string stored = store_.GetText(section_, "WindowPos", app::FormatWindowPosition(current));
    frame_->ApplyWindowPosition(app::ParseWindowPosition(stored, current));
    frame_->show();
    frame_->setAcceptDrops(true);

    // Opened after show, so any message the open raises has a visible window behind it.
    if (!cmd_.fileName.empty()) doc_->OnOpenDocument(PathFromUtf8(cmd_.fileName));
    RefreshTitle();

    if (cmd_.autoStart) {
        const QTime now = QTime::currentTime();
        // The delay is computed from the clock's minute and second at this call, so it depends on
        // when Start runs.
        frame_->StartAutoStartTimer(app::AutoStartTimerSeconds(cmd_.autoStartMinutes, now.minute(), now.second()));
    }
}

QWidget* CGuiController::MakeLowerView(int kind)
{
    // The context holds pointers into the document, so the view must not outlive it; the
    // destructor deletes the lower view first for this reason.
    views::GraphContext context;
    context.plan = &doc_->Plan();
    context.conf = &doc_->Link().Conf();
    context.settings = &doc_->Settings();
    context.dispatch = &doc_->Dispatch();
    context.collecting = [this] { return doc_ && doc_->Flags().collecting; };
    context.extendedMode = cmd_.extended;
    // Only with the pc switch and a positive average: pc with probeAverage 4 gives 4, and without
    // pc the result is 0.
    context.probeAveraging = cmd_.pc && cmd_.probeAverage > 0 ? cmd_.probeAverage : 0;
    // Any kind other than kLowerProbeView gets the graph view.
    if (kind == kLowerProbeView) return new views::CProbeTabbedView(context, &doc_->Dispatch());
    return new views::CGraphTabbedView(context, &doc_->Dispatch());
}

void CGuiController::RecolourLowerView()
{
    // At most one of the two casts succeeds; with no lower view, neither does.
    if (auto* graphs = qobject_cast<views::CGraphTabbedView*>(frame_->LowerView())) graphs->SetupAllGraphs(true);
    if (auto* probe = qobject_cast<views::CProbeTabbedView*>(frame_->LowerView())) probe->ApplyColours();
}

void CGuiController::RefreshTitle()
{
    // Safe to call with a null document, as happens during teardown: the title then falls back to
    // Untitled.
    const auto& path = doc_ ? doc_->Path() : std::filesystem::path();
    frame_->SetDocumentTitle(path.empty() ? QString::fromLatin1(Untitled)
                                          : QString::fromStdString(path.filename().string()));
    if (doc_) {
        frame_->SetColorScheme(doc_->Settings().colorScheme);
        ShowRecentFiles();
    }
    if (tabularView_) tabularView_->RefreshNow();
    if (auto* graphs = qobject_cast<views::CGraphTabbedView*>(frame_->LowerView())) graphs->DocumentUpdated();
}

bool CGuiController::HasHandler(int id) const
{
    if (id >= c::RecentFirst && id <= c::RecentLast)
        return doc_ && std::size_t(id - c::RecentFirst) < doc_->RecentFiles().Files().size();
    return HandledCommands().count(id) != 0;
}

app::CommandState CGuiController::EnableState() const { return doc_ ? doc_->EnableState() : app::CommandState{}; }
// Counts an inline command, a running job and the document's own busy flag; EndCommandNow keeps
// the busy cursor while any of these holds.
bool CGuiController::LinkBusy() const { return commandRunning_ || runner_->Running() || (doc_ && doc_->Flags().busy); }
bool CGuiController::AutoStarted() const { return doc_ && doc_->Flags().autoStarted; }

bool CGuiController::OnFrameClosing(const app::WindowPosition& position)
{
    // Not under an instrument job (a firmware load cut off can leave the
    // instrument without firmware): Cancel it first.
    if (runner_->Running()) return false;
    // closed_ makes a second closing attempt skip the save prompt and avoid closing the document
    // twice; the placement is still stored on each true return.
    if (!closed_) {
        // Declining the save prompt returns false, and the window stays open.
        if (!doc_->SaveModified()) return false;
        doc_->OnCloseDocument();
        closed_ = true;
    }
    store_.SetText(section_, "WindowPos", app::FormatWindowPosition(position));
    return true;
}

void CGuiController::OnCommand(int id)
{
    // One command at a time: a job or a dialog's loop may be running, and an
    // accelerator could reach here before the next idle tick disables it.
    if (!doc_->BeginCommand()) return;
    if (InstrumentCommands().count(id) != 0) {
        RunJob(id);
        return;
    }
    // The window waits for the command: say so at once, not at the next idle tick.
    struct BusyWhileRunning {
        CGuiController& c;
        explicit BusyWhileRunning(CGuiController& controller) : c(controller)
        {
            c.commandRunning_ = true;
            c.frame_->setCursor(Qt::BusyCursor);
            c.frame_->UpdateCommands();
        }
        // The destructor ends the command on every way out of the switch, including an exception;
        // it runs after RefreshTitle, which therefore still sees commandRunning_ set.
        ~BusyWhileRunning() { c.EndCommandNow(); }
    } busy(*this);
    switch (id) {
    case c::FileNew:
        if (doc_->SaveModified()) doc_->OnNewDocument();
        break;
    case c::FileOpen: OpenDocumentFile(); break;
    case c::FileSave: SaveDocumentFile(doc_->Path().empty()); break;
    case c::FileSaveAs: SaveDocumentFile(true); break;
    case c::SerialPort: doc_->OnSerialPort(); break;
    case c::StartTest: doc_->OnStartTest(); break;
    case c::UseExisting: doc_->OnUseExisting(); break;
    case c::LoadFromFile: doc_->OnLoadFromFile(); break;
    case c::ViewLog: doc_->OnViewLog(); break;
    case c::Filter: OnFilter(); break;
    case c::DataConversion: OnDataConversion(); break;
    case c::AnalogInputs: OnAnalogInputs(); break;
    case c::ColorBlue:
    case c::ColorGray:
    case c::ColorWhite:
    case c::ColorBlack:
        // The scheme number is the offset from ColorBlue, so ColorBlue gives 0.
        doc_->Settings().colorScheme = id - c::ColorBlue;
        frame_->SetColorScheme(doc_->Settings().colorScheme);
        RecolourLowerView();
        ui_->RefreshViews();
        frame_->repaint();
        break;
    case c::StartProbeCheck: doc_->StartProbeCheck(); break;
    case c::StartDataCollection: doc_->StartCollection(app::kCollectionData); break;
    case c::StartWithRecorder: doc_->OnStartWithRecorder(); break;
    case c::DiskRecording: doc_->OnDiskRecordingOptions(); break;
    case c::StartDiskRecording: doc_->StartDiskRecording(); break;
    case c::StopDiskRecording: doc_->StopDiskRecording(); break;
    case c::FilePrint:
        if (tabularView_) tabularView_->Print();
        break;
    case c::FilePrintPreview:
        if (tabularView_) tabularView_->PrintPreview();
        break;
    // The document brings the graphs back when the run ends (not when the
    // user keeps a probe check running).
    case c::StopDataCollection: doc_->StopDataCollection(); break;
    case c::HelpTopics: {
        // The guide is one HTML file in the help file's place.
        const QString help = QString::fromStdString(app::HelpFolder(ProgramFolder().toStdString())) +
                             QString::fromLatin1(app::text::ApplicationName) + QStringLiteral(".html");
        // Both the missing-file case and a failed open show a message rather than failing
        // silently.
        if (!QFileInfo::exists(help))
            ui_->Message(help.toStdString() + app::text::FileNotFoundSuffix);
        else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(help)))
            ui_->Message(help.toStdString() + app::text::UnableToOpenFileSuffix);
        break;
    }
    case c::QuickGuide: doc_->OnQuickGuide(); break;
    case c::ReleaseNotes: doc_->OnReleaseNotes(); break;
    case c::SupportAndManuals: QDesktopServices::openUrl(QUrl(QString::fromLatin1(SupportPageUrl))); break;
    case c::HalvikOnTheWeb: QDesktopServices::openUrl(QUrl(QString::fromLatin1(MakerSiteUrl))); break;
    case c::About: OnAbout(); break;
    default:
        // Any other id, handled or not, does nothing here; the title is still refreshed below.
        if (id >= c::RecentFirst && id <= c::RecentLast) OpenRecentFile(id);
        break;
    }
    RefreshTitle();
}

void CGuiController::RunJob(int id)
{
    // The busy state is shown before the job starts, so the commands are disabled at once; the
    // command ends only in the completion callback.
    commandRunning_ = true;
    frame_->setCursor(Qt::BusyCursor);
    frame_->UpdateCommands();
    const bool started = runner_->Start([this, id] { RunInstrumentCommand(id); },
                                        [this] {
                                            EndCommandNow();
                                            RefreshTitle();
                                        });
    // If the runner refuses the job, the command is ended here, since no completion callback will
    // run.
    if (!started) EndCommandNow();
}

void CGuiController::RunInstrumentCommand(int id)
{
    // The job's thread: only the document, which reaches the window through
    // the job's user interface.
    switch (id) {
    case c::TerminalEmulator: doc_->OnTerminal(); break;
    case c::RecorderDataRetrieval: doc_->OnRecorderDataRetrieval(); break;
    case c::EraseRecorder: doc_->OnEraseRecorder(); break;
    case c::FirmwareUpgrade: doc_->OnFirmwareUpgrade(); break;
    case c::SensorHead: doc_->OnSensorHead(); break;
    case c::SetPressureOffset: doc_->OnCalibration(app::CalibrationDialog::PressureOffset); break;
    case c::MagnetometerCalibration: doc_->OnCalibration(app::CalibrationDialog::Magnetometer); break;
    case c::CompassCalibration: doc_->OnCalibration(app::CalibrationDialog::Compass); break;
    case c::TemperatureCalibration: doc_->OnCalibration(app::CalibrationDialog::Temperature); break;
    case c::Connect: doc_->OnConnect(); break;
    case c::LoadFromInstrument: doc_->OnLoadFromInstrument(); break;
    case c::StartRecorderDeployment: doc_->StartDeployment(); break;
    case c::StopRecorderDeployment: doc_->StopDeployment(); break;
    case c::SetClock: doc_->OnSetClock(); break;
    default: break;
    }
}

void CGuiController::EndCommandNow()
{
    doc_->EndCommand();
    commandRunning_ = false;
    // An inline command ending while a job still runs keeps the busy cursor.
    if (!LinkBusy()) frame_->unsetCursor();
    frame_->UpdateCommands();
}

void CGuiController::OpenRecentFile(int id)
{
    const auto& files = doc_->RecentFiles().Files();
    const auto index = std::size_t(id - c::RecentFirst);
    // The list may have shrunk since the menu was built, so the index is checked again.
    if (index >= files.size()) return;
    // Copied out of the list before SaveModified runs, so the path does not depend on the list
    // staying unchanged.
    const std::string path = files[index];
    if (doc_->SaveModified()) doc_->OnOpenDocument(PathFromUtf8(path));
}

void CGuiController::OnDropFiles(const QStringList& paths)
{
    // As "Open": not while collecting, and the first file only (one document).
    if (paths.isEmpty() || !doc_->IsEnabled(c::FileOpen).value_or(false)) return;
    if (doc_->SaveModified()) doc_->OnOpenDocument(PathFromUtf8(paths.first().toStdString()));
    RefreshTitle();
}

void CGuiController::ShowRecentFiles()
{
    QStringList files;
    for (const std::string& f : doc_->RecentFiles().Files()) files << QString::fromStdString(f);
    // The frame's recent-file menu is rebuilt only when the list has changed.
    if (files == recentShown_) return;
    recentShown_ = files;
    frame_->SetRecentFiles(files);
}

void CGuiController::OpenDocumentFile()
{
    app::FileRequest r;
    r.filter = app::text::DeploymentFilter;
    r.defaultExtension = ".dep";
    r.mustExist = true;
    // Declining the save prompt ends the command before any file dialog opens.
    if (!doc_->SaveModified()) return;
    if (const auto name = ui_->ChooseOpenFile(r)) doc_->OnOpenDocument(PathFromUtf8(*name));
}

void CGuiController::SaveDocumentFile(bool askName)
{
    std::filesystem::path path = doc_->Path();
    if (askName || path.empty()) {
        app::FileRequest r;
        r.filter = app::text::DeploymentFilter;
        r.defaultExtension = ".dep";
        // An untitled document suggests the plan's deployment name; otherwise it suggests its
        // current path.
        r.defaultName = path.empty() ? doc_->Plan().deploymentName : Utf8FromPath(path);
        r.promptOverwrite = true;
        const auto name = ui_->ChooseSaveFile(r);
        // Cancelling the dialog saves nothing.
        if (!name) return;
        path = PathFromUtf8(*name);
    }
    doc_->SaveDocument(path);
}

std::optional<app::SerialPortDialogData> CGuiController::SerialPortDialog(const app::SerialPortDialogData& in)
{
    CommValues v;
    v.port = in.port;
    // Negative rates become 0 before the unsigned cast: -1 gives 0.
    v.baudRate = static_cast<std::uint32_t>(std::max(in.baudRate, 0));
    v.highBaudRate = static_cast<std::uint32_t>(std::max(in.highBaudRate, 0));
    v.locked = in.locked;
    v.hardBreak = in.hardBreak;
    v.latency = in.latencyTimer;
    v.timeout = in.readTimeout;
    v.baudSearch = in.baudSearch;
    v.sdCard = in.sdCard;
    v.rtsEnable = in.rtsEnable;
    CCommDlg dlg(v, SystemSerialPorts(), UsbAdapterDriverInstalled(), cmd_.extended,
                 frame_.get());
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    const CommValues& out = dlg.Values();
    // Starts as a copy of the input, so locked and any field the dialog does not edit keep their
    // incoming values.
    app::SerialPortDialogData edited = in;
    edited.port = out.port;
    edited.baudRate = static_cast<int>(out.baudRate);
    edited.highBaudRate = static_cast<int>(out.highBaudRate);
    edited.hardBreak = out.hardBreak;
    edited.latencyTimer = out.latency;
    edited.readTimeout = out.timeout;
    edited.baudSearch = out.baudSearch;
    edited.sdCard = out.sdCard;
    edited.rtsEnable = out.rtsEnable;
    return edited;
}

void CGuiController::OnFilter()
{
    CFilterDlg dlg(frame_.get());
    // Cancel leaves the setting unchanged; only Accepted writes it and refreshes the display
    // filter.
    dlg.SetTimeConstant(doc_->Settings().timeConst);
    if (dlg.exec() != QDialog::Accepted) return;
    doc_->Settings().timeConst = dlg.TimeConstant();
    doc_->UpdateDisplayFilter();
}

ConversionDlgContext CGuiController::ConversionContext()
{
    ConversionDlgContext context;
    context.repairConfiguration = ConfigurationOfPlan(doc_->Plan());
    const auto inputs = app::MakeAnalogInputs(doc_->Settings());
    // Copies into the context's fixed array, which must hold at least as many entries as
    // MakeAnalogInputs returns.
    std::copy(inputs.begin(), inputs.end(), context.analogInputs.begin());
    context.extendedMode = cmd_.extended;
    context.openFile = [this](const QString& path) { return ui_->OpenWithPlatform(path.toStdString()); };
    context.ask = [this](const QString& text, bool question) {
        // A plain message always returns true; a question returns true only when the user picks
        // OK.
        if (!question) {
            ui_->Message(text.toStdString());
            return true;
        }
        return ui_->Ask(text.toStdString(), app::Buttons::OkCancel) == app::Answer::Ok;
    };
    return context;
}

void CGuiController::OnDataConversion()
{
    CConversionDlg dlg(ConversionContext(), frame_.get());
    dlg.exec();
}

void CGuiController::OnAnalogInputs()
{
    CAnalogInputsDlg dlg(doc_->Settings().analogScaling, frame_.get());
    if (dlg.exec() != QDialog::Accepted) return;
    // Kept in the settings, which the document stores when it closes; the
    // views read them from the next redraw on.
    doc_->Settings().analogScaling = dlg.Values();
    if (auto* graphs = qobject_cast<views::CGraphTabbedView*>(frame_->LowerView())) graphs->AnalogScalingChanged();
    ui_->RefreshViews();
}

void CGuiController::OnAbout()
{
    CAboutDlg dlg(frame_.get());
    dlg.exec();
}

int RunGuiApp(int argc, char* argv[], const std::function<void(CGuiController&)>& started)
{
    // Drops argv[0] when present; an argc of 0 leaves the list empty.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const GuiOptions options = ParseGuiOptions(args);
    // An option error, even when --help is also given, prints the error first. --help wins over
    // --version, and help exits 0 on stdout while an error exits 2 on stderr.
    if (options.help || !options.error.empty()) {
        if (!options.error.empty()) std::fprintf(stderr, "kestra-gui: %s\n", options.error.c_str());
        std::fputs(kUsage, options.help ? stdout : stderr);
        return options.help ? 0 : 2;
    }
    if (options.version) {
        std::printf("kestra-gui %s\n", BuildVersion());
        return 0;
    }
    // Checked after help and version, so those two work without a display.
    if (!HasDisplay()) {
        std::fprintf(stderr, "%s\n", NoDisplay);
        return 1;
    }

    // QApplication reads its own Qt options from argc and argv; ParseGuiOptions has already
    // skipped them.
    QApplication application(argc, argv);
    // Qt takes the user's locale for the C library too; printf and strtod
    // then write and read "5,00" in the program's files. Qt's own display
    // follows QLocale, which this does not change.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setOrganizationName(QString::fromLatin1(app::text::CompanyKey));
    QApplication::setApplicationName(QString::fromLatin1(app::text::ApplicationName));
    QApplication::setWindowIcon(ApplicationIcon());
    // The "windows" style is replaced with Fusion.
    if (QApplication::style()->name().compare(QLatin1String("windows"), Qt::CaseInsensitive) == 0)
        QApplication::setStyle(QStringLiteral("Fusion"));

    // Installed before the controller exists, so a "sim:" port already works when the document
    // opens its link.
    sim::InstallKeptSimulatedPortFactory();
    CSharedInstanceCounter counter(options.instanceFolder);
    // The running-copy number selects the settings section, so copies running side by side keep
    // their settings apart.
    const int instance = counter.Acquire();
    app::CCmdLineInfo cmd = app::ParseCommandLine(options.switches);

    std::unique_ptr<CQtSettingsStore> store = options.settingsFile.isEmpty()
                                                  ? std::make_unique<CQtSettingsStore>()
                                                  : std::make_unique<CQtSettingsStore>(options.settingsFile);
    const std::string section = app::SettingsSectionName(instance);
    // Written into the store before the controller reads it; an empty --port or --baud leaves the
    // stored values as they were.
    if (!options.port.empty()) {
        store->SetText(section, "CommType", "0");
        store->SetText(section, "SerialPort", options.port);
    }
    if (!options.baud.empty()) store->SetText(section, "BaudRate", options.baud);

    int status = 0;
    {
        // Scoped so the controller, whose document saves the settings when it is reset, is gone
        // before Flush writes the store and the running-copy number is released.
        CGuiController controller(*store, cmd, instance);
        controller.Start();
        if (started) started(controller);
        status = application.exec();
    }
    store->Flush();
    counter.Release();
    return status;
}

} // namespace kestra::gui
