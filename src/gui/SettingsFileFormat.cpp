#include "gui/SettingsFileFormat.h"

#include "app/SettingsFile.h"

#include <QIODevice>
#include <QString>

#include <cstdint>

namespace kestra::gui {

namespace {

bool ReadFn(QIODevice& device, QSettings::SettingsMap& map) { return ReadSettingsFile(device, map); }
bool WriteFn(QIODevice& device, const QSettings::SettingsMap& map) { return WriteSettingsFile(device, map); }

} // namespace

bool ReadSettingsFile(QIODevice& device, QSettings::SettingsMap& map)
{
    if (device.size() > static_cast<qint64>(app::kMaxSettingsFileBytes)) return false;
    const QByteArray bytes = device.read(static_cast<qint64>(app::kMaxSettingsFileBytes));
    for (const auto& [path, value] : app::ParseSettingsFile(std::string_view(bytes.constData(), bytes.size()))) {
        const QString key = QString::fromStdString(path);
        if (const auto* number = std::get_if<std::int32_t>(&value)) map.insert(key, QVariant(*number));
        else map.insert(key, QString::fromStdString(std::get<std::string>(value)));
    }
    return true;
}

bool WriteSettingsFile(QIODevice& device, const QSettings::SettingsMap& map)
{
    app::SettingsFileMap values;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QVariant& v = it.value();
        if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::UInt)
            values[it.key().toStdString()] = static_cast<std::int32_t>(v.toInt());
        else values[it.key().toStdString()] = v.toString().toStdString();
    }
    const std::string text = app::FormatSettingsFile(values);
    return device.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
}

QSettings::Format TypedSettingsFormat()
{
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("settings"), ReadFn, WriteFn, Qt::CaseSensitive);
    return format;
}

} // namespace kestra::gui
