/*
 * Builds a deployment document on a simulated instrument that lives through the whole test, and
 * takes it all down afterwards. MakeDocument creates the instrument and a clock running at the
 * same speed, points the stored port setting at the simulator, and moves the working folder into a
 * temporary one. TearDown destroys the document first and then the instrument and clock, restores
 * the working folder and removes the temporary one. The helpers poll over simulated time, start a
 * measurement through a link of their own, and read the engine's mode under its lock.
 */
#include "AppDocFixture.h"

#include "link/ZorvComm.h"

#include <chrono>
#include <random>
#include <thread>

namespace kestra::test {

void AppDocFixture::MakeDocument(const std::string& preset, app::CCmdLineInfo cmdLine)
{
    sim::SimOptions options;
    options.preset = preset;
    options.speed = simSpeed;
    sim = std::make_unique<AppSimInstrument>(options);
    clock = std::make_unique<SimSpeedClock>(simSpeed);
    store.SetText("Settings", "SerialPort", "sim:");
    store.SetText("Settings", "BaudRate", std::to_string(protocol::kDefaultBaud));
    app::DocumentContext context(ui, store);
    context.cmdLine = cmdLine;
    // A clock the test supplies replaces the instrument-paced one.
    context.clock = documentClock != nullptr ? documentClock : clock.get();
    context.environment.programFolder = TempDir().string() + "/";
    // Only the first call saves the old working folder, so calling MakeDocument twice does not
    // save the temporary folder as the one to return to.
    if (formerWorkingDir.empty()) {
        formerWorkingDir = std::filesystem::current_path();
        std::filesystem::current_path(TempDir());
    }
    doc = std::make_unique<app::CDeployDoc>(context);
}

void AppDocFixture::TearDown()
{
    // The document goes before the instrument and the clock it uses.
    doc.reset();
    sim.reset();
    clock.reset();
    if (!formerWorkingDir.empty()) {
        std::filesystem::current_path(formerWorkingDir);
        formerWorkingDir.clear();
    }
    if (!tempDir.empty()) {
        std::error_code ec;
        // A failure to remove the folder is kept in ec and not thrown.
        std::filesystem::remove_all(tempDir, ec);
    }
}

void AppDocFixture::ForSimSeconds(double seconds, const std::function<bool()>& poll)
{
    // Seconds become microseconds of simulated time, so 2.5 gives 2'500'000. poll runs before each
    // 10 ms wall-clock sleep, and a false result ends the wait early.
    const sim::SimTime end = sim->Now() + sim::SimTime{static_cast<sim::SimTime::rep>(seconds * 1e6)};
    while (sim->Now() < end && poll())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void AppDocFixture::StartInstrumentMeasuring(int kind)
{
    // Opening "sim:" goes through the installed factory, so this link reaches the fixture's
    // engine, and the mode it sets stays after the link goes.
    CZorvComm link;
    ASSERT_TRUE(link.Open("sim:"));
    link.Configure(protocol::kDefaultBaud, 8, Parity::None, StopBits::One, FlowControl::None, 1000, 1000);
    ASSERT_TRUE(link.Connect(false));
    ASSERT_TRUE(link.StartMeasurement(kind));
    link.StopAcquisition();
}

protocol::Mode AppDocFixture::InstrumentMode()
{
    protocol::Mode mode{};
    sim->WithEngine([&](sim::SimEngine& e) { mode = e.Mode(); });
    return mode;
}

std::filesystem::path AppDocFixture::TempDir()
{
    // The folder is made on first use, with a random number in its name so separate runs get
    // separate folders.
    if (tempDir.empty()) {
        std::random_device rd;
        tempDir = std::filesystem::temp_directory_path() / ("kestra-app-" + std::to_string(rd()));
        std::filesystem::create_directories(tempDir);
    }
    return tempDir;
}

} // namespace kestra::test
