#include "AppSimInstrument.h"

#include "sim/SimMemoryLine.h"

namespace kestra::test {

AppSimInstrument::AppSimInstrument(sim::SimOptions options) : engine_(options), start_(std::chrono::steady_clock::now())
{
    previous_ = SetSimulatedPortFactory([this](const std::string&) { return Open(); });
}

AppSimInstrument::~AppSimInstrument() { SetSimulatedPortFactory(previous_); }

std::unique_ptr<ISerialTransport> AppSimInstrument::Open()
{
    ++opens_;
    return std::make_unique<sim::CSimMemoryLine>(engine_, engineMutex_, start_);
}

void AppSimInstrument::WithEngine(const std::function<void(sim::SimEngine&)>& f)
{
    std::lock_guard lock(engineMutex_);
    f(engine_);
}

} // namespace kestra::test
