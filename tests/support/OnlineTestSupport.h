#pragma once
// Helpers of the online tests: an events log, streams from the simulated
// instrument, and a scratch folder.

#include "formats/ZorvConf.h"
#include "online/OnlineEvents.h"
#include "sim/SimFaults.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace kestra::test {

using OnlineBytes = std::vector<std::uint8_t>;

// Keeps what the worker body reported, in order.
class OnlineEventLog final : public IOnlineEvents {
public:
    struct Entry {
        bool fault = false;
        int value = 0; // record id or fault code
        bool operator==(const Entry&) const = default;
    };
    void RecordDecoded(std::uint8_t recordId) override;
    void StreamFault(int code) override;
    std::vector<Entry> Entries() const;
    std::vector<int> RecordIds() const;
    std::vector<int> Faults() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

struct SimStreamRequest {
    std::string preset = "kestra";
    std::uint16_t samplePeriod = 8; // 64 Hz
    bool imu = false;                // 0xC3 packets with the orientation
    double seconds = 1.0;
    std::uint64_t seed = 1;
    sim::ByteFaults outFaults;       // what the line does to the stream
};

struct SimStream {
    OnlineBytes bytes;  // the measurement stream as the program receives it
    CZorvConf conf;     // the instrument's configuration while it ran
};

// Configures the simulated instrument, starts serial output and collects
// `seconds` of the stream (the start acknowledgement removed).
SimStream MakeSimStream(const SimStreamRequest& wanted);

// Splits a clean stream into its records (3 beams, 1 cell).
std::vector<OnlineBytes> SplitCleanStream(const OnlineBytes& stream, int beams = 3);

// Whether `record` occurs in `stream` byte for byte.
bool ContainsRecord(const OnlineBytes& stream, const OnlineBytes& record);

// A fresh folder under the temporary directory, removed at destruction.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& name);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string Path(const std::string& file) const { return (m_dir / file).string(); }
    const std::filesystem::path& Dir() const { return m_dir; }
    // The file names in the folder, sorted.
    std::vector<std::string> Files() const;

private:
    std::filesystem::path m_dir;
};

OnlineBytes ReadWholeFile(const std::string& path);

} // namespace kestra::test
