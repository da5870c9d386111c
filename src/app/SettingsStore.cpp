/*
 * Keeps settings in a std::map from (section, key) pairs to a text-or-integer variant. Both
 * getters go through Find, so a missing key and a key that holds the other kind both give the
 * caller's default.
 */
#include "app/SettingsStore.h"

namespace kestra::app {

const CMemorySettingsStore::Value* CMemorySettingsStore::Find(const std::string& section,
                                                              const std::string& key) const
{
    const auto it = values_.find({section, key});
    // The pointer refers into the map and stays valid until that entry is erased, for example by
    // DeleteSection.
    return it == values_.end() ? nullptr : &it->second;
}

bool CMemorySettingsStore::Has(const std::string& section, const std::string& key) const
{
    return Find(section, key) != nullptr;
}

std::string CMemorySettingsStore::GetText(const std::string& section, const std::string& key, const std::string& def)
{
    const Value* v = Find(section, key);
    if (v == nullptr) return def;
    const auto* text = std::get_if<std::string>(v);
    return text ? *text : def;
}

std::int32_t CMemorySettingsStore::GetInt(const std::string& section, const std::string& key, std::int32_t def)
{
    const Value* v = Find(section, key);
    if (v == nullptr) return def;
    const auto* number = std::get_if<std::int32_t>(v);
    return number ? *number : def;
}

void CMemorySettingsStore::SetText(const std::string& section, const std::string& key, const std::string& value)
{
    // Assignment replaces any earlier value of either kind under the same section and key.
    values_[{section, key}] = value;
}

void CMemorySettingsStore::SetInt(const std::string& section, const std::string& key, std::int32_t value)
{
    values_[{section, key}] = value;
}

void CMemorySettingsStore::DeleteSection(const std::string& section)
{
    // Matching the prefix together with the separator removes "Settings" and "Settings\CTSensor"
    // but not a sibling such as "SettingsOld".
    const std::string below = section + "\\";
    for (auto it = values_.begin(); it != values_.end();) {
        const std::string& s = it->first.first;
        // erase returns the next iterator, so the loop goes on without touching the erased entry.
        if (s == section || s.compare(0, below.size(), below) == 0) it = values_.erase(it);
        else ++it;
    }
}

} // namespace kestra::app
