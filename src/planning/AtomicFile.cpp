/*
 * Writes a whole file by putting the bytes in a uniquely named temporary file beside the target
 * and then renaming it over the target, so the target holds either the old or the new content. The
 * temporary name joins a per-process random tag with a counter. On any failure the temporary file
 * is removed and the reason is placed in `error`.
 */
#include "planning/AtomicFile.h"

#include <atomic>
#include <fstream>
#include <random>
#include <system_error>

namespace kestra {

namespace {

std::filesystem::path TemporaryPathFor(const std::filesystem::path& path)
{
    // Unique within this process and against other processes writing the same folder.
    static std::atomic<unsigned> counter{0};
    // The tag is drawn once, on the first call, and the counter tells calls within the process
    // apart; for example, tag 12345 on the third call gives "name.ext.tmp12345-2".
    static const unsigned processTag = std::random_device{}();
    std::filesystem::path temp = path;
    temp += ".tmp" + std::to_string(processTag) + "-" + std::to_string(counter++);
    return temp;
}

} // namespace

bool WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, std::string& error)
{
    const std::filesystem::path temp = TemporaryPathFor(path);
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = "cannot create " + temp.string();
            return false;
        }
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Flushing before the check makes a write error show up here, instead of being lost when
        // the stream closes at the end of the block.
        out.flush();
        if (!out) {
            error = "cannot write " + temp.string();
            out.close();
            std::error_code ignored;
            std::filesystem::remove(temp, ignored);
            return false;
        }
    }
    std::error_code ec;
    // The rename happens only after the block has closed the stream.
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        error = "cannot replace " + path.string() + ": " + ec.message();
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        return false;
    }
    return true;
}

} // namespace kestra
