/*
 * Builds the configuration file from a holder's hardware, head and user images and writes it in
 * one step. MakeConfigurationFileBytes picks the images by mask and sends each through
 * AppendWithChecksum, which appends a copy and rewrites that copy's checksum;
 * WriteConfigurationFile only passes the finished bytes on.
 */
#include "planning/PcfFile.h"

#include "formats/RecordFraming.h"
#include "formats/ZorvConf.h"
#include "planning/AtomicFile.h"

namespace kestra {

namespace {

void AppendWithChecksum(std::vector<std::uint8_t>& out, ByteSpan image)
{
    const std::size_t start = out.size();
    out.insert(out.end(), image.begin(), image.end());
    // The last 16-bit word holds the checksum of all words before it, so a 512-byte image sums 255
    // words and stores the result at offset 510 of the copy in `out`.
    const std::size_t words = image.size() / 2 - 1;
    MutableByteSpan copy(out.data() + start, image.size());
    PutU16(copy, image.size() - 2, CalcChecksum(copy, words));
}

} // namespace

std::filesystem::path ConfigurationFilePath(const std::filesystem::path& deploymentPath)
{
    // Only the file name is cut: a dot in a folder name must not move the file elsewhere.
    const std::string name = deploymentPath.filename().string();
    // Example: "run.1.dep" gives "run.pcf"; a name with no dot keeps its whole name as the stem.
    const std::string stem = name.substr(0, name.find('.'));
    return deploymentPath.parent_path() / (stem + ".pcf");
}

std::vector<std::uint8_t> MakeConfigurationFileBytes(const CZorvConf& holder, int mask)
{
    std::vector<std::uint8_t> out;
    // The order is always hardware, head, user, whatever the mask; mask 0 gives an empty vector
    // and mask 5 gives hardware then user.
    if ((mask & kPcfHardware) != 0) AppendWithChecksum(out, holder.Hardware());
    if ((mask & kPcfHead) != 0) AppendWithChecksum(out, holder.Head());
    if ((mask & kPcfUser) != 0) AppendWithChecksum(out, holder.User());
    return out;
}

bool WriteConfigurationFile(const std::filesystem::path& path, const CZorvConf& holder, int mask, std::string& error)
{
    return WriteFileAtomically(path, MakeConfigurationFileBytes(holder, mask), error);
}

} // namespace kestra
