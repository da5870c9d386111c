// The conversion engine on arbitrary bytes, all in memory: the input (after an
// optional intact configuration header chosen by the first byte) is read as a
// data file and converted with every output, as text or CSV, each formatted
// but none written. NetCDF stays out: the library's in-memory file grows by
// copying itself on every write and takes seconds an input. The custom mutator keeps records framed and
// their checksums right most of the time (RecordMutator.h).

#include "RecordMutator.h"

#include "conversion/ConversionEngine.h"
#include "conversion/ZorvFile.h"
#include "formats/ZorvConf.h"

#include <cstdint>
#include <random>
#include <vector>

using namespace kestra;

namespace {

// Beam count of the records after the mode byte, as the header it adds says.
int BeamsOf(std::uint8_t mode)
{
    return mode & 1 ? 1 + (mode >> 1) % 3 : kMaxBeams;
}

void AppendHeader(std::vector<std::uint8_t>& out, std::uint8_t mode)
{
    // An intact header, so the bytes after it are read as data records of a
    // configured file (beams, scaling and IMU from the mode byte).
    CZorvConf conf;
    conf.SetDefaults(kFamilyKestra, ConfClockFields{2024, 1, 1, 0, 0, 0});
    conf.SetDefaultHeadConfig(6000, "FUZZ", static_cast<std::uint16_t>(BeamsOf(mode)));
    conf.SetBeams(static_cast<std::uint16_t>(BeamsOf(mode)));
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
    for (const ByteSpan part : {conf.Hardware(), conf.Head(), conf.User()})
        out.insert(out.end(), part.begin(), part.end());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    static std::vector<std::uint8_t> input;
    input.clear();
    if (mode & 1) AppendHeader(input, mode);
    input.insert(input.end(), data + 1, data + size);

    CZorvFile file;
    const bool checksum = (mode & 128) == 0;
    if (!file.OpenMemory("fuzz.kst", input, checksum)) return 0;
    ConversionOptions options;
    options.flags = OutputFlag::DefaultSet | OutputFlag::Extended;
    options.checksumControl = checksum;
    options.burstFiles = (mode & 4) != 0;
    options.analogScaling = (mode & 2) != 0;
    // The mode byte is full: the input's length picks the data files' format.
    options.format = size % 2 ? OutputFormat::Csv : OutputFormat::Text;
    options.inMemory = true;
    CConversionEngine engine;
    (void)engine.Convert(file, "fuzz", options);
    return 0;
}

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed)
{
    if (size < 2 || maxSize < 2) return LLVMFuzzerMutate(data, size, maxSize);
    if (seed % 16 == 0) {
        data[0] = static_cast<std::uint8_t>(std::minstd_rand(seed)());
        return size;
    }
    return 1 + fuzz::MutateRecords(data + 1, size - 1, maxSize - 1, seed, BeamsOf(data[0]));
}
