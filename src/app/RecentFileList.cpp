/*
 * Keeps the recent-file paths newest first. Load reads the numbered keys from the store and skips
 * empty and repeated paths. Add moves a path to the front and trims the list to kRecentFileCount.
 * Save writes every numbered key back.
 */
#include "app/RecentFileList.h"

#include <algorithm>

namespace kestra::app {

namespace {

// Keys count from 1, so File1 holds files_[0], the newest path.
std::string Key(std::size_t n) { return "File" + std::to_string(n); }

} // namespace

void CRecentFileList::Load(ISettingsStore& store)
{
    files_.clear();
    for (std::size_t n = 1; n <= kRecentFileCount; ++n) {
        const std::string path = store.GetText(kRecentFileSection, Key(n), "");
        if (path.empty()) continue;
        if (std::find(files_.begin(), files_.end(), path) == files_.end()) files_.push_back(path);
    }
}

void CRecentFileList::Save(ISettingsStore& store) const
{
    // Emptied entries are written empty, so a shorter list leaves no old names.
    for (std::size_t n = 1; n <= kRecentFileCount; ++n)
        store.SetText(kRecentFileSection, Key(n), n <= files_.size() ? files_[n - 1] : std::string());
}

void CRecentFileList::Add(const std::string& path)
{
    if (path.empty()) return;
    // Removing the path first means a path that is added again moves to the front and is never
    // listed twice.
    Remove(path);
    files_.insert(files_.begin(), path);
    if (files_.size() > kRecentFileCount) files_.resize(kRecentFileCount);
}

void CRecentFileList::Remove(const std::string& path)
{
    files_.erase(std::remove(files_.begin(), files_.end(), path), files_.end());
}

} // namespace kestra::app
