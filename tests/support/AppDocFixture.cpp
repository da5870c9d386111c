#include "AppDocFixture.h"

#include "link/ZorvComm.h"

#include <random>

namespace kestra::test {

void AppDocFixture::MakeDocument(const std::string& preset, app::CCmdLineInfo cmdLine)
{
    sim::SimOptions options;
    options.preset = preset;
    sim = std::make_unique<AppSimInstrument>(options);
    store.SetText("Settings", "SerialPort", "sim:");
    store.SetText("Settings", "BaudRate", std::to_string(protocol::kDefaultBaud));
    app::DocumentContext context(ui, store);
    context.cmdLine = cmdLine;
    context.clock = clock;
    context.environment.programFolder = TempDir().string() + "/";
    if (formerWorkingDir.empty()) {
        formerWorkingDir = std::filesystem::current_path();
        std::filesystem::current_path(TempDir());
    }
    doc = std::make_unique<app::CDeployDoc>(context);
}

void AppDocFixture::TearDown()
{
    doc.reset();
    sim.reset();
    if (!formerWorkingDir.empty()) {
        std::filesystem::current_path(formerWorkingDir);
        formerWorkingDir.clear();
    }
    if (!tempDir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(tempDir, ec);
    }
}

void AppDocFixture::StartInstrumentMeasuring(int kind)
{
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
    if (tempDir.empty()) {
        std::random_device rd;
        tempDir = std::filesystem::temp_directory_path() / ("kestra-app-" + std::to_string(rd()));
        std::filesystem::create_directories(tempDir);
    }
    return tempDir;
}

} // namespace kestra::test
