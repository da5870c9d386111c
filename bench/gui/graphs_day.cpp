// A day of online data in the desktop program: 24 hours (or the hours given)
// of 64 Hz velocity and IMU records with one system record a second, fed as
// fast as the machine goes through the document's record hook into the
// tabular view and all thirteen graph pages, with the clock simulated: the
// graphs take their pending points at the display rate and the tabular view
// redraws once a second, both in simulated time. Each page in turn is the
// shown one. Prints the process's resident memory every simulated two hours;
// the graphs keep their time span, so it must stay flat once the spans fill.
// Run: xvfb-run -a build/bench/bench_gui_graphs_day [hours] [time span s]

#include "ResidentMemory.h"
#include "app/AppSettings.h"
#include "app/CmdLineInfo.h"
#include "app/DeployDoc.h"
#include "app/SettingsStore.h"
#include "gui/GuiApp.h"
#include "gui/MainFrame.h"
#include "gui/views/GraphTabbedView.h"
#include "gui/views/KestraView.h"
#include "online/OnlineRunSettings.h"
#include "sim/SimMemoryHost.h"
#include "sim/SimRecords.h"

#include <QApplication>
#include <QElapsedTimer>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

using namespace kestra;
using namespace kestra::gui;

namespace {

constexpr int kRateHz = 64;
constexpr int kDisplayEverySamples = kRateHz * views::kDisplayIntervalMs / 1000; // 6 of 1/64 s
constexpr std::int64_t kReportEverySeconds = 2 * 3600;
constexpr std::int64_t kPageEverySeconds = 600;
constexpr int kCycle = 6400; // distinct records before the feed repeats itself

struct Feed {
    std::vector<sim::Record> velocity, imu, system;
};

Feed MakeFeed()
{
    Feed f;
    for (int i = 0; i < kCycle; ++i) {
        const double t = i / static_cast<double>(kRateHz);
        sim::VelocitySample v;
        v.counter = static_cast<std::uint8_t>(i);
        v.pressure = 10000 + static_cast<std::uint32_t>(500 * (1 + std::sin(t / 7.0)));
        v.analog1 = static_cast<std::uint16_t>(20000 + 3000 * std::sin(t / 3.0));
        v.velocity = {static_cast<std::int16_t>(200 * std::sin(t)), static_cast<std::int16_t>(150 * std::cos(t / 2)),
                      static_cast<std::int16_t>(-50 + i % 40)};
        v.amplitude = {static_cast<std::uint8_t>(100 + i % 30), 110, 120};
        v.correlation = {static_cast<std::uint8_t>(80 + i % 15), 91, 92};
        f.velocity.push_back(sim::BuildVelocity(v, 3));
        sim::ImuSample m;
        m.counter = static_cast<std::uint8_t>(i);
        m.a = {0.01f * static_cast<float>(std::sin(t)), 0.0f, 0.02f};
        m.b = {0.1f, 0.2f * static_cast<float>(std::cos(t / 1.5)), 0.3f};
        m.orientation = {0, 0, -1, 1, 0, 0, 0, -1, 0}; // level, facing east
        f.imu.push_back(sim::BuildImu(m));
    }
    for (int s = 0; s < kCycle / kRateHz; ++s) {
        sim::SystemSample y;
        auto bcd = [](int v) { return static_cast<std::uint8_t>((v / 10) * 16 + v % 10); };
        y.clock = {bcd(s / 60), bcd(s % 60), 0x13, 0x00, 0x26, 0x12}; // minute, second, day, hour, year, month
        y.battery = static_cast<std::uint16_t>(130 + s % 5);
        y.soundSpeed = 15000;
        y.temperature = static_cast<std::int16_t>(1500 + s);
        y.analog = static_cast<std::uint16_t>(15000 + 10 * s);
        f.system.push_back(sim::BuildSystem(y));
    }
    return f;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const double hours = argc > 1 ? std::max(std::atof(argv[1]), 0.1) : 24.0;
    const int span = argc > 2 ? std::max(std::atoi(argv[2]), 1) : 10;

    sim::InstallSimulatedPortFactory();
    app::CMemorySettingsStore store;
    store.SetText("Settings", "SerialPort", "sim:");
    CGuiController controller(store, app::CCmdLineInfo{}, 0);
    controller.Frame().resize(1200, 800);
    controller.Frame().show();
    app::CDeployDoc& doc = controller.Doc();

    // The plan of the run, as "Start Data Collection" prepares it.
    CConfig& plan = doc.Plan();
    plan.beams = 3;
    plan.samplingRateIndex = 6; // 64 Hz
    plan.compassUpdateRate = 1;
    plan.imuEnabled = 1;
    plan.imuDataType = 3;
    plan.useAdvanced = 1; // the analog inputs are advanced settings
    plan.analogIn1 = static_cast<int>(AnalogInputMode::Fast);
    plan.analogIn2 = static_cast<int>(AnalogInputMode::Slow);
    plan.Compute();
    CZorvConf& conf = doc.Link().Conf();
    plan.ToInstrument(conf);
    conf.SetStartCommand(1);
    doc.Settings().timeSpan = span;
    const OnlineRunSettings run = MakeOnlineRunSettings(conf);
    doc.Online().Start(run);
    doc.Dispatch().Start(kRateHz, doc.Settings().timeConst, run.imuTransform, true);
    doc.Dispatch().ConfigurationPrepared();
    doc.Flags().collecting = true;

    auto* graphs = qobject_cast<views::CGraphTabbedView*>(controller.Frame().LowerView());
    CKestraView* table = controller.TabularView();
    if (graphs == nullptr || table == nullptr) {
        std::fprintf(stderr, "graphs_day: the main window has no graph or tabular view\n");
        return 1;
    }
    QApplication::processEvents();

    const Feed feed = MakeFeed();
    CRecordHandler& handler = doc.Online().Handler();
    const CSystemTime received(2026, 12, 13, 0, 0, 0, 0);
    auto announce = [&](const sim::Record& r) {
        if (handler.HandleRecord(ByteSpan(r), &received) == HandleResult::Accepted) doc.OnRecord(r[1]);
    };

    const std::int64_t samples = static_cast<std::int64_t>(hours * 3600.0 * kRateHz);
    std::printf("graphs_day: %.1f h of %d Hz velocity + IMU records, time span %d s, %d pages\n", hours, kRateHz,
                span, graphs->count());
    std::printf("%8s %12s %14s\n", "sim. h", "RSS KiB", "wall s");
    QElapsedTimer wall;
    wall.start();
    const long startKiB = bench::ResidentKiB();
    std::printf("%8.1f %12ld %14.1f\n", 0.0, startKiB, 0.0);
    long lastKiB = startKiB;
    for (std::int64_t n = 0; n < samples; ++n) {
        const std::size_t i = static_cast<std::size_t>(n % kCycle);
        if (n % kRateHz == 0) announce(feed.system[i / kRateHz]);
        announce(feed.velocity[i]);
        announce(feed.imu[i]);
        const std::int64_t next = n + 1;
        if (next % kDisplayEverySamples == 0) {
            graphs->FlushActive();
            QApplication::processEvents(); // the queued replot and the paints
        }
        if (next % kRateHz == 0) {
            table->OnRedrawTick();
            const std::int64_t second = next / kRateHz;
            if (second % kPageEverySeconds == 0)
                graphs->setCurrentIndex(static_cast<int>((second / kPageEverySeconds) % graphs->count()));
            if (second % kReportEverySeconds == 0) {
                lastKiB = bench::ResidentKiB();
                std::printf("%8.1f %12ld %14.1f\n", static_cast<double>(second) / 3600.0, lastKiB,
                            static_cast<double>(wall.elapsed()) / 1000.0);
                std::fflush(stdout);
            }
        }
    }
    std::printf("samples counted by the document: %lld of %lld; resident memory %ld KiB at the start, %ld KiB at "
                "the end\n",
                static_cast<long long>(doc.Dispatch().Samples()), static_cast<long long>(samples), startKiB,
                bench::ResidentKiB());
    std::printf("sweep positions at the end: velocity %zu of %zu, analog inputs %zu, IMU %zu, pitch %zu of %zu\n",
                graphs->Page(views::GraphKind::Velocity)->NextIndex(), graphs->Page(views::GraphKind::Velocity)->Points(),
                graphs->Page(views::GraphKind::AnalogInputs)->NextIndex(), graphs->Page(views::GraphKind::Imu)->NextIndex(),
                graphs->Page(views::GraphKind::Pitch)->NextIndex(), graphs->Page(views::GraphKind::Pitch)->Points());
    doc.Flags().collecting = false;
    return 0;
}
