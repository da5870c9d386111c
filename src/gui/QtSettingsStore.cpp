/*
 * Adapts the core's settings interface to QSettings. Section names become slash-separated group
 * paths. Values are stored as either strings or ints, and each getter returns the caller's default
 * when the stored value has another type or is absent. The per-user store uses the native format
 * on Windows and the typed file format elsewhere. The destructor flushes pending writes.
 */
#include "gui/QtSettingsStore.h"

#include "app/AppTexts.h"
#include "gui/SettingsFileFormat.h"

namespace kestra::gui {

namespace {

QString GroupPath(const std::string& section)
{
    QString group = QString::fromStdString(section);
    // For example, "\\Settings\\CTSensor\\" becomes "Settings/CTSensor" after the slashes are
    // converted and trimmed at both ends.
    group.replace('\\', '/');
    while (group.startsWith('/')) group.remove(0, 1);
    while (group.endsWith('/')) group.chop(1);
    return group;
}

QSettings::Format StoreFormat()
{
#ifdef Q_OS_WIN
    return QSettings::NativeFormat;
#else
    return TypedSettingsFormat();
#endif
}

} // namespace

QString SettingsKeyPath(const std::string& section, const std::string& key)
{
    const QString group = GroupPath(section);
    const QString k = QString::fromStdString(key);
    // An empty section puts the key at the top level, with no leading slash.
    return group.isEmpty() ? k : group + '/' + k;
}

CQtSettingsStore::CQtSettingsStore()
    : settings_(std::make_unique<QSettings>(StoreFormat(), QSettings::UserScope,
                                            QString::fromLatin1(app::text::CompanyKey),
                                            QString::fromLatin1(app::text::ApplicationName)))
{
}

CQtSettingsStore::CQtSettingsStore(const QString& filePath)
    : settings_(std::make_unique<QSettings>(filePath, TypedSettingsFormat()))
{
}

// Flushing here writes pending changes before the QSettings object goes away.
CQtSettingsStore::~CQtSettingsStore() { Flush(); }

std::string CQtSettingsStore::GetText(const std::string& section, const std::string& key, const std::string& def)
{
    const QVariant v = settings_->value(SettingsKeyPath(section, key));
    // The type check means a missing key (an invalid variant) or a value stored as an int both
    // yield def rather than text.
    if (v.typeId() != QMetaType::QString) return def;
    return v.toString().toStdString();
}

std::int32_t CQtSettingsStore::GetInt(const std::string& section, const std::string& key, std::int32_t def)
{
    const QVariant v = settings_->value(SettingsKeyPath(section, key));
    // Both signed and unsigned integer variants are accepted; any other type, including a numeric
    // string, yields def.
    if (v.typeId() != QMetaType::Int && v.typeId() != QMetaType::UInt) return def;
    return static_cast<std::int32_t>(v.toInt());
}

void CQtSettingsStore::SetText(const std::string& section, const std::string& key, const std::string& value)
{
    settings_->setValue(SettingsKeyPath(section, key), QString::fromStdString(value));
}

void CQtSettingsStore::SetInt(const std::string& section, const std::string& key, std::int32_t value)
{
    settings_->setValue(SettingsKeyPath(section, key), static_cast<int>(value));
}

void CQtSettingsStore::DeleteSection(const std::string& section)
{
    const QString group = GroupPath(section);
    // The guard matters because QSettings::remove with an empty key removes every key in the
    // current group, which here is the whole store.
    if (!group.isEmpty()) settings_->remove(group);
}

void CQtSettingsStore::Flush() { settings_->sync(); }

QString CQtSettingsStore::FileName() const { return settings_->fileName(); }

} // namespace kestra::gui
