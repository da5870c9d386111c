/*
 * Converts the core's strings into Qt's forms. Carriage-return line breaks become line feeds. The
 * pipe-separated file filter ("name | patterns | ...") is rebuilt as Qt's ";;"-joined "Name
 * (patterns)" list, with a catch-all when nothing usable remains.
 */
#include "gui/QtText.h"

#include <QStringList>

namespace kestra::gui {

QString MessageText(const std::string& text)
{
    QString s = QString::fromStdString(text);
    // "\r\n" must be replaced first; otherwise each pair would become two line feeds.
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace('\r', '\n');
    return s;
}

QString FileDialogFilter(const std::string& filter)
{
    const QStringList parts = QString::fromStdString(filter).split('|');
    QStringList entries;
    // Parts are read in name/patterns pairs, and an unpaired last part is ignored. For example,
    // "Binary Files (*.bin) | *.bin; " gives the name "Binary Files (*.bin)" and the patterns
    // "*.bin".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i].trimmed();
        const qsizetype paren = name.indexOf('(');
        // The name's own parenthesised list is dropped, because it is rebuilt below from the real
        // patterns.
        if (paren >= 0) name = name.left(paren).trimmed();
        QStringList patterns;
        for (QString p : parts[i + 1].split(';')) {
            p = p.trimmed();
            if (p.isEmpty()) continue;
            // "*.*" becomes "*" so that files without an extension also match.
            patterns << (p == QLatin1String("*.*") ? QStringLiteral("*") : p);
        }
        // Pairs missing a name or patterns are skipped, such as the empty pieces left by the
        // closing "||".
        if (name.isEmpty() || patterns.isEmpty()) continue;
        entries << name + QLatin1String(" (") + patterns.join(' ') + ')';
    }
    if (entries.isEmpty()) entries << QStringLiteral("All Files (*)");
    return entries.join(QLatin1String(";;"));
}

} // namespace kestra::gui
