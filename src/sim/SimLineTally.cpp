/*
 * Counts the records put on the line and those destroyed, in two 256-entry arrays indexed by
 * record id, and writes the counts as a text report. Save writes the report to a ".part" file and
 * then renames it over the target.
 */
#include "sim/SimLineTally.h"

#include "files/Utf8Path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numeric>

namespace kestra::sim {

void SimLineTally::Count(std::uint8_t id, bool destroyed)
{
    ++sent_[id];
    if (destroyed) ++destroyed_[id];
}

std::int64_t SimLineTally::TotalSent() const { return std::accumulate(sent_.begin(), sent_.end(), std::int64_t{0}); }

std::int64_t SimLineTally::TotalDestroyed() const
{
    return std::accumulate(destroyed_.begin(), destroyed_.end(), std::int64_t{0});
}

void SimLineTally::Write(std::ostream& out) const
{
    out << "# records put on the line by id: id sent destroyed\n";
    char id[8];
    for (std::size_t i = 0; i < sent_.size(); ++i) {
        // Ids never sent are left out, and ids print as two hex digits, so id 16 prints as 0x10.
        if (sent_[i] == 0) continue;
        std::snprintf(id, sizeof id, "0x%02X", static_cast<unsigned>(i));
        out << id << ' ' << sent_[i] << ' ' << destroyed_[i] << '\n';
    }
    out << "total " << TotalSent() << ' ' << TotalDestroyed() << '\n';
}

bool SimLineTally::Save(const std::string& path, std::string& error) const
{
    // The inner scope closes the temporary file before the rename; if either step fails, the .part
    // file is left behind.
    const std::string temporary = path + ".part";
    {
        std::ofstream f(PathFromUtf8(temporary), std::ios::trunc);
        Write(f);
        f.flush();
        if (!f) {
            error = "cannot write the report " + temporary;
            return false;
        }
    }
    // The filesystem rename replaces an older report on Windows too.
    std::error_code ec;
    std::filesystem::rename(PathFromUtf8(temporary), PathFromUtf8(path), ec);
    if (ec) {
        error = "cannot write the report " + path + ": " + ec.message();
        return false;
    }
    return true;
}

} // namespace kestra::sim
