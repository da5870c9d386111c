#include "gui/SettingsFileFormat.h"

#include <QIODevice>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace kestra::gui {

namespace {

constexpr const char* kDwordPrefix = "dword:";

QString Escape(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '"': out += QLatin1String("\\\""); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default: out += c;
        }
    }
    return out;
}

// Reads a quoted text starting at `pos` (at the opening quote); advances
// past the closing quote. False when the text is not closed.
bool ReadQuoted(const QString& line, qsizetype& pos, QString& out)
{
    if (pos >= line.size() || line[pos] != '"') return false;
    ++pos;
    out.clear();
    while (pos < line.size()) {
        const QChar c = line[pos++];
        if (c == '"') return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (pos >= line.size()) return false;
        const QChar e = line[pos++];
        switch (e.unicode()) {
        case 'r': out += QChar('\r'); break;
        case 'n': out += QChar('\n'); break;
        case 't': out += QChar('\t'); break;
        default: out += e; // \\ and \"
        }
    }
    return false;
}

bool ParseValue(const QString& text, QVariant& value)
{
    if (text.startsWith('"')) {
        qsizetype pos = 0;
        QString s;
        if (!ReadQuoted(text, pos, s) || pos != text.size()) return false;
        value = s;
        return true;
    }
    if (text.startsWith(QLatin1String(kDwordPrefix))) {
        const QString hex = text.mid(qsizetype(std::char_traits<char>::length(kDwordPrefix)));
        if (hex.isEmpty() || hex.size() > 8) return false;
        bool ok = false;
        const uint v = hex.toUInt(&ok, 16);
        if (!ok) return false;
        value = static_cast<int>(static_cast<std::int32_t>(v));
        return true;
    }
    return false;
}

bool ReadFn(QIODevice& device, QSettings::SettingsMap& map) { return ReadSettingsFile(device, map); }
bool WriteFn(QIODevice& device, const QSettings::SettingsMap& map) { return WriteSettingsFile(device, map); }

} // namespace

bool ReadSettingsFile(QIODevice& device, QSettings::SettingsMap& map)
{
    if (device.size() > kMaxSettingsFileBytes) return false;
    const QString all = QString::fromUtf8(device.read(kMaxSettingsFileBytes));
    QString section;
    const QStringList lines = all.split('\n');
    for (QString line : lines) {
        if (line.endsWith('\r')) line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(';')) continue;
        if (trimmed.startsWith('[')) {
            if (trimmed.endsWith(']')) section = trimmed.mid(1, trimmed.size() - 2);
            continue;
        }
        qsizetype pos = 0;
        QString key;
        if (!ReadQuoted(trimmed, pos, key) || key.isEmpty() || key.contains('/')) continue;
        if (pos >= trimmed.size() || trimmed[pos] != '=') continue;
        QVariant value;
        if (!ParseValue(trimmed.mid(pos + 1), value)) continue;
        map.insert(section.isEmpty() ? key : section + '/' + key, value);
    }
    return true;
}

bool WriteSettingsFile(QIODevice& device, const QSettings::SettingsMap& map)
{
    // Group the keys by their section, sections in order.
    QMap<QString, QStringList> sections;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const qsizetype slash = it.key().lastIndexOf('/');
        const QString section = slash < 0 ? QString() : it.key().left(slash);
        const QString key = slash < 0 ? it.key() : it.key().mid(slash + 1);
        QString line = '"' + Escape(key) + QLatin1String("\"=");
        const QVariant& v = it.value();
        if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::UInt) {
            line += QLatin1String(kDwordPrefix) +
                    QStringLiteral("%1").arg(static_cast<std::uint32_t>(v.toInt()), 8, 16, QChar('0'));
        } else {
            line += '"' + Escape(v.toString()) + '"';
        }
        sections[section].append(line);
    }
    QString out;
    for (auto it = sections.cbegin(); it != sections.cend(); ++it) {
        if (!it.key().isEmpty()) out += '[' + it.key() + QLatin1String("]\n");
        for (const QString& line : it.value()) out += line + '\n';
        out += '\n';
    }
    const QByteArray bytes = out.toUtf8();
    return device.write(bytes) == bytes.size();
}

QSettings::Format TypedSettingsFormat()
{
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("settings"), ReadFn, WriteFn, Qt::CaseSensitive);
    return format;
}

} // namespace kestra::gui
