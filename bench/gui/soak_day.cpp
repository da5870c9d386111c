// A day of data collection in the desktop program, in simulated time: the
// main window collects 64 Hz velocity records (and the system record each
// second) from the in-process simulated instrument with disk recording on,
// the recording limit restarting the file every simulated hour (an hour's
// samples). The instrument's time runs as fast as the window takes its
// records: it moves on only once the document has shown what was sent.
// Every simulated hour it prints resident memory (VmRSS) and the open
// handles (/proc/self/fd); at the end it counts the records in the files.
//
// Fails (exit 1) when the files hold fewer or more records of an id than the
// simulator put on the line, when resident memory grows more than
// kRssGrowthKiB above its first hourly figure, or the open handles more than
// kHandleGrowth above theirs.
// Run: xvfb-run -a build/bench/bench_gui_soak_day [hours] [folder]
// (or QT_QPA_PLATFORM=offscreen); the folder is kept when given or on failure.

#include "RecordingCount.h"
#include "ResidentMemory.h"
#include "app/CmdLineInfo.h"
#include "app/CommandTable.h"
#include "app/DeployDoc.h"
#include "app/SettingsStore.h"
#include "gui/GuiApp.h"
#include "gui/MainFrame.h"
#include "link/PortOpener.h"
#include "online/DiskRecordingOptions.h"
#include "online/OnlineStream.h"
#include "sim/SimEngine.h"
#include "sim/SimMemoryLine.h"

#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

using namespace kestra;
using namespace kestra::gui;
namespace fs = std::filesystem;

namespace {

constexpr int kRateHz = 64;
constexpr int kSamplingRateIndex = 6; // 64 Hz
constexpr int kBaud = 115200;           // enough for 64 Hz
constexpr std::int64_t kSecondsPerFile = 3600;
constexpr sim::SimTime kStep = std::chrono::seconds(2);
// The instrument moves on while the window is less than this behind.
constexpr std::int64_t kBacklogSamples = 2 * kRateHz;
constexpr long kRssGrowthKiB = 16 * 1024;
constexpr int kHandleGrowth = 2;

// The instrument's time: the wall clock while the program talks to it
// (connect, start, stop, where the link's time-outs are real), and steps
// the soak takes while it measures.
class SoakTime
{
public:
    sim::SimTime Now()
    {
        std::lock_guard lock(mutex_);
        return NowLocked();
    }
    void Stepped()
    {
        std::lock_guard lock(mutex_);
        stepped_ = NowLocked();
        stepping_ = true;
    }
    void Wall()
    {
        std::lock_guard lock(mutex_);
        base_ = NowLocked();
        wallBase_ = std::chrono::steady_clock::now();
        stepping_ = false;
    }
    void Step(sim::SimTime dt)
    {
        std::lock_guard lock(mutex_);
        stepped_ += dt;
    }

private:
    sim::SimTime NowLocked()
    {
        if (stepping_) return stepped_;
        return base_ + std::chrono::duration_cast<sim::SimTime>(std::chrono::steady_clock::now() - wallBase_);
    }
    std::mutex mutex_;
    bool stepping_ = false;
    sim::SimTime stepped_{0}, base_{0};
    std::chrono::steady_clock::time_point wallBase_ = std::chrono::steady_clock::now();
};

// Answers every message box with Yes (or its first button) and prints its text.
class YesToAll
{
public:
    YesToAll()
    {
        QObject::connect(&timer_, &QTimer::timeout, [] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return;
            std::printf("message: %s\n", qPrintable(box->text()));
            QAbstractButton* b = box->button(QMessageBox::Yes);
            if (b == nullptr) b = box->buttons().value(0);
            if (b != nullptr) b->click();
        });
        timer_.start(50);
    }

private:
    QTimer timer_;
};

struct HourFigures {
    double hour;
    long rssKiB;
    int handles;
    double wallSeconds;
};

int Fail(const char* why)
{
    std::fprintf(stderr, "soak_day: FAIL: %s\n", why);
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const double hours = argc > 1 ? std::max(std::atof(argv[1]), 0.1) : 24.0;
    const bool keep = argc > 2;
    const fs::path folder = keep ? fs::path(argv[2]) : fs::temp_directory_path() / ("kestra-soak-" + std::to_string(::getpid()));
    fs::create_directories(folder);

    sim::SimOptions instrument;
    instrument.baud = kBaud;
    sim::SimEngine engine(instrument);
    std::mutex engineMutex;
    SoakTime time;
    SetSimulatedPortFactory([&](const std::string&) -> std::unique_ptr<ISerialTransport> {
        return std::make_unique<sim::CSimMemoryLine>(engine, engineMutex, [&time] { return time.Now(); });
    });
    auto sent = [&](std::uint8_t id) {
        std::lock_guard lock(engineMutex);
        return engine.LineTally().Sent(id);
    };

    app::CMemorySettingsStore store;
    store.SetText("Settings", "SerialPort", "sim:");
    store.SetText("Settings", "BaudRate", std::to_string(kBaud));
    CGuiController controller(store, app::CCmdLineInfo{}, 0);
    controller.Frame().resize(1200, 800);
    controller.Frame().show();
    app::CDeployDoc& doc = controller.Doc();
    CConfig& plan = doc.Plan();
    plan.beams = 3;
    plan.samplingRateIndex = kSamplingRateIndex;
    plan.Compute();

    DiskRecordingOptions recording;
    recording.baseName = (folder / "soak").string();
    recording.maxSizeEnabled = true;
    recording.maxLength = static_cast<int>(kSecondsPerFile * kRateHz);
    recording.maxSizeUnit = RecordingLimitUnit::Samples;
    recording.onMaxSize = OnMaxSize::CreateNewFile;
    doc.StoreRecordingOptions(recording);

    YesToAll yes;
    controller.OnCommand(app::cmd::StartDiskRecording);
    if (!doc.Flags().diskRecording) return Fail("disk recording did not start");
    controller.OnCommand(app::cmd::StartDataCollection);
    if (!doc.Flags().collecting) return Fail("data collection did not start");

    std::printf("soak_day: %.1f h at %d Hz, a new file every %lld samples, in %s\n", hours, kRateHz,
                static_cast<long long>(recording.maxLength), folder.string().c_str());
    std::printf("%8s %12s %8s %8s %10s\n", "sim. h", "VmRSS KiB", "fds", "files", "wall s");
    QElapsedTimer wall;
    wall.start();
    time.Stepped();
    const sim::SimTime start = time.Now();
    const sim::SimTime end = start + std::chrono::duration_cast<sim::SimTime>(std::chrono::duration<double>(hours * 3600.0));
    std::vector<HourFigures> figures;
    sim::SimTime nextHour = start + std::chrono::hours(1);
    auto countFiles = [&] {
        int n = 0;
        for (const auto& e : fs::directory_iterator(folder)) n += e.path().extension() == ".kst";
        return n;
    };
    for (;;) {
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (!doc.Flags().collecting) return Fail("collection ended by itself");
        if (!doc.Flags().diskRecording) return Fail("disk recording ended by itself");
        const std::int64_t behind = sent(RecordId::VelocityData) - doc.Dispatch().Samples();
        if (behind >= kBacklogSamples) continue;
        const sim::SimTime now = time.Now();
        if (now >= nextHour) {
            figures.push_back({std::chrono::duration<double>(now - start).count() / 3600.0, bench::StatusRssKiB(),
                               bench::OpenHandles(), static_cast<double>(wall.elapsed()) / 1000.0});
            const HourFigures& f = figures.back();
            std::printf("%8.1f %12ld %8d %8d %10.1f\n", f.hour, f.rssKiB, f.handles, countFiles(), f.wallSeconds);
            nextHour += std::chrono::hours(1);
        }
        if (now >= end) break;
        time.Step(kStep);
    }
    // The last records of the final step: on screen and in the file.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1000) QApplication::processEvents(QEventLoop::AllEvents, 50);
    const double wallSeconds = static_cast<double>(wall.elapsed()) / 1000.0;

    sim::SimLineTally tally;
    {
        std::lock_guard lock(engineMutex);
        tally = engine.LineTally();
    }
    const StreamCounters& stream = doc.Online().Stream().Counters();
    const std::int64_t shown = doc.Dispatch().Samples();
    controller.OnCommand(app::cmd::StopDiskRecording);
    time.Wall();
    controller.OnCommand(app::cmd::StopDataCollection);

    bench::RecordingCount count;
    int files = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.path().extension() != ".kst") continue;
        ++files;
        bench::CountRecordsIn(e.path(), count);
    }
    std::printf("wall time %.1f s for %.1f simulated hours; %d files\n", wallSeconds, hours, files);
    std::printf("velocity samples the document counted: %lld\n", static_cast<long long>(shown));
    std::printf("stream: %llu records, %llu checksum errors, %llu skipped bytes, %llu overflows\n",
                static_cast<unsigned long long>(stream.records.load()),
                static_cast<unsigned long long>(stream.checksumErrors.load()),
                static_cast<unsigned long long>(stream.skippedBytes.load()),
                static_cast<unsigned long long>(stream.overflows.load()));
    bool ok = true;
    for (int id = 0; id < 256; ++id) {
        const std::int64_t expected = tally.Sent(static_cast<std::uint8_t>(id));
        if (expected == 0) continue;
        const std::int64_t got = count.records[static_cast<std::size_t>(id)];
        std::printf("records 0x%02X: sent %lld, in the files %lld%s\n", id, static_cast<long long>(expected),
                    static_cast<long long>(got), got == expected ? "" : "  <- differs");
        ok = ok && got == expected;
    }
    std::printf("bytes in the files that start no whole record: %lld\n", static_cast<long long>(count.skippedBytes));
    if (!figures.empty()) {
        const auto maxRss = std::max_element(figures.begin(), figures.end(),
                                             [](const HourFigures& a, const HourFigures& b) { return a.rssKiB < b.rssKiB; });
        const auto maxFds = std::max_element(figures.begin(), figures.end(),
                                             [](const HourFigures& a, const HourFigures& b) { return a.handles < b.handles; });
        std::printf("VmRSS KiB: first %ld, last %ld, max %ld (bound: first + %ld)\n", figures.front().rssKiB,
                    figures.back().rssKiB, maxRss->rssKiB, kRssGrowthKiB);
        std::printf("open handles: first %d, last %d, max %d (bound: first + %d)\n", figures.front().handles,
                    figures.back().handles, maxFds->handles, kHandleGrowth);
        if (maxRss->rssKiB > figures.front().rssKiB + kRssGrowthKiB) {
            Fail("resident memory grew");
            ok = false;
        }
        if (maxFds->handles > figures.front().handles + kHandleGrowth) {
            Fail("open handles grew");
            ok = false;
        }
    }
    if (!ok) {
        std::printf("soak_day: FAIL (files kept in %s)\n", folder.string().c_str());
        return 1;
    }
    if (!keep) fs::remove_all(folder);
    std::printf("soak_day: PASS\n");
    return 0;
}
