/*
 * Turns a "sim:" port name into SimOptions and opens a simulated line for it. The line gets either
 * a fresh engine per open or an instrument kept per name for the rest of the program. The parser
 * walks comma-separated items, so a later item overrides an earlier one, and every unrecognised
 * key=value item goes on to the fault parser. The install functions register one of the two
 * openers as the factory for simulated port names.
 */
#include "sim/SimMemoryHost.h"

#include "link/PortOpener.h"
#include "sim/SimMemoryLine.h"

#include <charconv>
#include <chrono>
#include <map>
#include <mutex>

namespace kestra::sim {

namespace {

template <typename T>
bool ParseNumber(std::string_view s, T& out)
{
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole text must be consumed, so "12x" or an empty value fails.
    return ec == std::errc{} && p == s.data() + s.size();
}

} // namespace

bool ParseSimulatedPortName(const std::string& name, SimOptions& out, std::string& error)
{
    if (!IsSimulatedPortName(name)) {
        error = "not a simulated port name: " + name;
        return false;
    }
    SimOptions o;
    std::string faults;
    std::string_view rest = std::string_view(name).substr(std::string_view(kSimulatedPortPrefix).size());
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        // Empty items, as from ",," or a trailing comma, are skipped.
        if (item.empty()) continue;
        const auto eq = item.find('=');
        const std::string_view key = item.substr(0, eq);
        const std::string_view value = eq == std::string_view::npos ? std::string_view{} : item.substr(eq + 1);
        bool ok = true;
        // A bare word must be a flag or a preset MakePreset knows; anything else is an error,
        // never a fault.
        if (eq == std::string_view::npos) {
            if (item == "pace") o.pace = true;
            else if (item == "nopace") o.pace = false;
            else if (item == "clock-stopped") o.clockStopped = true;
            else if (item == "z-down") o.zAxisDown = true;
            else if (MakePreset(item)) o.preset = std::string(item);
            else ok = false;
        } else if (key == "seed") {
            ok = ParseNumber(value, o.seed);
        } else if (key == "baud") {
            ok = ParseNumber(value, o.baud) && o.baud > 0;
        } else if (key == "depth" || key == "water-temp") {
            double v = 0;
            ok = ParseNumber(value, v);
            (key == "depth" ? o.depth : o.waterTemperature) = v;
        } else if (key == "turn") {
            ok = value == "x" || value == "y" || value == "z";
            o.turnAxis = value == "x" ? TurnAxis::X : value == "y" ? TurnAxis::Y : TurnAxis::Z;
        } else if (key == "clock-rate") {
            ok = ParseNumber(value, o.clockRate) && o.clockRate > 0;
        } else if (key == "speed") {
            ok = ParseNumber(value, o.speed) && o.speed > 0;
        } else {
            // Unknown keys gather as "item," text, and ParseFaults sees them only after every
            // other item has parsed.
            faults += std::string(item) + ",";
        }
        if (!ok) {
            error = "simulated port: cannot use \"" + std::string(item) + "\"";
            return false;
        }
    }
    if (!faults.empty() && !ParseFaults(faults, o.faults, error)) return false;
    // out changes only after every item and every fault has parsed.
    out = o;
    return true;
}

std::unique_ptr<ISerialTransport> OpenSimulatedPort(const std::string& name, std::string* error)
{
    SimOptions o;
    std::string e;
    if (!ParseSimulatedPortName(name, o, e)) {
        if (error) *error = e;
        return nullptr;
    }
    return std::make_unique<CSimMemoryLine>(o);
}

void InstallSimulatedPortFactory()
{
    SetSimulatedPortFactory([](const std::string& name) { return OpenSimulatedPort(name); });
}

void InstallSimulatedPortFactoryUnlessSet()
{
    if (!HasSimulatedPortFactory()) InstallSimulatedPortFactory();
}

namespace {

struct KeptInstrument {
    explicit KeptInstrument(const SimOptions& options)
        : engine(options), speed(options.speed), origin(std::chrono::steady_clock::now())
    {
    }
    SimEngine engine;
    double speed;
    std::mutex mutex;
    std::chrono::steady_clock::time_point origin;
};

} // namespace

std::unique_ptr<ISerialTransport> OpenKeptSimulatedPort(const std::string& name, std::string* error)
{
    SimOptions o;
    std::string e;
    if (!ParseSimulatedPortName(name, o, e)) {
        if (error) *error = e;
        return nullptr;
    }
    static std::mutex keptMutex;
    // Never destroyed: a line may still be closing while the program exits.
    static auto* kept = new std::map<std::string, std::unique_ptr<KeptInstrument>>();
    // The lock covers only lookup and creation. Engine access goes through each instrument's own
    // mutex, which its lines share.
    std::lock_guard lock(keptMutex);
    // Keyed by the full name text, so "sim:seed=1,pace" and "sim:pace,seed=1" are different
    // instruments. The first open's options fix the instrument, and later opens reuse its engine,
    // wall-clock origin and speed, so its simulated time runs on between connections.
    std::unique_ptr<KeptInstrument>& instrument = (*kept)[name];
    if (!instrument) instrument = std::make_unique<KeptInstrument>(o);
    return std::make_unique<CSimMemoryLine>(instrument->engine, instrument->mutex, instrument->origin,
                                            instrument->speed);
}

void InstallKeptSimulatedPortFactory()
{
    SetSimulatedPortFactory([](const std::string& name) { return OpenKeptSimulatedPort(name); });
}

} // namespace kestra::sim
