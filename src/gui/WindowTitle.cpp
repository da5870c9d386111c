#include "gui/WindowTitle.h"

#include "app/AppTexts.h"

#include <cstdio>

namespace kestra::gui {

QString VersionText()
{
    char text[64];
    std::snprintf(text, sizeof text, app::text::VersionFormat, app::text::VersionMajor, app::text::VersionMinor,
                  app::text::VersionPatch);
    return QString::fromLatin1(text);
}

QString ShortVersionText()
{
    QString v = VersionText();
    v.replace(QLatin1String("Version "), QLatin1String("v"));
    return v;
}

QString AppendShortVersion(const QString& title)
{
    const QString shortText = ShortVersionText();
    if (title.contains(shortText)) return title;
    return title + QLatin1String(" - ") + shortText;
}

QString FrameTitle(const QString& documentName)
{
    return AppendShortVersion(documentName + QLatin1String(" - ") + QString::fromLatin1(app::text::ApplicationName));
}

} // namespace kestra::gui
