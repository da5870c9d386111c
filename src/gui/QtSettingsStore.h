#pragma once
// The application's settings store on QSettings: organisation "Halvik",
// application "Kestra"; sections such as "Settings\\CTSensor" become groups.
// The registry on Windows; elsewhere a typed text file
// (~/.config/Halvik/Kestra.settings), so integers stay integers.

#include "app/SettingsStore.h"

#include <QSettings>

#include <memory>

namespace kestra::gui {

class CQtSettingsStore final : public app::ISettingsStore
{
public:
    // The per-user store.
    CQtSettingsStore();
    // A store in the given file (in the typed format).
    explicit CQtSettingsStore(const QString& filePath);
    ~CQtSettingsStore() override;

    std::string GetText(const std::string& section, const std::string& key, const std::string& def) override;
    std::int32_t GetInt(const std::string& section, const std::string& key, std::int32_t def) override;
    void SetText(const std::string& section, const std::string& key, const std::string& value) override;
    void SetInt(const std::string& section, const std::string& key, std::int32_t value) override;
    void DeleteSection(const std::string& section) override;

    // Writes pending changes to the backing store.
    void Flush();
    QString FileName() const;

private:
    std::unique_ptr<QSettings> settings_;
};

// "Settings\\CTSensor" and "Key" -> "Settings/CTSensor/Key".
QString SettingsKeyPath(const std::string& section, const std::string& key);

} // namespace kestra::gui
