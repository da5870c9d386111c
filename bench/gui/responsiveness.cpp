// How long the desktop program's window stops answering while an instrument
// command runs. The real main window, against the in-process simulated
// instrument, goes through deployment start (and stop), a recorder retrieval,
// a recorder erase, a firmware load, a head configuration, a pressure-offset
// step and a conversion, each from its menu command with its windows answered
// by clicks. A 10 ms timer on the GUI thread notes the longest gap between its
// ticks during each command: a window that blocks for the whole command shows
// that command's length, a responsive one a few tens of milliseconds.
// Run: QT_QPA_PLATFORM=offscreen build/bench/bench_gui_responsiveness [--gap-goal MS] [--cold]

#include "app/CmdLineInfo.h"
#include "app/CommandTable.h"
#include "app/DeployDoc.h"
#include "gui/GuiApp.h"
#include "gui/ProgressWindow.h"
#include "gui/QtSettingsStore.h"
#include "gui/dialogs/ConfirmDlg.h"
#include "gui/dialogs/ConversionDlg.h"
#include "gui/dialogs/DataRetrievalDlg.h"
#include "gui/dialogs/DeploymentDlg.h"
#include "gui/dialogs/PressureCalibDlg.h"
#include "gui/dialogs/SetClockDlg.h"
#include "link/ProtocolConstants.h"
#include "sim/SimDataFile.h"
#include "sim/SimMemoryHost.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace kestra;
using namespace kestra::gui;
namespace c = kestra::app::cmd;

namespace {

constexpr int kTickMs = 10;
constexpr int kCommandLimitMs = 180000;
constexpr int kMeasureMs = 3000; // how long the deployment measures and the pressure step runs

// Answers the windows a command opens: each new modal window once, by its
// handler or, for a message box, Yes to a question and OK otherwise.
class CAnswerer
{
public:
    using Handler = std::function<bool(QWidget*)>;
    CAnswerer()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start(20);
    }
    Handler handler;
    QStringList messages;

private:
    void Poll()
    {
        QWidget* w = QApplication::activeModalWidget();
        if (w == nullptr || w == last_ || !w->isVisible()) return;
        last_ = w;
        if (handler && handler(w)) return;
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            messages << box->text();
            const bool save = box->text().contains(QLatin1String("save the deployment"));
            QAbstractButton* b = box->button(save ? QMessageBox::No : QMessageBox::Yes);
            if (b == nullptr) b = box->button(QMessageBox::Ok);
            if (b != nullptr) {
                b->click();
                return;
            }
        }
        std::fprintf(stderr, "unanswered window %s\n", w->metaObject()->className());
        w->close();
    }
    QTimer timer_;
    QWidget* last_ = nullptr;
};

struct Result {
    const char* name;
    qint64 longestGapMs = 0;
    qint64 totalMs = 0;
    bool finished = false;
};

// Runs `command` from its menu action to its end, noting the longest gap
// between ticks of a 10 ms timer meanwhile.
Result Measure(CGuiController& gui, const char* name, int command)
{
    Result r{name};
    QElapsedTimer clock, sinceTick;
    clock.start();
    sinceTick.start();
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        r.longestGapMs = std::max(r.longestGapMs, sinceTick.restart());
    });
    ticker.start(kTickMs);
    // Returns when the command ended for a window that blocks; else the
    // command runs on and the loop below waits for its end.
    gui.Frame().Action(command)->trigger();
    r.longestGapMs = std::max(r.longestGapMs, sinceTick.elapsed());
    while (gui.Doc().CommandRunning() && clock.elapsed() < kCommandLimitMs)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    r.finished = !gui.Doc().CommandRunning();
    r.totalMs = clock.elapsed();
    // As it goes, so that a command that never ends still leaves the others' figures.
    std::fprintf(stderr, "%s: longest gap %lld ms\n", name, static_cast<long long>(r.longestGapMs));
    return r;
}

void Wait(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool WriteFile(const QString& path, const std::vector<std::uint8_t>& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) &&
           f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) == qint64(bytes.size());
}

// A firmware image the program takes for the instrument's: the name says so.
std::vector<std::uint8_t> FirmwareImage()
{
    std::vector<std::uint8_t> image(8192);
    std::uint32_t x = 7;
    for (auto& b : image) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return image;
}

bool ChooseFile(QWidget* w, const QString& path)
{
    auto* files = qobject_cast<QFileDialog*>(w);
    if (files == nullptr) return false;
    files->selectFile(path);
    QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
    return true;
}

bool ClickOk(QWidget* w)
{
    auto* box = w->findChild<QDialogButtonBox*>();
    if (box == nullptr || box->button(QDialogButtonBox::Ok) == nullptr) return false;
    box->button(QDialogButtonBox::Ok)->click();
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    qint64 goalMs = 100;
    bool cold = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gap-goal") == 0 && i + 1 < argc) goalMs = std::atoll(argv[i + 1]);
        if (std::strcmp(argv[i], "--cold") == 0) cold = true;
    }
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    sim::InstallKeptSimulatedPortFactory();
    QTemporaryDir dir;
    CQtSettingsStore store(dir.filePath(QStringLiteral("settings.ini")));
    store.SetText("Settings", "SerialPort", "sim:");
    store.SetText("Settings", "BaudRate", std::to_string(protocol::kDefaultBaud));
    QDir::setCurrent(dir.path()); // the deployment log goes here
    CGuiController gui(store, app::CCmdLineInfo{}, 0);
    gui.Start();
    app::CDeployDoc& doc = gui.Doc();
    doc.Plan().deploymentName = "BENCH1";
    doc.Plan().batteryIndex = 4;
    doc.Plan().assumedDuration = 0.1;
    doc.Plan().Compute();

    std::vector<Result> results;
    CAnswerer answerer;

    // Qt's file dialog takes a second or more the first time it opens (its
    // platform helpers start): opened once before measuring, unless --cold,
    // so that the figures are the commands' own.
    if (!cold) {
        answerer.handler = [](QWidget* w) {
            if (qobject_cast<QFileDialog*>(w) == nullptr) return false;
            w->close();
            return true;
        };
        QFileDialog::getOpenFileName(&gui.Frame(), QStringLiteral("warm-up"), dir.path());
    }

    // Deployment start: the dialog, the clock question and the confirmation.
    answerer.handler = [](QWidget* w) {
        if (qobject_cast<CDeploymentDlg*>(w) != nullptr) return ClickOk(w);
        if (auto* d = qobject_cast<CSetClockDlg*>(w)) {
            d->AcceptButton()->click();
            return true;
        }
        if (auto* d = qobject_cast<CConfirmDlg*>(w)) {
            d->ConfirmButton()->click();
            return true;
        }
        return false;
    };
    results.push_back(Measure(gui, "deployment start", c::StartRecorderDeployment));
    Wait(kMeasureMs);
    answerer.handler = nullptr;
    results.push_back(Measure(gui, "deployment stop", c::StopRecorderDeployment));

    // Retrieval of the deployment's file, then "Done".
    const QString retrieved = dir.filePath(QStringLiteral("retrieved.kst"));
    answerer.handler = [&](QWidget* w) {
        if (ChooseFile(w, retrieved)) return true;
        auto* d = qobject_cast<CDataRetrievalDlg*>(w);
        if (d == nullptr) return false;
        auto* step = new QTimer(d);
        auto started = std::make_shared<bool>(false);
        QObject::connect(step, &QTimer::timeout, d, [d, step, started] {
            if (d->Busy() || !d->Listed()) return;
            if (!*started && d->List()->topLevelItemCount() > 0) {
                *started = true;
                d->List()->setCurrentItem(d->List()->topLevelItem(0));
                d->RetrieveButton()->click();
                return;
            }
            step->stop();
            d->DoneButton()->click();
        });
        step->start(50);
        return true;
    };
    results.push_back(Measure(gui, "recorder retrieval", c::RecorderDataRetrieval));

    answerer.handler = nullptr;
    results.push_back(Measure(gui, "recorder erase", c::EraseRecorder));

    const QString firmware = dir.filePath(QStringLiteral("kestra_341.bin"));
    WriteFile(firmware, FirmwareImage());
    answerer.handler = [&](QWidget* w) { return ChooseFile(w, firmware); };
    results.push_back(Measure(gui, "firmware load", c::FirmwareUpgrade));

    // The head configuration the instrument holds, written back.
    const QString head = dir.filePath(QStringLiteral("head.bin"));
    {
        const auto& bytes = doc.Link().Conf().Head();
        WriteFile(head, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }
    answerer.handler = [&](QWidget* w) { return ChooseFile(w, head); };
    results.push_back(Measure(gui, "head configuration", c::SensorHead));

    // Start the pressure offset, let it step for a while, stop and close.
    answerer.handler = [](QWidget* w) {
        auto* d = qobject_cast<CPressureCalibDlg*>(w);
        if (d == nullptr) return false;
        d->StartButton()->click();
        QTimer::singleShot(kMeasureMs, d, [d] {
            d->StartButton()->click();
            QTimer::singleShot(500, d, [d] { d->findChild<QPushButton*>(QStringLiteral("done"))->click(); });
        });
        return true;
    };
    results.push_back(Measure(gui, "pressure-offset step", c::SetPressureOffset));

    // A conversion of a ten-minute file.
    const QString data = dir.filePath(QStringLiteral("BENCH1.kst"));
    {
        std::vector<std::uint8_t> bytes;
        std::string error;
        sim::DataFileRequest request;
        request.minutes = 10;
        if (sim::MakeDataFile(request, bytes, error)) WriteFile(data, bytes);
    }
    answerer.handler = [&](QWidget* w) {
        auto* d = qobject_cast<CConversionDlg*>(w);
        if (d == nullptr) return false;
        d->AddFiles({data});
        d->InputList()->selectAll();
        QObject::connect(d, &CConversionDlg::ConversionsFinished, d, [d] { d->close(); });
        d->ConvertButton()->click();
        return true;
    };
    results.push_back(Measure(gui, "conversion", c::DataConversion));

    int slow = 0;
    std::printf("%-22s %12s %10s\n", "command", "longest gap", "total");
    for (const Result& r : results) {
        std::printf("%-22s %9lld ms %7lld ms%s\n", r.name, static_cast<long long>(r.longestGapMs),
                    static_cast<long long>(r.totalMs), r.finished ? "" : "  (did not finish)");
        if (r.longestGapMs >= goalMs || !r.finished) ++slow;
    }
    std::printf("goal: every gap under %lld ms; %d command(s) miss it\n", static_cast<long long>(goalMs), slow);
    std::fflush(stdout);
    return 0;
}
