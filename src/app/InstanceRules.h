#pragma once
// How the running copy's instance number chooses its settings section and its
// communication log, and the counter rule itself. The counter shared between
// processes is the GUI's; this in-process one follows the same rule.

#include <atomic>
#include <string>

namespace kestra::app {

// "Settings" for copy 0 (or below), "Settings%d" otherwise.
std::string SettingsSectionName(int instance);
// "Comm.Log" for copy 0 (or below), "Comm%2.2d.log" otherwise.
std::string CommLogFileName(int instance);
// The store path of a section: Software\Halvik\Kestra\<section>.
std::string SettingsStorePath(const std::string& section);

// Starts at -1; each copy takes the value after its increment and gives it
// back with a decrement at exit. A copy that never gives it back leaves the
// later copies with higher numbers.
class CInstanceCounter
{
public:
    int Acquire() { return ++value_; }
    int Release() { return --value_; }
    int Value() const { return value_.load(); }

private:
    std::atomic<int> value_{-1};
};

} // namespace kestra::app
