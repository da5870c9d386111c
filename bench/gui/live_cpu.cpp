// CPU of the desktop program collecting from an instrument in another process:
// the main window with its graphs (all thirteen pages fed; each page in turn
// the shown one, the window resized every few seconds) on a serial port,
// usually the pseudo-terminal of kestra-sim (see bench/gui/live-cpu, which
// starts both). Reports the process's CPU time (getrusage) as a share of one
// core over the measured span, the velocity samples that arrived, how far the
// shown page fell behind the newest record (the oldest sample written to it
// but not yet handed to its plot, checked every few milliseconds), and the
// machine's load average at the start and end; first, how long after the
// process started the main window first painted.
// Run: xvfb-run -a build/bench/bench_gui_live_cpu --port PATH [--baud N] [SECONDS]

#include "app/CmdLineInfo.h"
#include "app/CommandTable.h"
#include "app/DeployDoc.h"
#include "app/InstanceRules.h"
#include "gui/GuiApp.h"
#include "gui/QtSettingsStore.h"
#include "gui/views/GraphTabbedView.h"
#include "online/RecordDispatch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <set>
#include <fstream>
#include <sstream>
#include <string>

using namespace kestra;
using namespace kestra::gui;

namespace {

constexpr int kSettleMs = 3000;   // connection, configuration, first paints
constexpr int kPageDwellMs = 4000; // each graph page is the shown one this long (at most)
constexpr int kResizeEveryMs = 1500;
constexpr int kLagCheckMs = 5;
const QSize kLargeFrame(1280, 860), kSmallFrame(900, 620);

double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Milliseconds since the kernel started this process (in its clock ticks,
// usually 10 ms), so loading the libraries counts too.
double MsSinceProcessStart()
{
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    // The fields after the command name, which may hold spaces: state is the
    // third field, the start time the twenty-second.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long startTicks = 0;
    for (int i = 3; i <= 22 && fields >> field; ++i)
        if (i == 22) startTicks = std::stoull(field);
    std::ifstream up("/proc/uptime");
    double uptime = 0;
    up >> uptime;
    return (uptime - static_cast<double>(startTicks) / static_cast<double>(sysconf(_SC_CLK_TCK))) * 1000.0;
}

class CFirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !painted_) {
            painted_ = true;
            std::printf("main window first painted %.0f ms after the process started\n", MsSinceProcessStart());
            std::fflush(stdout);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool painted_ = false;
};

// How far the shown page is behind the newest record: each sample written to
// it is noted with its time (the dispatch calls this after the graph view);
// a sample is drawn once its page's plot holds it.
class CLagProbe : public IOnlineViews {
public:
    explicit CLagProbe(std::function<views::CGraphTabbedView*()> graphs) : graphs_(std::move(graphs)) { clock_.start(); }

    void AddVelocitySamples() override { Note(); }
    void AddSystemSamples() override { Note(); }

    void Check()
    {
        views::CSingleSweepView* page = Follow();
        if (page == nullptr) return;
        const std::size_t drawn = page->Chart().SyncedPoints(0);
        while (!pending_.empty() && pending_.front().index < drawn) pending_.pop_front();
        if (!pending_.empty()) {
            const double lag = static_cast<double>(clock_.nsecsElapsed() - pending_.front().ns) / 1e6;
            worstMs_ = std::max(worstMs_, lag);
            if (lag > views::kDisplayIntervalMs) ++overTick_;
        }
        ++checks_;
    }
    void Reset()
    {
        worstMs_ = 0;
        overTick_ = checks_ = 0;
        visited_.clear();
        if (views::CSingleSweepView* page = Follow()) visited_.insert(page);
    }
    double WorstMs() const { return worstMs_; }
    long OverTick() const { return overTick_; }
    long Checks() const { return checks_; }
    std::size_t Visited() const { return visited_.size(); }

private:
    struct Written {
        std::size_t index;
        qint64 ns;
    };

    // The shown page; a page just shown was drawn whole.
    views::CSingleSweepView* Follow()
    {
        views::CGraphTabbedView* g = graphs_();
        views::CSingleSweepView* page = g ? g->ActivePage() : nullptr;
        if (page != page_) {
            page_ = page;
            pending_.clear();
            last_ = page ? page->NextIndex() : 0;
            if (page) visited_.insert(page);
        }
        return page;
    }

    void Note()
    {
        views::CSingleSweepView* page = Follow();
        if (page == nullptr) return;
        const std::size_t next = page->NextIndex();
        if (next == last_) return;
        if (next < last_) pending_.clear(); // the sweep started again
        pending_.push_back({next - 1, clock_.nsecsElapsed()});
        last_ = next;
    }

    std::function<views::CGraphTabbedView*()> graphs_;
    QElapsedTimer clock_;
    views::CSingleSweepView* page_ = nullptr;
    std::size_t last_ = 0;
    std::deque<Written> pending_;
    std::set<const views::CSingleSweepView*> visited_;
    double worstMs_ = 0;
    long overTick_ = 0, checks_ = 0;
};

std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// Answers whatever the flow asks: Yes where it asks, else the default button;
// a file chooser is cancelled.
void AnswerModals(bool yes)
{
    auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dlg == nullptr) return;
    if (auto* box = qobject_cast<QMessageBox*>(dlg)) {
        if (yes && box->button(QMessageBox::Yes)) box->button(QMessageBox::Yes)->click();
        else if (box->defaultButton()) box->defaultButton()->click();
        else box->accept();
    } else if (qobject_cast<QFileDialog*>(dlg)) {
        dlg->reject();
    } else {
        dlg->accept();
    }
}

} // namespace

int main(int argc, char* argv[])
{
    std::string port, baud = "115200";
    int seconds = 60;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--port" && i + 1 < argc) port = argv[++i];
        else if (a == "--baud" && i + 1 < argc) baud = argv[++i];
        else seconds = std::max(std::atoi(argv[i]), 5);
    }
    if (port.empty()) {
        std::fprintf(stderr, "usage: bench_gui_live_cpu --port PATH [--baud N] [SECONDS]\n");
        return 2;
    }
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QTemporaryDir work;
    CQtSettingsStore store(work.filePath(QStringLiteral("Kestra.settings")));
    const int instance = 1;
    const std::string section = app::SettingsSectionName(instance);
    store.SetText(section, "CommType", "0");
    store.SetText(section, "SerialPort", port);
    store.SetText(section, "BaudRate", baud);

    CGuiController controller(store, app::CCmdLineInfo{}, instance);
    CFirstPaint firstPaint;
    controller.Frame().installEventFilter(&firstPaint);
    controller.Start();
    CConfig& plan = controller.Doc().Plan();
    plan.beams = 3;
    plan.samplingRateIndex = 6; // 64 Hz
    plan.imuEnabled = 1;
    plan.imuDataType = 3;
    plan.compassUpdateRate = 1;
    plan.Compute();

    bool yes = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&yes] { AnswerModals(yes); });
    answer.start(200);

    double cpu0 = 0;
    std::int64_t samples0 = 0;
    std::string load0;
    QElapsedTimer wall;
    int page = 0;
    QTimer pages;
    auto graphs = [&controller] { return qobject_cast<views::CGraphTabbedView*>(controller.Frame().LowerView()); };
    QObject::connect(&pages, &QTimer::timeout, [&] {
        if (auto* g = graphs()) g->setCurrentIndex(++page % g->count());
    });
    // Every page is shown within the span, each for the same time.
    const int pageCount = 13;
    const int dwellMs = std::min(kPageDwellMs, seconds * 1000 / (pageCount + 1));
    bool large = true;
    QTimer resize;
    QObject::connect(&resize, &QTimer::timeout, [&] {
        large = !large;
        controller.Frame().resize(large ? kLargeFrame : kSmallFrame);
    });
    CLagProbe lag(graphs);
    controller.Doc().Dispatch().Subscribe(&lag);
    QTimer lagCheck;
    QObject::connect(&lagCheck, &QTimer::timeout, [&lag] { lag.Check(); });
    QTimer::singleShot(500, [&] {
        controller.OnCommand(app::cmd::StartDataCollection);
        QTimer::singleShot(kSettleMs, [&] {
            if (!controller.Doc().Flags().collecting || graphs() == nullptr) {
                std::fprintf(stderr, "bench_gui_live_cpu: collection did not start on %s\n", port.c_str());
                QApplication::exit(1);
                return;
            }
            controller.Frame().resize(kLargeFrame);
            graphs()->setCurrentIndex(0);
            pages.start(dwellMs);
            resize.start(kResizeEveryMs);
            lag.Reset();
            lagCheck.start(kLagCheckMs);
            load0 = LoadAverage();
            samples0 = controller.Doc().Dispatch().Samples();
            cpu0 = CpuSeconds();
            wall.start();
            QTimer::singleShot(seconds * 1000, [&] {
                const double cpu = CpuSeconds() - cpu0;
                const double elapsed = static_cast<double>(wall.elapsed()) / 1000.0;
                const std::int64_t samples = controller.Doc().Dispatch().Samples() - samples0;
                pages.stop();
                resize.stop();
                lagCheck.stop();
                std::printf("desktop program, graphs shown, %s at %s baud: %lld velocity samples in %.1f s (%.1f Hz)\n",
                            port.c_str(), baud.c_str(), static_cast<long long>(samples), elapsed,
                            static_cast<double>(samples) / elapsed);
                std::printf("CPU %.2f s = %.1f %% of one core\n", cpu, 100.0 * cpu / elapsed);
                std::printf("%zu pages shown (%d ms each), window resized every %d ms\n", lag.Visited(), dwellMs,
                            kResizeEveryMs);
                std::printf("shown page behind the newest record: at worst %.0f ms; over %d ms at %ld of %ld checks\n",
                            lag.WorstMs(), views::kDisplayIntervalMs, lag.OverTick(), lag.Checks());
                std::printf("load average (1, 5, 15 min): %s at the start, %s at the end\n", load0.c_str(),
                            LoadAverage().c_str());
                std::fflush(stdout);
                yes = true;
                controller.Doc().Dispatch().Unsubscribe(&lag);
                controller.OnCommand(app::cmd::StopDataCollection);
                controller.Frame().close();
                QApplication::quit();
            });
        });
    });
    return app.exec();
}
