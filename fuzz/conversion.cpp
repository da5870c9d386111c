// The conversion engine on arbitrary bytes: the input is written as a data
// file (after an optional intact configuration header chosen by the first
// byte) and converted with every output, as text, CSV or NetCDF, into a
// private temporary folder.

#include "conversion/ConversionEngine.h"
#include "conversion/ZorvFile.h"
#include "formats/ZorvConf.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace kestra;
namespace fs = std::filesystem;

namespace {

const fs::path& Folder()
{
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("kestra-fuzz-conversion-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    const std::string input = (Folder() / "in.kst").string();
    std::FILE* f = std::fopen(input.c_str(), "wb");
    if (f == nullptr) return 0;
    if (mode & 1) {
        // An intact header, so the bytes after it are read as data records
        // of a configured file (beams, scaling and IMU from the mode byte).
        CZorvConf conf;
        conf.SetDefaults(kFamilyKestra, ConfClockFields{2024, 1, 1, 0, 0, 0});
        conf.SetDefaultHeadConfig(6000, "FUZZ", static_cast<std::uint16_t>(1 + (mode >> 1) % 3));
        conf.SetBeams(static_cast<std::uint16_t>(1 + (mode >> 1) % 3));
        std::uint16_t m = conf.GetMode();
        if (mode & 8) m |= ModeBit::TenthMmScaling;
        if (mode & 16) m |= ModeBit::Imu;
        conf.SetMode(m);
        conf.SetImuDataTypeWord(mode & 32 ? 0xC3 : 0xD3);
        conf.SetCoordinateSystem(mode & 64 ? 2 : 1);
        conf.MutableHardware()[0] = 0xA5;
        conf.MutableHardware()[1] = 0x05;
        conf.MutableHardware()[2] = 24;
        conf.UpdateChecksums();
        std::fwrite(conf.Hardware().data(), 1, conf.Hardware().size(), f);
        std::fwrite(conf.Head().data(), 1, conf.Head().size(), f);
        std::fwrite(conf.User().data(), 1, conf.User().size(), f);
    }
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);

    CZorvFile file;
    const bool checksum = (mode & 128) == 0;
    if (!file.Open(input, checksum)) return 0;
    ConversionOptions options;
    options.flags = OutputFlag::DefaultSet | OutputFlag::Extended;
    options.checksumControl = checksum;
    options.burstFiles = (mode & 4) != 0;
    options.analogScaling = (mode & 2) != 0;
    // The mode byte is full: the input's length picks the data files' format.
    options.format = static_cast<OutputFormat>(size % 3);
    CConversionEngine engine;
    (void)engine.Convert(file, (Folder() / "out").string(), options);
    // Burst files would pile up; start each input afresh.
    for (const auto& e : fs::directory_iterator(Folder())) fs::remove(e.path());
    return 0;
}
