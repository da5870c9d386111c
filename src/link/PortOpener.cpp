/*
 * Routes a port name to a transport: names that start with the simulated prefix go to a factory
 * that a higher layer installs at run time, and every other name goes to the system serial port.
 * The factory sits in a function-local static guarded by a mutex. OpenTransport copies it under
 * the lock and calls the copy after releasing it, so a slow factory never holds the lock and a
 * concurrent SetSimulatedPortFactory cannot change the function while it runs.
 */
#include "link/PortOpener.h"

#include "link/SystemPort.h"

#include <mutex>
#include <utility>

namespace kestra {

namespace {

std::mutex& FactoryMutex()
{
    static std::mutex m;
    return m;
}

SimulatedPortFactory& Factory()
{
    static SimulatedPortFactory f;
    return f;
}

} // namespace

SimulatedPortFactory SetSimulatedPortFactory(SimulatedPortFactory factory)
{
    std::lock_guard lock(FactoryMutex());
    return std::exchange(Factory(), std::move(factory));
}

bool HasSimulatedPortFactory()
{
    std::lock_guard lock(FactoryMutex());
    return static_cast<bool>(Factory());
}

// rfind from position 0 matches only at the start, so "sim:" inside a device path does not count,
// while "sim:" alone does.
bool IsSimulatedPortName(const std::string& name) { return name.rfind(kSimulatedPortPrefix, 0) == 0; }

std::unique_ptr<ISerialTransport> OpenTransport(const std::string& name, SerialStatus& status)
{
    if (name.empty()) {
        status = SerialStatus::Failure(SerialErrorCode::NotFound, "No port name given.");
        return nullptr;
    }
    if (IsSimulatedPortName(name)) {
        SimulatedPortFactory factory;
        {
            std::lock_guard lock(FactoryMutex());
            factory = Factory();
        }
        // An empty factory and a factory that returns null both end as NotFound.
        std::unique_ptr<ISerialTransport> port = factory ? factory(name) : nullptr;
        status = port ? SerialStatus::Success()
                      : SerialStatus::Failure(SerialErrorCode::NotFound,
                                              "The simulated instrument is not available.");
        return port;
    }
    return OpenSystemSerialPort(name, status);
}

} // namespace kestra
