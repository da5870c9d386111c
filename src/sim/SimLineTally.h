#pragma once
// What the instrument put on the line, by record id, and how many of those
// records its faults destroyed: the reference a soak test compares the
// program's recording with.

#include <array>
#include <cstdint>
#include <ostream>
#include <string>

namespace kestra::sim {

class SimLineTally {
public:
    void Count(std::uint8_t id, bool destroyed);

    std::int64_t Sent(std::uint8_t id) const { return sent_[id]; }
    std::int64_t Destroyed(std::uint8_t id) const { return destroyed_[id]; }
    std::int64_t TotalSent() const;
    std::int64_t TotalDestroyed() const;

    // One line per id that went out: "0x10 SENT DESTROYED", then "total".
    void Write(std::ostream& out) const;
    // Writes to a file beside `path` and renames it over, so that a reader
    // never sees half a report.
    bool Save(const std::string& path, std::string& error) const;

private:
    std::array<std::int64_t, 256> sent_{};
    std::array<std::int64_t, 256> destroyed_{};
};

} // namespace kestra::sim
