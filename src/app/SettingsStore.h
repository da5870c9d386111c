#pragma once
// The per-user settings store: text and integer values under a section path
// ("Settings", "Settings\\CTSensor", ...). The kind is part of the format: a
// value of the other kind reads as absent.

#include <cstdint>
#include <map>
#include <string>
#include <variant>

namespace kestra::app {

class ISettingsStore
{
public:
    virtual ~ISettingsStore() = default;

    virtual std::string GetText(const std::string& section, const std::string& key, const std::string& def) = 0;
    virtual std::int32_t GetInt(const std::string& section, const std::string& key, std::int32_t def) = 0;
    virtual void SetText(const std::string& section, const std::string& key, const std::string& value) = 0;
    virtual void SetInt(const std::string& section, const std::string& key, std::int32_t value) = 0;
    // Removes a section and everything below it.
    virtual void DeleteSection(const std::string& section) = 0;
};

// The store in memory: for the command-line tool's defaults and for tests.
class CMemorySettingsStore final : public ISettingsStore
{
public:
    using Value = std::variant<std::string, std::int32_t>;

    std::string GetText(const std::string& section, const std::string& key, const std::string& def) override;
    std::int32_t GetInt(const std::string& section, const std::string& key, std::int32_t def) override;
    void SetText(const std::string& section, const std::string& key, const std::string& value) override;
    void SetInt(const std::string& section, const std::string& key, std::int32_t value) override;
    void DeleteSection(const std::string& section) override;

    bool Has(const std::string& section, const std::string& key) const;
    const Value* Find(const std::string& section, const std::string& key) const;
    std::size_t Size() const { return values_.size(); }

private:
    std::map<std::pair<std::string, std::string>, Value> values_;
};

} // namespace kestra::app
