// Seed inputs for the conversion fuzz target, made by the simulated
// instrument: files of every record kind (continuous, burst, IMU, probe
// check) and damaged ones (no header, broken checksums, cut short, noise
// between records). Each seed is the target's mode byte and the file.
//
// Usage: fuzz_seeds FOLDER

#include "formats/RecordIds.h"
#include "sim/SimDataFile.h"
#include "sim/SimRecords.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace kestra;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Mode bits the target reads: 2 analog scaling, 4 burst files.
constexpr std::uint8_t kModes[] = {0x00, 0x06};
// The configuration header a recorder download starts with.
constexpr std::size_t kHeaderBytes = 784;

bool Make(const sim::DataFileRequest& r, Bytes& out)
{
    std::string error;
    if (sim::MakeDataFile(r, out, error)) return true;
    std::fprintf(stderr, "fuzz_seeds: %s\n", error.c_str());
    return false;
}

bool Write(const std::filesystem::path& folder, const std::string& name, const Bytes& file)
{
    for (const std::uint8_t mode : kModes) {
        std::ofstream f(folder / (name + "-" + std::to_string(mode)), std::ios::binary | std::ios::trunc);
        f.put(static_cast<char>(mode));
        f.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        if (!f) return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);

    sim::DataFileRequest continuous;
    continuous.minutes = 0.25;
    sim::DataFileRequest burst = continuous;
    burst.minutes = 1;
    burst.samplesPerBurst = 16;
    burst.burstIntervalS = 10;
    sim::DataFileRequest imu = continuous;
    imu.preset = "imu";
    imu.imu = true;
    imu.minutes = 0.1;
    sim::DataFileRequest xyz = continuous;
    xyz.coordinates = 1;

    Bytes c, b, i, x;
    if (!Make(continuous, c) || !Make(burst, b) || !Make(imu, i) || !Make(xyz, x)) return 1;
    bool ok = Write(folder, "continuous", c) && Write(folder, "burst", b) && Write(folder, "imu", i) &&
              Write(folder, "xyz", x);

    // A probe check after the header: three beams with a boundary.
    Bytes probe(c.begin(), c.begin() + kHeaderBytes);
    std::vector<std::vector<std::uint8_t>> profiles(3, std::vector<std::uint8_t>(128, 20));
    for (auto& p : profiles)
        for (std::size_t k = 70; k < p.size(); ++k) p[k] = 200;
    const sim::Record check = sim::BuildProbeCheck(0, profiles);
    probe.insert(probe.end(), check.begin(), check.end());
    probe.insert(probe.end(), c.begin() + kHeaderBytes, c.begin() + kHeaderBytes + 512);
    ok = ok && Write(folder, "probe", probe);

    // Damaged: the header lost, every 97th byte flipped, cut in a record,
    // noise between records.
    ok = ok && Write(folder, "no-header", Bytes(c.begin() + kHeaderBytes, c.end()));
    Bytes flipped = b;
    for (std::size_t k = kHeaderBytes; k < flipped.size(); k += 97) flipped[k] ^= 0x5A;
    ok = ok && Write(folder, "flipped", flipped);
    ok = ok && Write(folder, "cut", Bytes(i.begin(), i.end() - 7));
    Bytes noisy(c.begin(), c.begin() + kHeaderBytes);
    std::uint32_t noise = 12345;
    for (std::size_t k = kHeaderBytes; k < c.size(); ++k) {
        noisy.push_back(c[k]);
        if (k % 200 == 0) {
            noise = noise * 1103515245u + 12345u;
            for (int n = 0; n < 5; ++n) noisy.push_back(static_cast<std::uint8_t>(noise >> (8 * (n % 4))));
            noisy.push_back(kSyncByte);
        }
    }
    ok = ok && Write(folder, "noisy", noisy);
    if (!ok) {
        std::fprintf(stderr, "fuzz_seeds: cannot write into %s\n", folder.string().c_str());
        return 1;
    }
    return 0;
}
