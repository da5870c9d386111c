#pragma once
// The recent-file list of the File menu: the deployment files opened or
// saved last, newest first, eight at most, kept for every running copy in
// the settings store's "Recent File List" section as File1, File2, ...

#include "app/SettingsStore.h"

#include <cstddef>
#include <string>
#include <vector>

namespace kestra::app {

inline constexpr std::size_t kRecentFileCount = 8;
inline constexpr const char* kRecentFileSection = "Recent File List";

class CRecentFileList
{
public:
    void Load(ISettingsStore& store);
    void Save(ISettingsStore& store) const;

    // Moves `path` to the front (a file already listed is not listed twice).
    void Add(const std::string& path);
    void Remove(const std::string& path);
    const std::vector<std::string>& Files() const { return files_; }

private:
    std::vector<std::string> files_;
};

} // namespace kestra::app
