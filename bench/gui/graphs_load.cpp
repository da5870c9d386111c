// Load of the online graphs: all thirteen pages live with 64 Hz velocity and
// IMU records and one system record a second, fed on the user-interface thread
// as the dispatch does; reports the process's CPU use as a share of one core
// and its resident memory at the start and the end of the run. Then an hour of
// 64 Hz data in one chart: full redraw, zoom and undo-zoom times.
// Run: xvfb-run -a build/bench/bench_gui_graphs_load [seconds]

#include "ResidentMemory.h"
#include "gui/charts/Chart.h"
#include "gui/views/GraphTabbedView.h"
#include "online/RecordHandler.h"
#include "sim/SimRecords.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>

using namespace kestra;
using namespace kestra::gui;

namespace {

double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Feed {
    std::vector<sim::Record> velocity, imu;
    sim::Record system;
};

Feed MakeFeed()
{
    Feed f;
    for (int i = 0; i < 640; ++i) {
        sim::VelocitySample v;
        v.counter = static_cast<std::uint8_t>(i);
        v.velocity = {static_cast<std::int16_t>(200 * std::sin(i / 20.0)), static_cast<std::int16_t>(i % 100), -50};
        v.amplitude = {static_cast<std::uint8_t>(100 + i % 30), 110, 120};
        v.correlation = {90, 91, 92};
        f.velocity.push_back(sim::BuildVelocity(v, 3));
        sim::ImuSample m;
        m.counter = static_cast<std::uint8_t>(i);
        m.a = {0.01f * static_cast<float>(std::sin(i / 10.0)), 0.0f, 0.02f};
        m.b = {0.1f, 0.2f * static_cast<float>(std::cos(i / 15.0)), 0.3f};
        f.imu.push_back(sim::BuildImu(m));
    }
    sim::SystemSample s;
    s.battery = 135;
    s.soundSpeed = 15000;
    s.temperature = 1500;
    f.system = sim::BuildSystem(s);
    return f;
}

void Announce(CRecordHandler& handler, CRecordDispatch& dispatch, const sim::Record& r)
{
    if (handler.HandleRecord(ByteSpan(r), nullptr) == HandleResult::Accepted) dispatch.OnRecord(r[1]);
}

void HourChart()
{
    charts::CChart chart;
    chart.resize(1000, 500);
    chart.show();
    const std::size_t points = 3600 * 64;
    chart.SetSubsetCount(3);
    chart.SetPointCount(points);
    chart.SetXRange(0, 3600);
    chart.SetYRange(charts::Axis::Left, -1, 1);
    auto write = [&chart](std::size_t from, std::size_t to) {
        for (int s = 0; s < 3; ++s)
            for (std::size_t k = from; k < to; ++k)
                chart.SetPoint(s, k, static_cast<double>(k) / 64.0, std::sin(static_cast<double>(k) / (100.0 + s)));
    };
    write(0, points - 64);
    QApplication::processEvents();
    // Wall time and this thread's CPU time: on a shared machine the second
    // tells the work apart from the wait for a core.
    auto timed = [&chart](const char* what, const std::function<void()>& step) {
        QElapsedTimer t;
        const double cpu0 = ThreadCpuSeconds();
        t.start();
        step();
        chart.repaint();
        QApplication::processEvents();
        std::printf("%-34s %7.1f ms wall %7.1f ms CPU\n", what, static_cast<double>(t.nsecsElapsed()) / 1e6,
                    (ThreadCpuSeconds() - cpu0) * 1e3);
    };
    timed("hour chart: full redraw", [&] { chart.Redraw(); });
    // A partial redraw of no new points replots without handing the plot anything.
    timed("hour chart: zoom to 60 s", [&] {
        chart.SetXRange(1800, 1860);
        chart.RedrawPoints(points - 64, 0);
    });
    timed("hour chart: undo zoom", [&] {
        chart.SetXRange(0, 3600);
        chart.UndoZoom();
    });
    timed("hour chart: last second added", [&] {
        write(points - 64, points);
        chart.RedrawPoints(points - 64, 64);
    });
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(std::atoi(argv[1]), 5) : 60;

    CConfig plan;
    plan.beams = 3;
    plan.samplingRateIndex = 6;
    plan.imuEnabled = 1;
    plan.imuDataType = 3;
    plan.compassUpdateRate = 1;
    CZorvConf conf;
    conf.SetStartCommand(1);
    app::AppSettings settings;
    settings.timeSpan = 10;
    CRecordHandler handler;
    handler.Start(OnlineRunSettings{});
    CRecordDispatch dispatch(handler, nullptr);
    dispatch.Start(64.0, 5.0, false, true);
    views::GraphContext context{&plan, &conf, &settings, &dispatch, [] { return true; }};
    views::CGraphTabbedView view(context, &dispatch);
    view.resize(1000, 500);
    view.show();

    const Feed feed = MakeFeed();
    std::size_t n = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1000 / 64);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        Announce(handler, dispatch, feed.velocity[n % feed.velocity.size()]);
        Announce(handler, dispatch, feed.imu[n % feed.imu.size()]);
        if (n % 64 == 0) Announce(handler, dispatch, feed.system);
        // Every page in turn is the active one for a while.
        if (n % (64 * 4) == 0) view.setCurrentIndex(static_cast<int>((n / (64 * 4)) % 13));
        ++n;
    });
    long startKiB = 0;
    double cpu0 = 0;
    QElapsedTimer wall;
    QTimer::singleShot(2000, [&] { // after the first paints
        startKiB = bench::ResidentKiB();
        cpu0 = CpuSeconds();
        wall.start();
    });
    QTimer memory;
    QObject::connect(&memory, &QTimer::timeout, [&] { std::printf("resident memory: %ld KiB\n", bench::ResidentKiB()); });
    memory.start(20000);
    QTimer::singleShot(2000 + seconds * 1000, [&] {
        const double cpu = CpuSeconds() - cpu0;
        const double elapsed = static_cast<double>(wall.elapsed()) / 1000.0;
        std::printf("live graphs: %zu records of each kind in %.1f s, CPU %.2f s = %.1f %% of a core\n", n, elapsed,
                    cpu, 100.0 * cpu / elapsed);
        std::printf("resident memory: %ld KiB after start, %ld KiB at the end\n", startKiB, bench::ResidentKiB());
        tick.stop();
        HourChart();
        QApplication::quit();
    });
    tick.start();
    return app.exec();
}
